#pragma once
// Frame counts from the times and lengths of tool options.

#include <cstdint>

// `value` seconds at `rate`, or `value` frames when `inSamples`: cut toward
// zero; 0 when not above 0 (or not a number); held within 2^62 so that
// sums of counts cannot wrap.
inline uint64_t FramesOf(double value, bool inSamples, uint32_t rate) {
  const double frames = value * (inSamples ? 1.0 : double(rate));
  if (!(frames >= 1.0)) return 0;
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  return frames >= kLimit ? uint64_t(kLimit) : uint64_t(frames);
}
