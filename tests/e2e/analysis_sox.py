#!/usr/bin/env python3
"""SnMeasure, SnOverload and SnDistrib on WAVE files made by sox and by this
script: measurements agree with `sox ... stats`, windows and reports have the
documented counts and formats, histograms match the samples as sox reads
them."""
import math
import os
import re
import struct
import subprocess
import sys
import wave

import numpy as np

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
from e2etool import BIN, check, finish, path, run, work  # noqa: E402
os.environ["HOME"] = work


def tool(name, *args):
    return run(os.path.join(BIN, name), *args)


def sox_stats(name, *effects):
    """Per-channel DC offset, min, max (full-scale units) and RMS dB."""
    text = run("sox", name, "-n", *effects, "stats").stderr
    rows = {}
    for line in text.splitlines():
        m = re.match(r"^(DC offset|Min level|Max level|Pk lev dB|RMS lev dB)\s+(.*)$", line)
        if m:
            values = m.group(2).split()
            rows[m.group(1)] = [float(v) for v in (values[1:] if len(values) > 1 else values)]
    return rows


def sox_samples(name):
    """Samples as sox reads them, scaled to 32-bit integers, frames x channels."""
    channels = int(run("soxi", "-c", path(name)).stdout)
    raw = subprocess.run(["sox", path(name), "-t", "raw", "-e", "signed", "-b", "32", "-"],
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype="<i4").reshape(-1, channels).astype(np.int64)


def write_wave(name, bits, frames):
    """A PCM WAVE file of integer frames (lists of per-channel values)."""
    width = bits // 8
    data = bytearray()
    for frame in frames:
        for v in frame:
            if bits == 8:
                data += bytes([v + 128])
            else:
                data += int(v).to_bytes(width, "little", signed=True)
    with wave.open(path(name), "wb") as w:
        w.setnchannels(len(frames[0]))
        w.setsampwidth(width)
        w.setframerate(44100)
        w.writeframes(bytes(data))


def measure_lines(text):
    return [line.split("\t") for line in text.splitlines() if line and line[0].isdigit()]


# --- SnMeasure against sox stats ------------------------------------------
run("sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", path("in16.wav"), "synth", "2.5",
    "pinknoise", "sine", "300", "vol", "0.5", "dcshift", "0.1")
run("sox", "-D", path("in16.wav"), "-e", "floating-point", "-b", "32", path("inf.wav"))

for name, scale, depth in (("in16.wav", 32768.0, "16"), ("inf.wav", 1.0, "0")):
    r = tool("SnMeasure", path(name))
    check(r.returncode == 0, f"{name}: exit {r.returncode} {r.stderr}")
    lines = measure_lines(r.stdout)
    check(len(lines) == 1, f"{name}: one line, got {r.stdout!r}")
    line = lines[0]
    check(line[:4] == ["44100", depth, "110250", "2"], f"{name}: format columns {line[:4]}")
    stats = sox_stats(path(name))
    for c in range(2):
        mn, mx, avg, rms = (float(v) / scale for v in line[4 + 4 * c: 8 + 4 * c])
        check(abs(mn - stats["Min level"][c]) < 2e-6, f"{name} ch{c}: min {mn} sox {stats['Min level'][c]}")
        check(abs(mx - stats["Max level"][c]) < 2e-6, f"{name} ch{c}: max {mx} sox {stats['Max level'][c]}")
        check(abs(avg - stats["DC offset"][c]) < 2e-6, f"{name} ch{c}: dc {avg} sox {stats['DC offset'][c]}")
        check(abs(20 * math.log10(rms) - stats["RMS lev dB"][c]) < 0.006,
              f"{name} ch{c}: rms dB {20 * math.log10(rms)} sox {stats['RMS lev dB'][c]}")
        peak = 20 * math.log10(max(abs(mn), abs(mx)))
        check(abs(peak - stats["Pk lev dB"][c]) < 0.006, f"{name} ch{c}: peak dB {peak}")

