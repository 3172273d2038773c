#include "rateconv/lib/KaiserDesign.h"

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
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

double KaiserAlpha(double a) {
  if (a <= 21.0) return 0.0;
  if (a <= 50.0) return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
  return 0.1102 * (a - 8.7);
}

double KaiserLengthFactor() { return (StopbandAttenuation - 7.95) / 14.36; }

double KaiserWindow(int64_t n, int64_t taps, double alpha, double i0Alpha) {
  if (taps <= 1) return 1.0;
  const double m = double(taps - 1);
  double arg = 1.0 - 4.0 * double(n) * double(n) / (m * m);
  if (arg < 0.0) arg = 0.0;
  return BesselI0(alpha * std::sqrt(arg)) / i0Alpha;
}

double SincTap(int64_t n, double cutoff, double rate) {
  const double gain = 2.0 * cutoff / rate;
  if (n == 0) return gain;
  const double x = (6.283185307179586 * cutoff) * double(n) * (1.0 / rate);
  return gain * (std::sin(x) / x);
}

TPolyphaseLength PolyphaseLength(int64_t high, int64_t low, int64_t rate) {
  TPolyphaseLength p;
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
  if (t.r == 1)
    t.osf = 1;
  else if (t.r % 2 == 0)
    t.osf = 2;
  else if (t.r % 3 == 0)
    t.osf = 3;
  return t;
}
