"""The standard-stream protocol byte for byte, on real pipes: the text a tool
writes for a table of depths, channel counts and rates (odd values included:
negative zero, NaN payloads, infinities, denormals, the extreme doubles) is
the hexadecimal image that Python makes of the same values; text written by
hand (banners, lower case, CR LF, short, damaged and over-long lines, input
that crosses the reader's blocks) is decoded value for value as the protocol
says. An input that ends without its closing line (cut by `head -c`, or a
writer killed between blocks) keeps its whole frames and ends with "File read
error!" and exit code 1.

With SN_PREVIOUS_BIN set to another build's bin folder, every output of the
first two parts is also compared with that build's, byte for byte."""
import os
import signal
import struct
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "support"))
from e2etool import BIN, check, finish, path, work  # noqa: E402

TOOL = "SnRateConv"
PREVIOUS = os.environ.get("SN_PREVIOUS_BIN")
OPEN, DATA, CLOSE = b"#STD.AUD.OPEN:", b"#STD.AUD.DATA:", b"#STD.AUD.CLOSE"
F64 = np.dtype("<f8")
HEX_DIGITS = frozenset(b"0123456789abcdefABCDEF")


def tool(bindir=BIN):
    return os.path.join(bindir, TOOL)


def shell(command, bindir=BIN):
    """Runs a shell pipeline in the work folder with $T as the tool."""
    env = dict(os.environ, T=tool(bindir))
    return subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=work, env=env,
                          capture_output=True)


def same_as_previous(command, outputs, what):
    """Runs `command` with the previous build too and compares its outputs."""
    if not PREVIOUS:
        return
    mine = {name: open(path(name), "rb").read() for name in outputs}
    for name in outputs:
        os.remove(path(name))
    r = shell(command, PREVIOUS)
    check(r.returncode == 0, f"{what}: previous build exit {r.returncode} {r.stderr!r}")
    for name in outputs:
        check(open(path(name), "rb").read() == mine[name], f"{what}: {name} differs from the previous build")


def hex_image(values_bytes):
    return values_bytes.hex().upper().encode()


def protocol_text(rate, depth, channels, frames_bytes, mask=0):
    """The text a writer makes: frames_bytes holds the doubles' images."""
    out = [b"%s %d %d %d X%08X\n" % (OPEN, rate, depth, channels, mask)]
    step = 8 * channels
    for i in range(0, len(frames_bytes), step):
        out.append(DATA + hex_image(frames_bytes[i:i + step]) + b"\n")
    out.append(CLOSE + b"\n")
    return b"".join(out)


# Odd doubles as their memory images (no detour through Python floats, so
# signalling NaNs keep their bits).
ODD_DOUBLES = [bytes.fromhex(h) for h in [
    "0000000000000080",  # -0.0
    "0000000000000000",
    "000000000000F87F",  # NaN
    "0100000000F8FFFF",  # NaN with payload and sign
    "010000000000F07F",  # signalling NaN
    "000000000000F07F", "000000000000F0FF",  # +-inf
    "0100000000000000", "FFFFFFFFFFFF0F80",  # smallest and largest denormals
    "0000000000001000",  # smallest normal
    "FFFFFFFFFFFFEF7F", "FFFFFFFFFFFFEFFF",  # +-max
    "000000000000F03F", "000000000000F0BF", "000000000088E340",  # 1, -1, 40000
]]


