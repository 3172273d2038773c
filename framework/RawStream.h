#pragma once
// Headerless file streams: raw interleaved samples in the storage of the
// depth, and tab-separated text with one frame per line.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "framework/Stream.h"

class TRAWStream : public TAStream {
public:
  TRAWStream() = default;
  ~TRAWStream() override;

  int OpenRead(const char *name, uint32_t rate, int16_t depth, uint16_t channelCount);
  int OpenWrite(int16_t depth, const char *name, uint32_t rate, uint16_t channelCount,
                uint32_t mask);
  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;
  bool BlockIo() const override { return true; }
  uint32_t ReadFrames(double *frames, uint32_t count) override;
  uint32_t WriteFrames(const double *frames, uint32_t count) override;

  static constexpr uint64_t kEndUnknown = UINT64_MAX;

  int fd = -1;
  uint64_t endPos = 0;
  uint64_t bytePos = 0;
  TFrameBuffer buffer;

private:
  int Open(int32_t mode, const char *name, uint32_t rate, int16_t depth, uint16_t channelCount,
           uint32_t mask);
  int FillBuffer();
  void FlushBuffer(uint64_t bytes);
};

class TTABStream : public TAStream {
public:
  TTABStream() = default;
  ~TTABStream() override;

  int OpenRead(const char *name, uint32_t rate, int16_t depth, uint16_t channelCount);
  int OpenWrite(int16_t depth, const char *name, uint32_t rate, uint16_t channelCount,
                uint32_t mask);
  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;

  FILE *file = nullptr;
  std::unique_ptr<char[]> lineBuffer;
  uint32_t lineBytes = 0;
};
