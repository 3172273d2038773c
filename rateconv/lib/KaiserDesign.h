#pragma once
// Kaiser-windowed sinc design shared by the up and down converters: the
// window, the tap formula, the two filter-length rules and the ratio rule.
// Every converter run uses the same fixed parameters.

#include <cstdint>

constexpr double StopbandAttenuation = 170.0;   // dB the window is designed for
constexpr double TransitionBand = 100.0;        // Hz, FFT-stage upper bound
constexpr int64_t FftFilterBaseLength = 65536;  // FFT-stage length step
constexpr double GuardFactor = 2.0;

// Modified Bessel function of the first kind, order 0.
double BesselI0(double x);
double KaiserAlpha(double attenuation);
// (A - 7.95) / 14.36 for the fixed attenuation.
double KaiserLengthFactor();

// Window value of tap n (-(N-1)/2 .. (N-1)/2) of an N-tap filter.
double KaiserWindow(int64_t n, int64_t taps, double alpha, double i0Alpha);
// KaiserWindow of taps first .. first + count - 1 into out, bit for bit,
// four Bessel sums at a time where the processor has AVX2.
void KaiserWindows(int64_t first, int64_t count, int64_t taps, double alpha, double i0Alpha, double *out);
// (2 fc / fs) sinc(2 pi fc n / fs).
double SincTap(int64_t n, double cutoff, double rate);

// Hands tap(k, w(n) h(n)) for every tap k = n + (N-1)/2 of an N-tap
// windowed-sinc filter (N odd). Window and sinc are even functions, bit for
// bit (n enters squared, and sin(-x)/-x = sin(x)/x exactly), so each value
// is computed once and handed out for n and -n: half the Bessel sums.
template <class Tap>
void WindowedSincTaps(int64_t taps, double cutoff, double rate, Tap &&tap) {
  const double alpha = KaiserAlpha(StopbandAttenuation);
  const double i0Alpha = BesselI0(alpha);
  const int64_t half = (taps - 1) / 2;
  constexpr int64_t kPiece = 256;
  double window[kPiece];
  for (int64_t first = 0; first <= half; first += kPiece) {
    const int64_t count = half + 1 - first < kPiece ? half + 1 - first : kPiece;
    KaiserWindows(first, count, taps, alpha, i0Alpha, window);
    for (int64_t i = first; i < first + count; ++i) {
      const double v = window[i - first] * SincTap(i, cutoff, rate);
      tap(half + i, v);
      if (i != 0) tap(half - i, v);
    }
  }
}

struct TPolyphaseLength {
  int64_t gap = 0;
  double df = 0, fc = 0;
  int64_t taps = 0;  // odd
};
// A stage between a high rate and a low rate, designed at `rate`.
TPolyphaseLength PolyphaseLength(int64_t high, int64_t low, int64_t rate);

struct TFftLength {
  int64_t taps = 0;     // odd
  int64_t fftSize = 0;  // power of two
};
TFftLength FftLength(int64_t rate);

struct TRatio {
  int64_t gcd = 0;
  int64_t r = 0;    // in/gcd when upsampling, out/gcd when downsampling
  int osf = 0;      // 0: the pair cannot be converted
};
TRatio RatioRule(int64_t in, int64_t out);
