#include "tools/common/DelayLine.h"

#include <cmath>
#include <cstdint>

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
    rings[c].buffer.reset(new double[size_t(rings[c].length)]());
  }
  return 1;
}

double TDelayLine::TRing::Step(double x) {
  // One step back, store, and read one further back: the value L - 1
  // frames old (the one just stored when L is 1).
  position = position == 0 ? length - 1 : position - 1;
  buffer[position] = x;
  return buffer[position == 0 ? length - 1 : position - 1];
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
