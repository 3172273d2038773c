#include <algorithm>
#include <cstdio>
#include <vector>

#include "rateconv/lib/ConverterCommon.h"
#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/Polyphase.h"
#include "rateconv/lib/RateConverter.h"

namespace {

TPolyphaseTable PolyphaseTable(const TUpsamplePlan &p, double alpha, double i0Alpha, bool simd) {
  TPolyphaseTable table(p.ny, p.nx, simd);
  const int64_t half = (p.n1 - 1) / 2;
  const double factor = double(p.ny);  // fs1 / in: the zeros between input frames
  for (int64_t i = -half; i <= half; ++i) {
    const int64_t k = i + half;
    table.At(k % p.ny, k / p.ny) =
        KaiserWindow(i, p.n1, alpha, i0Alpha) * SincTap(i, p.fc1, double(p.fs1)) * factor;
  }
  return table;
}

}  // namespace

int Upsample(TFrameIo &io, const TConvertParams &params) {
  TUpsamplePlan p;
  if (!PlanUpsample(params.inRate, params.outRate, params.channels, p)) {
    std::fputs(RatePairRefusal(params.inRate, params.outRate, params.channels).c_str(), stderr);
    return 1;
  }
  const double alpha = KaiserAlpha(StopbandAttenuation);
  const double i0Alpha = BesselI0(alpha);
  const uint32_t nch = params.channels;
  const int64_t in = params.inRate, out = params.outRate;
  const int64_t half = p.m / 2;

  const TPolyphaseTable poly = PolyphaseTable(p, alpha, i0Alpha, params.simd);
  std::vector<int64_t> order(size_t(p.phases)), step(size_t(p.phases));
  for (int64_t k = 0; k < p.phases; ++k) {
    const int64_t e = (k * p.q) % p.ny;
    order[size_t(k)] = e == 0 ? 0 : p.ny - e;
    step[size_t(k)] = order[size_t(k)] < p.q ? 1 : 0;
  }
  std::vector<int64_t> rowOffset(size_t(p.phases));
  for (int64_t k = 0; k < p.phases; ++k) rowOffset[size_t(k)] = order[size_t(k)] * poly.Stride();
  const TPhaseCycle cycle{rowOffset.data(), step.data(), p.phases, 1};
  TFftFilter filter(p.m, FftFilterTaps(p.n2, p.m, p.fc2, double(p.fs2), 1.0), params.simd);

  // The ring must hold one frame more than the block reaches: the last
  // stage-1 sample of a block can need frame T.
  const int64_t ring = p.t + 1;
  const int64_t overlapLen = half / p.osf + 1;
  // The sums read whole rows of Stride() taps.
  const int64_t inputLen = std::max(ring, half + p.nx) + poly.Stride();
  std::vector<std::vector<double>> input(nch, std::vector<double>(size_t(inputLen), 0.0));
  std::vector<std::vector<double>> overlap(nch, std::vector<double>(size_t(overlapLen), 0.0));
  std::vector<std::vector<double>> output(nch, std::vector<double>(size_t(overlapLen), 0.0));
  std::vector<double> block(size_t(p.m));

  int64_t rp = 0, s = 0, o = 0, length = p.initialLength;
  bool ended = false;
  uint64_t read = 0;
  TOutputCounter counter(in, out, p.ds);
  TPlanarIo planar(io, params);

  for (;;) {
    if (length < ring) {
      const int64_t got = planar.Read(input, length, ring - length);
      read += uint64_t(got);
      if (got < ring - length) ended = true;
      length = ring;
    }

    int64_t sNext = s, oNext = o, produced = 0;
    const int64_t f0 = (rp - 1 + p.ny) / p.ny;
    for (uint32_t c = 0; c < nch; ++c) {
      // Stage 1: only the fs2 samples that stage 2 uses.
      int64_t f = f0, ph = s;
      poly.Run(cycle, input[c].data(), f, ph, INT64_MAX, half, block.data());
      sNext = ph;
      // Stage 2: the long filter at fs2, keeping every osf-th sample.
      filter.Apply(block.data());
      double *v = overlap[c].data();
      double *y = output[c].data();
      int64_t j = 0;
      int64_t i = o;
      for (; i < half; i += p.osf, ++j) y[j] = block[size_t(i)] + v[j];
      produced = j;
      const int64_t stop = i;
      for (j = 0; i < p.m; i += p.osf, ++j) v[j] = block[size_t(i)];
      oNext = stop - half;
    }
    s = sNext;
    o = oNext;
    rp += p.rpinc;

    const TOutputCounter::TSlice slice = counter.Next(produced, ended, read);
    planar.Write(output, slice.first, slice.count);
    if (slice.finish) break;

    const int64_t e = (rp - 1) / p.ny;
    for (uint32_t c = 0; c < nch; ++c)
      std::copy(input[c].begin() + e, input[c].begin() + length, input[c].begin());
    length -= e;
    rp -= e * p.ny;
  }
  return 0;
}
