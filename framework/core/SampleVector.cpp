/*
 * Implements the counted double array and the text parsers built on it. A vector owns its storage
 * through data and count. The copy constructor, Assign and Resize allocate with new[] and copy
 * with memcpy. Shrinking only lowers count, so the storage may be larger than count. The
 * element-wise operations run over the receiver's count and read a shorter gain or offset list
 * through Repeated. ParseList collects numbers from separated text and ParseTimeSeconds reads a
 * clock time through it; the other free functions parse based integers, check time and unit words,
 * and convert frames between bit depths.
 */
#include "framework/core/SampleVector.h"

#include "framework/core/Numbers.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

// Per thread, so out-of-range writes through At on different threads never land in one shared
// slot; At resets it to 0 before each return.
thread_local double TSampleVector::dummy = 0.0;

// An empty or storage-less source leaves the copy at count 0 with null data; otherwise exactly
// count elements are copied, not any larger storage.
TSampleVector::TSampleVector(const TSampleVector &src) {
  if (src.count == 0 || !src.data) return;
  data = new double[src.count];
  count = src.count;
  std::memcpy(data, src.data, sizeof(double) * count);
}

TSampleVector::~TSampleVector() { delete[] data; }

void TSampleVector::Assign(const TSampleVector &src) {
  if (this == &src) return;
  // Reallocates only when the current count is too small; otherwise the existing storage is
  // reused, as it holds at least count elements.
  if (count < src.count) {
    delete[] data;
    data = nullptr;
    count = 0;
    data = new double[src.count];
  }
  // A source with count 0 empties this vector but keeps its storage.
  if (src.count == 0 || !src.data) {
    count = 0;
    return;
  }
  count = src.count;
  std::memcpy(data, src.data, sizeof(double) * count);
}

void TSampleVector::Resize(uint32_t n) {
  // The storage size is not recorded: a grown vector always reallocates, as
  // shrinking keeps the larger storage.
  if (n > count) {
    double *grown = new double[n];
    if (data && count) std::memcpy(grown, data, sizeof(double) * count);
    delete[] data;
    data = grown;
  }
  count = n;
}

void TSampleVector::Zero() {
  for (uint32_t i = 0; i < count; ++i) data[i] = 0.0;
}

void TSampleVector::Scale(double factor) {
  for (uint32_t i = 0; i < count; ++i) data[i] *= factor;
}

void TSampleVector::Divide(double divisor) {
  for (uint32_t i = 0; i < count; ++i) data[i] /= divisor;
}

void TSampleVector::Multiply(const TSampleVector &g) {
  // Repeated reads data[count - 1], so an empty list must be skipped. Example: g = {1, 3} over
  // four elements multiplies them by 1, 3, 3, 3.
  if (g.count == 0) return;
  for (uint32_t i = 0; i < count; ++i) data[i] *= g.Repeated(i);
}

void TSampleVector::Add(const TSampleVector &d) {
  if (d.count == 0) return;
  for (uint32_t i = 0; i < count; ++i) data[i] += d.Repeated(i);
}

void TSampleVector::Subtract(const TSampleVector &b) {
  if (b.count != count) return;
  for (uint32_t i = 0; i < count; ++i) data[i] -= b.data[i];
}

TSampleVector TSampleVector::ScaledCopy(double factor) const {
  TSampleVector out(*this);
  out.Scale(factor);
  return out;
}

TSampleVector TSampleVector::DividedCopy(double divisor) const {
  TSampleVector out(*this);
  out.Divide(divisor);
  return out;
}

void TSampleVector::ParseList(const char *text, char separator, TSampleVector &v) {
  // Emptied first, so text with no leading number leaves v at count 0 with its storage kept.
  v.count = 0;
  if (!text) return;
  // Gathered first and stored with one allocation: growing the vector by one
  // exact allocation per value takes time and address-space churn that
  // grow with the square of a long list's length.
  std::vector<double> values;
  const char *p = text;
  // With a blank separator no separator is consumed: the next value is read straight from where
  // the last one ended.
  bool spaced = separator == 0 || std::isspace(static_cast<unsigned char>(separator));
  while (*p) {
    const char *end = p;
    double value = SnStrToD(p, &end);
    // No number here: parsing stops and keeps the values read so far.
    if (end == p) break;
    values.push_back(value);
    p = end;
    // Example with ':' and "1 :30": 1 is read, the blank is skipped, ':' is consumed and 30 is
    // read next.
    if (!spaced) {
      while (std::isspace(static_cast<unsigned char>(*p))) ++p;
      if (*p != separator) break;
      ++p;
    }
  }
  if (values.empty()) return;
  v.Resize(uint32_t(values.size()));
  std::memcpy(v.data, values.data(), sizeof(double) * values.size());
}

