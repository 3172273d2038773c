#!/usr/bin/env python3
"""One NaN, infinite or absurdly large sample in a float input: the tools
that filter (the rate converters, the recursive filter) treat a value that
is not finite as 0 and hold a finite one at 2^16 times full scale, so their
output is exactly that of the input with those values put in; nothing
spreads through the filter state. A plain copy keeps every value."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
import wavio  # noqa: E402
from e2etool import BIN, check, finish, path, run  # noqa: E402

RATE = 48000
BOUND = 65536.0  # 2^16 x the full scale 1 of float data

t = np.arange(2 * RATE) / RATE
clean = 0.5 * np.sin(2 * np.pi * 1000 * t)
bad = clean.copy()
stand_in = clean.copy()
for pos, value, instead in [(20000, np.nan, 0.0), (40000, np.inf, 0.0), (50000, -np.inf, 0.0),
                            (70000, 1e308, BOUND), (80000, -1e300, -BOUND)]:
    bad[pos] = value
    stand_in[pos] = instead
wavio.write(path("bad.wav"), bad, RATE, "float")
wavio.write(path("stand_in.wav"), stand_in, RATE, "float")

r = run(f"{BIN}/SnCoefGen", "-LPF", "-Butter", "-fpass", "3000", "-fstop", "6000", "-amax", "1",
        "-amin", "40", "-sr", str(RATE), "-filter", path("lp.dft"))
check(r.returncode == 0, f"SnCoefGen: {r.stderr}")

tools = {
    "SnRateConv down": [f"{BIN}/SnRateConv", "{in}", "-o", "{out}", "-sro", "44100"],
    "SnRateConv up": [f"{BIN}/SnRateConv", "{in}", "-o", "{out}", "-sro", "96000"],
    "SnSincRate": [f"{BIN}/SnSincRate", "{in}", "-o", "{out}", "-sro", "44100"],
    "SnDifEq": [f"{BIN}/SnDifEq", "{in}", "{out}", "-filter", path("lp.dft")],
}
for name, cmd in tools.items():
    if not os.path.exists(cmd[0]):  # SnSincRate is built only with libsamplerate
        continue
    outputs = []
    for src in ("bad", "stand_in"):
        out = path(f"{src}_out.wav")
        args = [a.format(**{"in": path(src + ".wav"), "out": out}) for a in cmd]
        r = run(*args, "-bo", "F64", "-overwrite")
        check(r.returncode == 0, f"{name} {src}: exit {r.returncode} {r.stderr}")
        outputs.append(open(out, "rb").read() if r.returncode == 0 else b"")
    got, want = outputs
    check(got == want and len(got) > 44, f"{name}: the bad samples did not count as their stand-ins")
    if got:
        frames = wavio.read(path("bad_out.wav"))[0]
        check(np.all(np.isfinite(frames)), f"{name}: output not finite")

# A copy keeps the values (NaN is stored as 0, as every float output does).
r = run(f"{BIN}/SnRateConv", path("bad.wav"), "-o", path("copy.wav"), "-bo", "F64", "-overwrite")
check(r.returncode == 0, f"copy: {r.stderr}")
copied = wavio.read(path("copy.wav"))[0][:, 0]
expect = np.where(np.isnan(bad), 0.0, bad)
check(np.array_equal(copied, expect), "copy changed a value")
finish()
