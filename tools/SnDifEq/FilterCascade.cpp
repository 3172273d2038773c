#include "tools/SnDifEq/FilterCascade.h"

#include <algorithm>

namespace {

// The sums with m rising, each started from 0.0 (so that a zero comes out
// with the same sign in every form), then (s_a − s_b + a[0]·x) / b[0];
// dividing by a b[0] of 1 changes no value and is left out. NA and NB
// fix the counts at compile time; 0 takes them from the section.
template <int NA, int NB>
inline double Step(const TFilterCoefs &s, const double *xr, const double *yr) {
  const int32_t na = NA ? NA : s.na, nb = NB ? NB : s.nb;
  const double *a = s.a.data(), *b = s.b.data();
  double sa = 0.0;
  for (int32_t m = 1; m < na; ++m) sa += a[m] * xr[m];
  if (nb == 0) return sa + a[0] * xr[0];
  double sb = 0.0;
  for (int32_t m = 1; m < nb; ++m) sb += b[m] * yr[m];
  const double y = (sa - sb) + a[0] * xr[0];
  return b[0] == 1.0 ? y : y / b[0];
}

template <int NA, int NB>
inline void RunStage(const TFilterCoefs &s, const double *xr, double *yr, size_t stride,
                     uint32_t channels, size_t L) {
  for (uint32_t c = 0; c < channels; ++c, xr += stride, yr += stride) {
    const double y = Step<NA, NB>(s, xr, yr);
    yr[0] = y;
    yr[L] = y;
  }
}

}  // namespace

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
      const double *xr = rings.data() + i * ringSize + p;
      double *yr = rings.data() + (i + 1) * ringSize + p;
      // Second- and first-order sections, the designer's cascades, unrolled.
      if (s.na == 3 && s.nb == 3)
        RunStage<3, 3>(s, xr, yr, stride, channels, size_t(L));
      else if (s.na == 2 && s.nb == 2)
        RunStage<2, 2>(s, xr, yr, stride, channels, size_t(L));
      else
        RunStage<0, 0>(s, xr, yr, stride, channels, size_t(L));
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
