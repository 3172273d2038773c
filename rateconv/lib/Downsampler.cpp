#include <algorithm>
#include <cstdio>
#include <vector>

#include "rateconv/lib/ConverterCommon.h"
#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/Polyphase.h"
#include "rateconv/lib/RateConverter.h"

namespace {

// The long filter at the oversampled rate, in its polyphase branches: the
// filtered signal at position osf j + r is the input convolved with the
// taps h[osf i + r], so one forward transform of a block of input frames,
// one product and one inverse transform per branch give osf * B samples,
// and the stuffed zeros never pass through a transform. The branches are
// shorter than the filter by the factor osf, so a transform of `size`
// points takes far more than size/2 frames.
class TBranchFilter {
public:
  TBranchFilter(const std::vector<double> &taps, int64_t count, int64_t size, int osf, uint32_t nch,
                bool simd)
      : osf(osf), size(size), length((count + osf - 1) / osf), frames(size - length + 1),
        filter(size, Branches(taps, count, size, osf), simd),
        input(nch, std::vector<double>(size_t(size))),
        results(nch, std::vector<double>(size_t(osf * size))),
        tails(nch, std::vector<double>(size_t(osf * (length - 1)), 0.0)), inputPtr(nch),
        resultPtr(size_t(osf) * nch),
        pos(osf * frames) {}

  // The next `count` filtered samples of every channel to dst[c]; reads
  // the input through `planar` a whole block at a time as it is needed.
  void Next(TPlanarIo &planar, double *const *dst, int64_t count, uint64_t &read, bool &ended) {
    for (int64_t done = 0; done < count;) {
      if (pos == osf * frames) Block(planar, read, ended);
      const int64_t n = std::min(count - done, osf * frames - pos);
      for (size_t c = 0; c < results.size(); ++c) Interleave(results[c].data(), pos, n, dst[c] + done);
      pos += n;
      done += n;
    }
  }

private:
  // Sample osf i + r is the i-th result of branch r; branch r starts at y + r * size.
  template <int Osf>
  static void Groups(const double *y, int64_t size, int64_t i, int64_t groups, double *d) {
    for (int64_t g = 0; g < groups; ++g, ++i, d += Osf)
      for (int r = 0; r < Osf; ++r) d[r] = y[r * size + i];
  }

  void Interleave(const double *y, int64_t from, int64_t n, double *d) const {
    int64_t k = 0;
    for (; k < n && (from + k) % osf != 0; ++k) d[k] = y[(from + k) % osf * size + (from + k) / osf];
    const int64_t groups = (n - k) / osf, i = (from + k) / osf;
    switch (osf) {
      case 1: Groups<1>(y, size, i, groups, d + k); break;
      case 2: Groups<2>(y, size, i, groups, d + k); break;
      default: Groups<3>(y, size, i, groups, d + k); break;
    }
    for (k += groups * osf; k < n; ++k) d[k] = y[(from + k) % osf * size + (from + k) / osf];
  }

  static std::vector<std::vector<double>> Branches(const std::vector<double> &taps, int64_t count,
                                                   int64_t size, int osf) {
    std::vector<std::vector<double>> branches(size_t(osf), std::vector<double>(size_t(size), 0.0));
    for (int64_t k = 0; k < count; ++k) branches[size_t(k % osf)][size_t(k / osf)] = taps[size_t(k)];
    return branches;
  }

  void Block(TPlanarIo &planar, uint64_t &read, bool &ended) {
    const int64_t got = planar.Read(input, 0, frames);
    read += uint64_t(got);
    if (got < frames) ended = true;
    const int64_t keep = length - 1;
    for (size_t c = 0; c < input.size(); ++c) {
      std::fill(input[c].begin() + frames, input[c].end(), 0.0);
      inputPtr[c] = input[c].data();
      for (int r = 0; r < osf; ++r) resultPtr[c * size_t(osf) + size_t(r)] = results[c].data() + r * size;
    }
    filter.Split(inputPtr.data(), input.size(), resultPtr.data());
    // Overlap-add per branch.
    for (size_t c = 0; c < input.size(); ++c)
      for (int r = 0; r < osf; ++r) {
        double *y = results[c].data() + r * size, *t = tails[c].data() + r * keep;
        for (int64_t i = 0; i < keep; ++i) y[i] += t[i];
        std::copy(y + frames, y + frames + keep, t);
      }
    pos = 0;
  }

  const int osf;
  const int64_t size;    // of the transforms
  const int64_t length;  // taps per branch
  const int64_t frames;  // B: a block's linear convolution just fits the transform
  TFftFilter filter;
  std::vector<std::vector<double>> input;    // per channel: a block, transformed in place
  std::vector<std::vector<double>> results;  // per channel: the branches' results, one after the other
  std::vector<std::vector<double>> tails;    // per channel: the branches' overlap
  std::vector<double *> inputPtr, resultPtr;
  int64_t pos;  // next sample of the current block; at osf * B a block is due
};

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
  TBranchFilter branches(FftFilterTaps(p.n1, p.m, p.fc1, double(p.fs1), double(p.osf)), p.n1, p.m,
                         p.osf, nch, params.simd);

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

  // The sums read whole rows of Stride() taps.
  const int64_t stage2Len = p.nx + 1 + half + poly.Stride();
  std::vector<std::vector<double>> stage2(nch, std::vector<double>(size_t(stage2Len), 0.0));
  std::vector<std::vector<double>> output(nch, std::vector<double>(size_t(half + 2), 0.0));

  std::vector<double *> fresh(nch);
  for (uint32_t c = 0; c < nch; ++c) fresh[c] = stage2[c].data() + p.nx + 1;

  int64_t rp = 0, s = 0;
  bool ended = false;
  uint64_t read = 0;
  TOutputCounter counter(in, out, p.ds);
  TPlanarIo planar(io, params);

  for (;;) {
    // The filtered signal at fs1 follows the samples kept from the last block.
    branches.Next(planar, fresh.data(), half, read, ended);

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
