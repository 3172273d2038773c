#include <algorithm>
#include <functional>
#include <vector>
#include <utility>

#include "rateconv/lib/ConverterCommon.h"
#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/Polyphase.h"
#include "rateconv/lib/RateConverter.h"
#include "rateconv/lib/StepSchedule.h"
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
  TBranchFilter(const TFftFilter &filter, int64_t count, int64_t size, int osf, TBuffer results,
                TPageArena *arena)
      : osf(osf), size(size), length(Length(count, osf)), frames(size - length + 1), filter(filter),
        results(std::move(results)), tails(ZeroedBuffer(size_t(osf * (length - 1)), arena)) {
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
  TBuffer results;  // the branches' results, one after the other
  TBuffer tails;    // the branches' overlap
};

// The stage-2 tables: the polyphase sinc at fs2 and its cycle over the
// filtered signal at fs1 (osf 1: every in/out-th sample as it is).
TPolyphaseTable SumTable(const TDownsamplePlan &p, bool simd) {
  TPolyphaseTable poly(p.ny, p.nx, simd);
  if (p.osf == 1) {
    poly.At(0, 0) = 1.0;
    return poly;
  }
  const double factor = double(p.ny);  // fs2 / fs1
  WindowedSincTaps(p.n2, p.fc2, double(p.fs2), [&](int64_t k, double v) { poly.At(k % p.ny, k / p.ny) = v * factor; });
  return poly;
}

TPhaseSteps SumCycle(const TDownsamplePlan &p, int64_t in, int64_t out, int64_t stride) {
  std::vector<int64_t> order(size_t(p.ny)), step(size_t(p.ny));
  if (p.osf == 1) {
    order[0] = 0;
    step[0] = in / out;
  } else {
    for (int64_t k = 0; k < p.ny; ++k) {
      const int64_t e = (k * p.u) % p.ny;
      order[size_t(k)] = e == 0 ? 0 : p.ny - e;
    }
    for (int64_t k = 0; k < p.ny; ++k)
      step[size_t(k)] = (p.u - order[size_t(k)]) / p.ny + 1 - (order[size_t((k + 1) % p.ny)] == 0 ? 1 : 0);
  }
  const int64_t maxStep = *std::max_element(step.begin(), step.end());
  return TPhaseSteps(order, std::move(step), stride, maxStep);
}

// One downsampling run, in the steps of TStepSchedule. A step runs rounds
// of M/2 samples of the stage-2 signal: filter the input blocks whose
// samples the round needs (transform), run the sums over the round, keep
// the samples the next sums start from. A step is as many rounds as fit in
// one block, so that it filters one block at most (unless blocks are
// shorter than a round). The blocks are read into slots ahead of the step
// that filters them; a block read beside a step gets its forward transform
// there too, on workers of its own.
class TDownsampler {
public:
  TDownsampler(TFrameIo &frameIo, const TConvertParams &params, const TDownsamplePlan &plan)
      : p(plan),
        nch(params.channels),
        workers(WorthWorkers(params.threads, p.blocks, p.m)),
        arena(Arena(p, nch)),
        half(p.m / 2),
        filter(FilterInChannelBuffer(store, nch, p.osf, p.m, params.simd, &arena,
                                     [&](double *const *bank) { TBranchFilter::Branches(p, bank); })),
        poly(SumTable(p, params.simd)),
        phases(SumCycle(p, params.inRate, params.outRate, poly.Stride())),
        cycle(phases.Cycle()),
        pools(nch, p.osf, workers),
        frames(TBranchFilter::Frames(p.n1, p.m, p.osf)),
        blockLen(p.osf * frames),
        rounds(std::max<int64_t>(1, blockLen / half)),
        roundFrames(p.ny * (half + 1) / p.u + 4),
        outLen(rounds * roundFrames),
        perStep((rounds * half + blockLen - 1) / blockLen),
        schedule(p.bytes, OverlapBytes(), workers),
        slots(schedule.Buffers() * perStep),
        io(frameIo, params, p.ds),
        transformed(size_t(slots), 0),
        forwards(nch + 1, schedule.Overlap()) {
    branches.reserve(nch);
    for (uint32_t c = 0; c < nch; ++c)
      branches.emplace_back(filter, p.n1, p.m, p.osf, std::move(store[c]), &arena);
    // The sums read whole rows of Stride() taps.
    const int64_t stage2Len = p.nx + 1 + half + poly.Stride();
    for (uint32_t c = 0; c < nch; ++c) {
      stage2.push_back(ZeroedBuffer(size_t(stage2Len), &arena));
      for (int o = 0; o < schedule.Buffers(); ++o) output[o].push_back(ZeroedBuffer(size_t(outLen), &arena));
    }
    blocks.resize(size_t(slots));
    for (int64_t k = 0; k < slots; ++k)
      for (uint32_t c = 0; c < nch; ++c) {
        blockStore.push_back(ZeroedBuffer(size_t(p.m), &arena));
        blocks[size_t(k)].push_back(blockStore.back().data());
      }
    after.resize(nch);
    produced.resize(nch);
  }

  void Run() { schedule.Run(*this, pools.channels, nch); }

  // The steps, in the order the schedule runs them.
  void Read() { ReadBlocks(Advance(state).used); }

  void Filter(size_t c) {
    TState st = state;
    int64_t made = 0;
    for (int64_t round = 0; round < rounds; ++round) {
      Transform(c, st);
      made += Sum(c, st, output[schedule.Running()][c].data() + made);
    }
    produced[c] = made;
    after[c] = st;
  }

