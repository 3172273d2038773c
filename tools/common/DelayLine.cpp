#include "tools/common/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// Values a ring gets at its first frame: the whole ring for short delays.
constexpr int64_t kFirstRingValues = 4096;
}  // namespace

int64_t DelayFrames(double delay) {
  if (!(delay >= 1.0)) return 0;  // also NaN
  if (delay >= double(INT32_MAX)) return INT32_MAX;
  return int64_t(delay);
}

int TDelayLine::Allocate(uint16_t channels) {
  if (rings) return 1;
  rings.reset(new TRing[channels]);
  ringCount = channels;
  for (uint16_t c = 0; c < channels; ++c) {
    const double d = delays.Count() ? delays.Repeated(c) : 0.0;
    rings[c].length = DelayFrames(d) + 1;
    rings[c].buffer.resize(size_t(std::min<int64_t>(rings[c].length, kFirstRingValues)));
  }
  return 1;
}

void TDelayLine::TRing::Grow() {
  // Doubling keeps the copies to a constant share per value stored.
  const int64_t size = int64_t(buffer.size());
  buffer.resize(size_t(std::min<int64_t>(length, size * 2)));
}

double TDelayLine::TRing::Step(double x) {
  if (stored < length) {
    // Still filling: the value L - 1 frames old is one of the zeros the
    // line started with, until the ring is full.
    if (stored == int64_t(buffer.size())) Grow();
    buffer[size_t(stored)] = x;
    position = stored++;
    return stored == length ? buffer[0] : 0.0;
  }
  // Store over the oldest value and read the one after it: the value
  // L - 1 frames old (the one just stored when L is 1).
  position = position + 1 == length ? 0 : position + 1;
  buffer[size_t(position)] = x;
  return buffer[size_t(position + 1 == length ? 0 : position + 1)];
}

int64_t TDelayLine::Held() const {
  int64_t most = 0;
  for (uint16_t c = 0; c < ringCount; ++c) most = std::max(most, rings[c].Held());
  return most;
}

void TDelayLine::HeldFrame(int64_t i, double *out, uint16_t channels) const {
  const int64_t held = Held();
  for (uint16_t c = 0; c < channels; ++c) {
    out[c] = 0.0;
    if (c >= ringCount) continue;
    const TRing &ring = rings[c];
    const int64_t k = i - (held - ring.Held());  // index among this ring's held values
    if (k < 0 || k >= ring.Held()) continue;
    // The held values end at the newest, which is at `position`.
    int64_t at = ring.position - (ring.Held() - 1) + k;
    if (at < 0) at += ring.length;
    out[c] = ring.buffer[size_t(at)];
  }
}

void TDelayLine::Process(const double *in, double *out, uint16_t channels) {
  if (!rings) Allocate(channels);
  const uint16_t n = channels < ringCount ? channels : ringCount;
  for (uint16_t c = 0; c < n; ++c) out[c] = rings[c].Step(in[c]);
}

int TDelayLine::Process(const TSampleVector &in, TSampleVector &out) {
  if (!rings) Allocate(uint16_t(in.Count()));
  const uint32_t n = in.Count() < ringCount ? in.Count() : ringCount;
  for (uint32_t c = 0; c < n; ++c) out[c] = rings[c].Step(in.data[c]);
  return 1;
}

int TDelayLine::SetDelay(int32_t frames) {
  Reset();
  delays.Resize(1);
  delays[0] = frames > 0 ? frames : 0;
  return 1;
}
