#pragma once
// The common part of the streams that carry one frame per text line
// (tab-separated text, the standard streams): the open file and a line
// buffer sized at the open for the longest line of the format.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "framework/Stream.h"

class TLineStream : public TAStream {
public:
  FILE *file = nullptr;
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
  // The end of a Close, once the file itself is done with.
  int ReleaseLine() {
    file = nullptr;
    BaseClose();
    lineBuffer.reset();
    lineBytes = 0;
    return 1;
  }
};
