"""Small WAVE reader and writer for the end-to-end scripts: 16-bit PCM and
64-bit float, any channel count; frames as numpy arrays (frames x channels)
on the integer scale of 16-bit files or the full scale 1.0 of float ones."""
import struct

import numpy as np


def write(path, frames, rate, kind="int16"):
    frames = np.asarray(frames, dtype=float)
    if frames.ndim == 1:
        frames = frames[:, None]
    channels = frames.shape[1]
    if kind == "int16":
        data = np.clip(np.round(frames), -32768, 32767).astype("<i2").tobytes()
        tag, bits = 1, 16
    else:
        data = frames.astype("<f8").tobytes()
        tag, bits = 3, 64
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read(path):
    """(frames, rate): frames x channels, as stored (ints or floats)."""
    raw = open(path, "rb").read()
    assert raw[:4] == b"RIFF" and raw[8:12] == b"WAVE", path
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag == 3:
        dtype = {32: "<f4", 64: "<f8"}[bits]
    else:
        dtype = {8: "u1", 16: "<i2", 32: "<i4"}[bits]
    frames = np.frombuffer(data, dtype=dtype).astype(float).reshape(-1, channels)
    return frames, rate
