#!/usr/bin/env bash
# Cross-checks SnCoefGen's Butterworth and Chebyshev designs against
# scipy.signal: same orders (for low- and high-pass also the order scipy
# derives from the same edges and limits) and the same responses, evaluated
# from the bit patterns of the written .dft files. Designs whose single
# section cannot be carried in double precision (low cut-off frequencies)
# come as cascades of second-order sections, every one of them stable.
set -euo pipefail
bin=${SN_BIN:?}/SnCoefGen
. "$SN_SOURCE/tests/e2e/support/common.sh"

python3 - "$bin" "$work" <<'PY'
import math, struct, subprocess, sys
import numpy as np
from scipy import signal

bin, work = sys.argv[1], sys.argv[2]

def design(args, name):
    path = f"{work}/{name}.dft"
    subprocess.run([bin] + args + ["-filter", path], check=True, stdout=subprocess.DEVNULL)
    return read_dft(path)

def read_dft(path):
    """Sections from the hexadecimal blocks of a .dft file."""
    sections, fields = [], []
    for line in open(path):
        line = line.strip()
        if line.startswith("#") and not line.upper().startswith("#BINARY"):
            fields.append(line[1:])
    i = 0
    while i < len(fields):
        side = []
        for _ in range(2):
            n = int(fields[i], 16); i += 1
            side.append([struct.unpack(">d", bytes.fromhex(h))[0] for h in fields[i:i + n]])
            i += n
        sections.append(side)
    return sections

def db(h):
    return 20 * np.log10(np.maximum(np.abs(h), 1e-300))

failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)

def butter_band_edges(fs, f1, f2, amax, n, stop):
    # The -3 dB edges of the design whose -amax edges are f1 and f2.
    w1, w2 = (math.tan(math.pi * f / fs) for f in (f1, f2))
    eps = math.sqrt(10 ** (amax / 10) - 1)
    E = eps ** (1 / n)
    B, W = w2 - w1, w1 * w2
    B = B * E if stop else B / E
    hi = (B + math.sqrt(B * B + 4 * W)) / 2
    return [math.atan(x) * fs / math.pi for x in (W / hi, hi)]

def stable(b):
    """Every root of z^n·b[0] + ... + b[n] strictly inside the unit circle."""
    return bool(np.all(np.abs(np.roots(b)) < 1))

