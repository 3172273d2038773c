/*
 * Checks the filter-design helpers with fixed inputs and fixed expected numbers. It covers the
 * Kaiser window parameter and length factor, the Bessel function I0, single and batched window
 * values, and sinc taps. It also covers the length rules for the polyphase and FFT paths, the
 * ratio rule and the refusal text for rate pairs. Each test stands alone and needs no call order.
 */
#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/RateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

TEST(KaiserDesign, AlphaAndLengthFactor) {
  EXPECT_EQ(KaiserAlpha(21), 0.0);
  // Above 21 and up to 50 this is Kaiser's middle formula, with A − 21 = 29.
  EXPECT_NEAR(KaiserAlpha(50), 0.5842 * std::pow(29.0, 0.4) + 0.07886 * 29, 1e-15);
  EXPECT_NEAR(KaiserAlpha(50), 4.5335, 1e-4);
  // Exact equality pins the rounding of the large-attenuation formula: 0.1102 · (170 − 8.7) =
  // 0.1102 · 161.3 = 17.77526, which comes out as this double.
  EXPECT_EQ(KaiserAlpha(170), 17.775260000000003);
  EXPECT_DOUBLE_EQ(KaiserLengthFactor(), 11.284818941504179);
}

TEST(KaiserDesign, BesselI0MeetsReferenceValues) {
  struct {
    double x, value;
  } cases[] = {{0, 1.0}, {8.5, 683.16192699011}, {12.5, 30596.335155785}, {17.77526, 4998560.2025654}};
  for (auto c : cases) {
    // The tolerance is relative, 2e-13 of each reference value, since I0 grows to millions here.
    EXPECT_NEAR(BesselI0(c.x), c.value, c.value * 2e-13) << c.x;
    // I0 is even, so the negative argument must give the very same bits.
    EXPECT_EQ(BesselI0(-c.x), BesselI0(c.x));
  }
  // At the alpha used for 170 the tolerance tightens to about 2e-15 relative.
  EXPECT_NEAR(BesselI0(KaiserAlpha(170)), 4998560.20256549, 4998560.2 * 2e-15);
  // Against the integral form I0(x) = 1/pi int_0^pi e^{x cos t} dt (Simpson).
  for (double x : {0.5, 3.0, 9.7, 15.0, 20.0}) {
    // An even count of intervals, as Simpson's rule needs.
    const int n = 20000;
    long double sum = 0;
    for (int i = 0; i <= n; ++i) {
      // The sum is kept in long double so that rounding in 20001 terms stays below the checked
      // 2e-15.
      const long double t = 3.14159265358979323846L * i / n;
      // Simpson weights 1, 4, 2, 4, …, 2, 4, 1.
      const int wgt = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
      sum += wgt * std::exp((long double)x * std::cos(t));
    }
    // Simpson gives h/3 · sum with h = pi/n, and dividing by pi leaves sum/(3n).
    const double integral = double(sum / (3 * n));
    EXPECT_NEAR(BesselI0(x) / integral, 1.0, 2e-15) << x;
  }
}

TEST(KaiserDesign, WindowAndSincTaps) {
  const double a = KaiserAlpha(170), i0 = BesselI0(a);
  // The centre tap is I0(alpha)/i0 = 1, and the outer taps of a 3-tap window get I0(0)/i0 = 1/i0.
  EXPECT_EQ(KaiserWindow(0, 3, a, i0), 1.0);
  EXPECT_DOUBLE_EQ(KaiserWindow(1, 3, a, i0), 1.0 / i0);
  EXPECT_DOUBLE_EQ(KaiserWindow(-1, 3, a, i0), 1.0 / i0);
  // 2 · 1000 / 8000 = 0.25 at the centre; at tap 2 the argument is 2pi · 1000 · 2 / 8000 = pi/2.
  EXPECT_EQ(SincTap(0, 1000, 8000), 0.25);
  EXPECT_DOUBLE_EQ(SincTap(2, 1000, 8000), 0.25 * std::sin(M_PI / 2) / (M_PI / 2));
}