def writer_cases():
    """(name, depth option, depth, raw input bytes, doubles' images)."""
    rng = np.random.default_rng(20)
    ints = {8: (np.uint8, 0, 255), 16: ("<i2", -32768, 32767), 32: ("<i4", -2**31, 2**31 - 1)}
    cases = []
    for depth, (dtype, lo, hi) in ints.items():
        v = np.concatenate([[lo, hi, 0, lo + 1, hi - 1], rng.integers(lo, hi + 1, 400)]).astype(dtype)
        scale = v.astype(float) - (128 if depth == 8 else 0)
        cases.append((f"int{depth}", str(depth), depth, v.tobytes(), scale.astype(F64).tobytes()))
    v24 = np.concatenate([[-2**23, 2**23 - 1, 0, -1], rng.integers(-2**23, 2**23, 400)])
    raw24 = b"".join(int(x).to_bytes(3, "little", signed=True) for x in v24)
    cases.append(("int24", "24", 24, raw24, v24.astype(F64).tobytes()))
    f32 = np.concatenate([np.array([0x80000000, 0x7FC00001, 0xFF800000, 0x00000001, 0x7F7FFFFF],
                                   dtype="<u4").view("<f4"),
                          rng.standard_normal(400).astype("<f4")])
    with np.errstate(invalid="ignore"):
        cases.append(("float32", "F32", -32, f32.tobytes(), f32.astype(F64).tobytes()))
    f64 = b"".join(ODD_DOUBLES) + rng.standard_normal(400).astype(F64).tobytes()
    cases.append(("float64", "F64", -64, f64, f64))
    return cases


def check_writer():
    table = [(1, 1), (2, 44100), (3, 8000), (6, 192000), (17, 2147483647)]
    for name, option, depth, raw, images in writer_cases():
        for channels, rate in table:
            size = {8: 1, 16: 2, 24: 3, 32: 4, -32: 4, -64: 8}[depth]
            frames = len(raw) // (size * channels)
            open(path("in.raw"), "wb").write(raw[:frames * size * channels])
            command = f"$T -i:raw in.raw -sr {rate} -bi {option} -c {channels} -stdout >out.txt"
            r = shell(command)
            what = f"writer {name} {channels} ch {rate} Hz"
            check(r.returncode == 0, f"{what}: exit {r.returncode} {r.stderr!r}")
            want = protocol_text(rate, depth, channels, images[:frames * 8 * channels])
            got = open(path("out.txt"), "rb").read()
            check(got == want, f"{what}: text differs")
            same_as_previous(command, ["out.txt"], what)
    # The widest frame a standard stream carries, through a chain of two tools.
    channels = 3640
    images = np.random.default_rng(3).standard_normal(channels * 5).astype(F64).tobytes()
    open(path("in.raw"), "wb").write(images)
    command = (f"$T -i:raw in.raw -sr 48000 -bi F64 -c {channels} -stdout | tee out.txt"
               " | $T -stdin -o:raw back.raw -bo F64 -overwrite")
    r = shell(command)
    check(r.returncode == 0, f"widest frame: exit {r.returncode} {r.stderr!r}")
    check(open(path("out.txt"), "rb").read() == protocol_text(48000, -64, channels, images), "widest frame text")
    check(open(path("back.raw"), "rb").read() == images, "widest frame decoded")
    same_as_previous(command, ["out.txt", "back.raw"], "widest frame")


def reference_decode(text, channels):
    """Frames (list of value images) as the protocol reads them, up to the
    closing line."""
    frames = []
    started = False
    for line in text.split(b"\n"):
        line = line.split(b"\0")[0]
        if not started:
            started = line.startswith(OPEN)
            continue
        if line.startswith(CLOSE):
            break
        if not line.startswith(DATA):
            continue
        values = []
        body = line[len(DATA):]
        for c in range(channels):
            chunk = body[16 * c:16 * c + 16]
            if len(chunk) < 16 or b"\r" in chunk:
                break
            if HEX_DIGITS.issuperset(chunk):
                values.append(bytes.fromhex(chunk.decode()))
            else:
                digits = [int(chr(ch), 16) if ch in HEX_DIGITS else 0 for ch in chunk]
                values.append(bytes(digits[2 * i] << 4 | digits[2 * i + 1] for i in range(8)))
        values += [bytes(8)] * (channels - len(values))
        frames.append(b"".join(values))
    return frames


def no_nan(image):
    """A raw float output stores NaN as 0."""
    v = np.frombuffer(image, dtype=F64).copy()
    v[np.isnan(v)] = 0.0
    return v.tobytes()


