/*
 * Per-channel level meters, plus a vector of atomic levels they can report into. The peak meter
 * holds each channel's largest magnitude for a number of frames. The RMS meter keeps a ring of the
 * last window values per channel and a running sum, replacing the overwritten entry's share on
 * each frame. Both build their per-channel state lazily from the first frame they see. Reset,
 * Clear or Free drop that state, so the next update rebuilds it. Each Update has two overloads:
 * one writes plain sample values, the other writes the atomic vector through Set.
 */
#include "framework/core/Meters.h"

#include <cmath>

// Memory is reallocated only when the count changes, but every value is zeroed either way, so a
// same-size Resize acts as a reset.
void TLevelVector::Resize(uint32_t n) {
  if (n != count) {
    values.reset(n ? new std::atomic<double>[n] : nullptr);
    count = n;
  }
  for (uint32_t i = 0; i < count; ++i) values[i].store(0.0, std::memory_order_relaxed);
}

void TLevelVector::CopyTo(TSampleVector &out) const {
  out.Resize(count);
  for (uint32_t i = 0; i < count; ++i) out.data[i] = Get(i);
}

void TPeakMeter::Reset(uint32_t rate, uint32_t hold) {
  sampleRate = rate;
  holdFrames = hold;
  Clear();
}

void TPeakMeter::Clear() {
  peaks.Resize(0);
  ages.Resize(0);
}

template <class L> int TPeakMeter::UpdateLevels(const TSampleVector &frame, L &levels) {
  // State is sized only when empty, so the first frame after Clear fixes the channel count.
  if (peaks.Count() == 0) {
    peaks.Resize(frame.Count());
    ages.Resize(frame.Count());
    peaks.Zero();
    ages.Zero();
  }
  const uint32_t n = frame.Count();
  for (uint32_t c = 0; c < n; ++c) {
    const double a = std::fabs(frame.Get(c));
    double &peak = peaks[c];
    double &age = ages[c];
    // With hold 2, peak 0.8 followed by values of 0.1: the age goes to 1, then 2, and at the third
    // frame the peak drops to 0.1. A hold of 0 follows every value.
    if (a >= peak || age >= double(holdFrames)) {
      peak = a;
      age = 0.0;
    } else {
      age += 1.0;
    }
    if constexpr (std::is_same_v<L, TLevelVector>) levels.Set(c, peak);
    else levels[c] = peak;
  }
  return 1;
}

int TPeakMeter::Update(const TSampleVector &frame, TSampleVector &levels) {
  return UpdateLevels(frame, levels);
}
int TPeakMeter::Update(const TSampleVector &frame, TLevelVector &levels) {
  return UpdateLevels(frame, levels);
}

int TRMSMeter::Reset(uint32_t rate, uint32_t window) {
  Free();
  sampleRate = rate;
  windowFrames = window;
  return 1;
}

void TRMSMeter::Free() {
  rings.reset();
  ringCount = 0;
  sums.Resize(0);
}

void TRMSMeter::BuildRings(uint32_t n) {
  // The window is taken as a signed number: a value past 2^31 acts as none.
  const int32_t w = int32_t(windowFrames);
  // A window of 0 gives a one-slot ring, so the level is just the current value's magnitude.
  const int32_t length = w > 0 ? w : 1;
  rings.reset(new TRMSRing[n]);
  ringCount = n;
  for (uint32_t c = 0; c < n; ++c) {
    rings[c].length = length;
    rings[c].buffer.reset(new double[size_t(length)]());
    rings[c].position = 0;
  }
  sums.Resize(n);
  sums.Zero();
}

double TRMSMeter::Square(uint32_t c, double x) {
  TRMSRing &r = rings[c];
  const int32_t i = Older(r);
  // The sum is divided by the full ring length even before the ring fills, so the level starts
  // low. With length 4, a first value of 1.0 gives sqrt(1/4) = 0.5.
  double s = sums.data[c] - r.buffer[i] * r.buffer[i];
  r.buffer[i] = x;
  r.position = i;
  s += x * x;
  sums.data[c] = s;
  // The running sum may dip a hair below 0 from rounding; never take the
  // root of a negative number.
  return std::sqrt(s > 0.0 ? s / r.length : 0.0);
}

double TRMSMeter::Plain(uint32_t c, double x) {
  TRMSRing &r = rings[c];
  const int32_t i = Older(r);
  const double old = r.buffer[i];
  r.buffer[i] = x;
  r.position = i;
  // Plain keeps a sum of values where Square keeps a sum of squares in the same sums. One meter
  // should therefore be fed only by Update or only by UpdateMean.
  sums.data[c] = sums.data[c] - old + x;
  return sums.data[c] / r.length;
}

template <class L> int TRMSMeter::UpdateLevels(const TSampleVector &frame, L &levels) {
  if (!rings) BuildRings(frame.Count());
  // Only channels present in both the frame and the rings are metered.
  const uint32_t n = frame.Count() < ringCount ? frame.Count() : ringCount;
  for (uint32_t c = 0; c < n; ++c) {
    const double level = Square(c, frame.Get(c));
    if constexpr (std::is_same_v<L, TLevelVector>) levels.Set(c, level);
    else levels[c] = level;
  }
  return 1;
}

int TRMSMeter::Update(const TSampleVector &frame, TSampleVector &levels) {
  return UpdateLevels(frame, levels);
}
int TRMSMeter::Update(const TSampleVector &frame, TLevelVector &levels) {
  return UpdateLevels(frame, levels);
}

int TRMSMeter::UpdateMean(const TSampleVector &frame, TSampleVector &means) {
  if (!rings) BuildRings(frame.Count());
  const uint32_t n = frame.Count() < ringCount ? frame.Count() : ringCount;
  for (uint32_t c = 0; c < n; ++c) means[c] = Plain(c, frame.Get(c));
  return 1;
}

void TRMSMeter::Update(const double *frame, uint32_t channels, double *levels) {
  if (!rings) BuildRings(channels);
  for (uint32_t c = 0; c < channels; ++c) levels[c] = Square(c, frame[c]);
}

void TRMSMeter::UpdateMean(const double *frame, uint32_t channels, double *means) {
  if (!rings) BuildRings(channels);
  for (uint32_t c = 0; c < channels; ++c) means[c] = Plain(c, frame[c]);
}
