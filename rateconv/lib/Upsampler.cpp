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

TPolyphaseTable PolyphaseTable(const TUpsamplePlan &p, bool simd) {
  TPolyphaseTable table(p.ny, p.nx, simd);
  const double factor = double(p.ny);  // fs1 / in: the zeros between input frames
  WindowedSincTaps(p.n1, p.fc1, double(p.fs1),
                   [&](int64_t k, double v) { table.At(k % p.ny, k / p.ny) = v * factor; });
  return table;
}

// The long filter at fs2 with only every osf-th result kept, in polyphase
// branches: output frame m is the sum over r of the stage-1 samples
// u[osf j + r] convolved with the taps h[osf i - r]. So one forward
// transform per branch of a block, one summed product and one inverse
// transform give B output frames, and the samples that would be dropped
// are never computed. Stage-1 samples are pushed in as they come; a block
// is filtered as soon as its osf * B samples are in. One per channel; the
// branch spectra are shared.
class TBranchFilter {
public:
  // `branches`: osf * size doubles, the channel's own; zeroed here.
  TBranchFilter(const TFftFilter &filter, int64_t count, int64_t size, int osf, TBuffer branches,
                TPageArena *arena)
      : osf(osf), size(size), length(Length(count, osf)), frames(size - length + 1), filter(filter),
        branches(std::move(branches)), tail(ZeroedBuffer(size_t(length - 1), arena)) {
    std::fill(this->branches.begin(), this->branches.end(), 0.0);
  }

  // Taps per branch.
  static int64_t Length(int64_t count, int osf) { return (count - 1 + osf - 1) / osf + 1; }

  // Branch r holds the taps h[osf i - r] at i: tap k goes to branch
  // (osf - k mod osf) mod osf. `b` is osf zeroed arrays of `size`.
  static void Branches(const TUpsamplePlan &p, double *const *b) {
    FftFilterTaps(p.n2, p.m, p.fc2, double(p.fs2), 1.0, [&](int64_t k, double v) {
      const int64_t r = (p.osf - k % p.osf) % p.osf;
      b[r][(k + r) / p.osf] = v;
    });
  }

  // Stage-1 samples of a block.
  int64_t BlockSamples() const { return osf * frames; }
  // Most frames one Push of `count` samples can give.
  int64_t MaxFrames(int64_t count) const { return (count / (osf * frames) + 1) * frames; }

  // Takes `count` stage-1 samples from u; writes the output frames they
  // complete to out and returns how many. With a pool the branches of a
  // block are transformed side by side.
  int64_t Push(const double *u, int64_t count, double *out, TWorkerPool *pool) {
    int64_t done = 0, produced = 0;
    while (done < count) {
      const int64_t n = std::min(count - done, osf * frames - fill);
      Deinterleave(u + done, n, branches.data());
      fill += n;
      done += n;
      if (fill < osf * frames) break;
      Block(out + produced, pool);
      produced += frames;
      fill = 0;
    }
    return produced;
  }

private:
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

  void Block(double *o, TWorkerPool *pool) {
    double *b = branches.data(), *t = tail.data();
    double *ptr[3];
    for (int r = 0; r < osf; ++r) ptr[r] = b + r * size;
    if (pool != nullptr && osf > 1) {
      pool->Run(size_t(osf), [&](size_t r) { filter.BranchProduct(ptr[r], int(r)); });
      filter.SumInverse(ptr);
    } else {
      filter.Merge(ptr, 1);
    }
    // The overlap of a block shorter than it reaches into the block after
    // the next: its far part carries what earlier blocks added.
    const int64_t keep = length - 1, head = std::min(keep, frames);
    for (int64_t i = 0; i < head; ++i) o[i] = b[i] + t[i];
    std::copy(b + head, b + frames, o + head);
    int64_t i = 0;
    for (; i + frames < keep; ++i) t[i] = b[frames + i] + t[frames + i];
    std::copy(b + frames + i, b + frames + keep, t + i);
    // The transforms used the branches as work space; the next block's
    // samples fill only their first B values.
    for (int r = 0; r < osf; ++r) std::fill(b + r * size + frames, b + (r + 1) * size, 0.0);
  }

  const int osf;
  const int64_t size;    // of the transforms
  const int64_t length;  // taps per branch
  const int64_t frames;  // B: a block's linear convolution just fits the transform
  const TFftFilter &filter;
  TBuffer branches;  // osf branches of `size`, one after the other
  TBuffer tail;      // the overlap
  int64_t fill = 0;              // stage-1 samples of the current block
};

// Stage-1 samples are made in pieces of this many (a multiple of four, so
// the sums group as in one long run), side by side.
constexpr int64_t kStage1Piece = 4096;

