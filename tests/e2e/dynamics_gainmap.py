#!/usr/bin/env python3
"""SnGainMap as a user meets it: stepped and linear gain lists at a low rate
where every frame is checked, comment and empty lines, CR LF ends, unsorted
lines, short and long gain lines, an entry added at 0 s, a gain WAVE shorter
than the input, and the refusals (missing list, non-finite numbers) that
leave no output behind."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
import wavio  # noqa: E402
from e2etool import BIN, check, finish, path, run  # noqa: E402

TOOL = f"{BIN}/SnGainMap"


def gainmap(name, frames, rate, listing, *options, newline="\n"):
    wavio.write(path(name + ".in.wav"), frames, rate, "float")
    args = list(options)
    if listing is not None:
        with open(path(name + ".txt"), "w", newline="") as f:
            f.write(newline.join(listing) + newline)
        args = ["-alist", path(name + ".txt")] + args
    r = run(TOOL, path(name + ".in.wav"), path(name + ".out.wav"), *args)
    check(r.returncode == 0, f"{name}: exit {r.returncode}: {r.stderr}")
    out, _ = wavio.read(path(name + ".out.wav"))
    return out


ones = np.ones((15, 2))
# At 10 Hz, gain 1 at 0 s and 0 at 1 s: stepped, frames 1..9 keep 1 and 10
# on get 0; linear, frames 1..9 fall 0.9 ... 0.1.
out = gainmap("stepped", ones, 10, ["0\t1.0", "1.0 0.0"])
check(np.array_equal(out[:, 0], [1] * 9 + [0] * 6), f"stepped: {out[:, 0]}")
out = gainmap("linear", ones, 10, ["0 1.0", "1.0\t0.0"], "-linear")
check(np.allclose(out[:, 0], [0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1] + [0] * 6), f"linear: {out[:, 0]}")
# Out of order, comments, empty lines, a time alone, CR LF ends.
out = gainmap("messy", ones, 10, ["# a comment", "1.0 0.0", "", "0.5", "0 1.0"], newline="\r\n")
check(np.array_equal(out[:, 0], [1] * 9 + [0] * 6), f"messy list: {out[:, 0]}")
# One gain serves both channels; a third gain on a stereo input is ignored;
# the earliest entry at 2 s also holds from the start.
out = gainmap("short", ones, 10, ["0 0.5", "1 0.25 0.75 9"])
check(np.array_equal(out[0], [0.5, 0.5]) and np.array_equal(out[-1], [0.25, 0.75]), f"short/long lines: {out[[0, -1]]}")
out = gainmap("late", ones, 10, ["2.0 0.5"])
check(np.all(out == 0.5), "an entry at 0 s with the earliest gains")
# An empty list and a line longer than any buffer: gain 1, and a long line
# is one entry, not a bogus second one.
out = gainmap("empty", ones, 10, [])
check(np.all(out == 1), "empty list: gain 1")
long_line = "0 0.5" + " " * 5000 + "0.25"
out = gainmap("longline", ones, 10, [long_line, "1 1"])
check(np.array_equal(out[0], [0.5, 0.25]) and np.all(out[9:] == 1), f"long line: {out[[0, 9]]}")

# A mono gain WAVE (16383 of 32767) of 5 frames on a 15-frame stereo input
# at another rate: every channel scaled, the last gain holds.
g = np.array([32767, 16383, 0, 32767, 16383])
wavio.write(path("gains.wav"), g, 8000)
out = gainmap("wave", ones, 44100, None, "-awave", path("gains.wav"))
want = np.concatenate([g / 32767, np.full(10, 16383 / 32767)])
check(np.allclose(out[:, 0], want) and np.allclose(out[:, 1], want), f"gain WAVE: {out[:, 0]}")
# Both: the list wins; neither: only -a.
out = gainmap("both", ones, 10, ["0 0.5"], "-awave", path("gains.wav"))
check(np.all(out == 0.5), "with -alist and -awave the list is used")
out = gainmap("neither", ones, 10, None, "-a", "0.5")
check(np.all(out == 0.5), "without a gain source only -a applies")

# Refusals: exit 1 with the message, no output created.
wavio.write(path("r.wav"), ones, 10, "float")
with open(path("inf.txt"), "w") as f:
    f.write("0 1\n1 1e400\n")
for args, message in ((["-alist", path("missing.txt")], "Cannot open file " + path("missing.txt")),
                      (["-awave", path("missing.wav")], "Cannot open file " + path("missing.wav")),
                      (["-alist", path("inf.txt")], "Invalid time or gain in line 2 of " + path("inf.txt"))):
    r = run(TOOL, path("r.wav"), path("refused.wav"), *args)
    check(r.returncode == 1 and message in r.stderr, f"{args}: exit {r.returncode}, {r.stderr!r}")
    check(not os.path.exists(path("refused.wav")), f"{args}: output created")

finish()
