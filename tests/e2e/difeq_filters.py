#!/usr/bin/env python3
"""SnDifEq as a user meets it: filters designed by SnCoefGen give the
response their coefficients promise (measured by FFT of the filtered
impulse), low cut-off designs written as cascades meet their limits, bells
and notches stay bounded at half the sample rate, a biquad agrees with
sox's, hand-written decimal and hexadecimal files, and the errors."""
import os
import struct
import sys

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
import wavio  # noqa: E402
from e2etool import BIN, check, finish, path, run, work  # noqa: E402


def design(name, *args):
    r = run(f"{BIN}/SnCoefGen", *args, "-filter", path(name))
    assert r.returncode == 0, r.stderr
    return read_dft(path(name))


def read_dft(p):
    """Sections from the hexadecimal blocks: [(a, b), ...]."""
    fields = [l.strip()[1:] for l in open(p) if l.startswith("#") and not l.upper().startswith("#BINARY")]
    sections, i = [], 0
    while i < len(fields):
        side = []
        for _ in range(2):
            n = int(fields[i], 16)
            side.append([struct.unpack(">d", bytes.fromhex(h))[0] for h in fields[i + 1:i + 1 + n]])
            i += 1 + n
        sections.append(tuple(side))
    return sections


def filtered(dft_names, frames, rate, *extra):
    """The output of SnDifEq (float64) for 16-bit or float input frames."""
    wavio.write(path("in.wav"), frames, rate, "float" if np.max(np.abs(frames)) <= 1 else "int16")
    r = run(f"{BIN}/SnDifEq", path("in.wav"), path("out.wav"), "-overwrite", "-bo", "F64",
            *(["-filter"] + [path(n) for n in dft_names] if dft_names else []), *extra)
    check(r.returncode == 0, f"SnDifEq {dft_names}: exit {r.returncode} {r.stderr}")
    return wavio.read(path("out.wav"))[0]


def response(sections, f, rate):
    h = np.ones(len(f), dtype=complex)
    for a, b in sections:
        h *= signal.freqz(a, b, worN=f, fs=rate)[1]
    return h


def db(h):
    return 20 * np.log10(np.maximum(np.abs(h), 1e-300))


# Designs: the measured response of the filtered impulse equals the one
# computed from the file; cascades meet their limits as the tool runs them.
rate = 48000
designs = [
    # name, SnCoefGen arguments, pass edges, stop edges, amax, amin, cascade?
    ("lpf8", ["-lpf", "-fpass", "1000", "-fstop", "2000"], [1000], [2000], 1, 40, False),
    ("lpf50", ["-lpf", "-fpass", "50", "-fstop", "100"], [50], [100], 1, 40, True),
    ("bpf500", ["-bpf", "-fpass", "500", "1500", "-fstop", "2500"], [500, 1500], [300, 2500], 1, 40, True),
    ("hpfcheby", ["-hpf", "-cheby", "-fpass", "150", "-fstop", "100"], [150], [100], 1, 60, True),
    ("bsf", ["-bsf", "-fstop", "1000", "3000", "-fpass", "500"], [500, 6000], [1000, 3000], 1, 30, False),
]
n = 1 << 18
impulse = np.zeros(n)
impulse[0] = 0.5
for name, args, passes, stops, amax, amin, cascade in designs:
    sections = design(name + ".dft", *args, "-sr", str(rate), "-amax", str(amax), "-amin", str(amin))
    check((len(sections) > 1) == cascade, f"{name}: {len(sections)} sections")
    out = filtered([name + ".dft"], impulse, rate)[:, 0] / 0.5
    check(np.all(np.isfinite(out)) and abs(out[-1000:]).max() < 1e-9, f"{name}: impulse response does not decay")
    spectrum = np.fft.rfft(out)
    freqs = np.fft.rfftfreq(n, 1 / rate)
    computed = response(sections, freqs, rate)
    seen = db(computed) > -60
    dev = np.max(np.abs(db(spectrum[seen]) - db(computed[seen])))
    check(dev < 1e-4, f"{name}: measured response differs from the file's by {dev:.2e} dB")
    at_pass = db(response(sections, passes, rate))
    at_stop = db(response(sections, stops, rate))
    check(np.all(np.abs(at_pass + amax) <= 0.01), f"{name}: {at_pass} dB at the pass edges")
    check(np.all(at_stop <= -amin + 0.01), f"{name}: {at_stop} dB at the stop edges")
    print(f"{name}: {len(sections)} section(s), measured within {dev:.1e} dB, pass edges {at_pass}")

