#include "framework/StdStream.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/core/Numbers.h"
#include "platform/Files.h"

FILE *TSTDStreamBase::inputFile = nullptr;
FILE *TSTDStreamBase::outputFile = nullptr;

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kZeroValue[] = "0000000000000000";
// Text is read and built in blocks of this size; a block always holds many
// whole lines of the widest format (a frame line is below 64 KiB).
constexpr size_t kTextBlock = size_t(1) << 20;
// Reading starts with this much and grows to a block while the input keeps
// the buffer full, so a short input never takes a whole block.
constexpr size_t kTextStart = size_t(1) << 16;
// Lines written frame by frame go out in runs of about this size, as a stdio
// buffer would send them.
constexpr size_t kLineRunBytes = 4096;
// The opening line is looked for in pieces of at most this many characters.
constexpr size_t kOpenLineLimit = 1999;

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

// A character that ends a value's text early: the end of a C text or of a
// line (CR or LF).
inline bool EndsValue(char ch) { return ch == '\0' || ch == '\n' || ch == '\r'; }

void DecodeValue(const char *text, double &value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = uint8_t(hexTable.value[uint8_t(text[2 * i])] << 4 | hexTable.value[uint8_t(text[2 * i + 1])]);
  std::memcpy(&value, bytes, 8);
}

#if defined(__SSE2__)
// Sixteen nibbles (0..15) to their upper-case digits.
inline __m128i HexDigits(__m128i nibbles) {
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)),
                                        _mm_set1_epi8('A' - '0' - 10));
  return _mm_add_epi8(nibbles, _mm_add_epi8(_mm_set1_epi8('0'), letters));
}

// Sixteen characters to their digit values; anything but a hex digit is 0.
// Bytes are compared as signed: c - '0' lies in 0..9 only for the ten
// digits, (c | 0x20) - 'a' in 0..5 only for the twelve letters.
inline __m128i DigitValues(__m128i chars) {
  const __m128i none = _mm_set1_epi8(-1);
  const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
  const __m128i isDigit =
      _mm_and_si128(_mm_cmpgt_epi8(digit, none), _mm_cmplt_epi8(digit, _mm_set1_epi8(10)));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter =
      _mm_and_si128(_mm_cmpgt_epi8(letter, none), _mm_cmplt_epi8(letter, _mm_set1_epi8(6)));
  return _mm_or_si128(_mm_and_si128(digit, isDigit),
                      _mm_and_si128(_mm_add_epi8(letter, _mm_set1_epi8(10)), isLetter));
}

inline bool HoldsValueEnd(__m128i chars) {
  const __m128i ends = _mm_or_si128(
      _mm_cmpeq_epi8(chars, _mm_setzero_si128()),
      _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(chars, _mm_set1_epi8('\r'))));
  return _mm_movemask_epi8(ends) != 0;
}

// Sixteen digit values, high digit first in each pair, to eight bytes.
inline void PackBytes(__m128i values, double *out) {
  const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4),
                                     _mm_srli_epi16(values, 8));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(pairs, pairs));
}
#endif
// What standard input carries instead of the suite's text stream, by its
// first bytes: a file format a user may pipe in by mistake gets a hint.
std::string NoOpenLineCause(const std::string &head) {
  const std::string start = std::string("it does not start with the line \"") + kStdOpenTag +
                            "\" of the suite's text stream but with ";
  auto startsWith = [&](const char *magic) { return head.compare(0, std::strlen(magic), magic) == 0; };
  if (startsWith("RIFF"))
    return start + "a RIFF header (a WAVE file): name the file itself, or send it with another "
                   "tool's -stdout";
  if (startsWith("RF64")) return start + "an RF64 header, which the suite does not read";
  if (startsWith("fLaC")) return start + "a FLAC header: use -i:flac /dev/stdin";
  std::string shown;
  for (char ch : head) {
    if (ch == '\n' || ch == '\r') break;
    shown += ch >= ' ' && ch < 127 ? ch : '?';
  }
  return start + "\"" + shown + "\"";
}
}  // namespace

