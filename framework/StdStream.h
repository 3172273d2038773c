#pragma once
// Audio over standard input and output as a line protocol: an opening line
// with the format, one line per frame with each value as the hexadecimal
// image of its double, and a closing line. Values cross it exactly.
//
// The text moves in large blocks: the writer encodes whole runs of frames
// into one buffer and writes it at once; the reader takes whatever the
// input holds (up to a large buffer) with one read and decodes the lines in
// place. A reader that meets the end of its input before the closing line
// (a cut stream, a writer that died) keeps the whole frames before the cut
// and reports ReadFailed().

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "framework/Stream.h"

constexpr char kStdOpenTag[] = "#STD.AUD.OPEN:";
constexpr char kStdDataTag[] = "#STD.AUD.DATA:";
constexpr char kStdCloseTag[] = "#STD.AUD.CLOSE";
constexpr size_t kStdTagLength = 14;

class TSTDStreamBase : public TAStream {
public:
  int OpenRead();
  int OpenWrite(const TStreamFormat &format);
  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;
  bool BlockIo() const override { return true; }
protected:
  // Returns early (at least one frame) when the input has no more whole
  // lines at hand, so a live chain is not held up for a full block.
  uint32_t ReadRun(double *frames, uint32_t count, const TStopFlag *stop) override;
  uint32_t WriteRun(const double *frames, uint32_t count) override;
public:

  // Tests may point the stream at other files than the process's own. A
  // file with a descriptor is read through the descriptor, so nothing may
  // have been read from it through its own buffer before the open; one
  // without (a memory stream) is read through the file functions.
  static FILE *inputFile;
  static FILE *outputFile;

protected:
  // Closing writes the lines still gathered and the closing line.
  void ClosesAtEnd() override = 0;

private:
  enum TLineKind { lkEnd, lkStop, lkData, lkClose, lkOther };

  bool Refill();
  // The next piece of a line, up to `limit` characters, NUL-terminated;
  // `taken` (when given) receives its length.
  bool NextChunk(char *out, size_t limit, size_t *taken = nullptr);
  TLineKind NextLine(const char *&line, size_t &length);
  uint32_t DecodeLine(const char *line, size_t length, double *values, uint32_t count) const;
  void EndOfInput();
  void Put(const char *data, size_t size);
  void PutPending();
  void Release();

  FILE *file = nullptr;
  int fd = -1;
  // Reading: input text in [head, tail); writing: lines being built.
  std::unique_ptr<char[]> text;
  size_t textBytes = 0;
  size_t head = 0;
  size_t tail = 0;
  // Writing: bytes of lines at the buffer's start not yet written.
  size_t pending = 0;
  // Length of a data line of the open format, without its line end.
  size_t lineLength = 0;
  bool inputEnded = false;
  // The rest of an over-long line is still to be skipped.
  bool skipRest = false;
  // The last protocol line read was the closing line.
  bool closeSeen = false;
  // A block ended at the closing line; the next read reports the end.
  bool closePending = false;
};

using TSTDStream = TClosingStream<TSTDStreamBase>;

// The 8 bytes of the double in memory order, two upper-case hex digits each.
void HexEncodeDouble(double value, char *out16);
// 0 on success, 1 when the text ends (or a line ends) before 16 characters.
// Characters that are not hex digits count as 0.
int HexDecodeDouble(const char *text, double &value);
// HexEncodeDouble of `count` values, 16 characters each, one after another.
void HexEncodeDoubles(const double *values, size_t count, char *out);
// HexDecodeDouble of up to `count` values from the first `length`
// characters of `text`; returns how many were decoded before the first
// failure (a value cut by the length, or holding a NUL, CR or LF).
size_t HexDecodeDoubles(const char *text, size_t length, double *values, size_t count);
