#!/usr/bin/env python3
"""SnShave and SnShaveHead on files with known silent heads and tails: the
frames kept are computed here from the input (sox's silence effect judges
quiet frames by its own rules and keeps no lead-in, so it is no reference);
thresholds at their boundary, "-lead"/"-trail" counts, all-silent and empty
inputs, raw input through a real pipe, a lead far longer than memory would
hold up front, and Ctrl+C in the middle of each tool's scan."""
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np

sys.path.insert(0, os.path.join(os.environ["SN_SOURCE"], "tests", "e2e", "support"))
import wavio  # noqa: E402
from e2etool import BIN, check, finish, path, run, work  # noqa: E402

os.environ["HOME"] = work
SHAVE = os.path.join(BIN, "SnShave")
HEAD = os.path.join(BIN, "SnShaveHead")
rng = np.random.default_rng(15)


def sound(frames, channels=2, level=20000):
    """Frames that are never silent: every frame has a sample of 1000 or more."""
    x = rng.integers(-level, level, (frames, channels)).astype(float)
    x[:, 0] = np.where(np.abs(x[:, 0]) < 1000, 1000.0, x[:, 0])
    return x


def silence(frames, channels=2):
    return np.zeros((frames, channels))


def shaved(x, first, last, lead=0, trail=0):
    """What SnShave keeps of x whose sound runs from frame first to last."""
    keep_lead, keep_trail = max(lead, 1), max(trail, 1)
    return x[max(first - keep_lead, 0):last + 1 + keep_trail]


def trim(tool, name, x, *options, kind="int16", rate=44100):
    """Runs the tool on x written as a WAVE file; the frames it wrote."""
    wavio.write(path(name + "_in.wav"), x, rate, kind)
    r = run(tool, name + "_in.wav", name + ".wav", "-overwrite", *options)
    check(r.returncode == 0, f"{name}: exit {r.returncode} {r.stderr}")
    if r.returncode != 0:
        return np.zeros((0, x.shape[1]))
    return wavio.read(path(name + ".wav"))[0]


def same(name, got, want):
    ok = got.shape == want.shape and np.array_equal(got, want)
    check(ok, f"{name}: {got.shape[0]} frames, expected {want.shape[0]}"
          + ("" if got.shape != want.shape else " (samples differ)"))


# --- SnShave: a 100-frame input whose frames 10 to 19 hold sound ---
x = np.vstack([silence(10), sound(10), silence(80)])
for name, options, lead, trail in [
    ("default", [], 0, 0),                       # frames 9..20
    ("lead5_trail3", ["-lead", "5", "-trail", "3"], 5, 3),  # frames 5..22
    ("lead20", ["-lead", "20"], 20, 0),          # every frame before the sound
    ("lead1", ["-lead", "1", "-trail", "1"], 1, 1),  # the same as 0
    ("negative", ["-lead", "-4", "-trail", "-9"], 0, 0),
    ("trail_beyond", ["-trail", "500"], 0, 500),  # the copy ends with the input
]:
    same("shave " + name, trim(SHAVE, "s_" + name, x, *options), shaved(x, 10, 19, lead, trail))
check(len(shaved(x, 10, 19, 5, 3)) == 18 and len(shaved(x, 10, 19)) == 12, "expectation table")

# Sound at both ends: nothing to cut, and no frame can be added.
edge = np.vstack([sound(5), silence(20), sound(5)])
same("shave sound at both ends", trim(SHAVE, "s_edges", edge, "-lead", "3", "-trail", "3"), edge)
# Silence inside the sound stays.
same("shave inner silence", trim(SHAVE, "s_inner", np.vstack([silence(7), edge, silence(9)])),
     np.vstack([silence(1), edge, silence(1)]))

# All silent: one frame by default, lead + trail - 1 frames otherwise.
quiet = silence(100)
same("shave all silent", trim(SHAVE, "s_quiet", quiet), silence(1))
same("shave all silent 4/3", trim(SHAVE, "s_quiet43", quiet, "-lead", "4", "-trail", "3"), silence(6))
# An input without frames gives a valid empty file.
same("shave empty", trim(SHAVE, "s_empty", silence(0), "-lead", "4"), silence(0))

