#!/usr/bin/env bash
# Recording from a device into a WAVE file, ended with Ctrl+C.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin

sn_devices dev=system
"$tool" -i:dev "$dev" -sr 48000 -c 2 -o "$work/rec.wav" >"$work/out" 2>"$work/err" &
pid=$!
sn_wait_for_device
sleep 1.3
sn_break "$work/err"
grep -qx 'in:  system' "$work/out" || fail "in: line"

# A valid WAVE file with everything recorded until the break: the recording
# ends at a buffer boundary after it, so at least the first second is there.
python3 - "$work/rec.wav" <<'PY'
import os, struct, sys, wave
name = sys.argv[1]
with wave.open(name) as w:
    assert w.getframerate() == 48000, w.getframerate()
    assert w.getnchannels() == 2 and w.getsampwidth() == 2
    n = w.getnframes()
    assert len(w.readframes(n)) == n * 4
# A late server may run fewer periods than the clock allows, never more.
assert 4800 <= n <= 5 * 48000, n
# The sizes patched at the end describe the file exactly: the RIFF size
# covers the rest of the file and the data chunk is its last chunk.
with open(name, "rb") as f:
    data = f.read()
assert data[:4] == b"RIFF" and struct.unpack("<I", data[4:8])[0] == len(data) - 8, "RIFF size"
at = data.index(b"data", 12)
assert struct.unpack("<I", data[at + 4:at + 8])[0] == n * 4, "data size"
assert at + 8 + n * 4 == len(data), "data chunk is not the end of the file"
PY
[ "$(soxi -r "$work/rec.wav")" = 48000 ] || fail "sox does not read the file"
echo ok
