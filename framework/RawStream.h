#pragma once
// Headerless file streams: raw interleaved samples in the storage of the
// depth, and tab-separated text with one frame per line.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "framework/BufferedStream.h"
#include "framework/LineStream.h"
#include "framework/Stream.h"

class TRAWStream : public TBufferedFileStream {
public:
  TRAWStream() = default;
  ~TRAWStream() override;

  int OpenRead(const char *name, uint32_t rate, int16_t depth, uint16_t channelCount);
  int OpenWrite(int16_t depth, const char *name, uint32_t rate, uint16_t channelCount,
                uint32_t mask);
  int Close() override;

  int fd = -1;

private:
  int Open(int32_t mode, const char *name, uint32_t rate, int16_t depth, uint16_t channelCount,
           uint32_t mask);
  int FillBuffer() override;
  void FlushBuffer(uint64_t bytes) override;
};

class TTABStream : public TLineStream {
public:
  TTABStream() = default;
  ~TTABStream() override;

  int OpenRead(const char *name, uint32_t rate, int16_t depth, uint16_t channelCount);
  int OpenWrite(int16_t depth, const char *name, uint32_t rate, uint16_t channelCount,
                uint32_t mask);
  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;
};
