#include "rateconv/lib/ConverterCommon.h"

#include <algorithm>
#include <cmath>

#include "platform/Memory.h"
#include "rateconv/lib/ComplexFft.h"
#include "rateconv/lib/FftAvx.h"
#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/RealFft.h"

TBuffer ZeroedBuffer(size_t count, TPageArena *arena) {
  TBuffer v{TArenaAllocator<double>(arena)};
  v.reserve(count);
  SnPrefault(v.data(), count * sizeof(double));
  v.resize(count);
  return v;
}

namespace {

// Twiddles of every stage up to the longest, nc = M/2 complex points.
size_t StageDoubles(int nc) {
  size_t total = 0;
  for (int len = 4; len <= nc; len *= 2) total += size_t(3 * (len / 4) * 2);
  return total;
}

}  // namespace

int64_t FftFilterDoubles(int64_t size, int filters) {
  return int64_t(StageDoubles(int(size / 2))) + 2 * size * filters;
}

TOutputCounter::TSlice TOutputCounter::Next(int64_t produced, bool ended, uint64_t read) {
  TSlice s;
  int64_t due;
  if (init) {
    if (produced < delay) {
      delay -= produced;
      return s;
    }
    s.first = delay;
    due = produced - delay;
    init = false;
  } else {
    due = produced;
  }
  // Exact rational compare of due + written - 2 >= read * out / in.
  const __int128 scaled = __int128(read) * out;
  const __int128 total = scaled / in + 2;
  if (ended && (__int128(due) + __int128(written) - 2) * in >= scaled) {
    const __int128 k = total - __int128(written);
    s.count = k > 0 ? int64_t(k) : 0;
    s.finish = true;
  } else {
    s.count = due;
  }
  written += uint64_t(s.count);
  return s;
}

TPlanarIo::TPlanarIo(TFrameIo &io, const TConvertParams &params)
    : io(io),
      levels(params.offset, params.gain, params.depthDifference, params.depthFactor,
             params.channels, params.bound),
      nch(params.channels) {
  frame.Resize(nch);
  if (io.BlockIo()) block.resize(size_t(kBlockFrames) * nch);
}

int64_t TPlanarIo::Read(std::vector<TBuffer> &planes, int64_t pos, int64_t count) {
  std::vector<double *> p;
  for (TBuffer &plane : planes) p.push_back(plane.data());
  return Read(p.data(), pos, count);
}

int64_t TPlanarIo::Read(double *const *planes, int64_t pos, int64_t count) {
  int64_t got = 0;
  if (!io.BlockIo()) {
    for (int64_t k = 0; k < count; ++k) {
      if (io.ReadFrame(frame)) {
        levels.InFrame(frame.Data(), nch);
        for (uint32_t c = 0; c < nch; ++c) planes[c][pos + k] = frame.Get(c);
        ++got;
      } else {
        for (uint32_t c = 0; c < nch; ++c) planes[c][pos + k] = 0.0;
      }
    }
    return got;
  }
  while (got < count) {
    const uint32_t want = uint32_t(std::min<int64_t>(count - got, kBlockFrames));
    const uint32_t n = io.ReadFrames(block.data(), want);
    if (n == 0) break;
    for (uint32_t c = 0; c < nch; ++c) levels.InPlane(c, block.data(), nch, planes[c] + pos + got, n);
    got += n;
  }
  for (uint32_t c = 0; c < nch; ++c) std::fill(planes[c] + pos + got, planes[c] + pos + count, 0.0);
  return got;
}

void TPlanarIo::Write(const std::vector<TBuffer> &planes, int64_t first, int64_t count) {
  if (!io.BlockIo()) {
    for (int64_t k = 0; k < count; ++k) {
      double *v = frame.Data();
      for (uint32_t c = 0; c < nch; ++c) v[c] = planes[c][size_t(first + k)];
      levels.OutValues(v, nch);
      io.WriteFrame(frame);
    }
    return;
  }
  for (int64_t done = 0; done < count;) {
    const uint32_t n = uint32_t(std::min<int64_t>(count - done, kBlockFrames));
    for (uint32_t c = 0; c < nch; ++c)
      levels.OutPlane(c, planes[c].data() + first + done, block.data(), nch, n);
    io.WriteFrames(block.data(), n);
    done += n;
  }
}

namespace {

// The radix-4 stages of the block convolution: AVX2 where the processor
// has it, plain code otherwise.
struct TConvolutionKernel {
  const TFftFilter::TStages &stages;
  bool avx;