def reader_text(rng):
    """Protocol text with everything a reader must cope with, long enough to
    cross its read blocks several times."""
    channels = 3
    lines = [b"SnSomething version 1.0 - a banner", b"", b"in: x.wav", b"#STD.AUD.OPEN: 96000 -64 3 X00000007"]
    odd = ODD_DOUBLES
    for i in range(60000):
        images = b"".join(odd[(i + c) % len(odd)] if i % 7 == 0 else
                          rng.standard_normal(1).astype(F64).tobytes() for c in range(channels))
        body = hex_image(images)
        kind = i % 50
        if kind == 1:
            body = body.lower()
        elif kind == 2:
            body += b"\r"  # CR LF line end
        elif kind == 3:
            body = body[:16 + 9]  # a value and a half
        elif kind == 4:
            body = body[:5] + b"zz" + body[7:]  # stray characters count 0
        elif kind == 5:
            body = body[:20] + b"\r" + body[21:]  # a CR inside ends the values
        elif kind == 6:
            body = body[:30] + b"\0" + body[31:]  # so does a NUL
        elif kind == 7:
            body += hex_image(bytes(range(24)))  # more values than channels
        elif kind == 8:
            lines.append(b"a report line between frames")
        elif kind == 9:
            lines.append(b"#STD.AUD.DATA")  # a tag without its colon is no data line
        elif kind == 10 and i % 20000 == 10:
            body += b"0" * (3 << 20)  # longer than any read block
        lines.append(DATA + body)
    lines += [CLOSE, DATA + b"000000000000F03F" * 3, CLOSE]
    return b"\n".join(lines) + b"\n", channels


def check_reader():
    rng = np.random.default_rng(11)
    text, channels = reader_text(rng)
    open(path("in.txt"), "wb").write(text)
    frames = reference_decode(text, channels)
    command = "cat in.txt | $T -stdin -stdout >out.txt && $T -stdin -o:raw out.raw -bo F64 -overwrite <in.txt"
    r = shell(command)
    check(r.returncode == 0, f"reader: exit {r.returncode} {r.stderr!r}")
    check(open(path("out.txt"), "rb").read() == protocol_text(96000, -64, channels, b"".join(frames), 7),
          "reader: passed-on text")
    check(open(path("out.raw"), "rb").read() == no_nan(b"".join(frames)), "reader: decoded values")
    same_as_previous(command, ["out.txt", "out.raw"], "reader")

    # Integer depths carry their scale through: a 16-bit stream to 16-bit raw.
    values = np.array([[40000, -0.0], [-32768, 32767], [1.5, -1.5], [0.25, 7]])
    open(path("int.txt"), "wb").write(protocol_text(8000, 16, 2, values.astype(F64).tobytes()))
    command = "$T -stdin -o:raw int.raw -overwrite <int.txt"
    r = shell(command)
    check(r.returncode == 0, f"16-bit reader: exit {r.returncode}")
    want = np.clip(np.round(values), -32768, 32767).astype("<i2").tobytes()
    check(open(path("int.raw"), "rb").read() == want, "16-bit reader: samples")
    same_as_previous(command, ["int.raw"], "16-bit reader")