void HexEncodeDouble(double value, char *out) { HexEncodeDoubles(&value, 1, out); }

int HexDecodeDouble(const char *text, double &value) {
  for (int i = 0; i < 16; ++i)
    if (EndsValue(text[i])) return 1;
  DecodeValue(text, value);
  return 0;
}

void HexEncodeDoubles(const double *values, size_t count, char *out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x0F);
  for (; i + 2 <= count; i += 2, out += 32) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(values + i));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low);
    const __m128i lowNibbles = _mm_and_si128(bytes, low);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), HexDigits(_mm_unpacklo_epi8(high, lowNibbles)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16),
                     HexDigits(_mm_unpackhi_epi8(high, lowNibbles)));
  }
#endif
  for (; i < count; ++i, out += 16) {
    uint8_t bytes[8];
    std::memcpy(bytes, values + i, 8);
    for (int b = 0; b < 8; ++b) {
      out[2 * b] = kHex[bytes[b] >> 4];
      out[2 * b + 1] = kHex[bytes[b] & 15];
    }
  }
}

size_t HexDecodeDoubles(const char *text, size_t length, double *values, size_t count) {
  const size_t whole = length / 16;
  const size_t n = count < whole ? count : whole;
  for (size_t i = 0; i < n; ++i, text += 16) {
#if defined(__SSE2__)
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
    if (HoldsValueEnd(chars)) return i;
    PackBytes(DigitValues(chars), values + i);
#else
    for (int k = 0; k < 16; ++k)
      if (EndsValue(text[k])) return i;
    DecodeValue(text, values[i]);
#endif
  }
  return n;
}

// Moves the unread text to the front and reads what the input has at hand
// behind it. False once the input has ended (a read error marks the stream
// ReadFailed) or when a stop request (Ctrl+C) broke the wait: the stream
// then stops as a stop does, without an error, and the run ends with the
// frames it has.
bool TSTDStreamBase::Refill() {
  if (inputEnded) return false;
  // An input that never stops sending (a line without end, a stream of
  // anything but protocol lines) never breaks a wait either: the request is
  // taken up here.
  if (StopRequested()) {
    Deactivate();
    return false;
  }
  if (head > 0) {
    std::memmove(text.get(), text.get() + head, tail - head);
    tail -= head;
    head = 0;
  }
  char *at = text.get() + tail;
  const size_t room = textBytes - tail;
  ssize_t got;
  if (fd >= 0) {
    while ((got = SnReadSome(fd, at, room)) < 0 && errno == EINTR) {
      if (StopRequested()) {
        Deactivate();
        return false;
      }
    }
  } else {
    got = ssize_t(std::fread(at, 1, room, file));
    if (got == 0 && std::ferror(file)) got = -1;
  }
  if (got <= 0) {
    inputEnded = true;
    if (got < 0) SetReadFailed();
    return false;
  }
  tail += size_t(got);
  if (size_t(got) == room && textBytes < kTextBlock) {
    const size_t grown = textBytes * 2 < kTextBlock ? textBytes * 2 : kTextBlock;
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), text.get(), tail);
    text = std::move(bigger);
    textBytes = grown;
  }
  return true;
}

// The next piece of the input as a line reader with a buffer of limit + 1
// characters sees it: up to and with the line end, or `limit` characters of
// a longer line. `out` gets it as a C text. False at the end of the input.
bool TSTDStreamBase::NextChunk(char *out, size_t limit, size_t *taken) {
  for (;;) {
    const size_t avail = tail - head;
    const char *start = text.get() + head;
    const void *end = std::memchr(start, '\n', avail < limit ? avail : limit);
    size_t take;
    if (end) take = size_t(static_cast<const char *>(end) - start) + 1;
    else if (avail >= limit) take = limit;
    else if (Refill()) continue;
    else if (avail == 0 || !inputEnded) return false;
    else take = avail;
    // Refill moves the unread text to the front even when nothing more came.
    start = text.get() + head;
    std::memcpy(out, start, take);
    out[take] = '\0';
    head += take;
    if (taken) *taken = take;
    return true;
  }
}

