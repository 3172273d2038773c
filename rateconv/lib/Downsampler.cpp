#include <algorithm>
#include <cstdio>
#include <vector>
#include <utility>

#include "rateconv/lib/ConverterCommon.h"
#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/Polyphase.h"
#include "rateconv/lib/RateConverter.h"
#include "rateconv/lib/WorkerPool.h"

namespace {

// The long filter at the oversampled rate, in its polyphase branches: the
// filtered signal at position osf j + r is the input convolved with the
// taps h[osf i + r], so one forward transform of a block of input frames,
// one product and one inverse transform per branch give osf * B samples,
// and the stuffed zeros never pass through a transform. The branches are
// shorter than the filter by the factor osf, so a transform of `size`
// points takes far more than size/2 frames. One per channel; the branch
// spectra are shared.
class TBranchFilter {
public:
  // `results`: osf * size doubles, the channel's own; zeroed here.
  TBranchFilter(const TFftFilter &filter, int64_t count, int64_t size, int osf, std::vector<double> results)
      : osf(osf), size(size), length(Length(count, osf)), frames(size - length + 1), filter(filter),
        results(std::move(results)), tails(ZeroedBuffer(size_t(osf * (length - 1)))) {
    std::fill(this->results.begin(), this->results.end(), 0.0);
  }

  static int64_t Length(int64_t count, int osf) { return (count + osf - 1) / osf; }
  static int64_t Frames(int64_t count, int64_t size, int osf) { return size - Length(count, osf) + 1; }

  // Branch r holds the taps h[osf i + r] at i. `b` is osf zeroed arrays of
  // `size`. The factor osf makes up for the zeros stuffed between input
  // samples.
  static void Branches(const TDownsamplePlan &p, double *const *b) {
    FftFilterTaps(p.n1, p.m, p.fc1, double(p.fs1), double(p.osf),
                  [&](int64_t k, double v) { b[k % p.osf][k / p.osf] = v; });
  }

  // Where the next block of B input frames goes: the first branch's
  // result takes the place of its input.
  double *Input() { return results.data(); }

  // Filters the block at Input() (zero-padded to `size` here). With a
  // pool the branches are transformed back side by side.
  void Block(TWorkerPool *pool) {
    double *ptr[3];
    for (int r = 0; r < osf; ++r) ptr[r] = results.data() + r * size;
    double *input = ptr[0];
    std::fill(input + frames, input + size, 0.0);
    if (pool != nullptr && osf > 1) {
      filter.Forward(input);
      pool->Run(size_t(osf - 1), [&](size_t r) { filter.BranchInverse(input, ptr[r + 1], int(r + 1)); });
      filter.BranchInverse(input, input, 0);
    } else {
      filter.Split(&input, 1, ptr);
    }
    // Overlap-add per branch.
    const int64_t keep = length - 1;
    for (int r = 0; r < osf; ++r) {
      double *y = ptr[r], *t = tails.data() + r * keep;
      for (int64_t i = 0; i < keep; ++i) y[i] += t[i];
      std::copy(y + frames, y + frames + keep, t);
    }
  }