def check_cut_streams():
    rng = np.random.default_rng(5)
    images = rng.standard_normal(2 * 5000).astype(F64).tobytes()
    text = protocol_text(44100, -64, 2, images)
    open(path("whole.txt"), "wb").write(text)
    line = len(DATA) + 32 + 1
    head = text.index(b"\n") + 1
    # (bytes kept, whole frames expected, clean end)
    cuts = [
        (len(text), 5000, True),
        (len(text) - 1, 5000, True),  # the closing line without its line end
        (len(text) - 5, 5000, False),  # part of the closing line
        (head + 1000 * line, 1000, False),  # right after a line end
        (head + 1000 * line + 20, 1000, False),  # within the tag
        (head + 1000 * line + 40, 1000, False),  # within the values
        (head + 1000 * line + line - 1, 1001, False),  # all values, no line end
        (head, 0, False),  # the opening line only
    ]
    for keep, frames, clean in cuts:
        r = shell(f"head -c {keep} whole.txt | $T -stdin -o:raw cut.raw -bo F64 -overwrite")
        what = f"cut after {keep} of {len(text)} bytes"
        check(r.returncode == (0 if clean else 1), f"{what}: exit {r.returncode}")
        check((b"File read error!" in r.stderr) != clean, f"{what}: message {r.stderr!r}")
        check(open(path("cut.raw"), "rb").read() == images[:frames * 16], f"{what}: frames kept")

    # A writer killed between blocks: a real tool reading a FIFO that stays
    # open, killed once it has passed on the first 2 MiB of its input.
    fifo = path("feed")
    os.mkfifo(fifo)
    values = rng.standard_normal(1 << 18).astype(F64).tobytes()
    writer = subprocess.Popen([tool(), "-i:raw", fifo, "-sr", "48000", "-bi", "F64", "-c", "1", "-stdout"],
                              cwd=work, stdout=subprocess.PIPE)
    reader = subprocess.Popen([tool(), "-stdin", "-o", "killed.wav", "-bo", "F64"], cwd=work,
                              stdin=writer.stdout, stderr=subprocess.PIPE)
    writer.stdout.close()
    text_bytes = len(b"#STD.AUD.OPEN: 48000 -64 1 X00000000\n") + (len(values) // 8) * (len(DATA) + 17)
    with open(fifo, "wb") as feed:
        feed.write(values)
        feed.flush()
        for _ in range(2400):  # up to two minutes on a busy machine
            io = open(f"/proc/{writer.pid}/io").read()
            if int(io.split("wchar: ")[1].split()[0]) >= text_bytes:
                break
            time.sleep(0.05)
        writer.send_signal(signal.SIGKILL)
        writer.wait()
        _, err = reader.communicate(timeout=120)
    check(reader.returncode == 1 and b"File read error!" in err, f"killed writer: exit {reader.returncode} {err!r}")
    wav = open(path("killed.wav"), "rb").read()
    at = wav.index(b"data")
    size = struct.unpack("<I", wav[at + 4:at + 8])[0]
    check(size == len(values) and wav[at + 8:] == values, f"killed writer: {size} bytes of data kept")


def check_break_while_blocked():
    """Ctrl+C while the writer waits for a full pipe: the write it was in
    goes on once the reader takes the text, and the stream ends with its
    closing line, so the reader ends cleanly with every frame written."""
    values = np.random.default_rng(9).standard_normal(1 << 20).astype(F64).tobytes()
    open(path("long.raw"), "wb").write(values)
    writer = subprocess.Popen([tool(), "-i:raw", "long.raw", "-sr", "48000", "-bi", "F64", "-c", "1", "-stdout"],
                              cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    written, still = -1, 0
    for _ in range(2400):  # until the writer has filled the pipe and is stuck in a write for 0.3 s
        io = open(f"/proc/{writer.pid}/io").read()
        now = int(io.split("wchar: ")[1].split()[0])
        # A writer that has not filled the pipe is still starting (slow under
        # a sanitizer on a busy machine), not stuck in a write, and would take
        # the signal before its handler is in place.
        still = still + 1 if now == written else 0
        written = now
        if still >= 6 and written >= 65536:
            break
        time.sleep(0.05)
    writer.send_signal(signal.SIGINT)
    time.sleep(0.2)
    reader = subprocess.Popen([tool(), "-stdin", "-o:raw", "broken.raw", "-bo", "F64"], cwd=work,
                              stdin=writer.stdout, stderr=subprocess.PIPE)
    writer.stdout.close()
    _, reader_err = reader.communicate(timeout=120)
    _, writer_err = writer.communicate(timeout=120)
    check(writer.returncode == 0 and b"User break" in writer_err, f"break: writer exit {writer.returncode} {writer_err!r}")
    check(reader.returncode == 0, f"break: reader exit {reader.returncode} {reader_err!r}")
    got = open(path("broken.raw"), "rb").read()
    check(0 < len(got) < len(values) and values.startswith(got), f"break: {len(got)} bytes kept")


check_writer()
check_reader()
check_cut_streams()
check_break_while_blocked()
finish()
