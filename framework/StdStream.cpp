#include "framework/StdStream.h"

#include <cstring>

FILE *TSTDStream::inputFile = nullptr;
FILE *TSTDStream::outputFile = nullptr;

namespace {
constexpr char kHex[] = "0123456789ABCDEF";

struct THexTable {
  uint8_t value[256] = {};
  THexTable() {
    for (int i = 0; i < 10; ++i) value['0' + i] = uint8_t(i);
    for (int i = 0; i < 6; ++i) value['A' + i] = value['a' + i] = uint8_t(10 + i);
  }
};
const THexTable hexTable;

// Decimal digits after optional white space; false when there are none or
// the number does not fit.
bool ReadUnsigned(const char *&p, uint64_t limit, uint64_t &value) {
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return false;
  value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + uint64_t(*p++ - '0');
    if (value > limit) return false;
  }
  return true;
}

// Reads one line into buf (at most size - 1 characters); false at the end.
bool ReadLine(FILE *f, char *buf, uint32_t size) { return std::fgets(buf, int(size), f) != nullptr; }
}  // namespace

void HexEncodeDouble(double value, char *out) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
}

int HexDecodeDouble(const char *text, double &value) {
  uint8_t bytes[8];
  for (int i = 0; i < 16; ++i) {
    const char ch = text[i];
    if (ch == '\0' || ch == '\n' || ch == '\r') return 1;
  }
  for (int i = 0; i < 8; ++i)
    bytes[i] = uint8_t(hexTable.value[uint8_t(text[2 * i])] << 4 | hexTable.value[uint8_t(text[2 * i + 1])]);
  std::memcpy(&value, bytes, 8);
  return 0;
}

TSTDStream::~TSTDStream() { Close(); }

int TSTDStream::OpenRead() {
  if (OpenMode() != omClosed) Close();
  FILE *in = inputFile ? inputFile : stdin;
  char line[2000];
  for (;;) {
    if (!ReadLine(in, line, sizeof line)) return 0;
    if (std::strncmp(line, kStdOpenTag, kStdTagLength) == 0) break;
  }
  const char *p = line + kStdTagLength;
  uint64_t rate, channelCount;
  uint64_t magnitude;
  if (!ReadUnsigned(p, UINT32_MAX, rate)) return 0;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!ReadUnsigned(p, 1000, magnitude)) return 0;
  const int64_t depth = negative ? -int64_t(magnitude) : int64_t(magnitude);
  if (!ReadUnsigned(p, kMaxStreamChannels, channelCount)) return 0;
  uint32_t mask = 0;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == 'X' || *p == 'x') ++p;
  else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  for (int digits = 0; digits < 8; ++digits, ++p) {
    const char ch = *p;
    const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
    if (!hex) break;
    mask = mask << 4 | hexTable.value[uint8_t(ch)];
  }
  // Each frame is a 14-character tag, 16 characters per channel and a line
  // end; keep it within the frame limit of every stream.
  // The depth is checked as the 32-bit value it was read as.
  if (!IsValidBitDepth(int32_t(depth))) return 0;
  const TStreamFormat format{.sampleRate = uint32_t(rate),
                             .bitDepth = int16_t(depth),
                             .channels = uint16_t(channelCount),
                             .channelMask = mask};
  if (!ValidStreamFormat(format, 18, 1)) return 0;
  file = in;
  const uint32_t bytes = 17u * uint32_t(channelCount) + 17u;
  AllocateLine(bytes < 8000 ? 8000 : bytes);
  FinishOpen(omRead, format, 18u * uint32_t(channelCount) + 1u, nullptr);
  return 1;
}

int TSTDStream::OpenWrite(const TStreamFormat &format) {
  if (OpenMode() != omClosed) Close();
  if (!ValidStreamFormat(format, 18, 1)) return 0;
  FILE *out = outputFile ? outputFile : stdout;
  const uint32_t channelCount = format.channels;
  AllocateLine(16u * channelCount + kStdTagLength + 2);
  std::memcpy(lineBuffer.get(), kStdDataTag, kStdTagLength);
  file = out;
  FinishOpen(omWrite, format, 18u * channelCount + 1u, nullptr);
  if (std::fprintf(out, "%s %u %d %u X%08X\n", kStdOpenTag, format.sampleRate,
                   int(format.bitDepth), unsigned(channelCount), format.channelMask) < 0 ||
      std::fflush(out) != 0)
    SetWriteFailed();
  return 1;
}

int TSTDStream::Close() {
  if (OpenMode() == omClosed) return 1;
  if ((OpenMode() & omWrite) && !WriteFailed()) {
    if (std::fputs(kStdCloseTag, file) < 0 || std::fputc('\n', file) < 0 || std::fflush(file) != 0 ||
        std::ferror(file))
      SetWriteFailed();
  }
  return ReleaseLine();
}

int TSTDStream::ReadFrame(TSampleVector &frame) {
  if (!(OpenMode() & omRead) || !IsActive()) return 0;
  const char *line;
  for (;;) {
    if (!ReadWholeLine()) return 0;
    line = lineBuffer.get();
    if (std::strncmp(line, kStdDataTag, kStdTagLength) == 0) break;
    if (std::strncmp(line, kStdCloseTag, kStdTagLength) == 0) return 0;
  }
  const char *p = line + kStdTagLength;
  const uint32_t n = frame.count < Channels() ? frame.count : Channels();
  uint32_t c = 0;
  for (; c < n; ++c, p += 16)
    if (HexDecodeDouble(p, frame.data[c]) != 0) break;
  ZeroRest(frame, c);
  FrameRead(frame);
  return 1;
}

int TSTDStream::WriteFrame(const TSampleVector &frame) {
  if (!(OpenMode() & omWrite)) return 0;
  MeterOutput(frame);
  char *const line = lineBuffer.get();
  char *p = line + kStdTagLength;
  const uint32_t channels = Channels();
  for (uint32_t c = 0; c < channels; ++c, p += 16)
    HexEncodeDouble(c < frame.count ? frame.data[c] : 0.0, p);
  *p++ = '\n';
  WriteLine(size_t(p - line));
  FrameWritten();
  return 1;
}