  // Samples [from, from + n) of the filtered block to d.
  void Interleave(int64_t from, int64_t n, double *d) const {
    const double *y = results.data();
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

private:
  // Sample osf i + r is the i-th result of branch r; branch r starts at y + r * size.
  template <int Osf>
  static void Groups(const double *y, int64_t size, int64_t i, int64_t groups, double *d) {
    for (int64_t g = 0; g < groups; ++g, ++i, d += Osf)
      for (int r = 0; r < Osf; ++r) d[r] = y[r * size + i];
  }

  const int osf;
  const int64_t size;    // of the transforms
  const int64_t length;  // taps per branch
  const int64_t frames;  // B: a block's linear convolution just fits the transform
  const TFftFilter &filter;
  std::vector<double> results;  // the branches' results, one after the other
  std::vector<double> tails;    // the branches' overlap
};

}  // namespace

int Downsample(TFrameIo &io, const TConvertParams &params) {
  TDownsamplePlan p;
  if (!PlanDownsample(params.inRate, params.outRate, params.channels, p, params.inputFrames)) {
    std::fputs(RatePairRefusal(params.inRate, params.outRate, params.channels).c_str(), stderr);
    return 1;
  }
  const uint32_t nch = params.channels;
  const int64_t in = params.inRate, out = params.outRate;
  const int64_t half = p.m / 2;

  std::vector<std::vector<double>> store;
  const TFftFilter filter = FilterInChannelBuffer(store, nch, p.osf, p.m, params.simd,
                                                  [&](double *const *bank) { TBranchFilter::Branches(p, bank); });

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
    const double factor = double(p.ny);  // fs2 / fs1
    WindowedSincTaps(p.n2, p.fc2, double(p.fs2),
                     [&](int64_t k, double v) { poly.At(k % p.ny, k / p.ny) = v * factor; });
  }

  std::vector<int64_t> rowOffset(size_t(p.ny));
  int64_t maxStep = 0;
  for (int64_t k = 0; k < p.ny; ++k) {
    rowOffset[size_t(k)] = order[size_t(k)] * poly.Stride();
    maxStep = std::max(maxStep, step[size_t(k)]);
  }
  const TPhaseCycle cycle{rowOffset.data(), step.data(), p.ny, maxStep};

  std::vector<TBranchFilter> branches;
  branches.reserve(nch);
  for (uint32_t c = 0; c < nch; ++c) branches.emplace_back(filter, p.n1, p.m, p.osf, std::move(store[c]));
  TConverterPools pools(nch, p.osf, params.threads);

  // The sums read whole rows of Stride() taps.
  const int64_t stage2Len = p.nx + 1 + half + poly.Stride();
  const int64_t frames = TBranchFilter::Frames(p.n1, p.m, p.osf);
  std::vector<std::vector<double>> stage2, output;
  std::vector<double *> input;
  for (uint32_t c = 0; c < nch; ++c) {
    input.push_back(branches[c].Input());
    stage2.push_back(ZeroedBuffer(size_t(stage2Len)));
    output.push_back(ZeroedBuffer(size_t(half + 2)));
  }

  int64_t rp = 0, s = 0;
  int64_t pos = p.osf * frames;  // next sample of the filtered block; at osf * B a block is due
  bool ended = false;
  uint64_t read = 0;
  TOutputCounter counter(in, out, p.ds);
  TPlanarIo planar(io, params);
  std::vector<int64_t> produced(nch), phase(nch);

  for (;;) {
    // The filtered signal at fs1 follows the samples kept from the last
    // block, read a whole block at a time as it is needed.
    for (int64_t done = 0; done < half;) {
      if (pos == p.osf * frames) {
        const int64_t got = planar.Read(input.data(), 0, frames);
        read += uint64_t(got);
        if (got < frames) ended = true;
        pools.channels.Run(nch, [&](size_t c) { branches[c].Block(pools.Branches(c)); });
        pos = 0;
      }
      const int64_t n = std::min(half - done, p.osf * frames - pos);
      for (uint32_t c = 0; c < nch; ++c) branches[c].Interleave(pos, n, stage2[c].data() + p.nx + 1 + done);
      pos += n;
      done += n;
    }

    const int64_t b0 = rp / p.ny + (rp % p.ny != 0 ? 1 : 0);
    pools.channels.Run(nch, [&](size_t c) {
      int64_t b = b0, ph = s;
      // The output buffer holds M/2 + 2 frames: every step is at least 1.
      produced[c] = poly.Run(cycle, stage2[c].data(), b, ph, half + 1, half + 2, output[c].data());
      phase[c] = ph;
    });
    s = phase[0];
    rp += p.u * produced[0];

    const TOutputCounter::TSlice slice = counter.Next(produced[0], ended, read);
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
