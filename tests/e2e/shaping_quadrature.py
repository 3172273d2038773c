#!/usr/bin/env python3
"""SnQuadrature on WAVE files written by sox: the layout (L, R) -> (L, R, jL,
jR), the in-phase delay of N - 1 frames, and the quadrature channels against
scipy's analytic signal (a quadrature output leads by 90 degrees: the
negated Hilbert transform of the delayed input)."""
import os
import subprocess
import sys

import numpy as np
from scipy.signal import hilbert

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
import e2etool  # noqa: E402
from e2etool import BIN, check, finish, path  # noqa: E402

TOOL = os.path.join(BIN, "SnQuadrature")


def run(*args):
    r = e2etool.run(*args)
    if r.returncode != 0:
        raise SystemExit(f"FAIL: {' '.join(args)}: {r.stderr}")
    return r


def samples(name, channels, integers=False):
    """Frames as sox decodes them: doubles at full scale 1, or 32-bit integers."""
    enc = ["-e", "signed", "-b", "32"] if integers else ["-e", "floating-point", "-b", "64"]
    raw = subprocess.run(["sox", path(name), "-t", "raw", *enc, "-"], capture_output=True,
                         check=True).stdout
    return np.frombuffer(raw, dtype="<i4" if integers else "<f8").reshape(-1, channels)


def tab(name, lines):
    with open(path(name), "w") as f:
        f.write("".join(f"{v}\n" for v in lines))


def main():
    rate, frames = 44100, 44100
    # Tones on whole cycles of the file, so that scipy's transform (which
    # takes the signal as periodic) is exact for them.
    freqs = [(300, 0.3), (2205, 0.2), (11025, 0.15), (15000, 0.2)]
    t = np.arange(frames)
    left = sum(a * np.cos(2 * np.pi * f * t / rate + f) for f, a in freqs[:3])
    right = sum(a * np.sin(2 * np.pi * f * t / rate) for f, a in freqs[1:])
    pcm = np.round(np.stack([left, right], axis=1) * 32767).astype("<i2")
    pcm.tofile(path("in.raw"))
    run("sox", "-t", "raw", "-r", str(rate), "-e", "signed", "-b", "16", "-c", "2", "in.raw",
        "in.wav")
    x = samples("in.wav", 2)

    run(TOOL, "in.wav", "-o", "q.wav", "-bo", "F64")
    y = samples("q.wav", 4)
    check(y.shape == (frames, 4), f"layout: {y.shape} frames x channels")
    d = 1023
    check(np.all(y[:d, :2] == 0), "in-phase channels start with 1023 silent frames")
    check(np.array_equal(y[d:, :2], x[:-d]), "in-phase channels are the input delayed by 1023")
    ref = -np.imag(hilbert(x, axis=0))
    steady = slice(2 * d, frames)
    err = np.max(np.abs(y[steady, 2:] - np.roll(ref, d, axis=0)[steady]))
    print(f"quadrature error {err:.2e}")
    check(err < 2e-3, f"quadrature channels differ from the analytic signal by {err}")
    # The file spans several rounds of the block filter, each block of which
    # starts from the frames before it: from the first frame to the last,
    # the quadrature channels are the direct sum over the 1024 taps (at the
    # even delays, Hamming-windowed 2/(pi k), unit gain at a quarter of the
    # rate) within rounding and sox's 32-bit reading of the output.
    n = 1024
    c = np.zeros(n)
    for k in range(1, n, 2):
        w = 0.54 - 0.46 * np.cos(2 * np.pi * (n + k) / (2 * n))
        c[(n + k) // 2] = -w / k
        c[(n - k) // 2] = w / k
    h = np.zeros(2 * n - 1)
    h[0::2] = c / abs(sum(v if i & 1 else -v for i, v in enumerate(c)))
    direct = np.stack([np.convolve(x[:, j], h)[:frames] for j in range(2)], axis=1)
    err = np.max(np.abs(y[:, 2:] - direct))
    check(err < 1e-9, f"quadrature channels differ from the direct sum by {err}")

    # A 16-bit output of a 16-bit input, with "-dither" that the tool
    # ignores; "-bo 24" multiplies both halves by 256.
    run(TOOL, "in.wav", "-o", "q16.wav")
    run(TOOL, "in.wav", "-o", "qd.wav", "-dither", "triangular:triangular:1")
    a = open(path("q16.wav"), "rb").read()
    b = open(path("qd.wav"), "rb").read()
    check(a == b, "-dither changed the output")
    run(TOOL, "in.wav", "-o", "q24.wav", "-bo", "24")
    i16 = samples("q16.wav", 4, integers=True)
    i24 = samples("q24.wav", 4, integers=True)
    check(np.array_equal(i16[:, :2], i24[:, :2]), "24-bit in-phase channels")
    q16 = samples("q16.wav", 4)[:, 2:] * 32768
    q24 = samples("q24.wav", 4)[:, 2:] * 8388608
    check(np.max(np.abs(q24 / 256 - q16)) <= 0.5 + 0.5 / 256, "24-bit quadrature channels")

    # Tap lengths: 7 gives N = 6 (delay 5); 3, 0 and -8 are raised to 4
    # (delay 3). An impulse shows the delay on the in-phase channel.
    tab("imp.txt", [1000] + [0] * 20)
    for tap, delay in [("7", 5), ("3", 3), ("0", 3), ("-8", 3), ("64", 63)]:
        if tap == "64":
            tab("imp.txt", [1000] + [0] * 80)
        run(TOOL, "-i:tab", "imp.txt", "-c", "1", "-o:tab", "o.txt", "-overwrite", "-tap", tap)
        rows = [line.split("\t") for line in open(path("o.txt")).read().split("\n") if line]
        first = [i for i, r in enumerate(rows) if float(r[0]) != 0]
        check(first == [delay], f"-tap {tap}: in-phase impulse at {first}, want {delay}")
        check(all(len(r) == 2 for r in rows), f"-tap {tap}: mono gives two channels")

    # Tap lengths that are not numbers, or absurdly long, are refused.
    for tap in ["abc", "64k", "2000000"]:
        r = e2etool.run(TOOL, "-i:tab", "imp.txt", "-o:tab", "x.txt", "-tap", tap)
        check(r.returncode == 1 and f"Invalid tap length: {tap}" in r.stderr
              and not os.path.exists(path("x.txt")), f"-tap {tap}: {r.stderr}")
    finish()


main()