// The stage-1 cycle: the rows in the order the fs2 samples use them, and
// the input frame each moves on by.
TPhaseSteps SumCycle(const TUpsamplePlan &p, int64_t stride) {
  std::vector<int64_t> order(size_t(p.phases)), step(size_t(p.phases));
  for (int64_t k = 0; k < p.phases; ++k) {
    const int64_t e = (k * p.q) % p.ny;
    order[size_t(k)] = e == 0 ? 0 : p.ny - e;
    step[size_t(k)] = order[size_t(k)] < p.q ? 1 : 0;
  }
  return TPhaseSteps(order, std::move(step), stride, 1);
}

// One upsampling run, in the steps of TStepSchedule. A step runs rounds of
// M/2 stage-1 samples: top up the ring of input frames, make the samples
// (the sums), push them into the long filter, which filters every block
// they complete (the transform), then move the ring on. A step is as many
// rounds as fit in one block. The frames a step needs are known before it
// runs, since each round moves the ring on by a fixed amount: they are read
// ahead of it.
class TUpsampler {
public:
  TUpsampler(TFrameIo &frameIo, const TConvertParams &params, const TUpsamplePlan &plan)
      : p(plan),
        nch(params.channels),
        workers(WorthWorkers(params.threads, p.blocks, p.m)),
        arena(Arena(p, nch)),
        half(p.m / 2),
        poly(PolyphaseTable(p, params.simd)),
        phases(SumCycle(p, poly.Stride())),
        cycle(phases.Cycle()),
        filter(FilterInChannelBuffer(store, nch, p.osf, p.m, params.simd, &arena,
                                     [&](double *const *bank) { TBranchFilter::Branches(p, bank); })),
        branches(Branches()),
        pools(nch, p.osf, workers),
        ring(p.t + 1),
        piece(std::min(half, kStage1Piece)),
        pieces((half + piece - 1) / piece),
        rounds(std::max<int64_t>(1, branches[0].BlockSamples() / half)),
        outLen(branches[0].MaxFrames(rounds * half)),
        schedule(p.bytes, (2 * rounds * ring + outLen) * 8 * int64_t(nch), workers),
        io(frameIo, params, p.ds),
        starts(nch, std::vector<TPieceStart>(size_t(pieces))) {
    for (int64_t s : phases.Steps()) turn += s;
    // The sums read whole rows of Stride() taps.
    const int64_t inputLen = std::max(ring, half + p.nx) + poly.Stride();
    for (uint32_t c = 0; c < nch; ++c) {
      input.push_back(ZeroedBuffer(size_t(inputLen), &arena));
      stage1.push_back(ZeroedBuffer(size_t(half), &arena));
      for (int o = 0; o < schedule.Buffers(); ++o) {
        output[o].push_back(ZeroedBuffer(size_t(outLen), &arena));
        ahead[o].push_back(ZeroedBuffer(size_t(rounds * ring), &arena));
      }
    }
    for (std::vector<int64_t> &f : fill) f.resize(size_t(rounds));
    after.resize(nch);
    produced.resize(nch);
  }

  void Run() { schedule.Run(*this, pools.channels, nch); }

  // The steps, in the order the schedule runs them.
  void Read() {
    if (!readAhead) ReadStep(state, schedule.Running());
    readAhead = false;
  }

  void Filter(size_t c) {
    const int set = schedule.Running();
    const double *from = ahead[set][c].data();
    TState st = state;
    int64_t made = 0;
    for (int64_t round = 0; round < rounds; ++round) {
      const int64_t frames = fill[set][size_t(round)];
      TakeFrames(c, from, frames, st);
      from += frames;
      Sum(c, st);
      made += Transform(c, output[set][c].data() + made);
      Shift(c, st);
    }
    produced[c] = made;
    after[c] = st;
  }

  bool Write(int64_t count) { return io.Write(output[schedule.Beside()], count); }

  void ReadAhead() {
    ReadStep(Advance(state, nullptr), schedule.Beside());
    readAhead = true;
  }

  int64_t EndStep() {
    state = after[0];
    return produced[0];
  }

private:
  // Where a channel stands between rounds; every channel moves alike.
  struct TState {
    int64_t rp, s;
    int64_t length;  // input frames in the ring
  };
  // Where a piece of stage-1 samples starts: the cycle's position and phase.
  struct TPieceStart {
    int64_t pos, ph;
  };

  // Room for every work array, with the larger ones that every run takes
  // (filter tables, branches and their overlap, stage-1 samples, the ring
  // of input frames) offered for huge pages.
  static TPageArena Arena(const TUpsamplePlan &p, uint32_t nch) {
    const int64_t half = p.m / 2;
    const int64_t sure = FftFilterDoubles(p.m, p.osf) +
                         int64_t(nch) * (p.osf * p.m + TBranchFilter::Length(p.n2, p.osf) - 1 + 2 * half + p.nx);
    return TPageArena(size_t(2 * std::max(p.bytes, sure * 8) + (int64_t(8) << 20)), size_t(sure * 8));
  }

