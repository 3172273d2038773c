#include "framework/PipeStream.h"

#include <bit>
#include <cerrno>
#include <string>
#include <cstring>

// Frames cross as the doubles' memory image; the wire is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {
void Put16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t *p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}
uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t *p) { return Get16(p) | uint32_t(Get16(p + 2)) << 16; }

// Why a pipe could not be connected or served, from the call's errno.
std::string PipeCause(const char *pipeName, int error) {
  std::string address;
  if (!SnPipeAddress(pipeName, address)) return "not a pipe name of this machine";
  switch (error) {
    case ECONNREFUSED: return "no program writes to this pipe (start the writer first)";
    case EADDRINUSE: return "another program already writes to this pipe";
    case EACCES: return "the pipe belongs to another user";
    default: return std::strerror(error);
  }
}
}  // namespace

void EncodePipeHeader(const TStreamFormat &h, uint8_t out[kPipeHeaderBytes]) {
  Put32(out, h.sampleRate);
  Put16(out + 4, uint16_t(h.bitDepth));
  Put16(out + 6, h.channels);
  Put32(out + 8, h.channelMask);
}

bool DecodePipeHeader(const uint8_t in[kPipeHeaderBytes], TStreamFormat &h) {
  h.sampleRate = Get32(in);
  h.bitDepth = int16_t(Get16(in + 4));
  h.channels = Get16(in + 6);
  h.channelMask = Get32(in + 8);
  return ValidStreamFormat(h, sizeof(double));
}

int TPIPStreamBase::OpenRead(const char *pipeName) {
  if (OpenMode() != omClosed) Close();
  if (!pipeName) return 0;
  if (!pipe.Connect(pipeName, StopFlag())) return RefuseOpen(PipeCause(pipeName, errno));
  uint8_t raw[kPipeHeaderBytes];
  TStreamFormat h;
  // A header cut short (the writer died, or took another reader) or one
  // that describes no carriable stream is refused before any sizing.
  if (pipe.Read(raw, sizeof raw) != sizeof raw) {
    pipe.Close();
    return RefuseOpen("the writer sent no stream header (it ended, or serves another reader)");
  }
  if (!DecodePipeHeader(raw, h)) {
    pipe.Close();
    return RefuseOpen("the writer's stream header holds " + FormatCause(h, sizeof(double)));
  }
  const uint32_t bytes = h.channels * uint32_t(sizeof(double));
  // One frame to start with; the first block sets the size (FillBuffer).
  StartBuffer(bytes, kEndUnknown);
  FinishOpen(omRead, h, bytes, pipeName);
  return 1;
}

int TPIPStreamBase::OpenWrite(const char *pipeName, const TStreamFormat &format) {
  if (OpenMode() != omClosed) Close();
  if (!pipeName) return 0;
  if (!ValidStreamFormat(format, sizeof(double))) return RefuseOpen(FormatCause(format, sizeof(double)));
  if (!pipe.Create(pipeName) || !pipe.Accept(StopFlag())) {
    RefuseOpen(PipeCause(pipeName, errno));
    pipe.Close();
    return 0;
  }
  const uint32_t bytes = format.channels * uint32_t(sizeof(double));
  StartBuffer(WholeFrameBytes(kPipeBlockBytes, bytes), 0);
  FinishOpen(omWrite, format, bytes, pipeName);
  uint8_t raw[kPipeHeaderBytes];
  EncodePipeHeader(format, raw);
  if (!pipe.Write(raw, sizeof raw)) SetWriteFailed();
  return 1;
}

int TPIPStreamBase::Close() {
  if (OpenMode() == omClosed) return 1;
  if (OpenMode() & omWrite) {
    FlushRest();
    // The end mark: only a writer that got everything out sends it.
    if (!WriteFailed()) {
      uint8_t end[kPipeCountBytes] = {};
      if (!pipe.Write(end, sizeof end)) SetWriteFailed();
    }
  }
  pipe.Close();
  ReleaseBuffer();
  return BaseClose();
}

bool TPIPStreamBase::ReadCount(uint32_t &count) {
  uint8_t raw[kPipeCountBytes];
  if (pipe.Read(raw, sizeof raw, StopFlag()) != sizeof raw) return false;
  count = Get32(raw);
  return true;
}

void TPIPStreamBase::EndData(uint64_t end, bool failed) {
  endPos = end;
  if (failed) SetReadFailed();
}

bool TPIPStreamBase::ShortReadFails() const { return !StopRequested(); }

int TPIPStreamBase::FillBuffer() {
  if (bytePos >= endPos || !buffer.data) return 0;
  const uint32_t frameBytes = FrameBytes();
  uint32_t count = 0;
  if (!ReadCount(count)) {
    // The writer went away without its end mark.
    EndData(bytePos, ShortReadFails());
    return 0;
  }
  if (count == 0) {
    EndData(bytePos, false);
    return 0;
  }
  // A block the writer cannot have sent: the stream is damaged.
  const uint64_t block = WholeFrameBytes(kPipeBlockBytes, frameBytes);
  if (count > block || count % frameBytes != 0) {
    EndData(bytePos, true);
    return 0;
  }
  // Every block but the last is a whole block, so a short transfer never
  // takes a whole block's memory.
  if (count > buffer.bytes) buffer.Allocate(count);
  const size_t got = pipe.Read(buffer.data.get(), count, StopFlag());
  if (got < count) {
    // Cut inside a block: the whole frames that came are kept.
    EndData(bytePos + frameBytes * uint64_t(got / frameBytes), ShortReadFails());
    return got >= frameBytes ? 1 : 0;
  }
  if (count < block) {
    // Only the last block is short; the end mark follows it at once.
    uint32_t next = 1;
    const bool marked = ReadCount(next);
    EndData(bytePos + count, marked ? next != 0 : ShortReadFails());
  }
  return 1;
}

void TPIPStreamBase::FlushBuffer(uint64_t bytes) {
  // Once the reader is gone nothing more is sent; the failure stays for the
  // owner to report. A block is never empty: a count of 0 is the end mark.
  if (WriteFailed()) return;
  const uint32_t n = uint32_t(bytes < buffer.bytes ? bytes : buffer.bytes);
  if (n == 0) return;
  uint8_t count[kPipeCountBytes];
  Put32(count, n);
  if (!pipe.Write(count, sizeof count) || !pipe.Write(buffer.data.get(), n)) SetWriteFailed();
}