  template <int Sign>
  void DifStage(int nc, double *a, int len) const {
    if (Sign == 1 && avx)
      AvxDifStage(nc, a, len, stages.Stage(len));
    else
      complexfft::TScalarKernel<TFftFilter::TStages>{stages}.template DifStage<Sign>(nc, a, len);
  }
  template <int Sign>
  void DitStage(int nc, double *a, int len) const {
    if (Sign == -1 && avx)
      AvxDitStage(nc, a, len, stages.Stage(len));
    else
      complexfft::TScalarKernel<TFftFilter::TStages>{stages}.template DitStage<Sign>(nc, a, len);
  }
};

unsigned ReverseBits(unsigned v, int bits) {
  unsigned r = 0;
  for (int i = 0; i < bits; ++i, v >>= 1) r = (r << 1) | (v & 1);
  return r;
}

}  // namespace

namespace {

std::vector<double *> Pointers(std::vector<std::vector<double>> &bank, int64_t size) {
  std::vector<double *> p;
  for (std::vector<double> &h : bank) {
    h.resize(size_t(size), 0.0);
    p.push_back(h.data());
  }
  return p;
}

}  // namespace

TFftFilter::TFftFilter(int64_t size, std::vector<std::vector<double>> bank, bool allowAvx)
    : TFftFilter(size, Pointers(bank, size).data(), int(bank.size()), allowAvx) {}

TFftFilter::TFftFilter(int64_t size, double *const *bank, int filters, bool allowAvx, TPageArena *arena)
    : m(size), avx(allowAvx && FftAvxAvailable()) {
  const int nc = int(m / 2);
  // The longest stage's twiddles are computed; every shorter stage's
  // e^{2 pi i pj/len} is the longest one's at pj (nc/len), to the last bit:
  // the angle 2 pi pj / len is formed with both factors scaled by a power
  // of two.
  stages.offset.assign(32, 0);
  const size_t total = StageDoubles(nc);
  stages.table = ZeroedBuffer(total, arena);
  for (int len = nc, start = int(total); len >= 4; len /= 2) {
    start -= 3 * (len / 4) * 2;
    stages.offset[size_t(__builtin_ctz(unsigned(len)))] = size_t(start);
  }
  if (nc >= 4) {
    double *longest = stages.table.data() + stages.offset[size_t(__builtin_ctz(unsigned(nc)))];
    const int q = nc / 4;
    for (int p = 1; p <= 3; ++p)
      for (int j = 0; j < q; ++j) {
        const double angle = 2.0 * M_PI * double(int64_t(p) * j) / nc;
        longest[2 * ((p - 1) * q + j)] = std::cos(angle);
        longest[2 * ((p - 1) * q + j) + 1] = std::sin(angle);
      }
    for (int len = 4; len < nc; len *= 2) {
      double *t = stages.table.data() + stages.offset[size_t(__builtin_ctz(unsigned(len)))];
      const int scale = nc / len;
      for (int p = 1; p <= 3; ++p)
        for (int j = 0; j < len / 4; ++j, t += 2) {
          const double *from = longest + 2 * ((p - 1) * q + j * scale);
          t[0] = from[0];
          t[1] = from[1];
        }
    }
  }
  // The filters' spectra in the packed layout. The transform's tables live
  // in the first filter's coefficient arrays until those are computed:
  // pages taken for a moment and given back would be first touched twice.
  const int n = int(m);
  products.resize(size_t(filters));
  for (TProduct &t : products) {
    t.coefA = ZeroedBuffer(size_t(2 * nc), arena);
    t.coefB = ZeroedBuffer(size_t(2 * nc), arena);
  }
  {
    std::vector<int> ip(size_t(RealFFTWorkInts(n)), 0);
    double *w = products[0].coefA.data();
    for (int f = 0; f < filters; ++f) RealFFT(n, 1, bank[f], ip.data(), w);
    // The loop below sets every coefficient but those of position 0, which
    // no product reads: they are zeros, as in the other arrays.
    std::fill_n(w, 2, 0.0);
  }
  for (size_t f = 0; f < products.size(); ++f) {
    products[f].h0 = bank[f][0];
    products[f].hn = bank[f][1];
  }

  // With W = e^{2 pi i k/M}: X_k = a Z_k + b conj Z_{N-k}, a = (1 - iW)/2,
  // b = (1 + iW)/2, and the inverse steps mirror them; multiplied out:
  // A = ((1 + sin) H_k + (1 - sin) conj H_{N-k}) / 2,
  // B = (i cos / 2) (H_k - conj H_{N-k}).
  int bits = 0;
  while ((1 << bits) < nc) ++bits;
  for (int p = 1; p < nc; ++p) {
    const int k = int(ReverseBits(unsigned(p), bits));
    const int kc = nc - k;
    const double angle = 2.0 * M_PI * k / n;
    const double s = std::sin(angle), co = std::cos(angle);
    for (size_t f = 0; f < products.size(); ++f) {
      const double *h = bank[f];
      TProduct &t = products[f];
      const double hr = h[size_t(2 * k)], hi = h[size_t(2 * k + 1)];
      const double cr = h[size_t(2 * kc)], ci = -h[size_t(2 * kc + 1)];
      t.coefA[size_t(2 * p)] = 0.5 * ((1 + s) * hr + (1 - s) * cr);
      t.coefA[size_t(2 * p + 1)] = 0.5 * ((1 + s) * hi + (1 - s) * ci);
      const double dr = hr - cr, di = hi - ci;
      t.coefB[size_t(2 * p)] = -0.5 * co * di;
      t.coefB[size_t(2 * p + 1)] = 0.5 * co * dr;
    }
  }
}

