#pragma once
// The common part of the streams that keep packed frames in a file (raw and
// WAVE): a buffer of whole frames between the stream and the file, the byte
// position in the data and where the data ends. Frames and blocks move here
// once for both; each file kind keeps its own open, close and header, and
// supplies the two hooks that move one whole buffer, so the per-frame path
// makes no extra virtual call.

#include <cstdint>

#include "framework/Stream.h"

class TBufferedFileStream : public TAStream {
public:
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;
  bool BlockIo() const override { return true; }
  uint32_t ReadFrames(double *frames, uint32_t count) override;
  uint32_t WriteFrames(const double *frames, uint32_t count) override;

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
  // At a write-close: the frames still in the buffer go to the file.
  void FlushRest() {
    if (buffer.pos) FlushBuffer(buffer.pos);
  }
  void ReleaseBuffer() {
    buffer.Free();
    bytePos = 0;
    endPos = 0;
  }

  // Reads the next buffer from the file (called with the buffer used up);
  // nonzero when it holds a frame. A short read lowers endPos to the last
  // whole frame.
  virtual int FillBuffer() = 0;
  // Writes the first `bytes` of the buffer; a failure marks the stream
  // WriteFailed, after which nothing more is written.
  virtual void FlushBuffer(uint64_t bytes) = 0;
};
