#!/usr/bin/env python3
"""SnSynth writes what it is asked for: frame counts and sample values of
tones (fades and silent borders included) and impulses, tone and sweep
frequencies measured by FFT, the slopes of pink and white noise, the
standard-stream protocol without a banner, and its refusals."""
import math
import os
import subprocess
import sys
import wave

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
from e2etool import BIN, check, finish, work  # noqa: E402
os.environ["HOME"] = work


def synth(*args, **kw):
    return subprocess.run([os.path.join(BIN, "SnSynth"), *args], cwd=work, capture_output=True,
                          **kw)


def samples(name):
    """Samples of a 16-bit or float WAVE file (float via sox), frames x channels."""
    p = os.path.join(work, name)
    raw = subprocess.run(["sox", p, "-t", "raw", "-e", "floating-point", "-b", "64", "-"],
                         capture_output=True).stdout
    channels = int(subprocess.run(["soxi", "-c", p], capture_output=True, text=True).stdout)
    return np.frombuffer(raw, dtype="<f8").reshape(-1, channels)


def int16(name):
    with wave.open(os.path.join(work, name)) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return data.reshape(-1, w.getnchannels()).astype(np.int64)


# --- A tone: borders, fades and exact values -----------------------------------
r = synth("-f", "1000", "-length", "1", "-c", "1", "-a", "1", "tone.wav")
check(r.returncode == 0, f"tone: exit {r.returncode} {r.stderr}")
v = int16("tone.wav")[:, 0]
check(len(v) == 44100, f"tone: {len(v)} frames")
t = np.arange(35280)
fade = np.ones(35280)
fade[:2205] = t[:2205] / 2205
fade[-2205:] *= 1 - (t[-2205:] - (35280 - 2205)) / 2205
want = np.round(32767 * np.sin(2 * np.pi * 1000 * t / 44100) * fade).astype(np.int64)
check(not v[:4410].any() and not v[-4410:].any(), "tone: silent borders")
check(np.abs(v[4410:-4410] - want).max() <= 1, f"tone: body differs by {np.abs(v[4410:-4410] - want).max()}")
check((v[4410:-4410] != want).sum() < 10, f"tone: {(v[4410:-4410] != want).sum()} values off by one")

# The default gain is 10000/32767: the peak is 10000; both channels alike.
r = synth("-f", "1000", "-length", "1", "default.wav")
d = int16("default.wav")
check(d.shape == (44100, 2) and abs(int(d.max()) - 10000) <= 1 and (d[:, 0] == d[:, 1]).all(),
      f"default gain: shape {d.shape} peak {d.max()}")

# --- Impulses --------------------------------------------------------------------
for kind, want in (("-dirac", [0, 0, 0, 0, 0, 32767, 0, 0, 0, 0]),
                   ("-stepup", [0] * 5 + [32767] * 5), ("-stepdn", [32767] * 5 + [0] * 5)):
    r = synth(kind, "-length", "smpl", "10", "-c", "1", "-a", "1", "imp.wav", "-overwrite")
    got = list(int16("imp.wav")[:, 0])
    check(r.returncode == 0 and got == want, f"{kind}: {got}")

# --- Frequencies by FFT --------------------------------------------------------------
def peak_frequency(x, rate):
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    k = int(np.argmax(spectrum))
    # Parabolic interpolation between the bins around the peak.
    a, b, c = np.log(spectrum[k - 1: k + 2] + 1e-30)
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / len(x)


synth("-f", "997", "-length", "2", "-c", "1", "-bo", "-32", "f997.wav")
x = samples("f997.wav")[:, 0]
f = peak_frequency(x[4410 + 2205: -4410 - 2205], 44100)
check(abs(f - 997) < 0.5, f"tone frequency {f}")

rate = 48000
for f0, f1 in ((100, 1000), (100, 20000), (5000, 200)):
    synth("-sweep", str(f0), str(f1), "-length", "10", "-c", "1", "-sr", str(rate), "-bo", "-32",
          "sweep.wav", "-overwrite")
    x = samples("sweep.wav")[:, 0]
    body = x[4800:-4800]
    G = len(body)
    n = 4096
    for start, label in ((2400, "start"), (G - 2400 - n, "end")):
        f = peak_frequency(body[start:start + n], rate)
        want = f0 * math.exp((start + n / 2) / G * math.log(f1 / f0))
        check(abs(f / want - 1) < 0.03, f"sweep {f0}->{f1} {label}: {f:.1f} Hz, want {want:.1f}")

# --- Noise slopes --------------------------------------------------------------------
def slope_db_per_octave(x, rate):
    freqs, psd = signal.welch(x, rate, nperseg=8192)
    band = (freqs >= 100) & (freqs <= 10000)
    return np.polyfit(np.log2(freqs[band]), 10 * np.log10(psd[band]), 1)[0]


