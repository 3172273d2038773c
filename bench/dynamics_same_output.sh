#!/usr/bin/env bash
# SnAutoGain and SnSquash against an earlier build of themselves
# (SN_BEFORE: its bin folder), on a stereo 16-bit 44.1 kHz input of pink
# noise and a sine that swells and fades, with half a second of digital
# silence in the middle (a minute, or BENCH_MINUTES), and on mono and
# three-channel cuts of it:
#   - SnAutoGain's arithmetic is unchanged: its 16-bit and 64-bit float
#     outputs must be the same byte for byte;
#   - SnSquash evaluates its curve with its own logarithm and exponential
#     (within an ulp of the library's): its 64-bit float outputs must be
#     within 1e-12 relative of the earlier ones, sample by sample, and its
#     16-bit outputs are compared (samples that differ, by how many steps
#     at most).
# Curves: the default compressor, an expander, a curve of five segments,
# and a window long enough (30 s) that the detector keeps its rings instead
# of reading the window from the blocks. Exits 1 when a check fails.
. "$(dirname "$0")/bench_common.bash"
bench_begin SnAutoGain SnSquash
before=${SN_BEFORE:?set SN_BEFORE to the bin folder of the earlier build}
length=$((minutes > 1 ? 60 : minutes * 60))
half=$((length / 2))

sox -D -q -r 44100 -c 2 -n -b 16 in.wav synth "$length" pinknoise vol 0.3 \
  synth "$length" sine mix 1000 fade q $((length / 3)) "$length" $((length / 3)) pad 0.5@"$half"
sox -D -q in.wav mono.wav remix 1
sox -D -q in.wav three.wav remix 1 2 1v0.5,2v0.5
failed=0
input=in.wav

run() {  # run TOOL NAME OPTIONS...
  local tool=$1 name=$2
  shift 2
  "$bin/$tool" "$input" new16.wav -overwrite "$@" >/dev/null
  "$before/$tool" "$input" old16.wav -overwrite "$@" >/dev/null
  "$bin/$tool" "$input" new64.wav -bo F64 -overwrite "$@" >/dev/null
  "$before/$tool" "$input" old64.wav -bo F64 -overwrite "$@" >/dev/null
  /usr/bin/python3 - "$tool $name" "$tool" <<'PY' || failed=1
import struct, sys
import numpy as np

def samples(name, kind):
    b = open(name, "rb").read()
    pos = 12
    while pos + 8 <= len(b):
        tag, size = b[pos:pos + 4], struct.unpack("<I", b[pos + 4:pos + 8])[0]
        if tag == b"data":
            return np.frombuffer(b[pos + 8:pos + 8 + size], dtype=kind)
        pos += 8 + size + (size & 1)

label, tool = sys.argv[1], sys.argv[2]
same16 = open("new16.wav", "rb").read() == open("old16.wav", "rb").read()
same64 = open("new64.wav", "rb").read() == open("old64.wav", "rb").read()
a, b = samples("new64.wav", "<f8"), samples("old64.wav", "<f8")
nz = b != 0
rel = np.max(np.abs(a[nz] - b[nz]) / np.abs(b[nz])) if nz.any() else 0.0
zeros_match = np.array_equal(a[~nz], b[~nz])
d = np.abs(samples("new16.wav", "<i2").astype(int) - samples("old16.wav", "<i2").astype(int))
line = (f"{label:30s}: 16-bit {'identical' if same16 else f'{np.count_nonzero(d)} of {d.size} samples differ, by at most {d.max()}'}"
        f"; 64-bit {'identical' if same64 else f'max relative difference {rel:.2e}'}")
if tool == "SnAutoGain":
    ok = same16 and same64
else:
    ok = len(a) == len(b) and zeros_match and rel <= 1e-12
print(line + ("" if ok else "  FAILED"))
sys.exit(0 if ok else 1)
PY
}

run SnAutoGain default
run SnAutoGain "-reflevel 0.25" -reflevel 0.25
run SnSquash "default compressor"
run SnSquash "expander -10:2:-50:1" -expand -10:2:-50:1
run SnSquash "five segments" -compress -3:4:-20:0.25:-40:3:-60:1.5:-90
run SnAutoGain "30 s window" -rms 30000:1:300
run SnSquash "30 s window" -rms 30000:1:300
for input in mono.wav three.wav; do
  run SnAutoGain "default, ${input%.wav}"
  run SnSquash "default, ${input%.wav}"
done
exit "$failed"