// The next line without its line end, its text ending at a NUL as the line
// reader's C text would. A line longer than the text buffer stands for itself
// with its first buffer-full (more than any frame needs) and the rest is
// skipped. lkEnd at the end of the input; an unfinished line there counts
// only when it is not a data line cut short. lkStop once the stream was
// stopped.
TSTDStreamBase::TLineKind TSTDStreamBase::NextLine(const char *&line, size_t &length) {
  bool cut = false;
  for (;;) {
    char *start = text.get() + head;
    const size_t avail = tail - head;
    const void *end = std::memchr(start, '\n', avail);
    if (skipRest) {
      if (end) {
        head += size_t(static_cast<const char *>(end) - start) + 1;
        skipRest = false;
        continue;
      }
      head = tail;
      if (!Refill()) return inputEnded ? lkEnd : lkStop;
      continue;
    }
    if (end) {
      line = start;
      length = size_t(static_cast<const char *>(end) - start);
      head += length + 1;
      break;
    }
    if (avail == textBytes) {
      line = start;
      length = avail;
      head = tail;
      skipRest = true;
      break;
    }
    if (Refill()) continue;
    if (!inputEnded) return lkStop;
    if (avail == 0) return lkEnd;
    // Refill moves the unread text to the front even when nothing more came.
    line = text.get() + head;
    length = avail;
    head = tail;
    cut = true;
    break;
  }
  if (const void *nul = std::memchr(line, '\0', length))
    length = size_t(static_cast<const char *>(nul) - line);
  if (length < kStdTagLength) return lkOther;
  if (std::memcmp(line, kStdDataTag, kStdTagLength) == 0) {
    if (cut && length < lineLength) return lkEnd;
    return lkData;
  }
  if (std::memcmp(line, kStdCloseTag, kStdTagLength) == 0) return lkClose;
  return lkOther;
}

uint32_t TSTDStreamBase::DecodeLine(const char *line, size_t length, double *values, uint32_t count) const {
  return uint32_t(HexDecodeDoubles(line + kStdTagLength, length - kStdTagLength, values, count));
}

// The input ended: cleanly only right after a closing line.
void TSTDStreamBase::EndOfInput() {
  if (!closeSeen) SetReadFailed();
}

void TSTDStreamBase::Release() {
  file = nullptr;
  fd = -1;
  text.reset();
  textBytes = head = tail = lineLength = pending = 0;
  inputEnded = skipRest = closeSeen = closePending = false;
}

