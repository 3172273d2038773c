#pragma once
// Pieces both converters share: the delay and output-length bookkeeping,
// the frame hand-over to TFrameIo, and the FFT convolution of one block.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "framework/core/Levels.h"
#include "platform/Memory.h"
#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/RateConverter.h"

// Allocates from a TPageArena, or from the heap without one (or once the
// arena is full). Arena memory is given back with the arena. Moves take
// the allocator along, so a buffer moved into place stays in its arena.
template <class T>
struct TArenaAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  TArenaAllocator() = default;
  explicit TArenaAllocator(TPageArena *arena) : arena(arena) {}
  template <class U>
  TArenaAllocator(const TArenaAllocator<U> &other) : arena(other.arena) {}

  T *allocate(size_t n) {
    if (arena != nullptr)
      if (void *p = arena->Take(n * sizeof(T))) return static_cast<T *>(p);
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T *p, size_t n) {
    if (arena == nullptr || !arena->Holds(p)) std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const TArenaAllocator<U> &other) const { return arena == other.arena; }

  TPageArena *arena = nullptr;
};

// The converters' work arrays.
using TBuffer = std::vector<double, TArenaAllocator<double>>;

// Drops the filter delay from the first blocks and ends the run at
// floor(read * out / in) + 2 frames once the input has ended.
class TOutputCounter {
public:
  TOutputCounter(int64_t in, int64_t out, int64_t delay) : in(in), out(out), delay(delay) {}

  struct TSlice {
    int64_t first = 0;
    int64_t count = 0;
    bool finish = false;
  };
  // `produced` frames came out of this block; `read` frames were read so far.
  TSlice Next(int64_t produced, bool ended, uint64_t read);
  uint64_t Written() const { return written; }

private:
  int64_t in, out, delay;
  bool init = true;
  uint64_t written = 0;
};

// Moves frames between the TFrameIo and per-channel buffers: offset, gain
// and the bound on the way in, the depth scaling on the way out, with the same
// arithmetic in the same order whether frames move one by one or, where
// the io allows, in whole blocks.
class TPlanarIo {
public:
  TPlanarIo(TFrameIo &io, const TConvertParams &params);
  // Reads `count` frames into planes[c][pos ...]; the positions beyond the
  // end of the input get zeros. Returns the frames delivered.
  int64_t Read(std::vector<TBuffer> &planes, int64_t pos, int64_t count);
  int64_t Read(double *const *planes, int64_t pos, int64_t count);
  void Write(const std::vector<TBuffer> &planes, int64_t first, int64_t count);

private:
  static constexpr uint32_t kBlockFrames = 4096;
  TFrameIo &io;
  const TLevels levels;
  const uint32_t nch;
  TSampleVector frame;
  std::vector<double> block;  // block path only: interleaved frames
};

// Kaiser-windowed sinc taps of the FFT stage, scaled by factor * 2 / size
// for the transform's scale, handed to tap(k, value) for k < taps.
template <class Tap>
void FftFilterTaps(int64_t taps, int64_t size, double cutoff, double rate, double factor, Tap &&tap) {
  WindowedSincTaps(taps, cutoff, rate, [&](int64_t k, double v) { tap(k, v * factor / double(size) * 2.0); });
}

// Block convolution with fixed filters. A filter's spectrum is the
// forward RealFFT of its zero-padded taps (already scaled by 2/M); the
// blocks are transformed as M/2 complex points and never put into natural
// order: the real-signal steps and the product with the filter are folded
// into one pass over the bit-reversed spectrum. Several filters of one size
// (the branches of a polyphase filter) share the twiddles and, in Split
// and Merge, the transforms.
class TFftFilter {
public:
  // allowAvx false keeps to the plain stages (for tests of that path).
  TFftFilter(int64_t size, std::vector<std::vector<double>> bank, bool allowAvx = true);
  // The same from `filters` arrays of `size` doubles holding the taps (zero
  // beyond them), which are used as work space: the converters lend the
  // buffers of a channel, so that making the filter touches no memory of
  // its own beyond what it keeps. The tables are taken from `arena` when
  // there is one.
  TFftFilter(int64_t size, double *const *bank, int filters, bool allowAvx = true, TPageArena *arena = nullptr);
  // Circular convolution of each whole block of M doubles with every
  // filter f into out[c * Filters() + f]: one forward transform per block
  // for all filters. The blocks are used as work space; the result of
  // filter 0 may take the place of its block.
  void Split(double *const *blocks, size_t count, double *const *out) const;
  // For each block set c, the sum over the filters f of the circular
  // convolutions of in[c * Filters() + f] with filter f, into
  // in[c * Filters()]: one inverse transform per set. Every block is used
  // as work space.
  void Merge(double *const *in, size_t count) const;
  int Filters() const { return int(products.size()); }