for kind, want, tol in (("-pink", -3.0, 0.5), ("-white", 0.0, 0.3)):
    synth(kind, "-length", "20", "-c", "1", "-bo", "-32", "noise.wav", "-overwrite")
    x = samples("noise.wav")[:, 0]
    s = slope_db_per_octave(x[4410 + 2205: -4410 - 2205], 44100)
    check(abs(s - want) < tol, f"{kind}: slope {s:.2f} dB/octave, want {want}")
    check(np.abs(x).max() <= 10000 / 32767 * 1.125, f"{kind}: range")

# --- Segments, separators and default lengths ---------------------------------------
def frames(name):
    return int(subprocess.run(["soxi", "-s", os.path.join(work, name)], capture_output=True,
                              text=True).stdout)


cases = [
    (["-white"], 220500),                                        # 5 s without a frequency
    (["-pink", "-f", "100", "200", "500"], 3 * 220500),          # one segment per entry
    (["-f", "100", "200", "-length", "1", "-separator", "0.5"], 2 * 44100 + 22050),
    (["-f", "100", "200", "-length", "1", "-separator", "smpl", "10"], 2 * 44100 + 10),
    (["-sweep", "100", "-sweep", "100", "1000", "-length", "1"], 2 * 44100),
    (["-f", "300", "-length", "smpl"], 220500),                  # no number: 5 s
]
for args, want in cases:
    r = synth("seg.wav", "-overwrite", *args)
    check(r.returncode == 0 and frames("seg.wav") == want,
          f"{args}: exit {r.returncode}, {frames('seg.wav')} frames, want {want}")

with open(os.path.join(work, "list.txt"), "w") as fl:
    fl.write("100\n200\r\n500\nend 700\n")
r = synth("-flist", "list.txt", "-length", "0.5", "list.wav")
check(r.returncode == 0 and b"       100 Hz\n       200 Hz\n       500 Hz\n\n" in r.stdout
      and frames("list.wav") == 3 * 22050, f"frequency list: {r.stdout!r}")

# --- Standard output: the protocol's open line first, no banner, no list -------------
r = synth("-f", "1000", "-stdout", "-length", "0.01")
first = r.stdout.split(b"\n", 1)[0]
check(r.returncode == 0 and first.startswith(b"#STD.AUD.OPEN:"), f"stdout: first line {first!r}")
check(b"SnSynth" not in r.stdout and b"Frequencies" not in r.stdout, "stdout: no banner or list")
# One entry to standard output runs far longer than 5 s; a reader that stops
# ends it with a write error instead of a 6-hour run.
p = subprocess.Popen([os.path.join(BIN, "SnSynth"), "-f", "1000", "-stdout"], cwd=work,
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
lines = 0
for _ in range(300000):
    if not p.stdout.readline():
        break
    lines += 1
p.stdout.close()
rc = p.wait(timeout=30)
check(lines == 300000, f"stdout: ended after {lines} lines")
check(rc == 1 and b"File write error!" in p.stderr.read(), f"stdout reader gone: exit {rc}")

# --- Refusals ---------------------------------------------------------------------------
refusals = [
    (["-sine"], "No frequency is specified!"),
    (["-f", "22050"], "   22050 Hz - out of Nyquist criteria!"),
    (["-f", "1000", "-5"], "      -5 Hz - invalid frequency!"),
    (["-sweep", "0", "1000"], "a sweep cannot start or end at 0 Hz"),
    (["-f", "1e999"], "Invalid frequency: 1e999"),
    (["-flist", "missing.txt"], "missing.txt - cannot load file!"),
]
for args, text in refusals:
    r = synth(*args, "bad.wav", "-overwrite")
    check(r.returncode == 1 and text in r.stderr.decode() and not os.path.exists(
        os.path.join(work, "bad.wav")), f"{args}: exit {r.returncode} {r.stderr!r}")
r = synth("-f", "22049", "-length", "0.3", "ok.wav")
check(r.returncode == 0, "22049 Hz at 44100 Hz passes")
r = synth("-f", "1000", "-sine", "-length", "0.3", "ok2.wav")
check(r.returncode == 0 and b"      1000 Hz\n\n" in r.stdout, "-f stops at -sine")

# --- Usage: no input, the types, the defaults and the list format -------------
r = synth()
text = r.stdout.decode()
check(r.returncode == 1 and text.startswith("SnSynth version 3.5 (build: Mar 29 2016) - WAVE generator\n\n\nSnSynth \\\n  -o:dev"),
      f"usage: head {text[:120]!r}")
check("-i:" not in text and "-bi " not in text, "usage: no input options")
check(" -square [wrel]    square wave signal, wrel is relative impulse-width (0..1)\n" in text and
      " -stepdn           single square step-down impulse\n" in text, "usage: types")
check(text.endswith("  length           is 5 seconds (infinity for -stdout)\n  separator        is 0\n\n"
                    "Frequency list is simple text file in format:\n  100\n  200\n  500\n  etc.\n\n"),
      f"usage: end {text[-200:]!r}")

finish()
