#!/usr/bin/env bash
# A device input that stops answering keeps every frame it recorded: the
# audio server is killed, or frozen until the wait for it runs out, while
# the recording tool fills its second device buffer (one second long) and
# the dubber its first. The take holds the frames of the time the server
# ran, the partly filled buffer too, under a valid header; the tool names
# the device and exits 1. Each case runs on a server of its own, started
# here and stopped by its process id.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
export HOME="$work"
cd "$work"
pid=
sn_at_exit '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null'
sn_at_exit '[ -z "${server:-}" ] || kill -CONT "$server" 2>/dev/null'
. "$SN_SOURCE/tests/e2e/support/jack_dying.sh"

now() { date +%s.%N; }

# Waits until the tool ($pid) records: its input ports show up on the server.
# The dubber opens its play device first.
wait_for_recording() {
  local _
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || fail "the tool ended early: $(cat "err_$1")"
    timeout -k 1 5 jack_lsp 2>/dev/null | grep -q '^PortAudio:in_' && return 0
    sleep 0.05
  done
  fail "$1: the tool did not open its input device"
}

sox -D -n -r 48000 -b 16 -c 2 long.wav synth 60 sine 440 vol 0.5

# take CASE STOP AFTER FILE [DEVICE] -- COMMAND...: runs COMMAND on a private
# server (DEV in its words stands for the server's device "system", LOOP for
# its "loopback"), and AFTER seconds after its recording began kills the server
# (STOP kill) or freezes it (STOP freeze) for good. The tool must end within
# 20 s with exit 1 and the line that names DEVICE (system), and FILE must be
# a valid 16-bit stereo WAVE whose frames are those of the time the server
# ran for the tool (checked by take_frames).
take() {
  local name=$1 stop=$2 after=$3 file=$4 device=system word words=() loop _
  shift 4
  if [ "$1" != -- ]; then device=$1; shift; fi
  shift
  sn_start_dying_server "$name" loopback
  for _ in 1 2 3; do
    loop=$(sn_device_number loopback || true)
    [ -z "$loop" ] || break
  done
  [ -n "$loop" ] || fail "$name: no device loopback on the private server"
  for word in "$@"; do word=${word/#DEV/$dev}; words+=("${word/#LOOP/$loop}"); done
  local launched seen before killed
  launched=$(now)
  "${words[@]}" >"out_$name" 2>"err_$name" &
  pid=$!
  wait_for_recording "$name"
  seen=$(now)
  sleep "$after"
  before=$(now)
  if [ "$stop" = kill ]; then
    sn_kill_server
  else
    kill -STOP "$server"
  fi
  killed=$(now)
  sn_wait_for_exit 20 "$name: the tool still ran 20 s after the server stopped"
  if [ "$stop" = freeze ]; then
    kill -CONT "$server"
    sn_kill_server
  fi
  [ "$rc" = 1 ] || fail "$name: exit code $rc: $(cat "err_$name")"
  grep -qx "\*\*\*  $device: audio device stopped responding!" "err_$name" ||
    fail "$name: stderr: $(cat "err_$name")"
  take_frames "$name" "$file" "$launched" "$seen" "$before" "$killed"
}

# take_frames CASE FILE LAUNCHED SEEN BEFORE KILLED: the suite's reader, sox
# and the header agree on the frames, and their count is that of the time
# the server ran: at most from the tool's launch to the kill, and at least
# 0.6 of the time from when its recording was seen to the kill (a loaded
# machine makes the server lose time, never gain it). A whole number of the
# device's one-second buffers is the sign of a dropped partial buffer; the
# server's periods of 256 frames meet such a number only at 2 s, 4 s, ...,
# which the kills below stay clear of, even on a loaded machine.
take_frames() {
  local name=$1 file=$2 n
  n=$(soxi -s "$file") || fail "$name: sox cannot read $file"
  "$SN_BIN/SnList" "$file" >"list_$name" 2>&1 || true
  grep -Eq "^Number of samples +$n\$" "list_$name" || fail "$name: SnList: $(cat "list_$name")"
  python3 - "$@" "$n" <<'PY' || fail "$name: $file"
import os, struct, sys
name, path = sys.argv[1], sys.argv[2]
launched, seen, before, killed = map(float, sys.argv[3:7])
n = int(sys.argv[7])
data = open(path, "rb").read()
assert data[:4] == b"RIFF" and struct.unpack("<I", data[4:8])[0] == len(data) - 8, "RIFF size"
assert data[36:40] == b"data" and struct.unpack("<I", data[40:44])[0] == n * 4 == len(data) - 44, "data size"
low, high = 0.6 * (before - seen) * 48000, (killed - launched) * 48000 + 2048
print(f"{name}: {n} frames, {n / 48000:.3f} s; the server ran {before - seen:.3f} to {killed - launched:.3f} s")
assert n % 48000 != 0, f"{n} frames: whole buffers only, the partial one dropped"
assert low <= n <= high, f"{n} frames, not within {low:.0f} to {high:.0f}"
PY
}

# The recording tool, killed and frozen early in its second buffer: it read
# the first one while the second was filling.
take record_killed kill 1.3 rec_k.wav -- "$SN_BIN/SnRateConv" -i:dev DEV -sr 48000 -c 2 -bi 16 -o rec_k.wav
echo "ok a recording tool whose server was killed keeps the partial buffer"
take record_frozen freeze 1.3 rec_f.wav -- "$SN_BIN/SnRateConv" -i:dev DEV -sr 48000 -c 2 -bi 16 -o rec_f.wav
echo "ok a recording tool whose server froze keeps the partial buffer"

# The dubber, killed in its first buffer, on one duplex device and on two,
# where the play device is the first to fail and is named.
take dub_duplex kill 0.5 dub_d.wav loopback -- "$SN_BIN/SnPassThru" long.wav -o:dev LOOP -i:dev LOOP -o dub_d.wav
# The duplex device plays the tone back into its own input: what was kept
# is what the device recorded, the tone up to the end.
python3 - dub_d.wav <<'PY' || fail "dub_duplex: the recording does not end with the tone"
import struct, sys
data = open(sys.argv[1], "rb").read()[44:]
tail = struct.unpack("<%dh" % (len(data) // 2), data)[-4800:]
assert max(abs(v) for v in tail) > 8000, max(abs(v) for v in tail)
PY
take dub_separate kill 0.5 dub_s.wav loopback -- "$SN_BIN/SnPassThru" long.wav -o:dev LOOP -i:dev DEV -o dub_s.wav
echo "ok the dubber whose server was killed in its first buffer keeps its recording"
take dub_frozen freeze 0.5 dub_f.wav loopback -- "$SN_BIN/SnPassThru" long.wav -o:dev LOOP -i:dev DEV -o dub_f.wav
echo "ok the dubber whose server froze in its first buffer keeps its recording"
