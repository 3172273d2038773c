#!/usr/bin/env bash
# The dubber on the test server: the file it plays comes back into the
# recording, every frame in order and once, on one duplex device and on two
# devices, with "-co" and "-bo".
#
# The dubber's own output ports are wired straight to its input ports (the
# server's loopback client may tear periods on a busy machine, a direct
# connection never does). So that the wiring is done before the first frame
# is played, the dubber reads its input from standard input: the opening
# line goes in first (the dubber then opens its devices), the frames only
# once the ports are wired.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin SnPassThru
sn_devices loop=loopback system=system

# 1.5 s: one whole one-second play buffer and a partial one. Channel 1 steps
# by 4 (the one step of rounding through JACK's float samples never blurs two
# frames), channel 2 is another function of the frame; together they tell
# every frame of the file apart.
n=72000
python3 - "$work/tone.wav" "$n" <<'PY'
import struct, sys, wave
n = int(sys.argv[2])
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b''.join(struct.pack('<hh', (4 * i) % 60000 - 30000, 5000 + (i * 97) % 16000)
                           for i in range(n)))
PY
"$SN_BIN/SnBranch" "$work/tone.wav" -stdout >"$work/tone.std" || fail "no standard-stream copy"

# Waits until the dubber's ports are up and connected by the library, then
# connects each output port straight to the input port of the same number
# instead; the connections to the server's devices go. A dubber that ends
# first ends the wait.
cat >"$work/rewire.py" <<'PY'
import subprocess, sys, time
want_in, want_out, tool = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def running():
    try:
        with open("/proc/%s/stat" % tool) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False
def run(*args):
    # The server's command-line clients can hang in their own close, after
    # their work is done: each call is bounded and tried again.
    for _ in range(3):
        try:
            return subprocess.run(args, capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            pass
    sys.exit("%s did not end" % args[0])
def ports():
    links, port = {}, None
    for line in run("jack_lsp", "-c").stdout.splitlines():
        if line.startswith(" "):
            links[port].append(line.strip())
        else:
            port = line.strip()
            links[port] = []
    return {p: l for p, l in links.items() if p.startswith("PortAudio:")}
for _ in range(600):
    if not running():
        sys.exit("the dubber ended before its ports were up")
    ours = ports()
    ins = sorted(p for p in ours if ":in_" in p)
    outs = sorted(p for p in ours if ":out_" in p)
    if len(ins) == want_in and len(outs) == want_out and all(ours[p] for p in ins + outs):
        break
    time.sleep(0.05)
else:
    sys.exit("ports not up: %r" % ports())
for p in ins + outs:
    for q in ours[p]:
        a, b = (q, p) if p in ins else (p, q)
        run("jack_disconnect", a, b)
want = {"PortAudio:out_%d" % k: "PortAudio:in_%d" % k for k in range(min(len(ins), len(outs)))}
for a, b in want.items():
    run("jack_connect", a, b)
# What counts is the wiring that results, whatever a client that ended late
# said.
wired = ports()
for p in ins + outs:
    mate = want.get(p) or next((a for a, b in want.items() if b == p), None)
    if wired.get(p) != ([mate] if mate else []):
        sys.exit("wiring: %s is connected to %r" % (p, wired.get(p)))
PY

# Checks a recording: silence, then the file's frames (scaled by `scale`,
# within one 16-bit step), then silence; at least `tail` frames of silence
# after the last frame (the recording ran on after the end of the input).
cat >"$work/check.py" <<'PY'
import sys, wave
name, n, scale, tail = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
with wave.open(name) as w:
    channels, width = w.getnchannels(), w.getsampwidth()
    assert w.getframerate() == 48000, w.getframerate()
    raw = w.readframes(w.getnframes())
values = [int.from_bytes(raw[i:i + width], 'little', signed=True) for i in range(0, len(raw), width)]
rec = [tuple(values[i:i + channels]) for i in range(0, len(values), channels)]
def expected(i):
    return ((4 * i) % 60000 - 30000, 5000 + (i * 97) % 16000)[:channels]
loud = [k for k, f in enumerate(rec) if any(f)]
assert loud, "nothing came back"
first = loud[0]
assert len(rec) - first >= n, ("the recording ends inside the file", len(rec) - first)
for i in range(n):
    got, want = rec[first + i], expected(i)
    assert all(abs(g - scale * e) <= scale for g, e in zip(got, want)), ("frame", i, "came back as", got)
after = rec[first + n:]
assert all(not any(f) for f in after), ("sound after the file at", next(k for k, f in enumerate(after) if any(f)))
assert len(after) >= tail, ("the recording stopped too early", len(after))
print("ok", name, first, len(after))
PY

# dub NAME IN_PORTS OUT_PORTS OPTIONS...: one run fed from tone.std.
dub() {
  local name=$1 ins=$2 outs=$3
  shift 3
  rm -f "$work/feed"
  mkfifo "$work/feed"
  "$tool" -stdin -o "$work/$name.wav" "$@" <"$work/feed" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  exec 3>"$work/feed"
  head -n 1 "$work/tone.std" >&3
  python3 "$work/rewire.py" "$ins" "$outs" "$pid" || fail "$name: wiring; the dubber's output: $(cat "$work/$name.err")"
  tail -n +2 "$work/tone.std" >&3
  exec 3>&-
  rc=0; wait "$pid" || rc=$?
  pid=
  [ "$rc" = 0 ] || fail "$name: exit $rc: $(cat "$work/$name.err")"
  [ ! -s "$work/$name.err" ] || fail "$name: stderr: $(cat "$work/$name.err")"
  sn_wait_for_no_clients
}

# One duplex device: after the file, one second of silence is played and
# everything queued is played before the recording stops, so the end of the
# file is there and the recording runs on for nearly the second of silence.
dub duplex 2 2 -o:dev "$loop" -i:dev "$loop"
python3 "$work/check.py" "$work/duplex.wav" "$n" 1 36000 || fail "duplex recording"

# Two devices: the play device plays everything before the recording stops.
dub separate 2 2 -o:dev "$loop" -i:dev "$system"
python3 "$work/check.py" "$work/separate.wav" "$n" 1 0 || fail "two-device recording"

# "-co 1": one channel recorded; the play device still plays two, and the
# duplex device runs as wide as the wider side.
dub mono 1 2 -o:dev "$loop" -i:dev "$system" -co 1
python3 "$work/check.py" "$work/mono.wav" "$n" 1 0 || fail "-co 1, two devices"
dub mono_duplex 2 2 -o:dev "$loop" -i:dev "$loop" -co 1
python3 "$work/check.py" "$work/mono_duplex.wav" "$n" 1 36000 || fail "-co 1, duplex"

# "-bo 24": the record device and the file at 24 bits. On two devices the
# play device keeps 16 bits; on one duplex device the input is scaled to 24
# bits before playing. Either way the file holds the input times 256.
dub deep 2 2 -o:dev "$loop" -i:dev "$system" -bo 24
python3 "$work/check.py" "$work/deep.wav" "$n" 256 0 || fail "-bo 24, two devices"
dub deep_duplex 2 2 -o:dev "$loop" -i:dev "$loop" -bo 24
python3 "$work/check.py" "$work/deep_duplex.wav" "$n" 256 36000 || fail "-bo 24, duplex"
echo ok