# Bells and notches: every pole inside the unit circle, and a long tone at
# half the sample rate stays bounded.
nyquist = np.tile([10000.0, -10000.0], rate * 10)
for name, args in (("notch", ["-notch", "-f", "1000"]), ("notch20", ["-notch", "-f", "20", "-Q", "5"]),
                   ("bell", ["-bell", "-band", "1000:6:2", "100:-12:0.7", "15000:9"])):
    sections = design(name + ".dft", *args, "-sr", str(rate))
    for a, b in sections:
        check(len(b) <= 3 and np.all(np.abs(np.roots(b)) < 1), f"{name}: section {b} has a pole outside")
    out = filtered([name + ".dft"], nyquist, rate)[:, 0] * 32768
    gain = abs(response(sections, [rate / 2 - 1e-6], rate)[0])
    check(np.max(np.abs(out)) < 10000 * 2, f"{name}: tone at half the rate grows to {np.max(np.abs(out))}")
    check(abs(np.max(np.abs(out[-1000:])) - 10000 * gain) < 1, f"{name}: tone at half the rate ends at "
          f"{np.max(np.abs(out[-1000:]))}, expected {10000 * gain}")

# One biquad against sox's biquad with the same coefficients: 16-bit noise
# in, float out; sox keeps 32-bit integers inside, so they agree to 2^-31.
rng = np.random.default_rng(7)
noise = np.round(rng.uniform(-20000, 20000, (48000, 2)))
(a, b), = design("peak.dft", "-bell", "-band", "2000:-9:1.5", "-sr", str(rate))
ours = filtered(["peak.dft"], noise, rate)
r = run("sox", "-D", path("in.wav"), "-e", "floating-point", "-b", "64", path("sox.wav"),
        "biquad", *[repr(x) for x in a], *[repr(x) for x in b])
check(r.returncode == 0, f"sox biquad: {r.stderr}")
theirs = wavio.read(path("sox.wav"))[0]
dev = np.max(np.abs(ours - theirs))
check(ours.shape == theirs.shape and dev < 4e-9, f"biquad differs from sox by {dev:.2e}")
print(f"biquad against sox: {dev:.1e} of full scale")

# Hand-written files: decimal numbers with comments (a two-point mean),
# and hexadecimal bit patterns (a first-order recursion).
with open(path("mean.dft"), "w") as f:
    f.write("; a hand-written filter\r\n2\r\n;\r\n0.5   ; a[1]\r\n0.5\r\n1\r\n1\r\n")
with open(path("hex.dft"), "w") as f:
    one, half = struct.pack(">d", 1.0).hex().upper(), struct.pack(">d", -0.5).hex().upper()
    f.write(f"# binary\n\n;comment\n#0001\n#{one}\n#0002\n#{one}\n#{half}\n")
ramp = np.array([[100.0, -8.0], [200.0, 0], [300.0, 0], [400.0, 0]])
out = filtered(["mean.dft"], ramp, rate)[:, 0] * 32768
check(list(out) == [50, 150, 250, 350], f"decimal file: {list(out)}")
out = filtered(["mean.dft", "hex.dft"], ramp, rate)[:, 1] * 32768
check(list(out) == [-4, -6, -3, -1.5], f"two files in order: {list(out)}")
# Without "-filter" (or with it followed by an option) a copy with gain.
out = filtered(None, ramp, rate, "-filter", "-a", "0.5")[:, 0] * 32768
check(list(out) == [50, 100, 150, 200], f"no filter: {list(out)}")

# The usage text ends with the tool's own lines and the difference equation.
r = run(f"{BIN}/SnDifEq")
check(r.returncode == 1 and r.stdout.startswith("SnDifEq version 3.1 (build: Mar 29 2016) - WAVE temporal filter\n"),
      "usage banner")
check(r.stdout.endswith(
    " -filter *.dft     digital filter coefficient files\n\n\ndefault:\n  sample_rate      is 44100\n"
    "  bit_depth        is 16\n  num_channels     is 2\n  channel_mask     as input file\n"
    "  offset           is 0\n  gain             is 1.0 (= 0 dB)\n\n\ncomputation:\n\n"
    "  y[n+1] = ( a[n+1]*x[n+1] + sum (a[n]*x[n]) - sum (b[n]*y[n]) ) / b[n+1]\n\n"), "usage text end")

# Errors: a missing file, a section whose b[0] is 0; nothing is written.
with open(path("zero.dft"), "w") as f:
    f.write("1\n1\n2\n0\n1\n")
for bad in ("missing.dft", "zero.dft"):
    os.path.exists(path("new.wav")) and os.remove(path("new.wav"))
    r = run(f"{BIN}/SnDifEq", path("in.wav"), path("new.wav"), "-filter", path("mean.dft"), path(bad))
    check(r.returncode == 1, f"{bad}: exit {r.returncode}")
    check(r.stderr.strip() == f"***  Cannot load digital filter {path(bad)}", f"{bad}: {r.stderr!r}")
    check(not os.path.exists(path("new.wav")), f"{bad}: output written")

finish()
