#!/usr/bin/env python3
"""SnAutoGain and SnOffsetBal as a user meets them: steady tones settle at
the reference level whatever their level, loud and quiet channels share one
gain, silence stays silent and gives no NaN; constant and drifting offsets
are removed per channel, a channel of zeros stays exactly zero, and "-dc"
and "-a" leave the servo's output alone."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
import wavio  # noqa: E402
from e2etool import BIN, check, finish, path, run  # noqa: E402

RATE = 44100


def tool(program, name, frames, *options, kind="int16", rate=RATE):
    wavio.write(path(name + ".in.wav"), frames, rate, kind)
    r = run(f"{BIN}/{program}", path(name + ".in.wav"), path(name + ".out.wav"), *options)
    check(r.returncode == 0, f"{name}: exit {r.returncode}: {r.stderr}")
    out, _ = wavio.read(path(name + ".out.wav"))
    return out


def tone(amplitude, frames, freq=1000.0):
    return amplitude * np.sin(2 * np.pi * freq * np.arange(frames) / RATE)


def rms(x):
    return np.sqrt(np.mean(x ** 2))


full = 32767.0
# Any level settles at the reference: RMS 0.707 of full scale (so the peaks
# come close to full scale); -reflevel dB -12 gives 0.251.
for amp in (10000, 300, 1):
    out = tool("SnAutoGain", f"agc{amp}", tone(amp, 2 * RATE))
    level = rms(out[RATE:, 0]) / full
    check(abs(level - 0.7071) < 0.01, f"AGC of amplitude {amp}: RMS {level:.4f} of full scale")
out = tool("SnAutoGain", "agc_ref", tone(3000, 2 * RATE), "-reflevel", "dB", "-12")
level = rms(out[RATE:, 0]) / full
check(abs(level - 0.2512) < 0.005, f"AGC -reflevel dB -12: {level:.4f}")

# Stereo: the quiet channel gets the loud one's gain; delay 1200 at 48 kHz.
frames = 3 * 48000
loud = 8000 * np.sin(2 * np.pi * 1000 * np.arange(frames) / 48000)
quiet = loud / 10
out = tool("SnAutoGain", "agc_stereo", np.stack([loud, quiet], axis=1), rate=48000)
check(out.shape[0] == frames, "AGC keeps the length")
check(np.all(out[:1200] == 0), "AGC: the first 1200 frames (half the window at 48 kHz) are silent")
ratio = rms(out[48000:, 1]) / rms(out[48000:, 0])
check(abs(ratio - 0.1) < 0.002, f"AGC channel ratio {ratio:.4f}, want 0.1")

# Silence, and noise with a long stretch of zeros in a float file: finite
# everywhere, the zeros stay zero, the last burst is not silent.
out = tool("SnAutoGain", "agc_zero", np.zeros(20000))
check(np.all(out == 0), "AGC of digital silence")
rng = np.random.default_rng(2)
burst = 0.3 * rng.standard_normal(RATE)
signal = np.concatenate([burst, np.zeros(20 * RATE), burst])
out = tool("SnAutoGain", "agc_float", signal, "-bo", "F32", kind="float")
check(np.all(np.isfinite(out)), "AGC after silence: non-finite output")
check(np.all(out[2 * RATE:20 * RATE] == 0), "AGC: silence is not silent")
check(np.abs(out[-RATE // 2:]).max() > 0.1, "AGC: the last burst is silent")

# The servo: a constant 100 decays with the 0.3 s follower after the delay
# line's 1102 frames; a negative offset is raised; channels are independent
# and a channel of zeros stays exactly zero.
frames = 5 * RATE
const = np.stack([np.full(frames, 100.0), np.full(frames, -200.0), np.zeros(frames)], axis=1)
out = tool("SnOffsetBal", "servo", const, "-bo", "F64")
check(np.all(out[:1102, 0] < 0) and np.all(out[:1102, 0] > -100 / full), "servo: -e over the first 1102 frames")
check(abs(out[-1, 0]) < 0.01 / full and abs(out[-1, 1]) < 0.01 / full, f"servo: offsets left {out[-1, :2] * full}")
t = np.arange(1102 + 1000, 1102 + 1100)
expected = 100 * np.exp(-(t - 1102) / 13230.0)  # approximately, after the window fills
check(np.all(np.abs(out[t, 0] * full - expected) < 5), "servo: decay with a 0.3 s time constant")
check(np.all(out[:, 2] == 0), "servo: a channel of zeros is not exactly zero")

# A slowly drifting offset under a tone: the tone comes out, the drift does not.
n = np.arange(frames)
drift = 1000 + 100 * n / RATE  # 100 steps a second
out = tool("SnOffsetBal", "drift", tone(5000, frames) + drift)
residue = out[2 * RATE:, 0] - tone(5000, frames)[2 * RATE - 1102:frames - 1102]
check(np.abs(residue).max() < 60, f"servo: drift left {np.abs(residue).max():.1f}")

# "-dc" and "-a" do not change the servo's output.
base = tool("SnOffsetBal", "plain", tone(5000, RATE) + 300)
with_opts = tool("SnOffsetBal", "opts", tone(5000, RATE) + 300, "-dc", "100", "-a", "0.5")
check(np.array_equal(base, with_opts), "servo: -dc and -a changed the output")

# "-reflevel abc" is refused.
r = run(f"{BIN}/SnAutoGain", path("plain.in.wav"), path("refused.wav"), "-reflevel", "abc")
check(r.returncode == 1 and "Invalid reference level: abc" in r.stderr, f"-reflevel abc: {r.stderr!r}")

finish()
