#pragma once
// Headerless file streams: raw interleaved samples in the storage of the
// depth, and tab-separated text with one frame per line.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "framework/BufferedStream.h"
#include "framework/LineStream.h"
#include "framework/Stream.h"
#include "platform/Files.h"

class TRAWStreamBase : public TBufferedFileStream {
public:
  // Headerless: the format comes from the command line. A read-open keeps
  // no channel mask.
  int OpenRead(const char *name, const TStreamFormat &format);
  int OpenWrite(const char *name, const TStreamFormat &format);
  int Close() override;
  // Until a short read finds the end, from the size of a regular file.
  uint64_t FramesAhead() const override;

  TFileDescriptor fd;

private:
  int Open(int32_t mode, const char *name, const TStreamFormat &format);
  int FillBuffer() override;
  void FlushBuffer(uint64_t bytes) override;
};

using TRAWStream = TClosingStream<TRAWStreamBase>;

// The file writes out its buffer as it closes, so the tab stream has no end
// of its own beyond Close's error report.
class TTABStream : public TLineStream {
public:
  int OpenRead(const char *name, const TStreamFormat &format);
  int OpenWrite(const char *name, const TStreamFormat &format);
  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;
};
