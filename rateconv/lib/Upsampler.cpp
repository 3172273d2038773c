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
  TBranchFilter(const TFftFilter &filter, int64_t count, int64_t size, int osf, std::vector<double> branches)
      : osf(osf), size(size), length(Length(count, osf)), frames(size - length + 1), filter(filter),
        branches(std::move(branches)), tail(ZeroedBuffer(size_t(length - 1))) {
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
  std::vector<double> branches;  // osf branches of `size`, one after the other
  std::vector<double> tail;      // the overlap
  int64_t fill = 0;              // stage-1 samples of the current block
};

// Stage-1 samples are made in pieces of this many (a multiple of four, so
// the sums group as in one long run), side by side.
constexpr int64_t kStage1Piece = 4096;

}  // namespace

int Upsample(TFrameIo &io, const TConvertParams &params) {
  TUpsamplePlan p;
  if (!PlanUpsample(params.inRate, params.outRate, params.channels, p, params.inputFrames)) {
    std::fputs(RatePairRefusal(params.inRate, params.outRate, params.channels).c_str(), stderr);
    return 1;
  }
  const uint32_t nch = params.channels;
  const int64_t in = params.inRate, out = params.outRate;
  const int64_t half = p.m / 2;

  const TPolyphaseTable poly = PolyphaseTable(p, params.simd);
  std::vector<int64_t> order(size_t(p.phases)), step(size_t(p.phases));
  for (int64_t k = 0; k < p.phases; ++k) {
    const int64_t e = (k * p.q) % p.ny;
    order[size_t(k)] = e == 0 ? 0 : p.ny - e;
    step[size_t(k)] = order[size_t(k)] < p.q ? 1 : 0;
  }
  std::vector<int64_t> rowOffset(size_t(p.phases));
  for (int64_t k = 0; k < p.phases; ++k) rowOffset[size_t(k)] = order[size_t(k)] * poly.Stride();
  const TPhaseCycle cycle{rowOffset.data(), step.data(), p.phases, 1};
  std::vector<std::vector<double>> store;
  const TFftFilter filter = FilterInChannelBuffer(store, nch, p.osf, p.m, params.simd,
                                                  [&](double *const *bank) { TBranchFilter::Branches(p, bank); });
  std::vector<TBranchFilter> branches;
  branches.reserve(nch);
  for (uint32_t c = 0; c < nch; ++c) branches.emplace_back(filter, p.n2, p.m, p.osf, std::move(store[c]));
  TConverterPools pools(nch, p.osf, params.threads);

  // The loop runs rounds of M/2 stage-1 samples: top up the ring of input
  // frames, make the samples and push them into the long filter, which
  // filters every block they complete, then move the ring on. A step is as
  // many rounds as fit in one block; it runs on the workers, one task per
  // channel, while the calling thread writes the output of the step before
  // and reads the input frames of the next (known in advance: each round
  // moves the ring on by a fixed amount). So the frames read ahead and the
  // output of a step are held twice, unless that would pass the converter's
  // memory bound: then the steps run one after the other.
  // The ring must hold one frame more than the block reaches: the last
  // stage-1 sample of a block can need frame T.
  const int64_t ring = p.t + 1;
  // The sums read whole rows of Stride() taps.
  const int64_t inputLen = std::max(ring, half + p.nx) + poly.Stride();
  const int64_t piece = std::min(half, kStage1Piece);
  const int64_t rounds = std::max<int64_t>(1, branches[0].BlockSamples() / half);
  const int64_t outLen = branches[0].MaxFrames(rounds * half);
  const int64_t extra = (2 * rounds * ring + outLen) * 8 * int64_t(nch);
  const bool overlap = p.bytes <= kMaxConverterBytes - extra;
  const int64_t pieces = (half + piece - 1) / piece;
  // Where a piece of stage-1 samples starts: the cycle's position and phase.
  struct TPieceStart {
    int64_t pos, ph;
  };
  std::vector<std::vector<TPieceStart>> starts(nch, std::vector<TPieceStart>(size_t(pieces)));
  // Moves (pos, ph) on by n outputs of the cycle, whole turns at once.
  int64_t turn = 0;
  for (int64_t k = 0; k < p.phases; ++k) turn += step[size_t(k)];
  const auto Advance = [&](int64_t &pos, int64_t &ph, int64_t n) {
    pos += n / p.phases * turn;
    for (int64_t k = n % p.phases; k > 0; --k) {
      pos += step[size_t(ph)];
      if (++ph == p.phases) ph = 0;
    }
  };
  std::vector<std::vector<double>> input, stage1, output[2], ahead[2];
  for (uint32_t c = 0; c < nch; ++c) {
    input.push_back(ZeroedBuffer(size_t(inputLen)));
    stage1.push_back(ZeroedBuffer(size_t(half)));
    for (int o = 0; o < (overlap ? 2 : 1); ++o) {
      output[o].push_back(ZeroedBuffer(size_t(outLen)));
      ahead[o].push_back(ZeroedBuffer(size_t(rounds * ring)));
    }
  }

  // Where a channel stands between rounds; every channel moves alike.
  struct TState {
    int64_t rp, s;
    int64_t length;  // input frames in the ring
  };
  // Frames each round of a step from `from` adds to the ring, into
  // `frames` (`rounds` values); returns the state after the step, but for
  // s, which the sums give.
  const auto advance = [&](TState from, int64_t *frames) {
    for (int64_t r = 0; r < rounds; ++r) {
      frames[r] = std::max<int64_t>(0, ring - from.length);
      const int64_t e = (from.rp + p.rpinc - 1) / p.ny;
      from.length += frames[r] - e;
      from.rp += p.rpinc - e * p.ny;
    }
    return from;
  };

  bool ended = false;
  uint64_t read = 0;
  TOutputCounter counter(in, out, p.ds);
  TPlanarIo planar(io, params);
  std::vector<int64_t> fill[2] = {std::vector<int64_t>(size_t(rounds)), std::vector<int64_t>(size_t(rounds))};
  // Reads the frames of the step from `from` into ahead[to] and fill[to].
  const auto readAhead = [&](const TState &from, int to) {
    advance(from, fill[to].data());
    int64_t count = 0;
    for (int64_t f : fill[to]) count += f;
    const int64_t got = planar.Read(ahead[to], 0, count);
    read += uint64_t(got);
    if (got < count) ended = true;
  };

  TState state{0, 0, p.initialLength};  // at the start of the running step
  int cur = 0;                          // the output and read-ahead buffers of the step
  std::vector<TState> after(nch);
  std::vector<int64_t> produced(nch);
  const std::function<void(size_t)> stepTask = [&](size_t c) {
    double *x = input[c].data();
    const double *from = ahead[cur][c].data();
    TState st = state;
    int64_t made = 0;
    for (int64_t round = 0; round < rounds; ++round) {
      const int64_t frames = fill[cur][size_t(round)];
      std::copy(from, from + frames, x + st.length);
      from += frames;
      st.length += frames;
      // Stage 1 makes only the fs2 samples that stage 2 uses; stage 2, the
      // long filter at fs2, keeps every osf-th sample.
      // The pieces are independent given where each starts, so the
      // channel's branch workers share them.
      int64_t f = (st.rp - 1 + p.ny) / p.ny;
      TPieceStart *start = starts[c].data();
      for (int64_t k = 0; k < pieces; ++k) {
        start[k] = {f, st.s};
        Advance(f, st.s, std::min(piece, half - k * piece));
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
      made += branches[c].Push(stage1[c].data(), half, output[cur][c].data() + made, pool);
      // Keep the frames the next round starts from.
      const int64_t e = (st.rp + p.rpinc - 1) / p.ny;
      std::copy(x + e, x + st.length, x);
      st.length -= e;
      st.rp += p.rpinc - e * p.ny;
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
  std::vector<int64_t> unused(static_cast<size_t>(rounds));
  readAhead(state, 0);
  for (;;) {
    const TState next = advance(state, unused.data());
    pools.channels.Start(nch, stepTask);
    if (overlap) {
      if (pending >= 0) writePending();
      if (!finished) readAhead(next, 1 - cur);
    }
    pools.channels.Wait();
    if (finished) break;
    pending = produced[0];
    if (!overlap) {
      writePending();
      if (finished) break;
      readAhead(next, cur);
    }
    state = after[0];
    if (overlap) cur = 1 - cur;
  }
  return 0;
}
