#pragma once
// The one numeric container of the suite: a counted array of doubles that
// carries a frame, a gain or offset list, level readings or a parsed list.

#include <cstdint>

class TSampleVector {
public:
  TSampleVector() = default;
  TSampleVector(const TSampleVector &src);
  TSampleVector &operator=(const TSampleVector &src) { Assign(src); return *this; }
  ~TSampleVector();

  void Assign(const TSampleVector &src);
  // Grows with an exact allocation; shrinking keeps storage and values.
  void Resize(uint32_t n);
  // Beyond the count: a dummy element that reads 0 and forgets writes.
  double &At(uint32_t i) {
    if (i < count) return data[i];
    dummy = 0.0;
    return dummy;
  }
  double &operator[](uint32_t i) { return At(i); }
  double Get(uint32_t i) const { return i < count ? data[i] : 0.0; }
  // The element a gain or offset list applies at position i: a shorter list
  // repeats its last element. Only for a list that has elements.
  double Repeated(uint32_t i) const { return data[i < count ? i : count - 1]; }

  void Zero();
  void Scale(double factor);
  void Divide(double divisor);
  // A shorter list repeats its last element over the rest of the vector.
  void Multiply(const TSampleVector &g);
  void Add(const TSampleVector &d);
  // Only when both counts are equal.
  void Subtract(const TSampleVector &b);
  TSampleVector ScaledCopy(double factor) const;
  TSampleVector DividedCopy(double divisor) const;

  // Numbers of the text separated by `separator` (0 or white space: blanks
  // only). Stops quietly at the first thing that does not fit.
  static void ParseList(const char *text, char separator, TSampleVector &v);

  uint32_t Count() const { return count; }
  double *Data() { return data; }
  const double *Data() const { return data; }

  uint32_t count = 0;
  double *data = nullptr;

private:
  static thread_local double dummy;
};

// Signed 32-bit integer with an optional "b", "o" or "x" base prefix.
int32_t ParseNumber(const char *text);
int32_t ParseBinaryNumber(const char *text);
int32_t ParseOctalNumber(const char *text);
int32_t ParseHexNumber(const char *text);
// Up to four ':'-separated fields: days, hours, minutes, seconds; fields
// before the last four are ignored.
double ParseTimeSeconds(const char *text);
// True when the text is wholly such a time: ':'-separated fields, each of
// digits with at most one decimal point in it.
bool IsWholeTime(const char *text);
int IsSampleUnit(const char *word);

// Bit depth: 1..32 integer PCM, -32 float, -64 double, 0 not set.
// A float depth counts as 1 bit when converting between depths.
int DepthDifference(int16_t in, int16_t out);
uint32_t DepthScaleFactor(int16_t in, int16_t out);
void ScaleFrameDepth(int difference, uint32_t factor, TSampleVector &frame);
