#pragma once
// The common part of the streams that carry one frame per text line
// (tab-separated text): the open file and a line buffer sized at the open
// for the longest line of the format.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/Stream.h"
#include "platform/Files.h"

class TLineStream : public TAStream {
public:
  TStdioFile file;
  std::unique_ptr<char[]> lineBuffer;
  uint32_t lineBytes = 0;

protected:
  void AllocateLine(uint32_t bytes) {
    lineBytes = bytes;
    lineBuffer.reset(new char[bytes]);
  }
  // Writes the first `length` bytes of the line buffer; after a failed
  // write nothing more is written.
  void WriteLine(size_t length) {
    if (!WriteFailed() && std::fwrite(lineBuffer.get(), 1, length, file) != length)
      SetWriteFailed();
  }
  // Reads one whole line into the line buffer, growing it for a line longer
  // than any the format writes, so a long line is never split into two
  // frames. False at the end of the file.
  bool ReadWholeLine() {
    size_t used = 0;
    for (;;) {
      char *at = lineBuffer.get() + used;
      if (!std::fgets(at, int(lineBytes - used), file)) return used != 0;
      used += std::strlen(at);
      if ((used && lineBuffer[used - 1] == '\n') || used + 1 < lineBytes) return true;
      if (lineBytes > (1u << 30)) return true;
      auto grown = std::make_unique<char[]>(size_t(lineBytes) * 2);
      std::memcpy(grown.get(), lineBuffer.get(), used + 1);
      lineBuffer = std::move(grown);
      lineBytes *= 2;
    }
  }
  // The end of a Close, once the file itself is done with.
  int ReleaseLine() {
    file.Close();
    BaseClose();
    lineBuffer.reset();
    lineBytes = 0;
    return 1;
  }
};
