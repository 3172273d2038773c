#pragma once
// Radix-4 complex FFT shared by RealFFT and the converters' block
// convolution. Data are nc complex points interleaved as (re, im).
//
// Dif: natural order in, bit-reversed order out, kernel e^{Sign 2 pi i/L}.
// Dit: bit-reversed order in, natural order out; Dit<-Sign> undoes
// Dif<Sign> up to the factor nc. Radix-4 blocks are laid out in the order
// r = 0, 2, 1, 3, so any mix of radix 4 and 2 gives a plain bit reversal.
//
// The stages of a kernel K do the arithmetic: K::DifStage<Sign>(nc, a, len)
// and K::DitStage<Sign>(nc, a, len) run one radix-4 stage over every block
// of length len in a[0 .. nc). Once the blocks are small enough to stay in
// cache, the drivers finish one block after the other.

namespace complexfft {

constexpr int kCacheBlock = 1024;  // complex points: 16 KiB

inline void Radix2Stage(int nc, double *a) {
  for (int base = 0; base < nc; base += 2) {
    double *x = a + 2 * base;
    const double r0 = x[0], i0 = x[1];
    x[0] = r0 + x[2];
    x[1] = i0 + x[3];
    x[2] = r0 - x[2];
    x[3] = i0 - x[3];
  }
}

template <int Sign, class K>
void Dif(int nc, double *a, const K &k) {
  int len = nc;
  for (; len > kCacheBlock; len >>= 2) k.template DifStage<Sign>(nc, a, len);
  const int sub = len;
  for (int base = 0; base < nc; base += sub) {
    double *b = a + 2 * base;
    int l = sub;
    for (; l >= 4; l >>= 2) k.template DifStage<Sign>(sub, b, l);
    if (l == 2) Radix2Stage(sub, b);
  }
}

// The stages of Dif<Sign>(nc, a, k) whose length exceeds
// `block`, over the whole array (nc > block >= 4). Returns the length sub
// (nc / 4^j, the first at most `block`) at which the transform goes on as
// Dif<Sign>(sub, ...) of every block of sub points; those blocks can then
// be finished, and used, one or two at a time while they are in cache.
template <int Sign, class K>
int DifOuter(int nc, double *a, const K &k, int block) {
  int len = nc;
  for (; len > block; len >>= 2) k.template DifStage<Sign>(nc, a, len);
  return len;
}

// The stages of Dit<Sign>(nc, ...) above length sub, once every block of sub
// points has been through Dit<Sign>(sub, ...).
template <int Sign, class K>
void DitOuter(int nc, double *a, const K &k, int sub) {
  for (int l = sub * 4; l <= nc; l <<= 2) k.template DitStage<Sign>(nc, a, l);
}

template <int Sign, class K>
void Dit(int nc, double *a, const K &k) {
  int sub = nc;
  while (sub > kCacheBlock) sub >>= 2;
  int stages = 0;
  for (int l = sub; l >= 4; l >>= 2) ++stages;
  const bool radix2 = (sub >> (2 * stages)) == 2;
  for (int base = 0; base < nc; base += sub) {
    double *b = a + 2 * base;
    int l = 4;
    if (radix2) {
      Radix2Stage(sub, b);
      l = 8;
    }
    for (; l <= sub; l <<= 2) k.template DitStage<Sign>(sub, b, l);
  }
  for (int l = sub * 4; l <= nc; l <<= 2) k.template DitStage<Sign>(nc, a, l);
}

// Plain stages over a twiddle source: Source::ForStage(len) gives a callable
// (j, w) filling w[0..5] with e^{2 pi i j/len}, e^{2 pi i 2j/len} and
// e^{2 pi i 3j/len} (positive sign) for 0 <= j < len/4.
template <class Source>
struct TScalarKernel {
  const Source &source;

