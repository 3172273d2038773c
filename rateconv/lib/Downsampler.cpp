#include <algorithm>
#include <cstdio>
#include <vector>

#include "rateconv/lib/ConverterCommon.h"
#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/Polyphase.h"
#include "rateconv/lib/RateConverter.h"

namespace {

// Writes b[0 .. half): zeros up to z, then every input sample followed by
// Osf - 1 zeros, in one pass. Returns the first position of the sequence
// z, z + Osf, ... that is not below half.
template <int Osf>
int64_t Stuff(double *b, int64_t z, int64_t half, const double *x) {
  std::fill(b, b + z, 0.0);
  int64_t i = z, j = 0;
  for (; i + Osf <= half; i += Osf, ++j) {
    b[i] = x[j];
    for (int k = 1; k < Osf; ++k) b[i + k] = 0.0;
  }
  if (i < half) {
    b[i] = x[j];
    std::fill(b + i + 1, b + half, 0.0);
    i += Osf;
  }
  return i;
}

}  // namespace

int Downsample(TFrameIo &io, const TConvertParams &params) {
  TDownsamplePlan p;
  if (!PlanDownsample(params.inRate, params.outRate, params.channels, p)) {
    std::fputs(RatePairRefusal(params.inRate, params.outRate, params.channels).c_str(), stderr);
    return 1;
  }
  const uint32_t nch = params.channels;
  const int64_t in = params.inRate, out = params.outRate;
  const int64_t half = p.m / 2;

  // The factor osf makes up for the zeros stuffed between input samples.
  TFftFilter filter(p.m, FftFilterTaps(p.n1, p.m, p.fc1, double(p.fs1), double(p.osf)), params.simd);
  std::vector<int64_t> order(size_t(p.ny)), step(size_t(p.ny));
  TPolyphaseTable poly(p.ny, p.nx, params.simd);
  if (p.osf == 1) {
    order[0] = 0;
    step[0] = in / out;
    poly.At(0, 0) = 1.0;
  } else {
    for (int64_t k = 0; k < p.ny; ++k) {
      const int64_t e = (k * p.u) % p.ny;
      order[size_t(k)] = e == 0 ? 0 : p.ny - e;
    }
    for (int64_t k = 0; k < p.ny; ++k)
      step[size_t(k)] = (p.u - order[size_t(k)]) / p.ny + 1 - (order[size_t((k + 1) % p.ny)] == 0 ? 1 : 0);
    const double alpha = KaiserAlpha(StopbandAttenuation);
    const double i0Alpha = BesselI0(alpha);
    const int64_t h = (p.n2 - 1) / 2;
    const double factor = double(p.ny);  // fs2 / fs1
    for (int64_t i = -h; i <= h; ++i) {
      const int64_t k = i + h;
      poly.At(k % p.ny, k / p.ny) =
          KaiserWindow(i, p.n2, alpha, i0Alpha) * SincTap(i, p.fc2, double(p.fs2)) * factor;
    }
  }

  std::vector<int64_t> rowOffset(size_t(p.ny));
  int64_t maxStep = 0;
  for (int64_t k = 0; k < p.ny; ++k) {
    rowOffset[size_t(k)] = order[size_t(k)] * poly.Stride();
    maxStep = std::max(maxStep, step[size_t(k)]);
  }
  const TPhaseCycle cycle{rowOffset.data(), step.data(), p.ny, maxStep};

  const int64_t inputLen = half / p.osf + p.osf + 1;
  // The sums read whole rows of Stride() taps.
  const int64_t stage2Len = p.nx + 1 + half + poly.Stride();
  std::vector<std::vector<double>> input(nch, std::vector<double>(size_t(inputLen), 0.0));
  // Two block buffers per channel, used in turn: the second half of the
  // previous block's result stays where the filter left it until it is
  // added to the first half of this block's.
  std::vector<std::vector<double>> blocks(2 * nch, std::vector<double>(size_t(p.m), 0.0));
  size_t turn = 0;
  std::vector<std::vector<double>> stage2(nch, std::vector<double>(size_t(stage2Len), 0.0));
  std::vector<std::vector<double>> output(nch, std::vector<double>(size_t(half + 2), 0.0));

  int64_t rp = 0, s = 0, z = 0;
  bool ended = false;
  uint64_t read = 0;
  TOutputCounter counter(in, out, p.ds);
  TPlanarIo planar(io, params);

  for (;;) {
    const int64_t frames = (half - z - 1) / p.osf + 1;
    const int64_t got = planar.Read(input, 0, frames);
    read += uint64_t(got);
    if (got < frames) ended = true;

    int64_t zNext = z;
    for (uint32_t c = 0; c < nch; ++c) {
      double *b = blocks[2 * c + turn].data();
      const double *tail = blocks[2 * c + (turn ^ 1)].data() + half;
      // Zeros stuffed between the input samples; the second half of the
      // block is never read by the filter.
      const double *x = input[c].data();
      int64_t i;
      switch (p.osf) {
        case 1: i = Stuff<1>(b, z, half, x); break;
        case 2: i = Stuff<2>(b, z, half, x); break;
        default: i = Stuff<3>(b, z, half, x); break;
      }
      zNext = i - half;
      filter.Apply(b);
      double *__restrict sig = stage2[c].data() + p.nx + 1;
      const double *__restrict done = b;
      for (int64_t k = 0; k < half; ++k) sig[k] = tail[k] + done[k];
    }
    turn ^= 1;
    z = zNext;

    int64_t sNext = s, produced = 0;
    const int64_t b0 = rp / p.ny + (rp % p.ny != 0 ? 1 : 0);
    for (uint32_t c = 0; c < nch; ++c) {
      int64_t b = b0, ph = s;
      // The output buffer holds M/2 + 2 frames: every step is at least 1.
      const int64_t j = poly.Run(cycle, stage2[c].data(), b, ph, half + 1, half + 2, output[c].data());
      produced = j;
      sNext = ph;
    }
    s = sNext;
    rp += p.u * produced;

    const TOutputCounter::TSlice slice = counter.Next(produced, ended, read);
    planar.Write(output, slice.first, slice.count);
    if (slice.finish) break;

    const int64_t e = std::min((rp - 1) / p.ny, half);
    for (uint32_t c = 0; c < nch; ++c) {
      double *sig = stage2[c].data();
      std::copy(sig + e, sig + half + p.nx + 1, sig);
    }
    rp -= e * p.ny;
  }
  return 0;
}
