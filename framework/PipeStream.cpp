#include "framework/PipeStream.h"

#include <bit>
#include <cstring>

// Frames cross as the doubles' memory image; the wire is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {
constexpr uint64_t kEndUnknown = UINT64_MAX;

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

uint32_t BlockBytes(uint32_t frameBytes) { return frameBytes * (kPipeBlockBytes / frameBytes); }
}  // namespace

void EncodePipeHeader(const TPipeHeader &h, uint8_t out[kPipeHeaderBytes]) {
  Put32(out, h.sampleRate);
  Put16(out + 4, uint16_t(h.bitDepth));
  Put16(out + 6, h.channels);
  Put32(out + 8, h.channelMask);
}

bool DecodePipeHeader(const uint8_t in[kPipeHeaderBytes], TPipeHeader &h) {
  h.sampleRate = Get32(in);
  h.bitDepth = int16_t(Get16(in + 4));
  h.channels = Get16(in + 6);
  h.channelMask = Get32(in + 8);
  return ValidStreamFormat(h.sampleRate, h.bitDepth, h.channels, sizeof(double));
}

TPIPStream::~TPIPStream() { Close(); }

int TPIPStream::OpenRead(const char *pipeName) {
  if (openMode != omClosed) Close();
  if (!pipeName || !pipe.Connect(pipeName)) return 0;
  uint8_t raw[kPipeHeaderBytes];
  TPipeHeader h;
  // A header cut short (the writer died, or took another reader) or one
  // that describes no carriable stream is refused before any sizing.
  if (pipe.Read(raw, sizeof raw) != sizeof raw || !DecodePipeHeader(raw, h)) {
    pipe.Close();
    return 0;
  }
  const uint32_t bytes = h.channels * uint32_t(sizeof(double));
  bufferBytes = BlockBytes(bytes);
  buffer.reset(new uint8_t[bufferBytes]);
  endPos = kEndUnknown;
  bytePos = 0;
  bufferPos = 0;
  FinishOpen(omRead, h.sampleRate, h.bitDepth, h.channels, bytes, h.channelMask, pipeName);
  return 1;
}

int TPIPStream::OpenWrite(const char *pipeName, uint32_t rate, int16_t depth,
                          uint16_t channelCount, uint32_t mask) {
  if (openMode != omClosed) Close();
  if (!pipeName || !ValidStreamFormat(rate, depth, channelCount, sizeof(double))) return 0;
  if (!pipe.Create(pipeName) || !pipe.Accept()) {
    pipe.Close();
    return 0;
  }
  const uint32_t bytes = channelCount * uint32_t(sizeof(double));
  bufferBytes = BlockBytes(bytes);
  buffer.reset(new uint8_t[bufferBytes]);
  bytePos = 0;
  bufferPos = 0;
  endPos = 0;
  FinishOpen(omWrite, rate, depth, channelCount, bytes, mask, pipeName);
  uint8_t raw[kPipeHeaderBytes];
  EncodePipeHeader({rate, depth, channelCount, mask}, raw);
  if (!pipe.Write(raw, sizeof raw)) SetWriteFailed();
  return 1;
}

int TPIPStream::Close() {
  if (openMode == omClosed) return 1;
  if ((openMode & omWrite) && bufferPos != 0) FlushBuffer(bufferPos);
  // Closing our end tells the reader where the data ends.
  pipe.Close();
  buffer.reset();
  bufferBytes = bufferPos = 0;
  bytePos = 0;
  endPos = 0;
  return BaseClose();
}

int TPIPStream::FillBuffer() {
  if (bytePos >= endPos || !buffer) return 0;
  const size_t got = pipe.Read(buffer.get(), bufferBytes);
  if (got < bufferBytes) {
    endPos = bytePos + frameBytes * uint64_t(got / frameBytes);
    // The writer always sends whole frames and ends cleanly; a broken
    // connection or a frame cut in two means it died while sending.
    if (pipe.ReadBroken() || got % frameBytes != 0) SetReadFailed();
  }
  return got >= frameBytes ? 1 : 0;
}

// Whole frames left before the known end (all the buffer holds while the
// end is unknown).
uint32_t TPIPStream::FramesAvailable() const {
  uint64_t bytes = bufferBytes - bufferPos;
  if (endPos != kEndUnknown && endPos - bytePos < bytes) bytes = endPos - bytePos;
  return uint32_t(bytes / frameBytes);
}

int TPIPStream::ReadFrame(TSampleVector &frame) {
  if (!(openMode & omRead) || !IsActive()) return 0;
  if (endPos != kEndUnknown && endPos - bytePos < frameBytes) return 0;
  if (bufferPos == 0 && !FillBuffer()) return 0;
  const uint32_t n = frame.count < channels ? frame.count : channels;
  if (n) std::memcpy(frame.data, buffer.get() + bufferPos, n * sizeof(double));
  ZeroRest(frame, n);
  FrameRead(frame);
  bytePos += frameBytes;
  bufferPos += frameBytes;
  if (bufferPos == bufferBytes) bufferPos = 0;
  return 1;
}

uint32_t TPIPStream::ReadFrames(double *frames, uint32_t count) {
  if (!(openMode & omRead) || !IsActive()) return 0;
  uint32_t done = 0;
  while (done < count) {
    if (endPos != kEndUnknown && endPos - bytePos < frameBytes) break;
    if (bufferPos == 0 && !FillBuffer()) break;
    uint32_t k = FramesAvailable();
    if (count - done < k) k = count - done;
    if (k == 0) break;
    const uint32_t bytes = k * frameBytes;
    std::memcpy(frames + size_t(done) * channels, buffer.get() + bufferPos, bytes);
    bytePos += bytes;
    bufferPos += bytes;
    if (bufferPos == bufferBytes) bufferPos = 0;
    done += k;
  }
  FramesReadInBlock(done);
  return done;
}

int TPIPStream::WriteFrame(const TSampleVector &frame) {
  if (!(openMode & omWrite)) return 0;
  MeterOutput(frame);
  uint8_t *out = buffer.get() + bufferPos;
  const uint32_t n = frame.count < channels ? frame.count : channels;
  if (n) std::memcpy(out, frame.data, n * sizeof(double));
  // Missing channels are sent as 0.0, whose image is all zero bytes.
  std::memset(out + n * sizeof(double), 0, (channels - n) * sizeof(double));
  bytePos += frameBytes;
  bufferPos += frameBytes;
  if (bufferPos == bufferBytes) {
    FlushBuffer(bufferBytes);
    bufferPos = 0;
  }
  FrameWritten();
  return 1;
}

uint32_t TPIPStream::WriteFrames(const double *frames, uint32_t count) {
  if (!(openMode & omWrite)) return 0;
  uint32_t done = 0;
  while (done < count) {
    uint32_t k = (bufferBytes - bufferPos) / frameBytes;
    if (count - done < k) k = count - done;
    const uint32_t bytes = k * frameBytes;
    std::memcpy(buffer.get() + bufferPos, frames + size_t(done) * channels, bytes);
    bytePos += bytes;
    bufferPos += bytes;
    done += k;
    if (bufferPos == bufferBytes) {
      FlushBuffer(bufferBytes);
      bufferPos = 0;
    }
  }
  FrameWritten(count);
  return count;
}

void TPIPStream::FlushBuffer(uint32_t bytes) {
  // Once the reader is gone nothing more is sent; the failure stays for the
  // owner to report.
  if (WriteFailed()) return;
  if (!pipe.Write(buffer.get(), bytes < bufferBytes ? bytes : bufferBytes)) SetWriteFailed();
}