void TFftFilter::MultiplyPairs(const TProduct &f, const double *b, double *out, int bs, int from,
                               int to) const {
  if (bs >= 4 && avx) return AvxSpectralPairs(b, out, f.coefA.data(), f.coefB.data(), bs, from, to);
  for (int p = from; p < to; ++p) {
    const int q = 3 * bs - 1 - p;
    const double *zp = b + 2 * p, *zq = b + 2 * q;
    double *yp = out + 2 * p, *yq = out + 2 * q;
    const double *ap = f.coefA.data() + 2 * p, *bp = f.coefB.data() + 2 * p;
    const double *aq = f.coefA.data() + 2 * q, *bq = f.coefB.data() + 2 * q;
    const double pr = zp[0], pi = zp[1], qr = zq[0], qi = zq[1];
    // A Z_p + B conj(Z_q)
    yp[0] = ap[0] * pr - ap[1] * pi + bp[0] * qr + bp[1] * qi;
    yp[1] = ap[0] * pi + ap[1] * pr + bp[1] * qr - bp[0] * qi;
    yq[0] = aq[0] * qr - aq[1] * qi + bq[0] * pr + bq[1] * pi;
    yq[1] = aq[0] * qi + aq[1] * qr + bq[1] * pr - bq[0] * pi;
  }
}

void TFftFilter::MultiplyFirst(const TProduct &f, double *b, int count) const {
  // Bin 0 holds (sum of even, sum of odd samples); bin N/2 (position 1)
  // pairs with itself.
  const double x0 = b[0] + b[1], xn = b[0] - b[1];
  const double y0 = f.h0 * x0, yn = f.hn * xn;
  b[0] = 0.5 * (y0 + yn);
  b[1] = 0.5 * (y0 - yn);
  const double zr = b[2], zi = b[3];
  const double ar = f.coefA[2], ai = f.coefA[3], br = f.coefB[2], bi = f.coefB[3];
  b[2] = ar * zr - ai * zi + br * zr + bi * zi;
  b[3] = ar * zi + ai * zr + bi * zr - br * zi;
  for (int bs = 2; bs < count; bs <<= 1) MultiplyPairs(f, b, b, bs, bs, bs + bs / 2);
}

// After the long forward stages the spectrum falls into pieces of `sub`
// points that the rest of the forward transform, the product and the first
// stages of the inverse finish one after the other while they are in cache.
// The product pairs positions p and 3 bs - 1 - p inside each bit-reversed
// block [bs, 2 bs): so the first piece of sub points holds its own pairs,
// and every later piece of the lower half of [bs, 2 bs) is taken together
// with its mirror image in the upper half.
int TFftFilter::Outer(double *b) const {
  const int nc = int(m / 2);
  if (nc <= kFusedBlock) return nc;
  return complexfft::DifOuter<1>(nc, b, TConvolutionKernel{stages, avx}, kFusedBlock);
}

template <class Piece>
void TFftFilter::Pieces(int sub, Piece &&piece) const {
  const int nc = int(m / 2);
  piece(0, 0, 0, sub);
  for (int bs = sub; bs < nc; bs <<= 1)
    for (int base = bs; base < bs + bs / 2; base += sub)
      piece(base, 3 * bs - base - sub, bs, std::min(base + sub, bs + bs / 2));
}

void TFftFilter::ForwardPiece(double *b, int base, int mirror, int sub) const {
  const TConvolutionKernel kernel{stages, avx};
  complexfft::Dif<1>(sub, b + 2 * base, kernel);
  if (mirror != base) complexfft::Dif<1>(sub, b + 2 * mirror, kernel);
}