int TSTDStreamBase::OpenRead() {
  if (OpenMode() != omClosed) Close();
  file = inputFile ? inputFile : stdin;
  fd = fileno(file);
  SnWidenPipe(fd, kTextBlock);
  textBytes = kTextStart;
  text.reset(new char[textBytes]);
  char line[kOpenLineLimit + 1];
  std::string firstBytes;
  for (bool first = true;; first = false) {
    size_t taken = 0;
    if (!NextChunk(line, kOpenLineLimit, &taken)) {
      const bool stopped = StopRequested();
      Release();
      if (stopped) return RefuseOpen(std::strerror(EINTR));
      return RefuseOpen(first ? std::string("it is empty") : NoOpenLineCause(firstBytes));
    }
    if (first) firstBytes.assign(line, taken < 16 ? taken : 16);
    if (std::strncmp(line, kStdOpenTag, kStdTagLength) == 0) break;
  }
  const char *p = line + kStdTagLength;
  uint64_t rate, channelCount;
  uint64_t magnitude;
  bool ok = ReadUnsigned(p, UINT32_MAX, rate);
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  ok = ok && ReadUnsigned(p, 1000, magnitude) && ReadUnsigned(p, kMaxStreamChannels, channelCount);
  if (!ok) {
    Release();
    return RefuseOpen(std::string("its opening line is not \"") + kStdOpenTag +
                      " rate depth channels mask\"");
  }
  const int64_t depth = negative ? -int64_t(magnitude) : int64_t(magnitude);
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
  const TStreamFormat format{.sampleRate = uint32_t(rate),
                             .bitDepth = int16_t(depth),
                             .channels = uint16_t(channelCount),
                             .channelMask = mask};
  if (!IsValidBitDepth(int32_t(depth)) || !ValidStreamFormat(format, 18, 1)) {
    Release();
    return RefuseOpen("its opening line holds " +
                      (IsValidBitDepth(int32_t(depth)) ? FormatCause(format, 18, 1)
                                                       : SnFormat("a bit depth of %lld", (long long)depth)));
  }
  lineLength = kStdTagLength + 16u * format.channels;
  FinishOpen(omRead, format, 18u * format.channels + 1u, nullptr);
  return 1;
}

int TSTDStreamBase::OpenWrite(const TStreamFormat &format) {
  if (OpenMode() != omClosed) Close();
  if (!ValidStreamFormat(format, 18, 1)) return 0;
  file = outputFile ? outputFile : stdout;
  // Whatever went to the file through its own buffer goes out first; from
  // here on the text is written through the descriptor (see Put).
  const bool flushed = std::fflush(file) == 0;
  fd = fileno(file);
  SnWidenPipe(fd, kTextBlock);
  lineLength = kStdTagLength + 16u * format.channels;
  // Room for a run of single lines; WriteFrames takes a whole block.
  textBytes = kLineRunBytes + lineLength + 1;
  text.reset(new char[textBytes]);
  FinishOpen(omWrite, format, 18u * format.channels + 1u, nullptr);
  if (!flushed) SetWriteFailed();
  const int n = std::snprintf(text.get(), textBytes, "%s %u %d %u X%08X\n", kStdOpenTag, format.sampleRate,
                              int(format.bitDepth), unsigned(format.channels), format.channelMask);
  Put(text.get(), size_t(n));
  return 1;
}

int TSTDStreamBase::Close() {
  if (OpenMode() == omClosed) return 1;
  if (OpenMode() & omWrite) {
    PutPending();
    char line[kStdTagLength + 1];
    std::memcpy(line, kStdCloseTag, kStdTagLength);
    line[kStdTagLength] = '\n';
    Put(line, sizeof line);
  }
  Release();
  return BaseClose();
}

int TSTDStreamBase::ReadFrame(TSampleVector &frame) {
  if (!(OpenMode() & omRead) || !IsActive()) return 0;
  if (closePending) {
    closePending = false;
    return 0;
  }
  const char *line;
  size_t length;
  for (;;) {
    switch (NextLine(line, length)) {
      case lkEnd:
        EndOfInput();
        return 0;
      case lkStop:
        return 0;
      case lkClose:
        closeSeen = true;
        return 0;
      case lkData: {
        closeSeen = false;
        const uint32_t n = frame.count < Channels() ? frame.count : Channels();
        ZeroRest(frame, DecodeLine(line, length, frame.data, n));
        FrameRead(frame);
        return 1;
      }
      case lkOther:
        break;
    }
  }
}