cases = [
    # name, args, fs, amax, amin, kind, pass edges, stop edges, expected
    # order, sections written (1, or "cascade")
    ("lpf-butter", ["-LPF", "-Butter"], 48000, 1, 40, "lowpass", [1000], [2000], 8, 1),
    ("lpf-cheby", ["-LPF", "-Cheby"], 48000, 1, 40, "lowpass", [1000], [2000], 5, 1),
    ("hpf-butter", ["-HPF"], 48000, 1, 40, "highpass", [2000], [1000], 8, 1),
    ("hpf-cheby", ["-HPF", "-Cheby1"], 48000, 1, 40, "highpass", [2000], [1000], 5, 1),
    ("lpf-cheby-steep", ["-LPF", "-Cheby"], 44100, 0.5, 60, "lowpass", [5000], [6000], 14, 1),
    ("hpf-butter-mid", ["-HPF"], 44100, 3, 50, "highpass", [8000], [5000], None, 1),
    ("bpf-butter", ["-BPF"], 48000, 1, 40, "bandpass", [2000, 6000], [9000], None, 1),
    ("bpf-cheby", ["-BPF", "-Cheby"], 48000, 1, 40, "bandpass", [2000, 6000], [9000], None, 1),
    ("bpf-cheby-wide", ["-BPF", "-Cheby"], 44100, 0.5, 50, "bandpass", [1500, 8000], [12000], None, 1),
    ("bsf-butter", ["-BSF"], 44100, 1, 30, "bandstop", [500], [1000, 3000], None, 1),
    ("bsf-cheby", ["-BSF", "-Cheby"], 44100, 1, 30, "bandstop", [500], [1000, 3000], None, 1),
    # Low cut-off frequencies: a single section would be unstable or miss
    # its limits once rounded, so the same designs come as cascades.
    ("lpf-butter-50", ["-LPF"], 48000, 1, 40, "lowpass", [50], [100], 8, "cascade"),
    ("lpf-cheby-odd", ["-LPF", "-Cheby"], 48000, 1, 60, "lowpass", [30], [45], 9, "cascade"),
    ("hpf-cheby-low", ["-HPF", "-Cheby"], 48000, 0.5, 80, "highpass", [120], [100], 18, "cascade"),
    ("hpf-butter-low", ["-HPF"], 44100, 1, 60, "highpass", [60], [40], 19, "cascade"),
    ("bpf-butter-500", ["-BPF"], 48000, 1, 40, "bandpass", [500, 1500], [2500], 7, "cascade"),
    ("bpf-cheby-100", ["-BPF", "-Cheby"], 48000, 1, 40, "bandpass", [100, 300], [500], 5, "cascade"),
    ("bsf-butter-50", ["-BSF"], 48000, 1, 30, "bandstop", [25], [50, 150], 5, "cascade"),
    ("bsf-cheby-20", ["-BSF", "-Cheby"], 48000, 1, 30, "bandstop", [10], [20, 60], 3, "cascade"),
    # Even Chebyshev orders: the pass band's middle is -amax, not 0 dB.
    ("bpf-cheby-even", ["-BPF", "-Cheby"], 48000, 1, 60, "bandpass", [100, 300], [400], 8, "cascade"),
    ("bsf-cheby-even", ["-BSF", "-Cheby"], 48000, 1, 50, "bandstop", [30], [40, 80], 6, "cascade"),
]
for name, args, fs, amax, amin, kind, fp, fsb, order, count in cases:
    full = args + ["-sr", str(fs), "-fpass"] + [str(f) for f in fp] + ["-fstop"] + [str(f) for f in fsb] \
        + ["-amax", str(amax), "-amin", str(amin)]
    sections = design(full, name)
    band = kind.startswith("band")
    if count == 1:
        check(len(sections) == 1, f"{name}: one section, not {len(sections)}")
        a, b = sections[0]
        n = (len(a) - 1) // (2 if band else 1)
        check(len(a) == len(b), f"{name}: equal coefficient counts")
    else:
        check(len(sections) > 1, f"{name}: a cascade")
        check(all(len(a) <= 3 and len(a) == len(b) and b[0] == 1 for a, b in sections),
              f"{name}: sections of first or second order")
        # A band design has twice the prototype's order in z.
        n = sum(len(b) - 1 for a, b in sections) // (2 if band else 1)
    check(all(stable(b) for a, b in sections), f"{name}: a pole on or outside the unit circle")
    if order is not None:
        check(n == order, f"{name}: order {n}, expected {order}")
    cheby = any(x.lower().startswith("-cheby") for x in args)
    if not band:
        # scipy's own order from the same edges and limits.
        ordfn = signal.cheb1ord if cheby else signal.buttord
        ref_n, wn = ordfn(fp[0], fsb[0], amax, amin, fs=fs)
        check(ref_n == n, f"{name}: scipy order {ref_n}, ours {n}")
    else:
        # The band edges our checks complete: geometric symmetry.
        if kind == "bandpass":
            p = fp[0] * fp[1]
            edges, stops = sorted(fp), sorted([p / fsb[0], fsb[0]])
        else:
            p = fsb[0] * fsb[1]
            edges, stops = sorted([fp[0], p / fp[0]]), sorted(fsb)
        wn = edges if cheby else butter_band_edges(fs, *edges, amax, n, kind == "bandstop")
    # The reference in second-order sections, which keep their precision.
    if cheby:
        sos = signal.cheby1(n, amax, wn if band else fp[0], btype=kind, fs=fs, output="sos")
    else:
        sos = signal.butter(n, wn, btype=kind, fs=fs, output="sos")

    # Low cut-offs need a frequency grid that resolves their edges.
    top = min(fs / 2 - 1, 40 * max(fp + fsb))
    f = np.linspace(top / 8000, top, 8000)
    def response(at):
        h = np.ones(len(at), dtype=complex)
        for a, b in sections:
            h *= signal.freqz(a, b, worN=at, fs=fs)[1]
        return h
    ours = response(f)
    _, ref = signal.sosfreqz(sos, worN=f, fs=fs)
    ours_db, ref_db = db(ours), db(ref)
    near = ref_db > -3
    mid = (ref_db <= -3) & (ref_db > -100)
    dev_pass = np.max(np.abs(ours_db[near] - ref_db[near]))
    dev_mid = np.max(np.abs(ours_db[mid] - ref_db[mid])) if mid.any() else 0.0
    check(dev_pass < 2e-3, f"{name}: pass band differs from scipy by {dev_pass:.2e} dB")
    check(dev_mid < 0.05, f"{name}: transition and stop band differ from scipy by {dev_mid:.2e} dB")
    # The design limits themselves: -amax at the pass edge, at least amin at the stop edges.
    edge = fp[-1] if kind != "bandstop" else max(fp[0], p / fp[0])
    he = response([edge])
    check(abs(db(he)[0] + amax) < 1e-2, f"{name}: {db(he)[0]:.4f} dB at the pass edge {edge}")
    stop_edges = fsb if not band else stops
    hs = response(stop_edges)
    check(np.all(db(hs) <= -amin + 1e-2), f"{name}: {db(hs)} dB at the stop edges")
    print(f"{name}: {len(sections)} section(s), order {n}, pass {dev_pass:.1e} dB, stop {dev_mid:.1e} dB from scipy")

sys.exit(1 if failures else 0)
PY