namespace {
int32_t ParseDigits(const char *text, uint32_t base) {
  const char *p = text;
  int32_t sign = 1;
  if (*p == '-') { sign = -1; ++p; }
  uint32_t value = 0;
  for (;; ++p) {
    uint32_t digit;
    char c = *p;
    if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
    else break;
    // A digit outside the base ends the number, so '9' stops an octal parse and 'f' a binary one.
    if (digit >= base) break;
    value = value * base + digit;  // wraps in 32 bits like the original
  }
  return int32_t(uint32_t(sign) * value);
}
}

int32_t ParseBinaryNumber(const char *text) { return ParseDigits(text, 2); }
int32_t ParseOctalNumber(const char *text) { return ParseDigits(text, 8); }
int32_t ParseHexNumber(const char *text) { return ParseDigits(text, 16); }

int32_t ParseNumber(const char *text) {
  if (!text) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p >= 1 && *p <= 32) ++p;
  int32_t sign = 1;
  if (*p == '-') { sign = -1; ++p; }
  const char *rest = reinterpret_cast<const char *>(p);
  int32_t value;
  // After an optional '-', a letter picks the base: "-x1F" gives -31 and "b101" gives 5; anything
  // else goes to SnStrToL.
  switch (*p) {
    case 'b': case 'B': value = ParseBinaryNumber(rest + 1); break;
    case 'o': case 'O': value = ParseOctalNumber(rest + 1); break;
    case 'x': case 'X': value = ParseHexNumber(rest + 1); break;
    default: value = SnStrToL(rest); break;
  }
  return int32_t(uint32_t(sign) * uint32_t(value));
}

double ParseTimeSeconds(const char *text) {
  TSampleVector v;
  TSampleVector::ParseList(text, ':', v);
  uint32_t n = v.count;
  double result = 0.0;
  // Fields count from the end: "1:30" gives 30 + 1 × 60 = 90 seconds, and "1:00:00:05" gives 86400
  // + 5.
  if (n >= 1) result += v.data[n - 1];
  if (n >= 2) result += v.data[n - 2] * 60.0;
  if (n >= 3) result += v.data[n - 3] * 60.0 * 60.0;
  if (n >= 4) result += v.data[n - 4] * 60.0 * 60.0 * 24.0;
  return result;
}

bool IsWholeTime(const char *text) {
  if (!text) return false;
  bool digit = false, point = false;
  for (const char *p = text;; ++p) {
    // Every field must hold a digit, so "", ":5", "5:" and "." are all rejected; a second '.' in
    // one field falls to the last branch and is rejected too.
    if (*p == ':' || *p == '\0') {
      if (!digit) return false;
      if (*p == '\0') return true;
      digit = point = false;
    } else if (*p == '.' && !point) {
      point = true;
    } else if (*p >= '0' && *p <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
}

int IsSampleUnit(const char *word) {
  if (!word) return 0;
  for (const char *unit : {"smp", "smpl", "sample", "samples"})
    if (strcasecmp(word, unit) == 0) return 1;
  return 0;
}

namespace {
// A float or double depth (negative) counts as 1 bit.
int DepthBits(int16_t depth) { return depth < 0 ? 1 : depth; }
}

int DepthDifference(int16_t in, int16_t out) {
  if (in == out) return 0;
  return DepthBits(out) - DepthBits(in);
}

uint32_t DepthScaleFactor(int16_t in, int16_t out) {
  if (in == out) return 1;
  // Example: 16 to 24 bits gives d = 8 and a factor of 256; -32 (float) to 16 gives 16 − 1 = 15
  // and a factor of 32768.
  int d = DepthBits(out) - DepthBits(in);
  if (d < 0) d = -d;
  // Depths are validated to 1..32, so the shift stays within 31 bits; clamp
  // anyway rather than shift past the type.
  if (d > 31) d = 31;
  return uint32_t(1) << d;
}

void ScaleFrameDepth(int difference, uint32_t factor, TSampleVector &frame) {
  // A positive difference (toward more bits) multiplies by the factor and a negative one divides;
  // zero leaves the frame as it is.
  if (difference > 0) frame.Scale(double(factor));
  else if (difference < 0) frame.Divide(double(factor));
}