  template <int Sign>
  void DifStage(int nc, double *a, int len) const {
    const int q = len / 4;
    const auto twiddle = source.ForStage(len);
    for (int base = 0; base < nc; base += len) {
      double *x0 = a + 2 * base;
      double *x1 = x0 + 2 * q;
      double *x2 = x1 + 2 * q;
      double *x3 = x2 + 2 * q;
      for (int j = 0; j < q; ++j) {
        double w[6];
        twiddle(j, w);
        const double w1r = w[0], w1i = Sign * w[1], w2r = w[2], w2i = Sign * w[3];
        const double w3r = w[4], w3i = Sign * w[5];
        const int o = 2 * j;
        const double a0r = x0[o], a0i = x0[o + 1], a1r = x1[o], a1i = x1[o + 1];
        const double a2r = x2[o], a2i = x2[o + 1], a3r = x3[o], a3i = x3[o + 1];
        const double t0r = a0r + a2r, t0i = a0i + a2i;
        const double t1r = a0r - a2r, t1i = a0i - a2i;
        const double t2r = a1r + a3r, t2i = a1i + a3i;
        const double dr = a1r - a3r, di = a1i - a3i;
        const double t3r = -Sign * di, t3i = Sign * dr;  // (a1 - a3) * Sign i
        x0[o] = t0r + t2r;
        x0[o + 1] = t0i + t2i;
        double yr = t0r - t2r, yi = t0i - t2i;  // r = 2
        x1[o] = yr * w2r - yi * w2i;
        x1[o + 1] = yr * w2i + yi * w2r;
        yr = t1r + t3r;  // r = 1
        yi = t1i + t3i;
        x2[o] = yr * w1r - yi * w1i;
        x2[o + 1] = yr * w1i + yi * w1r;
        yr = t1r - t3r;  // r = 3
        yi = t1i - t3i;
        x3[o] = yr * w3r - yi * w3i;
        x3[o + 1] = yr * w3i + yi * w3r;
      }
    }
  }

  template <int Sign>
  void DitStage(int nc, double *a, int len) const {
    const int q = len / 4;
    const auto twiddle = source.ForStage(len);
    for (int base = 0; base < nc; base += len) {
      double *x0 = a + 2 * base;
      double *x1 = x0 + 2 * q;
      double *x2 = x1 + 2 * q;
      double *x3 = x2 + 2 * q;
      for (int j = 0; j < q; ++j) {
        double w[6];
        twiddle(j, w);
        const double w1r = w[0], w1i = Sign * w[1], w2r = w[2], w2i = Sign * w[3];
        const double w3r = w[4], w3i = Sign * w[5];
        const int o = 2 * j;
        const double p0r = x0[o], p0i = x0[o + 1];
        const double u1r = x1[o], u1i = x1[o + 1];  // r = 2
        const double u2r = x2[o], u2i = x2[o + 1];  // r = 1
        const double u3r = x3[o], u3i = x3[o + 1];  // r = 3
        const double p2r = u1r * w2r - u1i * w2i, p2i = u1r * w2i + u1i * w2r;
        const double p1r = u2r * w1r - u2i * w1i, p1i = u2r * w1i + u2i * w1r;
        const double p3r = u3r * w3r - u3i * w3i, p3i = u3r * w3i + u3i * w3r;
        const double s0r = p0r + p2r, s0i = p0i + p2i;
        const double s1r = p0r - p2r, s1i = p0i - p2i;
        const double s2r = p1r + p3r, s2i = p1i + p3i;
        const double dr = p1r - p3r, di = p1i - p3i;
        const double s3r = -Sign * di, s3i = Sign * dr;  // (p1 - p3) * Sign i
        x0[o] = s0r + s2r;
        x0[o + 1] = s0i + s2i;
        x1[o] = s1r + s3r;
        x1[o + 1] = s1i + s3i;
        x2[o] = s0r - s2r;
        x2[o + 1] = s0i - s2i;
        x3[o] = s1r - s3r;
        x3[o + 1] = s1i - s3i;
      }
    }
  }
};

}  // namespace complexfft