# A window from -start for -length against sox trim on the same file.
r = tool("SnMeasure", path("in16.wav"), "-start", "1", "-length", "0.5")
line = measure_lines(r.stdout)[0]
stats = sox_stats(path("in16.wav"), "trim", "1", "0.5")
check(line[2] == "22050", f"window: frames {line[2]}")
for c in range(2):
    mn, mx, avg, rms = (float(v) / 32768 for v in line[4 + 4 * c: 8 + 4 * c])
    check(abs(mn - stats["Min level"][c]) < 2e-6 and abs(mx - stats["Max level"][c]) < 2e-6
          and abs(avg - stats["DC offset"][c]) < 2e-6
          and abs(20 * math.log10(rms) - stats["RMS lev dB"][c]) < 0.006,
          f"window ch{c}: {line[4 + 4 * c: 8 + 4 * c]} sox {stats}")

# Repeated windows, a prefix, and lines appended to an existing file.
with open(path("m.txt"), "w") as f:
    f.write("earlier line\n")
for _ in range(2):
    r = tool("SnMeasure", path("in16.wav"), "-length", "1", "-repeat", "1", "-prefix", "take1",
             "-output", path("m.txt"))
    check(r.returncode == 0, f"append: exit {r.returncode}")
with open(path("m.txt"), "rb") as f:
    text = f.read().decode()
lines = text.split("\n")
check(lines[0] == "earlier line" and len(lines) == 8 and lines[-1] == "", f"append: {text!r}")
check([l.split("\t")[3] for l in lines[1:7]] == ["44100", "44100", "22050"] * 2 and
      all(l.startswith("take1\t44100\t16\t") for l in lines[1:7]), f"append: windows {lines}")
check("\r" not in text, "append: LF line ends")

# Windows every 2 s of 0.5 s at 48000 Hz; -start 1 with 0.001 s gives 48 frames.
run("sox", "-D", "-n", "-r", "48000", "-c", "1", "-b", "16", path("m48.wav"), "synth", "5", "sine", "50")
r = tool("SnMeasure", path("m48.wav"), "-length", "0.5", "-repeat", "2")
check([l[2] for l in measure_lines(r.stdout)] == ["24000"] * 3, f"repeat 2: {r.stdout}")
r = tool("SnMeasure", path("m48.wav"), "-start", "1", "-length", "0.001")
check([l[2] for l in measure_lines(r.stdout)] == ["48"], f"start 1: {r.stdout}")

# A named output gets a copy, here rescaled to 24 bits; the lines stay.
r = tool("SnMeasure", path("in16.wav"), "-o", path("copy24.wav"), "-bo", "24")
check(r.returncode == 0 and run("soxi", "-b", path("copy24.wav")).stdout.strip() == "24", "copy: 24-bit")
check(np.array_equal(sox_samples("copy24.wav"), sox_samples("in16.wav")), "copy: same samples scaled by 256")

# The report file may not be the tool's own input.
before = open(path("in16.wav"), "rb").read()
r = tool("SnMeasure", path("in16.wav"), "-output", path("in16.wav"))
check(r.returncode == 1 and "input or output" in r.stderr, f"report = input: {r.returncode} {r.stderr}")
check(open(path("in16.wav"), "rb").read() == before, "report = input: input unchanged")

