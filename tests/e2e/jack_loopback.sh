#!/usr/bin/env bash
# A tone played by one run comes back, exactly, once, and then silence, in a
# second run that records it.
#
# The recording run opens the loopback device; while it runs, its own input
# ports are a device too, and the playing run plays straight into them. The
# server's loopback client copies its inputs to its outputs at the start of a
# period, while the clients that feed it may still be writing, so a tone sent
# through it comes back with periods repeated, dropped or torn, more or less
# often by machine. A direct connection makes the server run the player
# before the recorder in every period, so what comes back must be exactly
# what was played.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
sn_devices dev=loopback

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

HOME="$work/rec" "$tool" -i:dev "$dev" -sr 48000 -c 2 -o "$work/rec.wav" >/dev/null 2>"$work/rec.err" &
pid=$!
sn_wait_for_device
recorder=$(sn_device_number PortAudio)
[ -n "$recorder" ] || fail "the recording run is not listed as a device"
HOME="$work/play" "$tool" "$work/tone.wav" -o:dev "$recorder" >"$work/play.out" 2>"$work/play.err" \
  || fail "play: exit $?: $(cat "$work/play.err")"
[ ! -s "$work/play.err" ] || fail "play: stderr: $(cat "$work/play.err")"
grep -qx 'out: PortAudio' "$work/play.out" || fail "play: out: line"
sleep 0.4
sn_break "$work/rec.err" record
grep -q 'buffers lost' "$work/rec.err" && fail "record: $(cat "$work/rec.err")"

python3 - "$work/rec.wav" <<'PY'
import array, sys, wave
with wave.open(sys.argv[1]) as w:
    assert w.getnchannels() == 2 and w.getsampwidth() == 2 and w.getframerate() == 48000
    a = array.array('h', w.readframes(w.getnframes()))
assert sys.byteorder == 'little'
rec = [(a[i], a[i + 1]) for i in range(0, len(a), 2)]
n = 12000
loud = [k for k, f in enumerate(rec) if f != (0, 0)]
assert loud, "nothing came back"
first = loud[0]
assert len(rec) - first >= n, ("recording ended inside the tone", len(rec) - first)
for i in range(n):
    c0, c1 = rec[first + i]
    # Through JACK's float samples and back, a 16-bit value may move by one step.
    assert abs(c0 - (4 * i - 24000)) <= 1 and abs(c1 - (5000 + (i * 97) % 16000)) <= 1, \
        ("frame", i, "came back as", rec[first + i])
tail = rec[first + n:]
assert all(f == (0, 0) for f in tail), ("sound after the tone at frame", next(k for k, f in enumerate(tail) if f != (0, 0)))
assert len(tail) > 4800, ("recording ended too early", len(tail))
print("ok", first, len(tail))
PY
