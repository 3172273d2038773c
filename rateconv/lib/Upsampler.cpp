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

// The long filter at fs2 with only every osf-th result kept, in polyphase
// branches: output frame m is the sum over r of the stage-1 samples
// u[osf j + r] convolved with the taps h[osf i - r]. So one forward
// transform per branch of a block, one summed product and one inverse
// transform give B output frames, and the samples that would be dropped
// are never computed. Stage-1 samples are pushed in as they come; a block
// is filtered as soon as its osf * B samples are in.
class TBranchFilter {
public:
  TBranchFilter(const std::vector<double> &taps, int64_t count, int64_t size, int osf, uint32_t nch,
                bool simd)
      : osf(osf), size(size), length((count - 1 + osf - 1) / osf + 1), frames(size - length + 1),
        filter(size, Branches(taps, count, size, osf), simd),
        branches(nch, std::vector<double>(size_t(osf * size), 0.0)),
        tails(nch, std::vector<double>(size_t(length - 1), 0.0)), branchPtr(size_t(osf) * nch) {}

  // Most frames one Push of `count` samples can give.
  int64_t MaxFrames(int64_t count) const { return (count / (osf * frames) + 1) * frames; }

  // Takes `count` stage-1 samples of every channel from u[c]; writes the
  // output frames they complete to out[c] and returns how many.
  int64_t Push(double *const *u, int64_t count, double *const *out) {
    int64_t done = 0, produced = 0;
    while (done < count) {
      const int64_t n = std::min(count - done, osf * frames - fill);
      for (size_t c = 0; c < branches.size(); ++c) Deinterleave(u[c] + done, n, branches[c].data());
      fill += n;
      done += n;
      if (fill < osf * frames) break;
      Block(out, produced);
      produced += frames;
      fill = 0;
    }
    return produced;
  }

private:
  static std::vector<std::vector<double>> Branches(const std::vector<double> &taps, int64_t count,
                                                   int64_t size, int osf) {
    std::vector<std::vector<double>> b(size_t(osf), std::vector<double>(size_t(size), 0.0));
    for (int r = 0; r < osf; ++r)
      for (int64_t i = 0; osf * i - r < count; ++i)
        if (osf * i - r >= 0) b[size_t(r)][size_t(i)] = taps[size_t(osf * i - r)];
    return b;
  }

  // Sample osf j + r of the block goes to branch r (at b + r * size), index j.
  template <int Osf>
  static void Groups(const double *u, int64_t groups, int64_t size, double *b) {
    for (int64_t g = 0; g < groups; ++g, u += Osf)
      for (int r = 0; r < Osf; ++r) b[r * size + g] = u[r];
  }

  void Deinterleave(const double *u, int64_t n, double *b) const {
    int64_t k = 0;
    for (; k < n && (fill + k) % osf != 0; ++k) b[(fill + k) % osf * size + (fill + k) / osf] = u[k];
    const int64_t groups = (n - k) / osf;
    double *to = b + (fill + k) / osf;
    switch (osf) {
      case 1: Groups<1>(u + k, groups, size, to); break;
      case 2: Groups<2>(u + k, groups, size, to); break;
      default: Groups<3>(u + k, groups, size, to); break;
    }
    for (k += groups * osf; k < n; ++k) b[(fill + k) % osf * size + (fill + k) / osf] = u[k];
  }

  void Block(double *const *out, int64_t at) {
    const size_t nch = branches.size();
    for (size_t c = 0; c < nch; ++c)
      for (int r = 0; r < osf; ++r) branchPtr[c * size_t(osf) + size_t(r)] = branches[c].data() + r * size;
    filter.Merge(branchPtr.data(), nch);
    const int64_t keep = length - 1;
    for (size_t c = 0; c < nch; ++c) {
      double *b = branches[c].data(), *t = tails[c].data(), *o = out[c] + at;
      for (int64_t i = 0; i < keep; ++i) o[i] = b[i] + t[i];
      std::copy(b + keep, b + frames, o + keep);
      std::copy(b + frames, b + frames + keep, t);
      // The transforms used the branches as work space; the next block's
      // samples fill only their first B values.
      for (int r = 0; r < osf; ++r) std::fill(b + r * size + frames, b + (r + 1) * size, 0.0);
    }
  }

  const int osf;
  const int64_t size;    // of the transforms
  const int64_t length;  // taps per branch
  const int64_t frames;  // B: a block's linear convolution just fits the transform
  TFftFilter filter;
  std::vector<std::vector<double>> branches;  // per channel: osf branches of `size`, one after the other
  std::vector<std::vector<double>> tails;     // per channel: the overlap
  std::vector<double *> branchPtr;
  int64_t fill = 0;  // stage-1 samples of the current block
};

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
  TBranchFilter branches(FftFilterTaps(p.n2, p.m, p.fc2, double(p.fs2), 1.0), p.n2, p.m, p.osf, nch,
                         params.simd);

  // The ring must hold one frame more than the block reaches: the last
  // stage-1 sample of a block can need frame T.
  const int64_t ring = p.t + 1;
  // The sums read whole rows of Stride() taps.
  const int64_t inputLen = std::max(ring, half + p.nx) + poly.Stride();
  std::vector<std::vector<double>> input(nch, std::vector<double>(size_t(inputLen), 0.0));
  std::vector<std::vector<double>> stage1(nch, std::vector<double>(size_t(half)));
  std::vector<std::vector<double>> output(nch, std::vector<double>(size_t(branches.MaxFrames(half))));
  std::vector<double *> stage1Ptr(nch), outputPtr(nch);
  for (uint32_t c = 0; c < nch; ++c) {
    stage1Ptr[c] = stage1[c].data();
    outputPtr[c] = output[c].data();
  }

  int64_t rp = 0, s = 0, length = p.initialLength;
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

    int64_t sNext = s;
    const int64_t f0 = (rp - 1 + p.ny) / p.ny;
    for (uint32_t c = 0; c < nch; ++c) {
      // Stage 1: only the fs2 samples that stage 2 uses.
      int64_t f = f0, ph = s;
      poly.Run(cycle, input[c].data(), f, ph, INT64_MAX, half, stage1Ptr[c]);
      sNext = ph;
    }
    s = sNext;
    // Stage 2: the long filter at fs2, keeping every osf-th sample.
    const int64_t produced = branches.Push(stage1Ptr.data(), half, outputPtr.data());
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