# --- SnOverload -------------------------------------------------------------
for bits, lo, hi in ((8, -128, 127), (16, -32768, 32767), (24, -8388608, 8388607)):
    frames = [[0, 0] for _ in range(70000)]
    for i in range(100, 103):
        frames[i][0] = hi                # +3 on channel 0
    for i in range(200, 210):
        frames[i][0] = lo + 1            # one step inside: nothing
    for i in range(66150, 66155):
        frames[i][1] = lo                # -5 on channel 1
    for i in range(1000, 1005):
        frames[i] = [lo, hi]             # same start: one line
    for i in range(2010, 2015):
        frames[i][0] = hi                # overlapping runs: 2010 then 2012
    for i in range(2012, 2021):
        frames[i][1] = lo
    for i in range(69998, 70000):
        frames[i][0] = hi                # up to the end, too short for 3
    for i in range(69997, 70000):
        frames[i][1] = lo                # up to the end
    name = f"clip{bits}.wav"
    write_wave(name, bits, frames)
    r = tool("SnOverload", path(name), "-output", path("clip.txt"))
    want = ("100\t00:00:00.002\t+3\t0\n1000\t00:00:00.022\t-5\t+5\n2010\t00:00:00.045\t+5\t0\n"
            "2012\t00:00:00.045\t0\t-9\n66150\t00:00:01.500\t0\t-5\n69997\t00:00:01.587\t0\t-3\n")
    got = open(path("clip.txt")).read()
    check(r.returncode == 0 and got == want, f"overload {bits}: {got!r}")
    # At "-clip 2" the last run of channel 0 counts too, in the same line.
    r = tool("SnOverload", path(name), "-clip", "2")
    check(r.stdout.endswith("69997\t00:00:01.587\t0\t-3\n69998\t00:00:01.587\t+2\t0\n"),
          f"overload {bits} clip 2: {r.stdout[-80:]!r}")
    # The null output is used unless an output is named.
    check("out: (null)" in r.stdout, f"overload {bits}: null output")

# A clip length that is not a whole number is refused.
r = tool("SnOverload", path("clip16.wav"), "-clip", "3x")
check(r.returncode == 1 and "Invalid clip length: 3x" in r.stderr, f"-clip 3x: {r.returncode} {r.stderr}")