# Several blocks of a real-length file (sound from 1.0 s to 2.0 s of 3 s), and
# a deeper output: the kept frames come out scaled by 256.
long = np.vstack([silence(44100), sound(44100), silence(44100)])
same("shave long", trim(SHAVE, "s_long", long, "-lead", "2000", "-trail", "500"),
     shaved(long, 44100, 88199, 2000, 500))
wavio.write(path("s_bo_in.wav"), long, 44100)
r = run(SHAVE, "s_bo_in.wav", "s_bo.wav", "-bo", "24", "-dither", "1")
check(r.returncode == 0, f"shave -bo 24: {r.stderr}")
bo = subprocess.run(["sox", path("s_bo.wav"), "-t", "raw", "-e", "signed", "-b", "32", "-"],
                    capture_output=True).stdout
bo = np.frombuffer(bo, dtype="<i4").reshape(-1, 2).astype(float) / 65536
check(int(subprocess.run(["soxi", "-b", path("s_bo.wav")], capture_output=True,
                         text=True).stdout) == 24, "shave -bo 24: depth")
same("shave -bo 24, no dither", bo, shaved(long, 44100, 88199))

# Thresholds at their boundary, in the input's sample levels: a frame is
# silent while every sample's magnitude is at most the threshold.
edges = np.vstack([silence(5), [[10, -10]], [[0, 11]], sound(3), [[-11, 0]], [[10, 3]], silence(4)])
same("shave threshold 10", trim(SHAVE, "s_thr", edges, "-threshold", "10"), edges[5:12])
same("shave threshold 11", trim(SHAVE, "s_thr11", edges, "-threshold", "11"), edges[6:11])
same("shave threshold 0", trim(SHAVE, "s_thr0", edges), edges[4:13])
# A negative threshold makes every frame sound.
same("shave negative threshold", trim(SHAVE, "s_thrneg", edges, "-threshold", "-1"), edges)
# Float samples: the threshold is on the scale of 1.0.
fl = np.vstack([silence(6), [[0.001, -0.001]], [[0.0010001, 0]], sound(4) / 32768, silence(6)])
same("shave float", trim(SHAVE, "s_float", fl, "-threshold", "0.001", kind="float64"), fl[6:13])

# Raw input, read twice from the file.
raw = np.vstack([silence(300), sound(50), silence(300)])
raw.astype("<i2").tofile(path("s_raw.pcm"))
r = run(SHAVE, "-i:raw", "s_raw.pcm", "-sr", "44100", "-c", "2", "-bi", "16", "s_raw.wav",
        "-lead", "7")
check(r.returncode == 0, f"shave raw: {r.stderr}")
same("shave raw", wavio.read(path("s_raw.wav"))[0], shaved(raw, 300, 349, 7))

# A missing input: the first pass says so, nothing is written.
r = run(SHAVE, "missing.wav", "s_missing.wav")
check(r.returncode == 1 and "***  Cannot open input!" in r.stderr
      and not os.path.exists(path("s_missing.wav")), f"shave missing input: {r.stderr}")

# --- SnShaveHead: one pass, the head only ---
head = np.vstack([silence(1000), sound(200), silence(300)])
for name, options, kept in [
    ("default", [], 1),
    ("lead100", ["-lead", "100"], 100),
    ("lead5000", ["-lead", "5000"], 1000),   # more than the input holds: all of it
    ("lead0", ["-lead", "0"], 1),
    ("negative", ["-lead", "-3"], 1),
]:
    same("head " + name, trim(HEAD, "h_" + name, head, *options), head[1000 - kept:])
