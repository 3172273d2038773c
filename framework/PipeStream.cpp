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
  StartBuffer(WholeFrameBytes(kPipeBlockBytes, bytes), kEndUnknown);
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
  holding = false;
  ahead = true;
  sentInBuffer = 0;
  firstFrame.reset(new uint8_t[bytes]);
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
    // The held byte completes the last frame; the end mark follows in the
    // same send, so the stream never rests at a frame boundary before it.
    uint8_t end[1 + kPipeEndMarkBytes];
    size_t n = 0;
    if (holding) end[n++] = held;
    std::memcpy(end + n, kPipeEndMark, kPipeEndMarkBytes);
    Send(end, n + kPipeEndMarkBytes);
    holding = false;
    ahead = false;
    sentInBuffer = 0;
    firstFrame.reset();
  }
  pipe.Close();
  ReleaseBuffer();
  return BaseClose();
}

int TPIPStreamBase::WriteFrame(const TSampleVector &frame) {
  const int done = TBufferedStream::WriteFrame(frame);
  if (ahead && buffer.pos != 0) SendAhead();
  return done;
}

uint32_t TPIPStreamBase::WriteRun(const double *frames, uint32_t count) {
  const uint32_t done = TBufferedStream::WriteRun(frames, count);
  if (ahead && buffer.pos != 0) SendAhead();
  return done;
}

void TPIPStreamBase::Send(const uint8_t *data, size_t size) {
  // Once the reader is gone nothing more is sent; the failure stays for the
  // owner to report.
  if (WriteFailed() || size == 0) return;
  if (!pipe.Write(data, size)) SetWriteFailed();
}

void TPIPStreamBase::SendAhead() {
  // The frames before this one reach the reader now, with the byte held
  // back from them, while this frame's last byte is held in its turn.
  const uint32_t frameBytes = FrameBytes();
  if (holding) {
    firstFrame[0] = held;
    std::memcpy(firstFrame.get() + 1, buffer.data.get(), frameBytes - 1);
    Send(firstFrame.get(), frameBytes);
  } else {
    Send(buffer.data.get(), frameBytes - 1);
  }
  holding = false;
  ahead = false;
  sentInBuffer = frameBytes - 1;
}

void TPIPStreamBase::FlushBuffer(uint64_t bytes) {
  const uint64_t n = bytes < buffer.bytes ? bytes : buffer.bytes;
  if (n == 0) return;
  if (ahead) SendAhead();
  Send(buffer.data.get() + sentInBuffer, size_t(n - 1 - sentInBuffer));
  held = buffer.data[n - 1];
  holding = true;
  ahead = true;
  sentInBuffer = 0;
}

int TPIPStreamBase::FillBuffer() {
  if (bytePos >= endPos || !buffer.data) return 0;
  const size_t got = pipe.Read(buffer.data.get(), buffer.bytes, StopFlag());
  if (got == buffer.bytes) return 1;
  // The writer closed its end, the connection broke, or a stop request
  // ended the wait for a silent writer. The whole frames that came are kept.
  const uint32_t frameBytes = FrameBytes();
  const size_t whole = got - got % frameBytes;
  const size_t rest = got - whole;
  // A clean end leaves the end mark after the frames, or nothing at all
  // from a writer that sends no mark; the suite's writer, killed, leaves a
  // part of a frame.
  const bool ended = rest == 0 || (rest == kPipeEndMarkBytes &&
                                   std::memcmp(buffer.data.get() + whole, kPipeEndMark, rest) == 0);
  endPos = bytePos + whole;
  if (!StopRequested() && (pipe.ReadBroken() || !ended)) SetReadFailed();
  return whole ? 1 : 0;
}