// The windows computed four at a time are those of one at a time, bit for
// bit: the taps, and so every output, must not change with the path.
TEST(KaiserDesign, WindowsInBatchesEqualSingleWindows) {
  for (double alpha : {KaiserAlpha(170), KaiserAlpha(50), 0.0, 40.0})
    for (int64_t taps : {int64_t(65535), int64_t(1595), int64_t(7), int64_t(2), int64_t(1)}) {
      const double i0 = BesselI0(alpha);
      // For 2 taps and for 1 tap, half is 0, so the run starts at tap 0.
      const int64_t half = (taps - 1) / 2, first = -half;
      std::vector<double> batch(size_t(taps) + 3);
      // Asks for three windows past the last tap so the batch path's tail is compared too; single
      // calls give the reference for those positions as well.
      KaiserWindows(first, taps + 3, taps, alpha, i0, batch.data());  // three beyond the end
      for (int64_t i = 0; i < taps + 3; ++i)
        ASSERT_EQ(batch[size_t(i)], KaiserWindow(first + i, taps, alpha, i0)) << alpha << " " << taps << " " << i;
    }
}

TEST(KaiserDesign, LengthRules) {
  // The expected numbers fit gap as the distance between 72000 and 22050 (half of each rate) and
  // fc as their midpoint. Taps fit 11.2848 · 7056000/49950 ≈ 1594.1, rounded up to the odd 1595.
  TPolyphaseLength up = PolyphaseLength(144000, 44100, 7056000);
  EXPECT_EQ(up.gap, 49950);
  EXPECT_EQ(up.df, 49950);
  EXPECT_EQ(up.fc, 47025);
  EXPECT_EQ(up.taps, 1595);
  // Likewise 72000 − 24000 = 48000, the midpoint is 48000, and 11.2848 · 147 ≈ 1658.9 gives 1659.
  TPolyphaseLength down = PolyphaseLength(144000, 48000, 7056000);
  EXPECT_EQ(down.gap, 48000);
  EXPECT_EQ(down.fc, 48000);
  EXPECT_EQ(down.taps, 1659);

  struct {
    int64_t rate, taps, size;
  } fft[] = {{144000, 65535, 131072},  {580727, 65535, 131072},  {580728, 131071, 262144},
             {1161471, 131071, 262144}, {1161472, 262143, 524288}, {2304000, 262143, 524288}};
  // Each row pair holds the last rate of one size and the first rate of the next; fftSize is
  // always 2 · (taps + 1).
  for (auto c : fft) {
    TFftLength l = FftLength(c.rate);
    EXPECT_EQ(l.taps, c.taps) << c.rate;
    EXPECT_EQ(l.fftSize, c.size) << c.rate;
  }
}

TEST(KaiserDesign, RatioRule) {
  struct {
    int64_t in, out, g, r;
    int osf;
  } cases[] = {{44100, 48000, 300, 147, 3}, {48000, 44100, 300, 147, 3}, {32000, 48000, 16000, 2, 2},
               {48000, 32000, 16000, 2, 2}, {44100, 11025, 11025, 1, 1}, {11025, 44100, 11025, 1, 1},
               {8000, 44100, 100, 80, 2},   {44101, 44100, 1, 44100, 2}, {5000, 8000, 1000, 5, 0},
               {8000, 5000, 1000, 5, 0},    {1, 6, 1, 1, 1},             {6000, 7000, 1000, 6, 2}};
  for (auto c : cases) {
    // In these cases r is the smaller of the two reduced rates. osf is 1 when r is 1, 2 when r is
    // even, 3 when r is a multiple of 3 but odd, and 0 otherwise (r = 5).
    TRatio t = RatioRule(c.in, c.out);
    EXPECT_EQ(t.gcd, c.g) << c.in << "->" << c.out;
    EXPECT_EQ(t.r, c.r) << c.in << "->" << c.out;
    EXPECT_EQ(t.osf, c.osf) << c.in << "->" << c.out;
  }
}