  bool Write(int64_t count) { return io.Write(output[schedule.Beside()], count); }

  void ReadAhead() {
    const int64_t before = blocksRead;
    ReadBlocks(Advance(Advance(state)).used);
    if (blocksRead > before && forwards.Threads() > 1) {
      forwardSlot = size_t((blocksRead - 1) % slots);
      forwards.Start(nch, forwardTask);
      forwarding = true;
    }
  }

  int64_t EndStep() {
    if (forwarding) {
      forwards.Wait();
      transformed[forwardSlot] = 1;
      forwarding = false;
    }
    state = after[0];
    return produced[0];
  }

private:
  // Where a channel stands between rounds; every channel moves alike.
  struct TState {
    int64_t pos;   // next sample of the filtered block; at blockLen a block is due
    int64_t used;  // blocks filtered so far
    int64_t rp, s;
  };

  // Room for every work array, with the larger ones that every run takes
  // (filter tables, branch results and their overlap, one input block,
  // the stage-2 signal) offered for huge pages.
  static TPageArena Arena(const TDownsamplePlan &p, uint32_t nch) {
    const int64_t half = p.m / 2;
    const int64_t sure = FftFilterDoubles(p.m, p.osf) +
                         int64_t(nch) * (p.osf * (p.m + TBranchFilter::Length(p.n1, p.osf) - 1) + p.m + p.nx + 1 + half);
    return TPageArena(size_t(2 * std::max(p.bytes, sure * 8) + (int64_t(8) << 20)), size_t(sure * 8));
  }

  // Beyond the plan's one input block and output of M/2 + 2 frames: the
  // blocks read ahead and the second output.
  int64_t OverlapBytes() const { return ((2 * perStep - 1) * p.m + 2 * outLen - half) * 8 * int64_t(nch); }

  // The state after a step from `from`, but for rp and s, which the sums
  // give: a block is filtered when its first sample is due.
  TState Advance(TState from) const {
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
  }

  void ReadBlocks(int64_t upTo) {
    for (; blocksRead < upTo; ++blocksRead) {
      const size_t slot = size_t(blocksRead % slots);
      io.Read(blocks[slot].data(), frames);
      for (double *b : blocks[slot]) std::fill(b + frames, b + p.m, 0.0);
      transformed[slot] = 0;
    }
  }

  // The round's M/2 samples of the filtered signal into channel c's
  // stage-2 signal, filtering each block as its first sample is due.
  void Transform(size_t c, TState &st) {
    TBranchFilter &branch = branches[c];
    double *sig = stage2[c].data() + p.nx + 1;
    for (int64_t done = 0; done < half;) {
      if (st.pos == blockLen) {
        const size_t slot = size_t(st.used % slots);
        branch.Block(blocks[slot][c], pools.Branches(c), !transformed[slot]);
        ++st.used;
        st.pos = 0;
      }
      const int64_t n = std::min(half - done, blockLen - st.pos);
      branch.Interleave(st.pos, n, sig + done);
      st.pos += n;
      done += n;
    }
  }

  // The round's output frames of channel c to `out`; keeps the samples the
  // next sums start from. Returns the frames made.
  int64_t Sum(size_t c, TState &st, double *out) {
    double *sig = stage2[c].data();
    int64_t b = st.rp / p.ny + (st.rp % p.ny != 0 ? 1 : 0);
    const int64_t n = poly.Run(cycle, sig, b, st.s, half + 1, roundFrames, out);
    st.rp += p.u * n;
    const int64_t e = std::min((st.rp - 1) / p.ny, half);
    std::copy(sig + e, sig + half + p.nx + 1, sig);
    st.rp -= e * p.ny;
    return n;
  }

  const TDownsamplePlan &p;
  const uint32_t nch;
  const bool workers;  // the run is long enough for worker threads
  TPageArena arena;    // every work array of the run
  const int64_t half;
  std::vector<TBuffer> store;  // the channels' branch results, until the branches take them
  const TFftFilter filter;
  const TPolyphaseTable poly;
  const TPhaseSteps phases;
  const TPhaseCycle cycle;
  std::vector<TBranchFilter> branches;
  TConverterPools pools;
  const int64_t frames;       // input frames of a block
  const int64_t blockLen;     // filtered samples of one block
  const int64_t rounds;       // of a step
  const int64_t roundFrames;  // most output frames of a round: positions advance by u/ny samples
  const int64_t outLen;
  const int64_t perStep;      // most blocks a step filters
  TStepSchedule schedule;
  const int64_t slots;        // of blocks read
  std::vector<TBuffer> stage2, output[2];
  std::vector<std::vector<double *>> blocks;  // per slot, per channel
  std::vector<TBuffer> blockStore;
  TStepIo io;
  std::vector<char> transformed;  // slots whose block holds its forward transform already
  int64_t blocksRead = 0;
  TState state{blockLen, 0, 0, 0};  // at the start of the running step
  std::vector<TState> after;
  std::vector<int64_t> produced;
  TWorkerPool forwards;
  size_t forwardSlot = 0;
  bool forwarding = false;
  const std::function<void(size_t)> forwardTask = [this](size_t c) { filter.Forward(blocks[forwardSlot][c]); };
};

}  // namespace

int Downsample(TFrameIo &io, const TConvertParams &params) {
  TDownsamplePlan plan;
  if (!PlanDownsample(params.inRate, params.outRate, params.channels, plan, params.inputFrames)) return 1;
  TDownsampler(io, params, plan).Run();
  return 0;
}
