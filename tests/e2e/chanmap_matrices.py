#!/usr/bin/env python3
"""SnChanMap with matrices written by SnGridText: known mixes on known
inputs, a channel swap, two inputs to four outputs, per-output delays exact
in frames, an imaginary coefficient giving the 90-degree pair at the
transformer's delay, and the refusals."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
import wavio  # noqa: E402
from e2etool import BIN, check, finish, path, run, work  # noqa: E402


def matrix(name, text):
    with open(path(name + ".txt"), "w") as f:
        f.write(text)
    r = run(f"{BIN}/SnGridText", path(name + ".txt"), path(name + ".mtx"))
    assert r.returncode == 0, r.stdout + r.stderr
    return path(name + ".mtx")


def mixed(frames, rate, *args, out="out.wav"):
    """SnChanMap's output (float64, full scale 1.0) for 16-bit input frames."""
    wavio.write(path("in.wav"), frames, rate)
    r = run(f"{BIN}/SnChanMap", path("in.wav"), path(out), "-overwrite", "-bo", "F64", *args)
    check(r.returncode == 0, f"SnChanMap {args}: exit {r.returncode} {r.stderr}")
    return wavio.read(path(out))[0] * 32768


rng = np.random.default_rng(3)
stereo = np.round(rng.uniform(-8000, 8000, (2000, 2)))
left, right = stereo[:, 0], stereo[:, 1]

# Without a matrix: a copy (with gain); a swap; two inputs to four outputs.
out = mixed(stereo, 44100, "-a", "0.5:2")
check(np.array_equal(out, stereo * [0.5, 2]), "no matrix: not a copy with the gains")
swap = matrix("swap", "2 2\n0 1\n1 0\n")
out = mixed(stereo, 44100, "-matrix", swap)
check(np.array_equal(out, stereo[:, ::-1]), "swap: channels not exchanged")
quad = matrix("quad", "2 4\n0.5 0.5\n0.5 -0.5\n1 0\n0 1.0\n")
out = mixed(stereo, 44100, "-matrix", quad)
want = np.stack([(left + right) / 2, (left - right) / 2, left, right], axis=1)
check(out.shape == (2000, 4) and np.array_equal(out, want), "2 to 4: wrong mix")

# Per-output delays in ms, made relative: at 1000 Hz a millisecond is a frame.
out = mixed(stereo, 1000, "-matrix", quad, "-delay", "10:10:17:110")
for c, d in enumerate((0, 0, 7, 100)):
    shifted = np.concatenate([np.zeros(d), want[:, c]])[:2000]
    check(np.array_equal(out[:, c], shifted), f"delay: output {c} not {d} frames late")
# At 44100 Hz, 0:0:100:100 puts outputs 2 and 3 4410 frames late.
long = np.round(rng.uniform(-8000, 8000, (6000, 2)))
out = mixed(long, 44100, "-matrix", quad, "-delay", "0:0:100:100")
check(np.array_equal(out[4410:, 2], long[:6000 - 4410, 0]) and not out[:4410, 2].any(),
      "delay: output 2 not 4410 frames late at 44100 Hz")
# Delay lists without a matrix, one after the other; a list after the last
# matrix applies to the final output.
out = mixed(stereo, 1000, "-delay", "0:3", "5:4")
# 0:3 and then 5:4 (that is 1:0): channel 0 one frame late, channel 1 three.
check(np.array_equal(out[:, 0], np.concatenate([np.zeros(1), left])[:2000]) and
      np.array_equal(out[:, 1], np.concatenate([np.zeros(3), right])[:2000]), "chained delay lists")
out = mixed(stereo, 1000, "-matrix", swap, swap, "-delay", "0:2", "3:0")
# Swapped, left 2 frames late, swapped back, then channel 0 3 more.
check(np.array_equal(out[:, 0], np.concatenate([np.zeros(5), left])[:2000]) and
      np.array_equal(out[:, 1], right), "two matrices and two delay lists")

# An imaginary coefficient: output 0 the input, output 1 its 90-degree
# copy, both at the transformer's delay (N - 1 frames).
hilbert = matrix("hilbert", "1 2\n1\n0\n\n0\n1\n")
n = np.arange(8000)
for tap, f, rate, tolerance in ((None, 1000, 48000, 0.01 * 8000), (16, 12000, 48000, 1e-9 * 8000)):
    tone = np.round(8000 * np.cos(2 * np.pi * f * n / rate))
    args = ["-matrix", hilbert] + (["-tap", str(tap)] if tap else [])
    out = mixed(tone[:, None], rate, *args)
    delay = (tap or 1024) - 1
    check(np.array_equal(out[delay:, 0], tone[:8000 - delay]) and not out[:delay, 0].any(),
          f"tap {tap}: in-phase output not {delay} frames late")
    settled = np.arange(2 * delay + 2, 8000)
    want = -8000 * np.sin(2 * np.pi * f * (settled - delay) / rate)
    dev = np.max(np.abs(out[settled, 1] - want))
    check(dev < tolerance, f"tap {tap}: quadrature output off by {dev}")
    print(f"tap {tap or 1024}: quadrature within {dev:.2e} of -sin at the delay {delay}")
# A tap below the shortest transformer is raised, not a crash.
out = mixed(stereo[:, :1], 48000, "-matrix", hilbert, "-tap", "0")
check(out.shape == (2000, 2) and np.all(np.isfinite(out)) and not out[:3, 0].any(), "-tap 0")

# The usage text: the tool's own lines and the computation.
r = run(f"{BIN}/SnChanMap")
check(r.returncode == 1 and "  [options]\n  -matrix matrix1.mtx [matrix2.mtx ...]\n  -delay  delay1 [delay2]\n\n"
      in r.stdout, "usage synopsis")
check(r.stdout.endswith(
    " -matrix *.mtx     matrix coefficient file(s)\n"
    " -delay d1 [d2...] channel delay(s) in format (e.g.) 0:0:100:100 [in ms]\n"
    " -tap tap_len      length of Hilbert transformation tap\n\ndefault:\n"
    "  sample_rate      is 44100\n  bit_depth        is 16\n  num_channels     is 2\n"
    "  channel_mask     as input file\n  offset           is 0\n  gain             is 1.0 (= 0 dB)\n"
    "  tap_len          is 1024\n\ncomputation:\n\n  output = matrix[n] * (...\n"
    "             (matrix[2] * (matrix[1] * input + delay[1]) + delay[2])\n"
    "                        ...) + delay[n]\n\n"), "usage text end")

# Refusals: an unreadable matrix file, a delay no memory holds, a huge tap.
for args, message in (
        (["-matrix", swap, path("none.mtx")], "***  Cannot load matrix file " + path("none.mtx")),
        (["-matrix", work], "***  Cannot load matrix file " + work),
        (["-delay", "0:100000"], "***  Channel delay too long (at most 60000 ms apart)!"),
        (["-tap", "100000000"], "***  Invalid tap length: 100000000"),
        (["-tap", "64k"], "***  Invalid tap length: 64k")):
    os.path.exists(path("new.wav")) and os.remove(path("new.wav"))
    r = run(f"{BIN}/SnChanMap", path("in.wav"), path("new.wav"), *args)
    check(r.returncode == 1, f"{args}: exit {r.returncode}")
    check(r.stderr.strip() == message, f"{args}: {r.stderr!r}")
    check(not os.path.exists(path("new.wav")), f"{args}: output written")

finish()
