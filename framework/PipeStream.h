#pragma once
// Audio between two running tools through a named pipe. The writer creates
// the pipe and waits for its reader; a 12-byte little-endian header (rate,
// depth, channels, mask) is followed by frames of doubles, so values cross
// exactly on the integer scale of the announced depth. Data moves in blocks
// of up to 1 MiB of whole frames; the rest goes at Close.

#include <cstdint>
#include <memory>

#include "framework/Stream.h"
#include "platform/Pipe.h"

constexpr uint32_t kPipeHeaderBytes = 12;
constexpr uint32_t kPipeBlockBytes = 1048576;

struct TPipeHeader {
  uint32_t sampleRate = 0;
  int16_t bitDepth = 0;
  uint16_t channels = 0;
  uint32_t channelMask = 0;
};
void EncodePipeHeader(const TPipeHeader &header, uint8_t out[kPipeHeaderBytes]);
// False when the header describes no stream that can be carried: rate 0,
// no channels or more than fit a frame of doubles, or an unknown depth.
bool DecodePipeHeader(const uint8_t in[kPipeHeaderBytes], TPipeHeader &header);

class TPIPStream : public TAStream {
public:
  TPIPStream() = default;
  ~TPIPStream() override;

  // Connects to the writer of the name; fails at once when no writer waits.
  int OpenRead(const char *pipeName);
  // Creates the pipe and blocks until a reader connects.
  int OpenWrite(const char *pipeName, uint32_t rate, int16_t depth, uint16_t channelCount,
                uint32_t mask);
  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;
  bool BlockIo() const override { return true; }
  uint32_t ReadFrames(double *frames, uint32_t count) override;
  uint32_t WriteFrames(const double *frames, uint32_t count) override;

  TPipe pipe;
  uint64_t endPos = 0;   // where the data ends; UINT64_MAX while unknown
  uint64_t bytePos = 0;  // bytes consumed or produced
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t bufferBytes = 0;
  uint32_t bufferPos = 0;  // bytePos within the buffer, kept without division

private:
  int FillBuffer();
  uint32_t FramesAvailable() const;
  void FlushBuffer(uint32_t bytes);
};