lively = np.vstack([sound(10), silence(10)])
same("head starts with sound", trim(HEAD, "h_lively", lively, "-lead", "50"), lively)
same("head all silent", trim(HEAD, "h_quiet", silence(500), "-lead", "40"), silence(40))
same("head all silent, short", trim(HEAD, "h_quiet2", silence(30), "-lead", "40"), silence(30))
same("head empty", trim(HEAD, "h_empty", silence(0)), silence(0))
head3 = np.vstack([silence(4), [[3, -3]], [[-3, 4]], sound(2)])
same("head threshold 3", trim(HEAD, "h_thr", head3, "-threshold", "3", "-lead", "1"), head3[4:])
same("head threshold 4", trim(HEAD, "h_thr4", head3, "-threshold", "4", "-lead", "2"), head3[4:])
# The silence spans several blocks and the first sound sits inside a block.
blocks = np.vstack([silence(20011), sound(7), silence(9000), sound(3)])
same("head blocks", trim(HEAD, "h_blocks", blocks, "-lead", "12345"), blocks[20011 - 12345:])
# "-dither" changes nothing: the trimmer never dithers.
wavio.write(path("h_dither_in.wav"), head, 44100)
a = run(HEAD, "h_dither_in.wav", "h_d1.wav", "-bo", "8")
b = run(HEAD, "h_dither_in.wav", "h_d2.wav", "-bo", "8", "-dither", "2")
check(a.returncode == 0 and b.returncode == 0 and
      open(path("h_d1.wav"), "rb").read() == open(path("h_d2.wav"), "rb").read(), "head -dither")

# Raw input through a real pipe from sox, at 24 bits out.
wavio.write(path("h_pipe.wav"), head, 44100)
with open(path("h_pipe.err"), "w") as err:
    sox = subprocess.Popen(["sox", path("h_pipe.wav"), "-t", "raw", "-"], stdout=subprocess.PIPE)
    tool = subprocess.run([HEAD, "-i:raw", "/dev/stdin", "-sr", "44100", "-c", "2", "-bi", "16",
                           path("h_pipe_out.wav"), "-lead", "10"], stdin=sox.stdout, stderr=err,
                          stdout=subprocess.DEVNULL)
    sox.stdout.close()
    sox.wait()
check(tool.returncode == 0, "head raw pipe: exit")
same("head raw pipe", wavio.read(path("h_pipe_out.wav"))[0], head[990:])
# The suite's standard streams at both ends.
p = subprocess.run(f"'{HEAD}' h_pipe.wav -stdout -lead 3 | '{HEAD}' -stdin h_std.wav -lead 1",
                   shell=True, cwd=work, capture_output=True)
check(p.returncode == 0, f"head stdio: {p.stderr}")
same("head stdio", wavio.read(path("h_std.wav"))[0], head[999:])

# A lead of 2^31 - 1 frames holds only the silence that came: the run needs
# no more memory than a short lead (a lead allocated whole would need 32 GiB).
asan = b"libasan" in subprocess.run(["ldd", HEAD], capture_output=True).stdout
limit = "" if asan else "ulimit -v 400000; "
p = subprocess.run(f"{limit}'{HEAD}' h_pipe.wav h_huge.wav -lead 2147483647", shell=True,
                   cwd=work, capture_output=True, text=True)
check(p.returncode == 0, f"head huge lead: exit {p.returncode} {p.stderr}")
if p.returncode == 0:
    same("head huge lead", wavio.read(path("h_huge.wav"))[0], head)


# --- Ctrl+C during the scan, on a raw FIFO fed at a steady pace ---
def feed(fifo, first, pace, stop):
    """Writes `first` (bytes) into the FIFO, then `pace` again and again
    until the reader goes or `stop` is set; returns the bytes written."""
    written = [0]

    def writer():
        try:
            with open(fifo, "wb") as f:
                f.write(first)
                f.flush()
                written[0] += len(first)
                while not stop.is_set():
                    f.write(pace)
                    f.flush()
                    written[0] += len(pace)
                    time.sleep(0.01)
        except (BrokenPipeError, OSError):
            pass

    t = threading.Thread(target=writer, daemon=True)
    t.start()
    return t, written


