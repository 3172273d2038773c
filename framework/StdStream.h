#pragma once
// Audio over standard input and output as a line protocol: an opening line
// with the format, one line per frame with each value as the hexadecimal
// image of its double, and a closing line. Values cross it exactly.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "framework/LineStream.h"
#include "framework/Stream.h"

constexpr char kStdOpenTag[] = "#STD.AUD.OPEN:";
constexpr char kStdDataTag[] = "#STD.AUD.DATA:";
constexpr char kStdCloseTag[] = "#STD.AUD.CLOSE";
constexpr size_t kStdTagLength = 14;

class TSTDStream : public TLineStream {
public:
  TSTDStream() = default;
  ~TSTDStream() override;

  int OpenRead();
  int OpenWrite(const TStreamFormat &format);
  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;

  // Tests may point the stream at other files than the process's own.
  static FILE *inputFile;
  static FILE *outputFile;
};

// The 8 bytes of the double in memory order, two upper-case hex digits each.
void HexEncodeDouble(double value, char *out16);
// 0 on success, 1 when the text ends (or a line ends) before 16 characters.
// Characters that are not hex digits count as 0.
int HexDecodeDouble(const char *text, double &value);
