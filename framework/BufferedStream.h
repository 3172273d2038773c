#pragma once
// The common part of the streams that move whole frames through a buffer
// between the stream and its file or pipe (raw, WAVE, named pipe): the
// buffer, the byte position in the data and where the data ends. Frames and
// blocks move here once for all of them; each kind keeps its own open, close
// and header, and supplies the two hooks that move one whole buffer, so the
// per-frame path makes no extra virtual call. `Coding` turns frames into
// their stored form and back.

#include <cstdint>
#include <cstring>

#include "framework/core/SampleCoding.h"
#include "framework/Stream.h"

// Samples packed in the storage of the stream's depth (files).
struct TPackedFrames {
  static void Decode(const TSampleCodec &codec, const uint8_t *in, uint32_t frameBytes,
                     uint32_t channels, TSampleVector &frame) {
    codec.DecodeFrame(in, frameBytes, channels, frame);
  }
  static void Encode(const TSampleCodec &codec, TDither &dither, const TSampleVector &frame,
                     uint32_t channels, uint8_t *out) {
    codec.EncodeFrame(frame, channels, out, dither);
  }
  static void DecodeRun(const TSampleCodec &codec, const uint8_t *in, uint32_t frameBytes,
                        uint32_t channels, double *out, uint32_t frames) {
    codec.DecodeFrames(in, frameBytes, channels, out, frames);
  }
  static void EncodeRun(const TSampleCodec &codec, TDither &dither, const double *in,
                        uint32_t channels, uint32_t frames, uint8_t *out) {
    codec.EncodeFrames(in, channels, frames, out, dither);
  }
};

// The values' own memory image, one double per channel (the pipe, whose
// values cross exactly).
struct TDoubleFrames {
  static void Decode(const TSampleCodec &, const uint8_t *in, uint32_t, uint32_t channels,
                     TSampleVector &frame) {
    const uint32_t n = frame.count < channels ? frame.count : channels;
    if (n) std::memcpy(frame.data, in, n * sizeof(double));
    for (uint32_t i = n; i < frame.count; ++i) frame.data[i] = 0.0;
  }
  static void Encode(const TSampleCodec &, TDither &, const TSampleVector &frame,
                     uint32_t channels, uint8_t *out) {
    const uint32_t n = frame.count < channels ? frame.count : channels;
    if (n) std::memcpy(out, frame.data, n * sizeof(double));
    // Missing channels are stored as 0.0, whose image is all zero bytes.
    std::memset(out + n * sizeof(double), 0, (channels - n) * sizeof(double));
  }
  static void DecodeRun(const TSampleCodec &, const uint8_t *in, uint32_t frameBytes, uint32_t,
                        double *out, uint32_t frames) {
    std::memcpy(out, in, size_t(frames) * frameBytes);
  }
  static void EncodeRun(const TSampleCodec &, TDither &, const double *in, uint32_t channels,
                        uint32_t frames, uint8_t *out) {
    std::memcpy(out, in, size_t(frames) * channels * sizeof(double));
  }
};

template <class Coding>
class TBufferedStream : public TAStream {
public:
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;
  bool BlockIo() const override { return true; }
protected:
  uint32_t ReadRun(double *frames, uint32_t count, const TStopFlag *stop) override;
  uint32_t WriteRun(const double *frames, uint32_t count) override;
public:
  uint64_t FramesAhead() const override {
    if (OpenMode() != omRead || endPos == kEndUnknown || FrameBytes() == 0) return kFramesUnknown;
    return endPos > bytePos ? (endPos - bytePos) / FrameBytes() : 0;
  }

  static constexpr uint64_t kEndUnknown = UINT64_MAX;
  // Largest buffer; it always holds at least one frame.
  static constexpr uint64_t kBufferLimit = 1048576;

  uint64_t endPos = 0;   // byte position where the data ends (kEndUnknown while unknown)
  uint64_t bytePos = 0;  // bytes consumed or produced
  TFrameBuffer buffer;

protected:
  // Whole frames of `frameSize` bytes within `limit`, but at least one frame.
  static uint64_t WholeFrameBytes(uint64_t limit, uint32_t frameSize) {
    const uint64_t n = frameSize * (limit / frameSize);
    return n ? n : frameSize;
  }
  // At an open: an empty buffer of `bufferBytes` at the start of the data.
  void StartBuffer(uint64_t bufferBytes, uint64_t end) {
    buffer.Allocate(bufferBytes);
    endPos = end;
    bytePos = 0;
  }
  // At a write-close: the frames still in the buffer go out.
  void FlushRest() {
    if (buffer.pos) FlushBuffer(buffer.pos);
  }
  void ReleaseBuffer() {
    buffer.Free();
    bytePos = 0;
    endPos = 0;
  }

  // Frames in the buffer go out only at Close: every kind is made as
  // TClosingStream<kind>.
  void ClosesAtEnd() override = 0;

  // Reads the next buffer (called with the buffer used up); nonzero when it
  // holds a frame. A short read lowers endPos to the last whole frame.
  virtual int FillBuffer() = 0;
  // Writes the first `bytes` of the buffer; a failure marks the stream
  // WriteFailed, after which nothing more is written.
  virtual void FlushBuffer(uint64_t bytes) = 0;
};

using TBufferedFileStream = TBufferedStream<TPackedFrames>;
extern template class TBufferedStream<TPackedFrames>;
extern template class TBufferedStream<TDoubleFrames>;