  std::vector<TBranchFilter> Branches() {
    std::vector<TBranchFilter> b;
    b.reserve(nch);
    for (uint32_t c = 0; c < nch; ++c) b.emplace_back(filter, p.n2, p.m, p.osf, std::move(store[c]), &arena);
    return b;
  }

  // The state after a step from `from`, but for s, which the sums give;
  // the frames each round adds to the ring into `frames` (`rounds` values)
  // unless it is null.
  TState Advance(TState from, int64_t *frames) const {
    for (int64_t r = 0; r < rounds; ++r) {
      const int64_t add = std::max<int64_t>(0, ring - from.length);
      if (frames != nullptr) frames[r] = add;
      const int64_t e = (from.rp + p.rpinc - 1) / p.ny;
      from.length += add - e;
      from.rp += p.rpinc - e * p.ny;
    }
    return from;
  }

  // Reads the frames of the step from `from` into the set `to`.
  void ReadStep(const TState &from, int to) {
    Advance(from, fill[to].data());
    int64_t count = 0;
    for (int64_t f : fill[to]) count += f;
    io.Read(ahead[to], count);
  }

  // Moves (pos, ph) on by n outputs of the cycle, whole turns at once.
  void Move(int64_t &pos, int64_t &ph, int64_t n) const {
    const std::vector<int64_t> &step = phases.Steps();
    pos += n / p.phases * turn;
    for (int64_t k = n % p.phases; k > 0; --k) {
      pos += step[size_t(ph)];
      if (++ph == p.phases) ph = 0;
    }
  }

  // The round's frames into the ring of channel c.
  void TakeFrames(size_t c, const double *from, int64_t frames, TState &st) {
    std::copy(from, from + frames, input[c].data() + st.length);
    st.length += frames;
  }

  // Stage 1 makes only the fs2 samples that stage 2 uses. The pieces are
  // independent given where each starts, so the channel's branch workers
  // share them.
  void Sum(size_t c, TState &st) {
    const double *x = input[c].data();
    int64_t f = (st.rp - 1 + p.ny) / p.ny;
    TPieceStart *start = starts[c].data();
    for (int64_t k = 0; k < pieces; ++k) {
      start[k] = {f, st.s};
      Move(f, st.s, std::min(piece, half - k * piece));
    }
    const std::function<void(size_t)> make = [&](size_t k) {
      int64_t pos = start[k].pos, ph = start[k].ph;
      const int64_t first = int64_t(k) * piece;
      poly.Run(cycle, x, pos, ph, INT64_MAX, std::min(piece, half - first), stage1[c].data() + first);
    };
    TWorkerPool *pool = pools.Branches(c);
    if (pool != nullptr)
      pool->Run(size_t(pieces), make);
    else
      for (int64_t k = 0; k < pieces; ++k) make(size_t(k));
  }

  // Stage 2, the long filter at fs2, keeps every osf-th sample: the
  // round's samples go into it, and the output frames of the blocks they
  // complete to `out`. Returns the frames made.
  int64_t Transform(size_t c, double *out) {
    return branches[c].Push(stage1[c].data(), half, out, pools.Branches(c));
  }

  // Keeps the frames the next round starts from.
  void Shift(size_t c, TState &st) {
    double *x = input[c].data();
    const int64_t e = (st.rp + p.rpinc - 1) / p.ny;
    std::copy(x + e, x + st.length, x);
    st.length -= e;
    st.rp += p.rpinc - e * p.ny;
  }

  const TUpsamplePlan &p;
  const uint32_t nch;
  const bool workers;  // the run is long enough for worker threads
  TPageArena arena;    // every work array of the run
  const int64_t half;
  const TPolyphaseTable poly;
  const TPhaseSteps phases;
  const TPhaseCycle cycle;
  int64_t turn = 0;  // frames a whole cycle moves on by
  std::vector<TBuffer> store;  // the channels' branches, until the branch filters take them
  const TFftFilter filter;
  std::vector<TBranchFilter> branches;
  TConverterPools pools;
  // The ring must hold one frame more than the block reaches: the last
  // stage-1 sample of a block can need frame T.
  const int64_t ring;
  const int64_t piece, pieces;  // stage-1 samples of a piece, pieces of a round
  const int64_t rounds;         // of a step
  const int64_t outLen;
  TStepSchedule schedule;
  TStepIo io;
  std::vector<std::vector<TPieceStart>> starts;  // per channel, per piece
  std::vector<TBuffer> input, stage1, output[2], ahead[2];
  std::vector<int64_t> fill[2];  // frames each round of a step read ahead takes
  bool readAhead = false;        // the running step's frames were read beside the step before
  TState state{0, 0, p.initialLength};  // at the start of the running step
  std::vector<TState> after;
  std::vector<int64_t> produced;
};

}  // namespace

int Upsample(TFrameIo &io, const TConvertParams &params) {
  TUpsamplePlan plan;
  if (!PlanUpsample(params.inRate, params.outRate, params.channels, plan, params.inputFrames)) return 1;
  TUpsampler(io, params, plan).Run();
  return 0;
}
