/*
 * Builds the full-scale thresholds and the bin scale from the bit depth, maps a sample to one of
 * 256 bins, and formats the counts of every channel as a tab-separated table.
 */
#include "tools/SnDistrib/Histogram.h"

#include <cmath>

#include "framework/core/Numbers.h"

THistogram::THistogram(int16_t depth, uint32_t channelCount, bool lowByteMode)
    : floatDepth(depth <= 0), lowByte(lowByteMode), channels(channelCount),
      counters(channelCount) {
  // A depth of zero or below is a float depth; one bit then gives thresholds -1 and 0, which Add
  // never uses for float depths.
  const int bits = depth > 0 ? depth : 1;
  negative = -std::ldexp(1.0, bits - 1);
  positive = std::ldexp(1.0, bits - 1) - 1.0;
  // Depth 16 gives s 8 and scale 1/256, so -32768 maps to -128 (bin 0) and 32767 truncates to 127
  // (bin 255).
  const int s = bits <= 8 ? 0 : bits <= 16 ? 8 : bits <= 24 ? 16 : 24;
  scale = std::ldexp(1.0, -s);
}

int THistogram::Bin(double x) const {
  if (!(x == x)) x = 0.0;  // NaN
  if (lowByte) {
    // Through a 64-bit integer, held within its range.
    constexpr double kLimit = 9223372036854775807.0;
    // Clamping before the cast keeps the conversion within int64 range; the low byte of the two's
    // complement value is taken, so -1 lands in 0xFF.
    const int64_t v = x >= kLimit ? INT64_MAX : x <= -kLimit ? INT64_MIN + 1 : int64_t(x);
    return int(uint64_t(v) & 0xFF);
  }
  const double v = std::trunc(x * scale);
  return v <= -128.0 ? 0 : v >= 127.0 ? 255 : 128 + int(v);
}

std::string THistogram::Table() const {
  std::string text;
  auto row = [&](const std::string &label, auto count) {
    text += label;
    for (uint32_t c = 0; c < channels; ++c)
      text += SnFormat("\t%llu", (unsigned long long)count(counters[c]));
    text += "\n";
  };
  if (lowByte) {
    // Float depths have no bins, so low-byte mode then gives an empty table.
    if (floatDepth) return text;
    for (int v = 0; v < 256; ++v)
      row(SnFormat("0x%02X", v), [v](const TCounters &k) { return k.bins[v]; });
    return text;
  }
  row("min", [](const TCounters &k) { return k.min; });
  if (!floatDepth)
    for (int k = -128; k < 128; ++k)
      row(SnFormat("%d", k), [k](const TCounters &c) { return c.bins[k + 128]; });
  row("max", [](const TCounters &k) { return k.max; });
  return text;
}
