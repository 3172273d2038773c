/*
 * Computes the Kaiser window, sinc taps, filter lengths and the ratio rule. The Bessel sum has a
 * four-lane AVX2 form that repeats the scalar operations exactly, so the windows come out
 * bit-identical with or without AVX2.
 */
#include "rateconv/lib/KaiserDesign.h"

#include <immintrin.h>

#include <cmath>

double BesselI0(double x) {
  // Power series sum ((x/2)^k / k!)^2; every term is positive, so summing
  // until a term no longer matters is accurate to a few ulps.
  const double h = 0.5 * x;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 1000; ++k) {
    const double f = h / k;
    term *= f * f;
    sum += term;
    // Example x = 0: the term becomes 0 at k = 1, so the loop stops with sum 1.
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

double KaiserAlpha(double a) {
  if (a <= 21.0) return 0.0;
  if (a <= 50.0) return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
  // At the fixed 170 dB this gives 0.1102 * 161.3 = 17.77526.
  return 0.1102 * (a - 8.7);
}

double KaiserLengthFactor() { return (StopbandAttenuation - 7.95) / 14.36; }

namespace {

// The argument of the window's Bessel function at tap n.
double WindowArgument(int64_t n, int64_t taps, double alpha) {
  const double m = double(taps - 1);
  double arg = 1.0 - 4.0 * double(n) * double(n) / (m * m);
  // The clamp keeps rounding from producing the sqrt of a negative. With N = 5, n = 2 the argument
  // is 1 - 16/16 = 0, so I0 = 1.
  if (arg < 0.0) arg = 0.0;
  return alpha * std::sqrt(arg);
}

// BesselI0 of four values side by side, each lane with the operations of
// BesselI0 in its order (no fused multiply-add) and ending where it ends,
// so every value agrees to the bit.
__attribute__((target("avx2"))) void BesselI0x4(const double *x, double *out) {
  const __m256d h = _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_loadu_pd(x));
  const __m256d small = _mm256_set1_pd(1e-17);
  __m256d term = _mm256_set1_pd(1.0), sum = term;
  __m256d active = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  for (int k = 1; k < 1000; ++k) {
    const __m256d f = _mm256_div_pd(h, _mm256_set1_pd(double(k)));
    term = _mm256_mul_pd(term, _mm256_mul_pd(f, f));
    // A lane adds its term only while active, and switches off by the scalar's add-then-test. It
    // therefore stops with the scalar's sum.
    sum = _mm256_blendv_pd(sum, _mm256_add_pd(sum, term), active);
    active = _mm256_andnot_pd(_mm256_cmp_pd(term, _mm256_mul_pd(small, sum), _CMP_LT_OQ), active);
    if (_mm256_movemask_pd(active) == 0) break;
  }
  _mm256_storeu_pd(out, sum);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

double KaiserWindow(int64_t n, int64_t taps, double alpha, double i0Alpha) {
  // With one tap, m would be zero.
  if (taps <= 1) return 1.0;
  return BesselI0(WindowArgument(n, taps, alpha)) / i0Alpha;
}

void KaiserWindows(int64_t first, int64_t count, int64_t taps, double alpha, double i0Alpha, double *out) {
  int64_t i = 0;
  if (taps > 1 && kHaveAvx2)
    for (; i + 4 <= count; i += 4) {
      double x[4];
      for (int k = 0; k < 4; ++k) x[k] = WindowArgument(first + i + k, taps, alpha);
      BesselI0x4(x, out + i);
      // Each group divides as KaiserWindow does. The count mod 4 leftover taps, and every tap when
      // AVX2 is missing, take the scalar path.
      for (int k = 0; k < 4; ++k) out[i + k] /= i0Alpha;
    }
  for (; i < count; ++i) out[i] = KaiserWindow(first + i, taps, alpha, i0Alpha);
}

double SincTap(int64_t n, double cutoff, double rate) {
  const double gain = 2.0 * cutoff / rate;
  if (n == 0) return gain;
  const double x = (6.283185307179586 * cutoff) * double(n) * (1.0 / rate);
  return gain * (std::sin(x) / x);
}

TPolyphaseLength PolyphaseLength(int64_t high, int64_t low, int64_t rate) {
  TPolyphaseLength p;
  // Example with high 48000 and low 44100: gap = 1950, df = 1950, fc = 22050 + 975 = 23025.
  p.gap = high / 2 - low / 2;
  p.df = double(2 * p.gap) / GuardFactor;
  p.fc = double(low / 2) + double(p.gap) / GuardFactor;
  p.taps = int64_t(double(rate) / p.df * KaiserLengthFactor() + 1.0);
  if (p.taps % 2 == 0) ++p.taps;
  return p;
}

TFftLength FftLength(int64_t rate) {
  const double d = KaiserLengthFactor();
  for (int64_t i = 1;; i *= 2) {
    const int64_t taps = FftFilterBaseLength * i - 1;
    const double df = double(rate) * d / double(taps - 1);
    // Example rate 44100: i = 1 gives df ≈ 7.6 Hz, which is under the bound, so the result is
    // {65535, 131072}.
    if (df < TransitionBand) return {taps, 2 * FftFilterBaseLength * i};
  }
}

TRatio RatioRule(int64_t in, int64_t out) {
  TRatio t;
  int64_t x = in, y = out;
  while (y != 0) {
    const int64_t m = x % y;
    x = y;
    y = m;
  }
  t.gcd = x;
  t.r = in < out ? in / t.gcd : out / t.gcd;
  // Example 44100 and 48000: gcd 300, r = 147, which is divisible by 3, so osf is 3. Any other r
  // without these factors leaves osf at 0.
  if (t.r == 1)
    t.osf = 1;
  else if (t.r % 2 == 0)
    t.osf = 2;
  else if (t.r % 3 == 0)
    t.osf = 3;
  return t;
}
