/*
 * Radix-4 butterfly stages and the spectral pair product of the block convolution, written with
 * AVX2/FMA intrinsics so that each 256-bit register holds two complex values as (re, im, re, im).
 * The Dif stage leaves each block's quarters in the order 0, 2, 1, 3. The Dit stage reads them
 * back in that same order.
 */
#include "rateconv/lib/FftAvx.h"

#include <immintrin.h>

bool FftAvxAvailable() {
  // A function-local static, so the processor is queried once on the first call. Both features are
  // needed because the stages use 256-bit doubles and fused multiply-add.
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return available;
}

namespace {

// Compiles each helper for AVX2/FMA whatever the build's target flags, so they may only run after
// FftAvxAvailable has returned true.
#define SN_AVX __attribute__((target("avx2,fma"))) inline

// (a re, a im) * (w re, w im) for two complex values at once.
SN_AVX __m256d Mul(__m256d a, __m256d w) {
  // Broadcast each real and each imaginary part of w over its pair, and swap a to (im, re).
  // fmaddsub then subtracts in the even lanes and adds in the odd ones, giving (ar wr - ai wi, ai
  // wr + ar wi).
  const __m256d wr = _mm256_movedup_pd(w);
  const __m256d wi = _mm256_permute_pd(w, 0xF);
  const __m256d swapped = _mm256_permute_pd(a, 0x5);
  return _mm256_fmaddsub_pd(a, wr, _mm256_mul_pd(swapped, wi));
}

// a * conj(w).
SN_AVX __m256d MulConj(__m256d a, __m256d w) {
  // fmsubadd flips which lanes add and which subtract, giving (ar wr + ai wi, ai wr - ar wi).
  const __m256d wr = _mm256_movedup_pd(w);
  const __m256d wi = _mm256_permute_pd(w, 0xF);
  const __m256d swapped = _mm256_permute_pd(a, 0x5);
  return _mm256_fmsubadd_pd(a, wr, _mm256_mul_pd(swapped, wi));
}

// d * (sign i): (re, im) -> (-sign im, sign re).
SN_AVX __m256d TimesI(__m256d d, __m256d signs) {
  // Swap re and im, then scale. Signs (-1, 1) give i d; signs (1, -1) give -i d.
  return _mm256_mul_pd(_mm256_permute_pd(d, 0x5), signs);
}

}  // namespace

namespace {

// The stages of length 4 have no twiddles; one block is two registers.
__attribute__((target("avx2,fma"))) void AvxDifStage4(int nc, double *a) {
  const __m256d plusI = _mm256_setr_pd(-1.0, 1.0, -1.0, 1.0);
  for (int base = 0; base < nc; base += 4) {
    double *x = a + 2 * base;
    const __m256d lo = _mm256_loadu_pd(x), hi = _mm256_loadu_pd(x + 4);  // [a0 a1] [a2 a3]
    const __m256d s = _mm256_add_pd(lo, hi), d = _mm256_sub_pd(lo, hi);  // [t0 t2] [t1 a1-a3]
    const __m256d p = _mm256_permute2f128_pd(s, d, 0x20);                // [t0 t1]
    __m256d q = _mm256_permute2f128_pd(s, d, 0x31);                      // [t2 a1-a3]
    q = _mm256_blend_pd(q, TimesI(q, plusI), 0xC);                       // [t2 t3]
    const __m256d y01 = _mm256_add_pd(p, q), y23 = _mm256_sub_pd(p, q);  // [y0 y1] [y2 y3]
    _mm256_storeu_pd(x, _mm256_permute2f128_pd(y01, y23, 0x20));         // [y0 y2]
    _mm256_storeu_pd(x + 4, _mm256_permute2f128_pd(y01, y23, 0x31));     // [y1 y3]
  }
}

__attribute__((target("avx2,fma"))) void AvxDitStage4(int nc, double *a) {
  const __m256d minusI = _mm256_setr_pd(1.0, -1.0, 1.0, -1.0);
  for (int base = 0; base < nc; base += 4) {
    double *x = a + 2 * base;
    const __m256d lo = _mm256_loadu_pd(x), hi = _mm256_loadu_pd(x + 4);  // [p0 p2] [p1 p3]
    const __m256d p = _mm256_permute2f128_pd(lo, hi, 0x20);              // [p0 p1]
    const __m256d q = _mm256_permute2f128_pd(lo, hi, 0x31);              // [p2 p3]
    const __m256d s = _mm256_add_pd(p, q);                               // [s0 s2]
    __m256d d = _mm256_sub_pd(p, q);                                     // [s1 p1-p3]
    d = _mm256_blend_pd(d, TimesI(d, minusI), 0xC);                      // [s1 s3]
    const __m256d e = _mm256_permute2f128_pd(s, d, 0x20);                // [s0 s1]
    const __m256d f = _mm256_permute2f128_pd(s, d, 0x31);                // [s2 s3]
    _mm256_storeu_pd(x, _mm256_add_pd(e, f));
    _mm256_storeu_pd(x + 4, _mm256_sub_pd(e, f));
  }
}

}  // namespace