  // Merge and Split of one block set in steps that can run side by side,
  // with the same arithmetic as the calls above. Merge: BranchProduct for
  // every filter f (each on its own block), then SumInverse. Split:
  // Forward, then BranchInverse for every filter f; the one whose result
  // takes the place of the block runs last.
  void BranchProduct(double *block, int f) const;
  void SumInverse(double *const *blocks) const;
  void Forward(double *block) const;
  void BranchInverse(const double *block, double *out, int f) const;

  // Per-stage twiddles: for the stage of length len at offset[log2 len],
  // the arrays w^j, w^2j, w^3j (w = e^{2 pi i/len}, j < len/4), complex.
  struct TStages {
    TBuffer table;
    std::vector<size_t> offset;
    const double *Stage(int len) const { return table.data() + offset[size_t(__builtin_ctz(unsigned(len)))]; }
    auto ForStage(int len) const {
      const double *p = Stage(len);
      const int q = len / 4;
      return [p, q](int j, double *o) {
        o[0] = p[2 * j];
        o[1] = p[2 * j + 1];
        o[2] = p[2 * q + 2 * j];
        o[3] = p[2 * q + 2 * j + 1];
        o[4] = p[4 * q + 2 * j];
        o[5] = p[4 * q + 2 * j + 1];
      };
    }
  };

private:
  // Complex points finished block by block after the long stages: two
  // such blocks and their filter coefficients stay within a 256 KiB cache.
  static constexpr int kFusedBlock = 4096;
  // For every bit-reversed position p of bin k: Z'_k = A Z_k + B conj(Z_{N-k}),
  // complex A and B by position.
  struct TProduct {
    TBuffer coefA, coefB;
    double h0 = 0, hn = 0;  // the two real bins
  };
  // The product for positions [from, to) of the block [bs, 2 bs) and their
  // mirror images; the product for all positions below `count`.
  void MultiplyPairs(const TProduct &f, const double *b, double *out, int bs, int from, int to) const;
  void MultiplyFirst(const TProduct &f, double *b, int count) const;
  // The long forward stages; returns the length of the pieces the rest of
  // the work is done in (M/2 when the whole transform fits in cache).
  int Outer(double *b) const;
  // Calls piece(base, mirror, bs, to) for every piece of the bit-reversed
  // spectrum: see Outer.
  template <class Piece>
  void Pieces(int sub, Piece &&piece) const;
  void ForwardPiece(double *b, int base, int mirror, int sub) const;
  // The product of one piece (and its mirror image) from b into out, which
  // may be b.
  void ProductPiece(const TProduct &f, const double *b, double *out, int base, int bs, int to,
                    int sub) const;
  void InversePiece(double *b, int base, int mirror, int sub) const;
  void InverseOuter(double *b, int sub) const;

  int64_t m;
  TStages stages;
  std::vector<TProduct> products;
  bool avx = false;
};

// Doubles a TFftFilter of `filters` filters of `size` points holds.
int64_t FftFilterDoubles(int64_t size, int filters);

// `count` zeros, their pages taken from the system in one call: from the
// arena while it has room, else from the heap.
TBuffer ZeroedBuffer(size_t count, TPageArena *arena = nullptr);

// Zeroed buffers of osf * size doubles, one per channel in `store`, and the
// long filter made in the first of them: taps(bank) writes the taps of the
// osf branches into bank[0 .. osf), which are transformed there, so the
// taps need no memory of their own. The caller clears that buffer again.
template <class Taps>
TFftFilter FilterInChannelBuffer(std::vector<TBuffer> &store, uint32_t channels, int osf, int64_t size,
                                 bool simd, TPageArena *arena, Taps &&taps) {
  for (uint32_t c = 0; c < channels; ++c) store.push_back(ZeroedBuffer(size_t(osf * size), arena));
  double *bank[3];
  for (int r = 0; r < osf; ++r) bank[r] = store[0].data() + r * size;
  taps(bank);
  return TFftFilter(size, bank, osf, simd, arena);
}
