#include <algorithm>
#include <cstdio>
#include <functional>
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

  // Filters a block of `size` doubles: B input frames, then zeros; or, when
  // `forward` is false, their forward transform (Forward). The block is used
  // as work space. With a pool the branches are transformed back side by
  // side, each adding its own overlap.
  void Block(double *input, TWorkerPool *pool, bool forward) {
    double *ptr[3];
    for (int r = 0; r < osf; ++r) ptr[r] = results.data() + r * size;
    if (!forward || (pool != nullptr && osf > 1)) {
      if (forward) filter.Forward(input);
      const auto branch = [&](size_t r) {
        filter.BranchInverse(input, ptr[r], int(r));
        Overlap(int(r));
      };
      if (pool != nullptr)
        pool->Run(size_t(osf), branch);
      else
        for (int r = 0; r < osf; ++r) branch(size_t(r));
    } else {
      filter.Split(&input, 1, ptr);
      for (int r = 0; r < osf; ++r) Overlap(r);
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
  // Overlap-add of branch r.
  void Overlap(int r) {
    const int64_t keep = length - 1;
    double *y = results.data() + r * size, *t = tails.data() + r * keep;
    for (int64_t i = 0; i < keep; ++i) y[i] += t[i];
    std::copy(y + frames, y + frames + keep, t);
  }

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

  // The loop runs rounds of M/2 samples of the stage-2 signal: fill them
  // from the filtered blocks, run the sums over them, keep the samples the
  // next sums start from. A step is as many rounds as fit in one block, so
  // that it filters one block at most (unless blocks are shorter than a
  // round); it runs on the workers, one task per
  // channel, while the calling thread writes the output of the step before
  // and reads the input block the next step will filter. So the blocks read
  // ahead and the output of a step are held twice, unless that would pass
  // the converter's memory bound: then the steps run one after the other.
  const int64_t frames = TBranchFilter::Frames(p.n1, p.m, p.osf);
  const int64_t blockLen = p.osf * frames;  // filtered samples of one block
  const int64_t rounds = std::max<int64_t>(1, blockLen / half);
  // Output frames of a round: their positions advance by u/ny samples.
  const int64_t roundFrames = p.ny * (half + 1) / p.u + 4;
  const int64_t outLen = rounds * roundFrames;
  const int64_t perStep = (rounds * half + blockLen - 1) / blockLen;  // most blocks a step filters
  // Beyond the plan's one input block and output of M/2 + 2 frames.
  const int64_t extra = ((2 * perStep - 1) * p.m + 2 * outLen - half) * 8 * int64_t(nch);
  const bool overlap = p.bytes <= kMaxConverterBytes - extra;
  const int64_t slots = overlap ? 2 * perStep : perStep;
  // The sums read whole rows of Stride() taps.
  const int64_t stage2Len = p.nx + 1 + half + poly.Stride();
  std::vector<std::vector<double>> stage2, output[2];
  std::vector<std::vector<double *>> blocks(static_cast<size_t>(slots));
  std::vector<std::vector<double>> blockStore;
  for (uint32_t c = 0; c < nch; ++c) {
    stage2.push_back(ZeroedBuffer(size_t(stage2Len)));
    for (int o = 0; o < (overlap ? 2 : 1); ++o) output[o].push_back(ZeroedBuffer(size_t(outLen)));
  }
  for (int64_t k = 0; k < slots; ++k)
    for (uint32_t c = 0; c < nch; ++c) {
      blockStore.push_back(ZeroedBuffer(size_t(p.m)));
      blocks[size_t(k)].push_back(blockStore.back().data());
    }

  bool ended = false;
  uint64_t read = 0;
  int64_t blocksRead = 0;
  TOutputCounter counter(in, out, p.ds);
  TPlanarIo planar(io, params);
  // Slots whose block holds its forward transform already.
  std::vector<char> transformed(size_t(slots), 0);
  const auto readBlocks = [&](int64_t upTo) {
    for (; blocksRead < upTo; ++blocksRead) {
      const size_t slot = size_t(blocksRead % slots);
      const int64_t got = planar.Read(blocks[slot].data(), 0, frames);
      read += uint64_t(got);
      if (got < frames) ended = true;
      for (double *b : blocks[slot]) std::fill(b + frames, b + p.m, 0.0);
      transformed[slot] = 0;
    }
  };

  // Where a channel stands between rounds; every channel moves alike.
  struct TState {
    int64_t pos;   // next sample of the filtered block; at blockLen a block is due
    int64_t used;  // blocks filtered so far
    int64_t rp, s;
  };
  // The state after a step from `from`, but for rp and s, which the sums
  // give: a block is filtered when its first sample is due.
  const auto advance = [&](TState from) {
    for (int64_t done = 0; done < rounds * half;) {
      if (from.pos == blockLen) {
        from.pos = 0;
        ++from.used;
      }
      const int64_t n = std::min(rounds * half - done, blockLen - from.pos);
      from.pos += n;
      done += n;
    }
    return from;
  };

  TState state{blockLen, 0, 0, 0};  // at the start of the running step
  int cur = 0;                       // the output buffer of the running step
  std::vector<TState> after(nch);
  std::vector<int64_t> produced(nch);
  const std::function<void(size_t)> stepTask = [&](size_t c) {
    TBranchFilter &branch = branches[c];
    double *sig = stage2[c].data();
    TState st = state;
    int64_t made = 0;
    for (int64_t round = 0; round < rounds; ++round) {
      for (int64_t done = 0; done < half;) {
        if (st.pos == blockLen) {
          const size_t slot = size_t(st.used % slots);
          branch.Block(blocks[slot][c], pools.Branches(c), !transformed[slot]);
          ++st.used;
          st.pos = 0;
        }
        const int64_t n = std::min(half - done, blockLen - st.pos);
        branch.Interleave(st.pos, n, sig + p.nx + 1 + done);
        st.pos += n;
        done += n;
      }
      int64_t b = st.rp / p.ny + (st.rp % p.ny != 0 ? 1 : 0);
      const int64_t n = poly.Run(cycle, sig, b, st.s, half + 1, roundFrames, output[cur][c].data() + made);
      made += n;
      // Keep the samples the next sums start from.
      st.rp += p.u * n;
      const int64_t e = std::min((st.rp - 1) / p.ny, half);
      std::copy(sig + e, sig + half + p.nx + 1, sig);
      st.rp -= e * p.ny;
    }
    produced[c] = made;
    after[c] = st;
  };

  bool finished = false;
  int64_t pending = -1;  // frames of the last step's output not yet written
  const auto writePending = [&]() {
    const TOutputCounter::TSlice slice = counter.Next(pending, ended, read);
    planar.Write(output[overlap ? 1 - cur : cur], slice.first, slice.count);
    finished = slice.finish;
    pending = -1;
  };
  // The forward transforms of a block read ahead run on workers of their
  // own beside the step.
  TWorkerPool forwards(nch + 1, overlap && params.threads);
  size_t forwardSlot = 0;
  const std::function<void(size_t)> forwardTask = [&](size_t c) { filter.Forward(blocks[forwardSlot][c]); };
  for (;;) {
    const TState next = advance(state);
    readBlocks(next.used);
    pools.channels.Start(nch, stepTask);
    bool forwarding = false;
    if (overlap) {
      if (pending >= 0) writePending();
      const int64_t before = blocksRead;
      if (!finished) readBlocks(advance(next).used);
      if (blocksRead > before && forwards.Threads() > 1) {
        forwardSlot = size_t((blocksRead - 1) % slots);
        forwards.Start(nch, forwardTask);
        forwarding = true;
      }
    }
    pools.channels.Wait();
    if (forwarding) {
      forwards.Wait();
      transformed[forwardSlot] = 1;
    }
    if (finished) break;
    pending = produced[0];
    if (!overlap) {
      writePending();
      if (finished) break;
    }
    state = after[0];
    if (overlap) cur = 1 - cur;
  }
  return 0;
}
