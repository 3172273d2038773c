#!/usr/bin/env bash
# A tone played into the loopback device comes back on its input: recorded
# by a second run, it matches what was played, once, and then silence.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
dev=$(sn_device_number loopback)
[ -n "$dev" ] || fail "no device loopback"

# Five buffers of 50 ms each: the fifth lands in the first buffer of the
# ring again while the second still holds its old frames. Channel 1 counts
# the frames (4 steps apart, so that the one step of rounding on the way
# through JACK's float samples never blurs two frames), channel 2 is another
# function of the frame, so every recorded frame tells which one it is.
mkdir -p "$work/play" "$work/rec"
printf '[Default]\nAudioBuffer=50\n' >"$work/play/Sonitra.ini"
python3 - "$work/tone.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b''.join(struct.pack('<hh', 4 * i - 24000, 5000 + (i * 97) % 16000)
                           for i in range(12000)))
PY

xruns() { grep -c XRun "$sn_jack_dir/jackd.log" || true; }

# One recording of one playback, checked. A busy machine can make the dummy
# server or the audio library late, and then periods come back missing or
# swapped; a fault of the ring repeats on every run, a late server does not.
# So the run is tried up to three times and must come out clean once.
attempt() {
  rm -f "$work/rec.wav"
  local xruns_before; xruns_before=$(xruns)
  HOME="$work/rec" "$tool" -i:dev "$dev" -sr 48000 -c 2 -o "$work/rec.wav" >/dev/null 2>"$work/rec.err" &
  pid=$!
  sn_wait_for_device
  sleep 0.3
  HOME="$work/play" "$tool" "$work/tone.wav" -o:dev "$dev" >"$work/play.out" 2>"$work/play.err" \
    || fail "play: exit $?: $(cat "$work/play.err")"
  [ ! -s "$work/play.err" ] || fail "play: stderr: $(cat "$work/play.err")"
  grep -qx 'out: loopback' "$work/play.out" || fail "play: out: line"
  sleep 0.4
  sn_interrupt
  [ "$rc" = 0 ] || fail "record: exit $rc"
  if grep -q 'buffers lost' "$work/rec.err"; then
    echo "record: $(cat "$work/rec.err")" >&2
    return 1
  fi
  server_glitches=$(( $(xruns) - xruns_before ))
  check_recording "$work/rec.wav" "$server_glitches"
}

check_recording() {
  python3 - "$1" "$2" <<'PY'
import array, sys, wave
with wave.open(sys.argv[1]) as w:
    assert w.getnchannels() == 2 and w.getsampwidth() == 2 and w.getframerate() == 48000
    a = array.array('h', w.readframes(w.getnframes()))
assert sys.byteorder == 'little'
rec = [(a[i], a[i + 1]) for i in range(0, len(a), 2)]
n = 12000
loud = [k for k, f in enumerate(rec) if f[1] != 0]
assert loud, "nothing came back"
first, last = loud[0], loud[-1]
idx = []
silent = 0
for k in range(first, last + 1):
    c0, c1 = rec[k]
    if (c0, c1) == (0, 0):
        silent += 1
        continue
    assert silent <= 512, ("silence inside the tone at frame", k - first)
    silent = 0
    i = round((c0 + 24000) / 4)
    # Through JACK's float samples and back, a 16-bit value may move by one step.
    assert 0 <= i < n and abs(c0 - (4 * i - 24000)) <= 1 and abs(c1 - (5000 + (i * 97) % 16000)) <= 1, \
        ("frame", k - first, "is not a frame of the tone", rec[k])
    idx.append(i)
# The frames come back in order, each once, from the first to the last.
# A busy machine can make the dummy driver or the audio library's own
# transfer late, and then whole periods (256 frames, give or take the
# rounding of where a period starts) may be skipped, repeated, swapped or
# silent, even when the server logged no XRun. A ring buffer played twice or lost
# would be 2400 frames, far beyond that.
server_xruns = int(sys.argv[2])
glitches = [idx[k] - idx[k - 1] for k in range(1, len(idx)) if idx[k] - idx[k - 1] != 1]
if not glitches:
    assert idx[0] == 0 and idx[-1] == n - 1, ("tone cut", idx[0], idx[-1])
    assert len(idx) == n
else:
    assert all(abs(g - 1) <= 512 for g in glitches), ("frames out of order", glitches)
    assert idx[0] <= 512 and idx[-1] >= n - 1 - 512, ("tone cut", idx[0], idx[-1])
    # Periods may come back swapped or go missing, but most of the tone
    # must come back.
    missing = len(set(range(idx[0], idx[-1] + 1)) - set(idx))
    assert missing <= 2048, ("frames missing", missing, "xruns", server_xruns)
assert len(rec) - last > 4800, "recording ended too early"
print("ok", first, len(idx), "server xruns", server_xruns, "glitches", glitches)
PY
}

for n in 1 2 3; do
  if attempt; then exit 0; fi
  echo "attempt $n: the recording did not match the tone; the server said:" >&2
  tail -n 5 "$sn_jack_dir/jackd.log" >&2
  sn_wait_for_no_clients
done
fail "the tone did not come back intact in three runs"
