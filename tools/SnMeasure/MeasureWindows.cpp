/*
 * Keeps a running minimum, maximum, sum and sum of squares per channel for the open window, resets
 * them when a window begins, and formats the last closed window as one tab-separated report line.
 */
#include "tools/SnMeasure/MeasureWindows.h"

#include <cfloat>
#include <cmath>

#include "framework/core/Numbers.h"

TMeasureWindows::TMeasureWindows(uint64_t start, uint64_t windowLength, uint64_t repeatFrames,
                                 uint32_t channelCount)
    : length(windowLength), repeat(repeatFrames), channels(channelCount), nextBoundary(start),
      minimum(channelCount), maximum(channelCount), sum(channelCount), squares(channelCount) {}

void TMeasureWindows::Begin() {
  for (uint32_t c = 0; c < channels; ++c) {
    // The extremes start at the opposite limits, so the first sample replaces both.
    minimum[c] = DBL_MAX;
    maximum[c] = -DBL_MAX;
    sum[c] = 0.0;
    squares[c] = 0.0;
  }
}

void TMeasureWindows::Accumulate(const double *frames, uint64_t n) {
  // Channel by channel, each sum in frame order.
  for (uint32_t c = 0; c < channels; ++c) {
    // Working on local copies adds each channel's values in frame order, so the results do not
    // depend on how the input was split into blocks.
    double lo = minimum[c], hi = maximum[c], s = sum[c], q = squares[c];
    const double *x = frames + c;
    for (uint64_t i = 0; i < n; ++i, x += channels) {
      const double v = *x;
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
      s += v;
      q += v * v;
    }
    minimum[c] = lo;
    maximum[c] = hi;
    sum[c] = s;
    squares[c] = q;
  }
}

std::string TMeasureWindows::Line(const std::string &prefix, uint32_t rate, int16_t depth) const {
  std::string line;
  if (!prefix.empty()) line = prefix + "\t";
  // Average and rms divide by the frame count of the last closed window, so a sum of 3.0 over 4
  // frames averages 0.75.
  const double n = double(closedCount);
  line += SnFormat("%u\t%d\t%llu\t%u", rate, depth > 0 ? int(depth) : 0,
                   (unsigned long long)closedCount, channels);
  for (uint32_t c = 0; c < channels; ++c)
    line += SnFormat("\t%.8g\t%.8g\t%.8g\t%.8g", minimum[c], maximum[c], sum[c] / n,
                     std::sqrt(squares[c] / n));
  return line + "\n";
}