__attribute__((target("avx2,fma"))) void AvxDifStage(int nc, double *a, int len, const double *tw) {
  if (len == 4) return AvxDifStage4(nc, a);
  // Quarters and the three twiddle arrays are each 2q doubles apart. Since o steps two complex
  // values at a time, q must be even.
  const int q = len / 4;
  const double *w1 = tw, *w2 = tw + 2 * q, *w3 = tw + 4 * q;
  const __m256d plusI = _mm256_setr_pd(-1.0, 1.0, -1.0, 1.0);
  for (int base = 0; base < nc; base += len) {
    double *x0 = a + 2 * base;
    double *x1 = x0 + 2 * q;
    double *x2 = x1 + 2 * q;
    double *x3 = x2 + 2 * q;
    for (int o = 0; o < 2 * q; o += 4) {
      const __m256d a0 = _mm256_loadu_pd(x0 + o), a1 = _mm256_loadu_pd(x1 + o);
      const __m256d a2 = _mm256_loadu_pd(x2 + o), a3 = _mm256_loadu_pd(x3 + o);
      const __m256d t0 = _mm256_add_pd(a0, a2), t1 = _mm256_sub_pd(a0, a2);
      const __m256d t2 = _mm256_add_pd(a1, a3);
      const __m256d t3 = TimesI(_mm256_sub_pd(a1, a3), plusI);
      _mm256_storeu_pd(x0 + o, _mm256_add_pd(t0, t2));
      // Results go to bit-reversed quarters: output 2 (t0 - t2, twiddle w^2j) lands in the second
      // quarter and output 1 (twiddle w^j) in the third.
      _mm256_storeu_pd(x1 + o, Mul(_mm256_sub_pd(t0, t2), _mm256_loadu_pd(w2 + o)));
      _mm256_storeu_pd(x2 + o, Mul(_mm256_add_pd(t1, t3), _mm256_loadu_pd(w1 + o)));
      _mm256_storeu_pd(x3 + o, Mul(_mm256_sub_pd(t1, t3), _mm256_loadu_pd(w3 + o)));
    }
  }
}

__attribute__((target("avx2,fma"))) void AvxDitStage(int nc, double *a, int len, const double *tw) {
  if (len == 4) return AvxDitStage4(nc, a);
  const int q = len / 4;
  const double *w1 = tw, *w2 = tw + 2 * q, *w3 = tw + 4 * q;
  const __m256d minusI = _mm256_setr_pd(1.0, -1.0, 1.0, -1.0);
  for (int base = 0; base < nc; base += len) {
    double *x0 = a + 2 * base;
    double *x1 = x0 + 2 * q;
    double *x2 = x1 + 2 * q;
    double *x3 = x2 + 2 * q;
    for (int o = 0; o < 2 * q; o += 4) {
      const __m256d p0 = _mm256_loadu_pd(x0 + o);
      // The second quarter is read as p2 and the third as p1, matching where the Dif stage wrote
      // them. Conjugate twiddles undo the forward rotation.
      const __m256d p2 = MulConj(_mm256_loadu_pd(x1 + o), _mm256_loadu_pd(w2 + o));
      const __m256d p1 = MulConj(_mm256_loadu_pd(x2 + o), _mm256_loadu_pd(w1 + o));
      const __m256d p3 = MulConj(_mm256_loadu_pd(x3 + o), _mm256_loadu_pd(w3 + o));
      const __m256d s0 = _mm256_add_pd(p0, p2), s1 = _mm256_sub_pd(p0, p2);
      const __m256d s2 = _mm256_add_pd(p1, p3);
      const __m256d s3 = TimesI(_mm256_sub_pd(p1, p3), minusI);
      _mm256_storeu_pd(x0 + o, _mm256_add_pd(s0, s2));
      _mm256_storeu_pd(x1 + o, _mm256_add_pd(s1, s3));
      _mm256_storeu_pd(x2 + o, _mm256_sub_pd(s0, s2));
      _mm256_storeu_pd(x3 + o, _mm256_sub_pd(s1, s3));
    }
  }
}

__attribute__((target("avx2,fma"))) void AvxSpectralPairs(const double *b, double *out, const double *ca,
                                                          const double *cb, int bs, int from, int to) {
  // Two positions p, p + 1 against q, q - 1 (q = 3 bs - 1 - p): the q side
  // is loaded as [q - 1, q] and its halves swapped.
  for (int p = from; p < to; p += 2) {
    // The partners of p and p + 1 are 3 bs - 1 - p and 3 bs - 2 - p. Loading at the lower one gets
    // them reversed, so the halves are swapped. Example with bs = 4, p = 4: q = 6, the load [6, 7]
    // becomes [7, 6], set against [4, 5].
    const int q = 3 * bs - 2 - p;  // the lower of q, q - 1
    const __m256d zp = _mm256_loadu_pd(b + 2 * p);
    const __m256d zq = _mm256_permute2f128_pd(_mm256_loadu_pd(b + 2 * q), _mm256_loadu_pd(b + 2 * q), 0x01);
    const __m256d ap = _mm256_loadu_pd(ca + 2 * p), bp = _mm256_loadu_pd(cb + 2 * p);
    const __m256d aq0 = _mm256_loadu_pd(ca + 2 * q), bq0 = _mm256_loadu_pd(cb + 2 * q);
    const __m256d aq = _mm256_permute2f128_pd(aq0, aq0, 0x01), bq = _mm256_permute2f128_pd(bq0, bq0, 0x01);
    // A Z + B conj(Z')
    const __m256d np = _mm256_add_pd(Mul(zp, ap), MulConj(bp, zq));
    // Every load comes before the stores, which is what lets out be the spectrum itself.
    const __m256d nq = _mm256_add_pd(Mul(zq, aq), MulConj(bq, zp));
    _mm256_storeu_pd(out + 2 * p, np);
    _mm256_storeu_pd(out + 2 * q, _mm256_permute2f128_pd(nq, nq, 0x01));
  }
}
