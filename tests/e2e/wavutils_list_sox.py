#!/usr/bin/env python3
"""SnList on WAVE files written by sox: format fields, length and statistics
agree with what sox itself reports for the same files."""
import math
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
from e2etool import BIN, check, finish, run, work  # noqa: E402


def sox_stats(path):
    """Per-channel DC offset, min, max (full-scale units) and RMS dB."""
    text = run("sox", path, "-n", "stats").stderr
    rows = {}
    for line in text.splitlines():
        m = re.match(r"^(DC offset|Min level|Max level|RMS lev dB)\s+(.*)$", line)
        if m:
            rows[m.group(1)] = m.group(2).split()
    channels = int(run("soxi", "-c", path).stdout)
    def per_channel(key):
        values = rows[key]
        values = values if channels == 1 else values[1:]  # drop "Overall"
        return [float(v) for v in values]
    return {k: per_channel(k) for k in rows}


def with_list_chunk(path):
    """Inserts a LIST INFO chunk before the data chunk of a sox file."""
    data = open(path, "rb").read()
    pos = data.index(b"data", 12)
    info = b"INFO" + b"ICMT" + struct.pack("<I", 7) + b"comment" + b"\0"
    chunk = b"LIST" + struct.pack("<I", len(info)) + info
    body = data[8:pos] + chunk + data[pos:]
    open(path, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)


def main():
    files = {
        # name: (sox output options, effect chain, full scale)
        "u8.wav": (["-r", "8000", "-c", "2", "-b", "8", "-e", "unsigned"], ["synth", "0.7", "sine", "300", "sine", "500", "vol", "0.6", "dcshift", "0.1"], 128),
        "s16.wav": (["-r", "44100", "-c", "2", "-b", "16"], ["synth", "1.3", "pinknoise", "vol", "0.5", "dcshift", "-0.05"], 32768),
        "s24.wav": (["-r", "48000", "-c", "1", "-b", "24"], ["synth", "90.5", "sine", "1000", "vol", "0.25", "dcshift", "0.01"], 2 ** 23),
        "s32.wav": (["-r", "96000", "-c", "2", "-b", "32"], ["synth", "0.4", "square", "50", "sine", "70", "vol", "0.9"], 2 ** 31),
        "f32.wav": (["-r", "22050", "-c", "1", "-b", "32", "-e", "floating-point"], ["synth", "0.5", "sine", "440", "vol", "0.3", "dcshift", "0.2"], 1),
        "f64.wav": (["-r", "16000", "-c", "2", "-b", "64", "-e", "floating-point"], ["synth", "0.5", "sine", "440", "whitenoise", "vol", "0.4"], 1),
        "x16.wav": (["-r", "32000", "-c", "6", "-b", "16"], ["synth", "0.3", "sine", "100", "sine", "200", "sine", "300", "sine", "400", "sine", "500", "sine", "600", "vol", "0.8"], 32768),
    }
    for name, (opts, effects, _) in files.items():
        subprocess.run(["sox", "-V1", "-R", "-n"] + opts + [os.path.join(work, name)] + effects, check=True)
    with_list_chunk(os.path.join(work, "s16.wav"))

    for name, (opts, effects, full_scale) in files.items():
        path = os.path.join(work, name)
        out = run(os.path.join(BIN, "SnList"), "-stat", path)
        check(out.returncode == 0, f"{name}: exit code {out.returncode}")
        lines = out.stdout.split("\n")
        check(out.stdout.endswith("\n\n"), f"{name}: block ends with an empty line")
        fields = {}
        for line in lines:
            if line:
                fields[line[:24].strip()] = line
        def value(label):
            return fields[label][25:]
        check(value("File name") == name, f"{name}: file name {value('File name')!r}")
        channels = int(run("soxi", "-c", path).stdout)
        rate = int(run("soxi", "-r", path).stdout)
        samples = int(run("soxi", "-s", path).stdout)
        seconds = float(run("soxi", "-D", path).stdout)
        check(int(value("Channels")) == channels, f"{name}: channels")
        check(int(value("Samples per second")) == rate, f"{name}: rate")
        check(int(value("Number of samples")) == samples, f"{name}: samples {value('Number of samples')} vs {samples}")
        h, m, s = value("Sound length").split(":")
        length = int(h) * 3600 + int(m) * 60 + float(s)
        check(abs(length - seconds) < 0.0006, f"{name}: length {length} vs {seconds}")

        stats = sox_stats(path)
        def channel_values(label):
            return [float(v) for v in fields[label][24:].split()]
        integer = full_scale != 1
        unit = 1.0 / full_scale if integer else 1e-7
        mins, maxs = channel_values("Minimum value"), channel_values("Maximum value")
        avgs, effs = channel_values("Average value"), channel_values("Effective value")
        check(len(mins) == channels, f"{name}: {len(mins)} statistics columns")
        for c in range(channels):
            tag = f"{name} channel {c + 1}"
            check(abs(mins[c] / full_scale - stats["Min level"][c]) <= 1e-6 + 1e-6 * abs(mins[c] / full_scale), f"{tag}: min {mins[c] / full_scale} vs {stats['Min level'][c]}")
            check(abs(maxs[c] / full_scale - stats["Max level"][c]) <= 1e-6 + 1e-6 * abs(maxs[c] / full_scale), f"{tag}: max {maxs[c] / full_scale} vs {stats['Max level'][c]}")
            # The integer columns truncate the average and RMS to whole steps.
            check(abs(avgs[c] / full_scale - stats["DC offset"][c]) <= unit + 1e-6, f"{tag}: average {avgs[c] / full_scale} vs {stats['DC offset'][c]}")
            rms = effs[c] / full_scale
            sox_rms = 10 ** (stats["RMS lev dB"][c] / 20)
            check(abs(rms - sox_rms) <= sox_rms * 0.0012 + unit, f"{tag}: rms {rms} vs {sox_rms}")

    # The table lists the same files, one header, one row each, sorted.
    out = run(os.path.join(BIN, "SnList"), "-tab", "-stat", os.path.join(work, "*.wav"))
    rows = out.stdout.splitlines()
    check(len(rows) == 1 + len(files), f"table has {len(rows)} lines")
    check(rows[0].startswith("File name\tFormat type\t"), "table header")
    check([r.split("\t")[0] for r in rows[1:]] == sorted(files), "table rows in sorted order")
    for row in rows[1:]:
        cells = row.split("\t")
        name = cells[0]
        channels = int(run("soxi", "-c", os.path.join(work, name)).stdout)
        check(len(cells) == 13 + 4 * channels, f"{name}: {len(cells)} table cells")
        check(int(cells[10]) == int(run("soxi", "-s", os.path.join(work, name)).stdout), f"{name}: table samples")
    out = run(os.path.join(BIN, "SnList"), "-tab", "-noheader", os.path.join(work, "*.wav"))
    check(len(out.stdout.splitlines()) == len(files), "-noheader prints rows only")
    finish()


main()