void TFftFilter::ProductPiece(const TProduct &f, const double *b, double *out, int base, int bs, int to,
                              int sub) const {
  if (bs == 0) {
    // The first piece is small; its product works in place.
    if (out != b) std::copy(b, b + 2 * sub, out);
    MultiplyFirst(f, out, sub);
  } else {
    // The pairs of [base, to) cover the piece and its mirror image.
    MultiplyPairs(f, b, out, bs, base, to);
  }
}

void TFftFilter::InversePiece(double *b, int base, int mirror, int sub) const {
  const TConvolutionKernel kernel{stages, avx};
  complexfft::Dit<-1>(sub, b + 2 * base, kernel);
  if (mirror != base) complexfft::Dit<-1>(sub, b + 2 * mirror, kernel);
}

void TFftFilter::InverseOuter(double *b, int sub) const {
  if (sub < int(m / 2)) complexfft::DitOuter<-1>(int(m / 2), b, TConvolutionKernel{stages, avx}, sub);
}

void TFftFilter::Split(double *const *blocks, size_t count, double *const *out) const {
  const size_t nf = products.size();
  int sub = 0;
  for (size_t c = 0; c < count; ++c) sub = Outer(blocks[c]);
  // Filter by filter over all blocks: a piece's coefficients are read from
  // memory once for all channels.
  Pieces(sub, [&](int base, int mirror, int bs, int to) {
    for (size_t c = 0; c < count; ++c) ForwardPiece(blocks[c], base, mirror, sub);
    // Filter 0 last: its result may take the place of the block.
    for (size_t f = nf; f-- > 0;)
      for (size_t c = 0; c < count; ++c) {
        double *o = out[c * nf + f];
        ProductPiece(products[f], blocks[c], o, base, bs, to, sub);
        InversePiece(o, base, mirror, sub);
      }
  });
  for (size_t k = 0; k < count * nf; ++k) InverseOuter(out[k], sub);
}

void TFftFilter::Merge(double *const *in, size_t count) const {
  const size_t nf = products.size();
  int sub = 0;
  for (size_t k = 0; k < count * nf; ++k) sub = Outer(in[k]);
  // Filter by filter over all channels, as in Split.
  Pieces(sub, [&](int base, int mirror, int bs, int to) {
    for (size_t f = 0; f < nf; ++f)
      for (size_t c = 0; c < count; ++c) {
        double *x = in[c * nf + f], *sum = in[c * nf];
        ForwardPiece(x, base, mirror, sub);
        ProductPiece(products[f], x, x, base, bs, to, sub);
        if (f == 0) continue;
        for (int i = 2 * base; i < 2 * (base + sub); ++i) sum[i] += x[i];
        if (mirror != base)
          for (int i = 2 * mirror; i < 2 * (mirror + sub); ++i) sum[i] += x[i];
      }
    for (size_t c = 0; c < count; ++c) InversePiece(in[c * nf], base, mirror, sub);
  });
  for (size_t c = 0; c < count; ++c) InverseOuter(in[c * nf], sub);
}

void TFftFilter::BranchProduct(double *x, int f) const {
  const int sub = Outer(x);
  Pieces(sub, [&](int base, int mirror, int bs, int to) {
    ForwardPiece(x, base, mirror, sub);
    ProductPiece(products[size_t(f)], x, x, base, bs, to, sub);
  });
}

void TFftFilter::SumInverse(double *const *x) const {
  const size_t nf = products.size();
  int sub = int(m / 2);
  while (sub > kFusedBlock) sub >>= 2;
  double *sum = x[0];
  // Summed in the order of Merge: the products of filters 1, 2, ... added
  // to the one of filter 0.
  Pieces(sub, [&](int base, int mirror, int, int) {
    for (size_t f = 1; f < nf; ++f) {
      for (int i = 2 * base; i < 2 * (base + sub); ++i) sum[i] += x[f][i];
      if (mirror != base)
        for (int i = 2 * mirror; i < 2 * (mirror + sub); ++i) sum[i] += x[f][i];
    }
    InversePiece(sum, base, mirror, sub);
  });
  InverseOuter(sum, sub);
}

void TFftFilter::Forward(double *block) const {
  const int sub = Outer(block);
  Pieces(sub, [&](int base, int mirror, int, int) { ForwardPiece(block, base, mirror, sub); });
}

void TFftFilter::BranchInverse(const double *block, double *out, int f) const {
  int sub = int(m / 2);
  while (sub > kFusedBlock) sub >>= 2;
  Pieces(sub, [&](int base, int mirror, int bs, int to) {
    ProductPiece(products[size_t(f)], block, out, base, bs, to, sub);
    InversePiece(out, base, mirror, sub);
  });
  InverseOuter(out, sub);
}
