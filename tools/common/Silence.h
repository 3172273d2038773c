#pragma once
// The silence test of the trimmers.

#include <cmath>
#include <cstdint>

// True when every one of the frame's `channels` values lies within
// `threshold` of zero (a frame without values is silent). A negative
// threshold makes no frame silent.
inline bool IsSilentFrame(const double *frame, uint32_t channels, double threshold) {
  for (uint32_t c = 0; c < channels; ++c)
    if (!(std::fabs(frame[c]) <= threshold)) return false;
  return true;
}