def interrupt(args, fifo, first, pace, wait_bytes):
    """Runs a tool reading the FIFO, sends SIGINT once `wait_bytes` went in;
    (exit code, standard error)."""
    if os.path.exists(fifo):
        os.unlink(fifo)
    os.mkfifo(fifo)
    stop = threading.Event()
    tool = subprocess.Popen(args, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    t, written = feed(fifo, first, pace, stop)
    deadline = time.time() + 60
    while written[0] < wait_bytes and time.time() < deadline and tool.poll() is None:
        time.sleep(0.01)
    tool.send_signal(signal.SIGINT)
    try:
        _, err = tool.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        tool.kill()
        _, err = tool.communicate()
        err = "did not end after Ctrl+C: " + err
    stop.set()
    t.join(5)
    return tool.returncode, err


BREAK = "\nUser break (Ctrl+C signal)\n"
sound_bytes = sound(44100).astype("<i2").tobytes()
zeros = bytes(64 * 1024)
raw_in = ["-i:raw", "feed.pcm", "-sr", "44100", "-c", "2", "-bi", "16"]

# SnShave: the first pass is cut short, so no output is written at all, and
# an existing file that was to be replaced stays as it was.
rc, err = interrupt([SHAVE, *raw_in, "cut.wav"], path("feed.pcm"), sound_bytes, zeros,
                    len(sound_bytes) + 512 * 1024)
check(rc == 0 and err.endswith(BREAK) and "***" not in err, f"shave Ctrl+C: exit {rc} {err!r}")
check(not os.path.exists(path("cut.wav")), "shave Ctrl+C: an output was written")
wavio.write(path("keep.wav"), sound(10), 44100)
before = open(path("keep.wav"), "rb").read()
rc, err = interrupt([SHAVE, *raw_in, "keep.wav", "-overwrite"], path("feed.pcm"), sound_bytes,
                    zeros, len(sound_bytes) + 512 * 1024)
check(rc == 0 and err.endswith(BREAK), f"shave Ctrl+C, -overwrite: exit {rc} {err!r}")
check(open(path("keep.wav"), "rb").read() == before, "shave Ctrl+C: the existing file changed")

# SnShaveHead: the silent frames it keeps are written, then the run ends.
rc, err = interrupt([HEAD, *raw_in, "head_cut.wav", "-lead", "50"], path("feed.pcm"),
                    zeros, zeros, 1024 * 1024)
check(rc == 0 and err.endswith(BREAK), f"head Ctrl+C: exit {rc} {err!r}")
if os.path.exists(path("head_cut.wav")):
    same("head Ctrl+C", wavio.read(path("head_cut.wav"))[0], silence(50))
else:
    check(False, "head Ctrl+C: no output")

# The usage ends with each tool's own lines and defaults.
for tool, tail in [
    (SHAVE, [" -lead  m          leave first m zero samples",
             " -trail n          leave last  n zero samples",
             " -threshold level  threshold for zero-value (in sample-levels)", "", "default:",
             "  sample_rate      is 44100", "  bit_depth        is 16", "  num_channels     is 2",
             "  channel_mask     as input file", "",
             "  lead             is 0 (= no leading zeros)",
             "  trail            is 0 (= no traling zeros)",
             "  threshold        is 0 (= trim only zero values)", ""]),
    (HEAD, [" -lead m           leave first m zero samples",
            " -threshold level  threshold for zero-value (in sample-levels)", "", "default:",
            "  sample_rate      is 44100", "  bit_depth        is 16", "  num_channels     is 2",
            "  channel_mask     as input file", "",
            "  lead             is 0 (= no leading zeros)",
            "  threshold        is 0 (= trim only zero values)", ""]),
]:
    text = run(tool).stdout
    lines = text.split("\n")[:-1]
    check(lines[-len(tail):] == tail, f"{os.path.basename(tool)} usage: {lines[-len(tail):]}")
    check("-dither" not in text, f"{os.path.basename(tool)} usage shows -dither")
check(run(SHAVE).stdout.startswith("SnShave version 1.0 (build: Mar 29 2016) - WAVE file trimmer"),
      "SnShave banner")
check(run(HEAD).stdout.startswith(
    "SnShaveHead version 1.0 (build: Mar 29 2016) - WAVE leading zeros trimmer"), "SnShaveHead banner")
finish()
