#!/usr/bin/env python3
"""SnSquash as a user meets it: steady tones settle at the level the curve
gives, the signal is delayed by half the RMS window, loud and quiet channels
share one gain, silence and long zero stretches in float files give no NaN
or infinity, and the option refusals."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
import wavio  # noqa: E402
from e2etool import BIN, check, finish, path, run  # noqa: E402

TOOL = f"{BIN}/SnSquash"
RATE = 44100


def tone(amplitude, frames, freq=1000.0):
    n = np.arange(frames)
    return amplitude * np.sin(2 * np.pi * freq * n / RATE)


def squash(name, frames, *options, kind="int16"):
    wavio.write(path(name + ".in.wav"), frames, RATE, kind)
    r = run(TOOL, path(name + ".in.wav"), path(name + ".out.wav"), *options)
    check(r.returncode == 0, f"{name}: exit {r.returncode}: {r.stderr}")
    out, _ = wavio.read(path(name + ".out.wav"))
    return out


def rms_db(x, full):
    return 20 * np.log10(np.sqrt(np.mean(x ** 2)) * np.sqrt(2) / full)


# Settled output level of a steady tone 20 dB (and 60 dB) below the reference
# (0.707 of full scale): the default curve gives +5 dB (and +20 dB).
full = 32767.0
ref = full / np.sqrt(2)
for below, expected in ((20, -15), (60, -40), (6, -6)):
    amp = ref * 10 ** (-below / 20) * np.sqrt(2)  # RMS of the tone at the level
    out = squash(f"tone{below}", tone(amp, 2 * RATE))
    level = rms_db(out[RATE:, 0], ref * np.sqrt(2))
    check(abs(level - expected) < 0.1, f"tone {below} dB below: output {level:.2f} dB, want {expected}")

# The expander lowers the same tone by 10 dB.
out = squash("expand", tone(ref * 0.1 * np.sqrt(2), 2 * RATE), "-expand", "-10:2:-50:1")
level = rms_db(out[RATE:, 0], ref * np.sqrt(2))
check(abs(level + 30) < 0.1, f"expander: {level:.2f} dB, want -30")

# Delay of half the window (trunc(44100 * 0.05) / 2 = 1102 frames), the same
# length as the input; a loud and a quiet channel get the same gain.
frames = 30000
loud, quiet = tone(20000, frames), tone(200, frames, 440)
out = squash("stereo", np.stack([loud, quiet], axis=1))
check(out.shape[0] == frames, f"length {out.shape[0]}, want {frames}")
check(np.all(out[:1102] == 0), "the first 1102 frames are the delay line's silence")
ratio = out[20000:25000, 0] / np.where(loud[20000 - 1102:25000 - 1102] == 0, 1, loud[20000 - 1102:25000 - 1102])
gain_l = np.median(ratio[np.abs(loud[20000 - 1102:25000 - 1102]) > 1000])
gain_r = np.median(out[20000:25000, 1][np.abs(quiet[20000 - 1102:25000 - 1102]) > 150] /
                   quiet[20000 - 1102:25000 - 1102][np.abs(quiet[20000 - 1102:25000 - 1102]) > 150])
check(abs(gain_l - gain_r) < 0.02 * gain_l, f"channel gains differ: {gain_l} and {gain_r}")

# "-rms 0": no delay at all. The gain is positive, so every output value
# has the sign of the input value of its own frame; a delay of even one
# frame leaves the first input values unanswered.
out = squash("nodelay", tone(20000, 5000), "-rms", "0")
written, _ = wavio.read(path("nodelay.in.wav"))
check(np.array_equal(np.sign(out[:50, 0]), np.sign(written[:50, 0])), "no delay with -rms 0")

# Float noise, a long stretch of exact zeros, noise again: every value is
# finite, zeros stay zeros and the last burst is not silent.
rng = np.random.default_rng(1)
burst = 0.3 * rng.standard_normal(RATE)
signal = np.concatenate([burst, np.zeros(20 * RATE), burst])
for opts in ([], ["-rms", "0"]):
    out = squash("silence" + "".join(opts), signal, *opts, "-bo", "F32", kind="float")
    check(np.all(np.isfinite(out)), f"non-finite values after silence {opts}")
    check(np.abs(out[-RATE // 2:]).max() > 0.01, f"the last burst is silent {opts}")
    check(np.all(out[2 * RATE:20 * RATE] == 0), f"silence is not silent {opts}")

# A 16-bit input of digital silence stays silent.
out = squash("zeros", np.zeros(10000))
check(np.all(out == 0), "digital silence")

# Refusals: exit 1, the message, no output file.
for opts, message in ((["-compress", "-50:2:-10:1"], "Incorrect threshold levels - must be increasing sequence!"),
                      (["-compress", "-10:0"], "Incorrect slope value - must be positive!"),
                      (["-compress", "nan:2"], "Invalid level list: nan:2"),
                      (["-expand", "-10:1e999"], "Invalid level list: -10:1e999"),
                      (["-reflevel", "abc"], "Invalid reference level: abc")):
    wavio.write(path("r.wav"), tone(1000, 100), RATE)
    r = run(TOOL, path("r.wav"), path("refused.wav"), *opts)
    check(r.returncode == 1 and message in r.stderr, f"{opts}: exit {r.returncode}, {r.stderr!r}")
    check(not os.path.exists(path("refused.wav")), f"{opts}: output created")

finish()
