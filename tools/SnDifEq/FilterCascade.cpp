#include "tools/SnDifEq/FilterCascade.h"

#include <algorithm>

void TFilterCascade::Init(int32_t stageCount, const TFilterCoefs *list) {
  Clear();
  if (stageCount > 0 && list) stages.assign(list, list + stageCount);
  L = 1;
  for (const TFilterCoefs &s : stages) L = std::max<int64_t>(L, 1 + std::max(s.na, s.nb));
  n = 0;
}

void TFilterCascade::Clear() {
  stages.clear();
  rings.clear();
  rings.shrink_to_fit();
  frame.clear();
  n = L = 0;
  channels = 0;
  position = 0;
}

void TFilterCascade::Allocate(uint32_t channelCount) {
  if (L == 0) L = 1;  // Process without Init: no stage
  channels = channelCount;
  rings.assign((stages.size() + 1) * size_t(channels) * size_t(2 * L), 0.0);
  frame.assign(channels, 0.0);
  position = 0;
}

void TFilterCascade::Process(const double *in, double *out, uint32_t frames, uint32_t count) {
  if (n == 0 && rings.empty()) Allocate(count);
  const uint32_t nch = std::min(count, channels);
  const size_t stride = size_t(2 * L);          // one channel's history
  const size_t ringSize = stride * channels;    // one ring
  const size_t S = stages.size();
  for (uint32_t f = 0; f < frames; ++f, in += count, out += count) {
    position = (position == 0 ? L : position) - 1;
    const size_t p = size_t(position);
    double *x0 = rings.data() + p;
    for (uint32_t c = 0; c < channels; ++c) {
      const double v = c < nch ? in[c] : 0.0;
      x0[c * stride] = v;
      x0[c * stride + size_t(L)] = v;
    }
    for (size_t i = 0; i < S; ++i) {
      const TFilterCoefs &s = stages[i];
      const double *a = s.a.data(), *b = s.b.data();
      const double *xr = rings.data() + i * ringSize + p;
      double *yr = rings.data() + (i + 1) * ringSize + p;
      for (uint32_t c = 0; c < channels; ++c, xr += stride, yr += stride) {
        double sa = 0.0;
        for (int32_t m = 1; m < s.na; ++m) sa += a[m] * xr[m];
        double y;
        if (s.nb >= 1) {
          double sb = 0.0;
          for (int32_t m = 1; m < s.nb; ++m) sb += b[m] * yr[m];
          y = ((sa - sb) + a[0] * xr[0]) / b[0];
        } else {
          y = sa + a[0] * xr[0];
        }
        yr[0] = y;
        yr[L] = y;
      }
    }
    const double *result = rings.data() + S * ringSize + p;
    for (uint32_t c = 0; c < nch; ++c) out[c] = result[c * stride];
    ++n;
  }
}

void TFilterCascade::Process(const TSampleVector &in, TSampleVector &out) {
  if (n == 0 && rings.empty()) Allocate(in.Count());
  for (uint32_t c = 0; c < channels; ++c) frame[c] = in.Get(c);
  const uint32_t written = std::min(out.Count(), channels);
  // Through the block form on one frame; the output lands in `frame`.
  Process(frame.data(), frame.data(), 1, channels);
  for (uint32_t c = 0; c < written; ++c) out[c] = frame[c];
}
