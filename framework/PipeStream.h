#pragma once
// Audio between two running tools through a named pipe. The writer creates
// the pipe and waits for its reader; a 12-byte little-endian header (rate,
// depth, channels, mask) is followed by frames of doubles, so values cross
// exactly on the integer scale of the announced depth. Data moves in blocks
// of up to 1 MiB of whole frames; the rest goes at Close.
//
// Each block goes out behind its byte count (32-bit little-endian), and a
// clean Close ends the stream with a count of 0. A writer that dies leaves
// no end mark, so the reader tells a cut transfer (a read error, with the
// whole frames before the cut kept) from the end of the data. Every block
// but the last is full, so the reader always knows where a block ends.

#include <cstdint>
#include <memory>

#include "framework/BufferedStream.h"
#include "framework/Stream.h"
#include "platform/Pipe.h"

constexpr uint32_t kPipeHeaderBytes = 12;
constexpr uint32_t kPipeBlockBytes = 1048576;
constexpr uint32_t kPipeCountBytes = 4;

// The header is the stream's format, field by field.
void EncodePipeHeader(const TStreamFormat &format, uint8_t out[kPipeHeaderBytes]);
// False when the header describes no stream that can be carried: rate 0,
// no channels or more than fit a frame of doubles, or an unknown depth.
bool DecodePipeHeader(const uint8_t in[kPipeHeaderBytes], TStreamFormat &format);

class TPIPStreamBase : public TBufferedStream<TDoubleFrames> {
public:
  // Connects to the writer of the name; fails at once when no writer waits.
  int OpenRead(const char *pipeName);
  // Creates the pipe and blocks until a reader connects.
  int OpenWrite(const char *pipeName, const TStreamFormat &format);
  int Close() override;

  TPipe pipe;

private:
  int FillBuffer() override;
  void FlushBuffer(uint64_t bytes) override;
  // Reads the byte count in front of the next block; false when the
  // connection ended or broke before all of it came.
  bool ReadCount(uint32_t &count);
  // Ends the data at `end`; a cut or damaged transfer also fails the read.
  void EndData(uint64_t end, bool failed);
  // Whether a read that came short fails the transfer: not when a stop
  // request broke the wait for a silent writer.
  bool ShortReadFails() const;
};

// Closing sends the last block and the end mark.
using TPIPStream = TClosingStream<TPIPStreamBase>;