TEST(KaiserDesign, RefusedPairsGiveTwoLines) {
  // The third argument is the channel count; r = 5 has neither factor 2 nor 3, which matches osf 0
  // above.
  EXPECT_EQ(RatePairRefusal(5000, 8000, 2),
            "Resampling from 5000Hz to 8000Hz is not supported.\n"
            "5000/gcd(5000,8000)=5 must be divided by 2 or 3.\n");
  EXPECT_EQ(RatePairRefusal(8000, 5000, 2),
            "Resampling from 8000Hz to 5000Hz is not supported.\n"
            "5000/gcd(8000,5000)=5 must be divided by 2 or 3.\n");
  // Rates outside 2 to 2147483647 get the range line in place of a ratio line.
  EXPECT_EQ(RatePairRefusal(0, 48000, 2),
            "Resampling from 0Hz to 48000Hz is not supported.\n"
            "Sample rates must be from 2Hz to 2147483647Hz.\n");
  EXPECT_EQ(RatePairRefusal(44100, -1, 2),
            "Resampling from 44100Hz to -1Hz is not supported.\n"
            "Sample rates must be from 2Hz to 2147483647Hz.\n");
  // 1 Hz has no band left (half of it in whole hertz is 0), on either side.
  for (auto [in, out] : {std::pair<int64_t, int64_t>{1, 8000}, {8000, 1}, {1, 2}}) {
    EXPECT_EQ(RatePairRefusal(in, out, 1), "Resampling from " + std::to_string(in) + "Hz to " + std::to_string(out) +
                                               "Hz is not supported.\nSample rates must be from 2Hz to 2147483647Hz.\n");
  }
  // 2 Hz is the lowest rate accepted.
  EXPECT_EQ(RatePairRefusal(2, 8000, 1), "");
  // Downsampling: the first filter's transition band (df1 wide, up to half
  // the output rate) must end above 0 Hz. From 44100 Hz (osf 1) df1 is
  // 7.59 Hz, so 18 Hz converts and 15 Hz does not; from 48000 Hz to 45 Hz
  // osf 3 makes df1 24.80 Hz.
  for (auto [in, out, df] : {std::tuple<int64_t, int64_t, const char *>{44100, 2, "7.59"},
                             {44100, 15, "7.59"}, {48000, 45, "24.80"}, {2000000, 100, "86.10"}})
    EXPECT_EQ(RatePairRefusal(in, out, 2),
              "Resampling from " + std::to_string(in) + "Hz to " + std::to_string(out) +
                  "Hz is not supported.\nThe output rate must be at least twice the filter's "
                  "transition width of " + df + "Hz.\n");
  // Just above the 15 Hz that is refused from 44100 Hz.
  EXPECT_EQ(RatePairRefusal(44100, 18, 2), "");
  EXPECT_EQ(RatePairRefusal(48000, 50, 2), "");
  // Coprime rates near the top of the range need tables far beyond memory.
  EXPECT_EQ(RatePairRefusal(2147483646, 2147483647, 1),
            "Resampling from 2147483646Hz to 2147483647Hz is not supported.\n"
            "2147483646/gcd(2147483646,2147483647)=2147483646 needs filter tables beyond 512MB.\n");
  // The size named is that of the tables alone, whatever the channels.
  for (uint32_t channels : {1u, 2u, 128u})
    EXPECT_EQ(RatePairRefusal(10000000, 10000002, channels),
              "Resampling from 10000000Hz to 10000002Hz is not supported.\n"
              "10000000/gcd(10000000,10000002)=5000000 needs 1350MB of filter tables, more than 512MB.\n");
  // Common and near-coprime pairs pass even at 1024 channels.
  for (auto pair : {std::pair<int64_t, int64_t>{44100, 48000}, {48000, 44100}, {44101, 44100},
                    {44100, 44101}, {8000, 44100}, {96000, 44100}, {44100, 11025}, {2, 4}, {4, 2},
                    {48000, 96000}})
    for (uint32_t channels : {8u, 128u, 1024u})
      EXPECT_EQ(RatePairRefusal(pair.first, pair.second, channels), "")
          << pair.first << "->" << pair.second << " " << channels;
}