# Float input: only values beyond +-1.0 are clipped (sox would clip them
# when writing, so the file is written here).
def write_float_wave(name, values):
    data = struct.pack(f"<{len(values)}f", *values)
    fmt = struct.pack("<HHIIHH", 3, 1, 44100, 44100 * 4, 4, 32)
    with open(path(name), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


write_float_wave("hot.wav", [0.0, 1.0, -1.0, 1.5, 1.25, 0.0, -2.0, 0.5])
r = tool("SnOverload", path("hot.wav"), "-clip", "1")
check(r.returncode == 0 and [l for l in r.stdout.splitlines() if l[:1].isdigit()] ==
      ["3\t00:00:00.000\t+2", "6\t00:00:00.000\t-1"], f"float overload: {r.stdout}")
r = tool("SnOverload", path("inf.wav"), "-clip", "1")
check(not [l for l in r.stdout.splitlines() if l[:1].isdigit()], "float within range: no lines")

# --- SnDistrib against the samples as sox reads them --------------------------
def expected_table(samples, bits):
    shift = 0 if bits <= 8 else 8 if bits <= 16 else 16
    lo, hi = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    values = samples >> (32 - bits)
    rows = ["min" + "".join(f"\t{int((values[:, c] <= lo).sum())}" for c in range(samples.shape[1]))]
    bins = np.trunc(values / float(1 << shift)).astype(np.int64)
    for k in range(-128, 128):
        rows.append(f"{k}" + "".join(f"\t{int((bins[:, c] == k).sum())}" for c in range(samples.shape[1])))
    rows.append("max" + "".join(f"\t{int((values[:, c] >= hi).sum())}" for c in range(samples.shape[1])))
    return "\n".join(rows) + "\n", values


for bits in (8, 16, 24):
    name = f"dist{bits}.wav"
    run("sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", str(bits), path(name), "synth", "1",
        "whitenoise", "sine", "200", "vol", "1.2")
    samples = sox_samples(name)
    want, values = expected_table(samples, bits)
    r = tool("SnDistrib", path(name), "-output", path("h.txt"))
    got = open(path("h.txt")).read()
    check(r.returncode == 0 and got == want, f"distrib {bits}: differs")
    if bits >= 16:
        r = tool("SnDistrib", path(name), "-lowbyte")
        lines = [l for l in r.stdout.splitlines() if l.startswith("0x")]
        want_low = [f"0x{v:02X}" + "".join(f"\t{int(((values[:, c] & 0xFF) == v).sum())}" for c in range(2))
                    for v in range(256)]
        check(lines == want_low, f"distrib {bits} low byte")

write_wave("few.wav", 16, [[v] for v in (0, 100, -100, 255, 256, -256, -257)])
r = tool("SnDistrib", path("few.wav"))
rows = {l.split("\t")[0]: l.split("\t")[1] for l in r.stdout.splitlines() if "\t" in l}
check(rows.get("0") == "4" and rows.get("1") == "1" and rows.get("-1") == "2", f"few values: {rows}")

r = tool("SnDistrib", path("hot.wav"))
table = [l for l in r.stdout.splitlines() if "\t" in l]
check(table == ["min\t1", "max\t2"], f"float distrib: {table}")
r = tool("SnDistrib", path("hot.wav"), "-lowbyte")
check(not [l for l in r.stdout.splitlines() if "\t" in l], "float low byte: empty table")

# A text input with values beyond the 16-bit range: counted in the end rows.
with open(path("wide.txt"), "w") as f:
    f.write("40000\n-50000\n7\n")
r = tool("SnDistrib", "-i:tab", path("wide.txt"), "-sr", "44100", "-c", "1", "-bi", "16")
rows = {l.split("\t")[0]: l.split("\t")[1] for l in r.stdout.splitlines() if "\t" in l}
check(r.returncode == 0 and rows.get("127") == "1" and rows.get("-128") == "1" and rows.get("0") == "1"
      and rows.get("min") == "1" and rows.get("max") == "1", f"wide values: {rows} {r.stderr}")

# --- Usage texts: banner, the null output, the tool's own lines ---------------
defaults = ("default:\n  sample_rate      is 44100\n  bit_depth        is 16\n"
            "  num_channels     is 2\n  channel_mask     as input file\n\n")
usage_ends = {
    "SnMeasure": ("SnMeasure version 3.3 (build: Mar 29 2016) - WAVE min/max/avg/rms value\n",
                  " -start  m         skip first m seconds from measurement\n"
                  " -length n         measure over n seconds of sound\n"
                  " -repeat r         repeat measurement each r seconds\n"
                  " -output file      output measurement file (to be appended!)\n"
                  " -prefix text      prefix printed before each line of measurement\n\n" + defaults +
                  "  start            is 0 (= beginning of the sound file)\n"
                  "  repeat           is 0 (= no repeat, only one measurement)\n"
                  "  length           is 0 (= measure over whole sound file)\n\n"
                  "  output           standard output for measurement (if not specified otherwise)\n"
                  "  null             null-device wave output (if not specified otherwise)\n\n"),
    "SnOverload": ("SnOverload version 1.1 (build: Mar 29 2016) - WAVE clip detection\n",
                   " -clip n           clipping duration (number of consequent samples)\n"
                   " -output file      output detection file\n\n" + defaults +
                   "  clip             is 3\n"
                   "  output           standard output for detection (if not specified otherwise)\n"
                   "  null             null-device wave output (if not specified otherwise)\n\n"),
    "SnDistrib": ("SnDistrib version 1.4 (build: Mar 29 2016) - WAVE histogram\n",
                  " -lowbyte          calculate distribution of the least significant byte\n"
                  " -output file      output histogram file\n\n" + defaults +
                  "  output           standard output for histogram (if not specified otherwise)\n"
                  "  null             null-device wave output (if not specified otherwise)\n\n"),
}
for name, (banner, end) in usage_ends.items():
    r = tool(name)
    check(r.returncode == 1 and r.stdout.startswith(banner), f"{name} usage: banner")
    check(r.stdout.endswith(end), f"{name} usage: own lines {r.stdout[-300:]!r}")
    check("|-stdout|-null\n  [options]\n" in r.stdout and "\n -null " in r.stdout,
          f"{name} usage: null output")

finish()