uint32_t TSTDStreamBase::ReadRun(double *frames, uint32_t count, const TStopFlag *) {
  if (!(OpenMode() & omRead) || !IsActive()) return 0;
  if (closePending) {
    closePending = false;
    return 0;
  }
  const uint32_t channels = Channels();
  const size_t dataEnd = lineLength;
  uint32_t done = 0;
  while (done < count) {
    double *out = frames + size_t(done) * channels;
    // A line of the open format, whole in the buffer: its line end sits
    // right after the last value, and tag and values hold no line end.
    const char *start = text.get() + head;
    if (tail - head > dataEnd && start[dataEnd] == '\n' &&
        std::memcmp(start, kStdDataTag, kStdTagLength) == 0 &&
        DecodeLine(start, dataEnd, out, channels) == channels) {
      head += dataEnd + 1;
      closeSeen = false;
      ++done;
      continue;
    }
    // Anything else goes line by line. Once some frames are in hand, the
    // block ends rather than wait for more input.
    if (done > 0 && !inputEnded && !std::memchr(start, '\n', tail - head)) break;
    const char *line;
    size_t length;
    const TLineKind kind = NextLine(line, length);
    if (kind == lkStop) break;
    if (kind == lkEnd) {
      EndOfInput();
      break;
    }
    if (kind == lkClose) {
      closeSeen = true;
      // The frames before it go out now; the end comes with the next call.
      closePending = done > 0;
      break;
    }
    if (kind == lkData) {
      closeSeen = false;
      const uint32_t n = DecodeLine(line, length, out, channels);
      for (uint32_t c = n; c < channels; ++c) out[c] = 0.0;
      ++done;
    }
  }
  FramesReadInBlock(done);
  return done;
}

// Writes `size` bytes at once; after a failed write nothing more is
// written. A block goes out whole, so the reader has every frame written so
// far, and a writer that dies later leaves no frame behind in a buffer.
// A file with a descriptor is written through it: a Ctrl+C that breaks the
// wait for a full pipe then only delays the write, where stdio would give
// it up and the reader would miss the frames and the closing line. (A
// memory stream, in tests, has no descriptor.)
void TSTDStreamBase::Put(const char *data, size_t size) {
  if (WriteFailed() || size == 0) return;
  const bool ok = fd >= 0 ? SnWriteAll(fd, data, size)
                          : std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
  if (!ok) SetWriteFailed();
}

// The lines WriteFrame has gathered.
void TSTDStreamBase::PutPending() {
  Put(text.get(), pending);
  pending = 0;
}

int TSTDStreamBase::WriteFrame(const TSampleVector &frame) {
  if (!(OpenMode() & omWrite)) return 0;
  MeterOutput(frame);
  char *line = text.get() + pending;
  std::memcpy(line, kStdDataTag, kStdTagLength);
  const uint32_t channels = Channels();
  const uint32_t n = frame.count < channels ? frame.count : channels;
  HexEncodeDoubles(frame.data, n, line + kStdTagLength);
  for (uint32_t c = n; c < channels; ++c) std::memcpy(line + kStdTagLength + 16 * c, kZeroValue, 16);
  line[lineLength] = '\n';
  pending += lineLength + 1;
  if (pending >= kLineRunBytes) PutPending();
  FrameWritten();
  return 1;
}

uint32_t TSTDStreamBase::WriteRun(const double *frames, uint32_t count) {
  if (!(OpenMode() & omWrite)) return 0;
  const uint32_t channels = Channels();
  const size_t lineBytes = lineLength + 1;
  PutPending();
  if (textBytes < kTextBlock && size_t(count) * lineBytes > textBytes) {
    text.reset(new char[kTextBlock]);
    textBytes = kTextBlock;
  }
  const size_t perBlock = textBytes / lineBytes;
  for (uint32_t done = 0; done < count && !WriteFailed();) {
    const uint32_t k = uint32_t(count - done < perBlock ? count - done : perBlock);
    char *line = text.get();
    const double *values = frames + size_t(done) * channels;
    for (uint32_t i = 0; i < k; ++i, line += lineBytes, values += channels) {
      std::memcpy(line, kStdDataTag, kStdTagLength);
      HexEncodeDoubles(values, channels, line + kStdTagLength);
      line[lineLength] = '\n';
    }
    Put(text.get(), k * lineBytes);
    done += k;
  }
  FrameWritten(count);
  return count;
}
