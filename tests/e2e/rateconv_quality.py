"""A 1 kHz tone at -1 dBFS, 44.1 to 48 kHz, written as 64-bit float: the
residual after a sine fit stays below -165 dB everywhere away from the
ends (a stale slot in the upsampler's ring shows near -156 dB), and the
tone keeps its level. Back to 44.1 kHz the two conversions' residuals
(each near -170 dB) add, so the round trip gets -163 dB."""
import os, struct, subprocess, sys
import numpy as np

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
from e2etool import BIN, work  # noqa: E402


def read_wave_f64(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    pos = 12
    fmt = None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        if cid == b"data":
            assert fmt is not None and fmt[5] == 64, fmt
            return fmt[2], np.frombuffer(body, dtype="<f8")
        pos += 8 + size + (size & 1)
    raise AssertionError("no data chunk")


def residual_db(y, rate, freq=1000.0):
    k = np.arange(len(y))
    # Both legs ring for up to 0.23 s at each end; the second adds the first.
    skip = rate // 2
    sl = slice(skip, len(y) - skip)
    w = 2 * np.pi * freq / rate
    basis = np.stack([np.sin(w * k[sl]), np.cos(w * k[sl]), np.ones(len(k[sl]))], axis=1)
    coef, *_ = np.linalg.lstsq(basis, y[sl], rcond=None)
    amp = np.hypot(coef[0], coef[1])
    worst = np.max(np.abs(y[sl] - basis @ coef))
    return 20 * np.log10(worst / amp), amp


src = os.path.join(work, "tone.wav")
subprocess.run(["sox", "-D", "-q", "-r", "44100", "-c", "1", "-n", "-e", "floating-point", "-b", "64",
                src, "synth", "4", "sine", "1000", "vol", "-1dB"], check=True)
ok = True
for (inp, rate, limit) in ((src, 48000, -165.0), (None, 44100, -163.0)):
    inp = inp or os.path.join(work, "out_48000.wav")
    out = os.path.join(work, "out_%d.wav" % rate)
    subprocess.run([os.path.join(BIN, "SnRateConv"), inp, "-o", out, "-sro", str(rate),
                    "-bo", "F64"], check=True, stdout=subprocess.DEVNULL)
    got_rate, y = read_wave_f64(out)
    assert got_rate == rate
    res, amp = residual_db(y, rate)
    level = 20 * np.log10(amp)
    print("to %d Hz: residual %.1f dB, level %.9f dBFS" % (rate, res, level))
    if res > limit or abs(level + 1.0) > 1e-6:
        ok = False
sys.exit(0 if ok else 1)
