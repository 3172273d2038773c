#!/usr/bin/env bash
# SnQuadrature filters whole blocks by FFT. This checks its outputs against
# the direct sum, computed here with numpy in double precision, on a
# 16-bit stereo input of a sine and pink noise at full level (a minute, or
# BENCH_MINUTES), written as 64-bit floats:
#   - the in-phase channels must equal the input delayed by taps - 1 frames
#     exactly;
#   - the quadrature channels must be within the bound of the direct sum:
#     1e-12 of full scale (the output's least step at 16 bits is 3e-5 of it,
#     at 24 bits 1.2e-7), whatever the taps.
# Taps: 4, 64, 1024 (the default) and 8192. With SN_BEFORE set to the bin
# folder of an earlier build, its outputs are measured the same way, and
# its 16-bit outputs are compared with ours (samples that differ, by how
# many steps at most). Exits 1 when a bound is broken.
. "$(dirname "$0")/bench_common.bash"
bench_begin SnQuadrature
before=${SN_BEFORE:-}
length=$((minutes > 1 ? 60 : minutes * 60))

sox -D -q -r 44100 -c 2 -n -b 16 in.wav synth "$length" pinknoise vol 0.45 \
  synth "$length" sine mix 997 vol 0.95
failed=0
for taps in 4 64 1024 8192; do
  "$bin/SnQuadrature" in.wav -o ours.wav -tap "$taps" -bo F64 -overwrite >/dev/null
  "$bin/SnQuadrature" in.wav -o ours16.wav -tap "$taps" -overwrite >/dev/null
  if [ -n "$before" ]; then
    "$before/SnQuadrature" in.wav -o before.wav -tap "$taps" -bo F64 -overwrite >/dev/null
    "$before/SnQuadrature" in.wav -o before16.wav -tap "$taps" -overwrite >/dev/null
  fi
  /usr/bin/python3 - "$taps" <<'PY' || failed=1
import os, struct, sys
import numpy as np

def samples(name, kind):
    b = open(name, "rb").read()
    pos = 12
    ch = 0
    while pos + 8 <= len(b):
        tag, size = b[pos:pos + 4], struct.unpack("<I", b[pos + 4:pos + 8])[0]
        if tag == b"fmt ":
            ch = struct.unpack("<H", b[pos + 10:pos + 12])[0]
        if tag == b"data":
            return np.frombuffer(b[pos + 8:pos + 8 + size], dtype=kind).reshape(-1, ch)
        pos += 8 + size + (size & 1)

taps = int(sys.argv[1])
n = max(2, taps - (taps & 1))
x = samples("in.wav", "<i2").astype(np.float64) / 32768.0
# The filter: Hamming-windowed 2/(pi k) at the odd offsets, taps at the even
# delays 0 .. 2n - 2, unit gain at a quarter of the rate.
c = np.zeros(n)
for k in range(1, n, 2):
    w = 0.54 - 0.46 * np.cos(2 * np.pi * (n + k) / (2 * n))
    c[(n + k) // 2] = -w / k
    c[(n - k) // 2] = w / k
gain = abs(sum(v if i & 1 else -v for i, v in enumerate(c)))
h = np.zeros(2 * n - 1)
h[0::2] = c / gain
frames = len(x)
want_q = np.stack([np.convolve(x[:, j], h)[:frames] for j in range(x.shape[1])], axis=1)
want_i = np.vstack([np.zeros((n - 1, x.shape[1])), x])[:frames]
bound = 1e-12
ok = True
names = ["ours"] + (["before"] if os.path.exists("before.wav") else [])
for name in names:
    y = samples(name + ".wav", "<f8")
    ch = x.shape[1]
    exact = np.array_equal(y[:, :ch], want_i)
    err = np.max(np.abs(y[:, ch:2 * ch] - want_q))
    line = f"taps {taps:5d} {name:6s}: in-phase {'exact' if exact else 'DIFFERS'}, quadrature max |error| {err:.2e} of full scale"
    if name == "ours":
        good = exact and err <= bound
        ok = ok and good
        line += f" (bound {bound:.0e}: {'met' if good else 'BROKEN'})"
    print(line)
if "before" in names:
    a = samples("ours16.wav", "<i2").astype(int)
    b = samples("before16.wav", "<i2").astype(int)
    d = np.abs(a - b)
    print(f"taps {taps:5d} 16-bit outputs: {np.count_nonzero(d)} of {d.size} samples differ, by at most {d.max()} step(s)")
sys.exit(0 if ok else 1)
PY
done
exit "$failed"
