#pragma once
// Frame counts from the times and lengths of tool options.

#include <cstdint>
#include <string>

#include "framework/core/Numbers.h"

// `value` seconds at `rate`, or `value` frames when `inSamples`: cut toward
// zero; 0 when not above 0 (or not a number); held within 2^62 so that
// sums of counts cannot wrap.
inline uint64_t FramesOf(double value, bool inSamples, uint32_t rate) {
  const double frames = value * (inSamples ? 1.0 : double(rate));
  if (!(frames >= 1.0)) return 0;
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  return frames >= kLimit ? uint64_t(kLimit) : uint64_t(frames);
}

// A time that stands for a length where 0 means "to the end": a positive
// one that comes to no whole frame at `rate` would be read as that 0.
// Empty when it is at least one frame (or 0), else the refusal naming it.
inline std::string LengthBelowOneFrame(const char *option, double seconds, uint32_t rate) {
  if (!(seconds > 0) || FramesOf(seconds, false, rate) > 0) return {};
  return SnFormat("%s %g is shorter than one frame at %u Hz (0 means to the end)", option, seconds,
                  unsigned(rate));
}
