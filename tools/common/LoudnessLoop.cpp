/*
 * Each entry point forwards to a SN_WIDE_CLONES function that handles four doubles per quad. A
 * scalar tail loop does the same arithmetic in the same order, so every value gets the same
 * result. RunLoudnessLoop calls them per block in this order: levels from the loudest envelopes,
 * the tool's gains, unusable gains cleared, then the frames scaled.
 */
#include "tools/common/LoudnessLoop.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "framework/core/WideClones.h"

namespace {
SN_WIDE_CLONES void WideLevels(const double *loudest, uint32_t n, double silentEnvelope,
                               double full, double ref, double *levels) {
  const TQuad zero = {}, silent = zero + silentEnvelope;
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    TQuad v;
    std::memcpy(&v, loudest + i, sizeof v);
    // Lanes exactly 0 take the silent envelope. Dividing by full and then by ref matches the tail
    // loop's order.
    v = (v == zero ? silent : v) / full / ref;
    std::memcpy(levels + i, &v, sizeof v);
  }
  for (; i < n; ++i) levels[i] = (loudest[i] == 0.0 ? silentEnvelope : loudest[i]) / full / ref;
}

typedef int64_t TQuadMask __attribute__((vector_size(32)));

// No gain for a level of 0 or a gain that is not finite: |g| <= DBL_MAX
// fails for infinity and NaN alike.
inline double KeptGain(double level, double g) {
  return level != 0.0 && std::fabs(g) <= DBL_MAX ? g : 0.0;
}

SN_WIDE_CLONES void WideFiniteGains(const double *levels, double *gains, uint32_t n) {
  const TQuad zero = {}, largest = zero + DBL_MAX;
  const TQuadMask magnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    TQuad l, g;
    std::memcpy(&l, levels + i, sizeof l);
    std::memcpy(&g, gains + i, sizeof g);
    // Masking off the sign bit gives |g| without a call. NaN fails the <= test and infinity
    // exceeds DBL_MAX, so both lanes become 0, as KeptGain does.
    const TQuad size = reinterpret_cast<TQuad>(reinterpret_cast<TQuadMask>(g) & magnitude);
    g = (l != zero) & (size <= largest) ? g : zero;
    std::memcpy(gains + i, &g, sizeof g);
  }
  for (; i < n; ++i) gains[i] = KeptGain(levels[i], gains[i]);
}

SN_WIDE_CLONES void WideScale(const double *from, const double *gains, uint32_t frames,
                              uint32_t channels, double *out) {
  uint32_t f = 0;
  if (channels == 2) {
    // Two stereo frames in one quad.
    for (; f + 2 <= frames; f += 2, from += 4, out += 4) {
      TQuad v;
      std::memcpy(&v, from, sizeof v);
      // Each frame's gain fills both of its channels' lanes. With 5 frames, the quads cover 4 and
      // the last frame goes through the loop below.
      const TQuad g = {gains[f], gains[f], gains[f + 1], gains[f + 1]};
      v *= g;
      std::memcpy(out, &v, sizeof v);
    }
  }
  // Channel counts other than 2 and any odd trailing stereo frame go through this scalar loop.
  for (; f < frames; ++f, from += channels, out += channels)
    for (uint32_t c = 0; c < channels; ++c) out[c] = from[c] * gains[f];
}
}  // namespace

void LoudnessLevels(const double *loudest, uint32_t n, double silentEnvelope, double full,
                    double ref, double *levels) {
  WideLevels(loudest, n, silentEnvelope, full, ref, levels);
}

void KeepFiniteGains(const double *levels, double *gains, uint32_t n) {
  WideFiniteGains(levels, gains, n);
}

void ScaleFrames(const double *from, const double *gains, uint32_t frames, uint32_t channels,
                 double *out) {
  WideScale(from, gains, frames, channels, out);
}
