#!/usr/bin/env bash
# The dubber's refusals, a rate the server does not run, and Ctrl+C while
# playing.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin SnPassThru
sn_devices loop=loopback system=system

# tone RATE SECONDS FILE: a stereo 16-bit tone.
tone() {
  python3 - "$@" <<'PY'
import math, struct, sys, wave
rate, seconds, name = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
with wave.open(name, 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b''.join(struct.pack('<hh', int(8000 * math.sin(i / 20)), int(4000 * math.sin(i / 7)))
                           for i in range(int(rate * seconds))))
PY
}
tone 48000 10 "$work/long.wav"
tone 44100 1 "$work/cd.wav"

# refused EXPECTED ARGS...: exit 1, the message (and, for a stream that
# cannot be opened, the line naming it and its cause) as the last lines of
# standard error, no output file, and no device opened.
refused() {
  local want=$1
  shift
  local rc=0
  "$tool" "$@" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 1 ] || fail "$*: exit $rc"
  [ "$(tail -n "$(printf '%s\n' "$want" | wc -l)" "$work/err")" = "***  $want" ] ||
    fail "$*: stderr: $(cat "$work/err")"
  [ ! -e "$work/rec.wav" ] || fail "$*: an output file was written"
  sn_wait_for_no_clients
}
refused "Input device is missing!" "$work/long.wav" -o:dev "$loop" -o "$work/rec.wav"
refused "Output device is missing!" "$work/long.wav" -i:dev "$loop" -o "$work/rec.wav"
refused "Input device is missing!" "$work/long.wav" -i:dev 0 -o:dev "$loop" -o "$work/rec.wav"
# Without files the devices alone never stand in for them.
refused "Input file is missing!" -i:dev "$loop" -o:dev "$loop"
refused "Output file is missing!" "$work/long.wav" -i:dev "$loop" -o:dev "$loop"
refused "Output file is missing!" "$work/long.wav" -i:dev "$loop" -o:dev "$system"
refused "Cannot open input!
***  $work/none.wav: No such file or directory" "$work/none.wav" -i:dev "$loop" -o:dev "$loop" -o "$work/rec.wav"
# The server runs at 48000 Hz only.
rate="the device does not offer 44100 Hz (it offers 48000 Hz)"
refused "Cannot open duplex device!
***  device $loop (loopback): $rate" "$work/cd.wav" -i:dev "$loop" -o:dev "$loop" -o "$work/rec.wav"
refused "Cannot open output device!
***  device $loop (loopback): $rate" "$work/cd.wav" -i:dev "$system" -o:dev "$loop" -o "$work/rec.wav"
refused "Cannot open input device!
***  device 99: not one of the 2 devices (-help lists them)" \
  "$work/long.wav" -i:dev 99 -o:dev "$loop" -o "$work/rec.wav"

# Ctrl+C while playing, on one duplex device and on two devices: exit 0, the
# break message, and a WAVE file whose header matches its data, with the
# recording up to the break.
for mode in duplex separate; do
  rec=$loop
  [ "$mode" = separate ] && rec=$system
  "$tool" "$work/long.wav" -o:dev "$loop" -i:dev "$rec" -o "$work/$mode.wav" >"$work/out" 2>"$work/err" &
  pid=$!
  sn_wait_for_device
  sleep 1.5
  sn_break "$work/err" "$mode"
  grep -qx 'in:  .*long.wav' "$work/out" && grep -qx "out: .*$mode.wav" "$work/out" || fail "$mode: in/out lines"
  python3 - "$work/$mode.wav" <<'PY' || fail "$mode: recording"
import os, struct, sys, wave
name = sys.argv[1]
raw = open(name, 'rb').read()
assert raw[:4] == b'RIFF' and struct.unpack('<I', raw[4:8])[0] == len(raw) - 8, "RIFF size"
with wave.open(name) as w:
    assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, 48000)
    n = w.getnframes()
    assert len(w.readframes(n)) == n * 4
# The recording ran from the open to the break; far less than the file.
assert 24000 <= n <= 8 * 48000, n
PY
  [ "$(soxi -s "$work/$mode.wav")" -ge 24000 ] || fail "$mode: sox does not read the file"
  sn_wait_for_no_clients
done
echo ok
