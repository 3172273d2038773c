// Quality of the converters with double-precision samples, against the
// figures the filters are designed for (170 dB Kaiser windows).
#include <gtest/gtest.h>

#include "tests/unit/rateconv/ConverterFixture.h"

namespace {

constexpr double kMinus1dBFS = 0.8912509381337456;

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// The long filter rings for up to 0.75 s at both ends (44.1 to 11.025 kHz);
// measurements use a stretch well inside a 2.5 s signal.
std::vector<double> ConvertTone(int64_t in, int64_t out, double freq) {
  return Convert(in, out, Sine(freq, double(in), kMinus1dBFS, in * 5 / 2));
}
size_t Settled(int64_t out) { return size_t(out) * 8 / 10; }
size_t Stretch(int64_t out) { return size_t(out) * 9 / 10; }
int FftLengthFor(int64_t out) {
  int n = 16384;
  while (size_t(n) > Stretch(out)) n /= 2;
  return n;
}

}  // namespace

// Every stage-1 sample must come from a filled input slot. A slot left
// stale (the ring one frame short) shows as an isolated error near -156 dB;
// a clean converter stays below -165 dB everywhere away from the ends.
TEST(Quality, UpsampledToneHasNoResidualSpike) {
  const int64_t in = 44100, out = 48000;
  // At 44.1 to 48 kHz each block takes about 20070 input frames, and the
  // sixth block is the first to reach its last slot: 4 s cover it well
  // away from the ends.
  const std::vector<double> y = Convert(in, out, Sine(1000, in, kMinus1dBFS, in * 4));
  const size_t skip = size_t(out) / 4;
  const TSineFit fit = FitSine(y, 1000, out, skip, y.size() - 2 * skip);
  EXPECT_LT(Db(fit.worstResidual / fit.amplitude), -165.0);
}

TEST(Quality, PassbandIsFlatWithin1e7dB) {
  struct {
    int64_t in, out;
    double freq;
  } cases[] = {{44100, 48000, 20},    {44100, 48000, 1000},  {44100, 48000, 10000}, {44100, 48000, 21000},
               {48000, 44100, 20},    {48000, 44100, 1000},  {48000, 44100, 10000}, {48000, 44100, 21500},
               {32000, 48000, 15000}, {48000, 32000, 15000}, {44100, 11025, 5000},  {8000, 44100, 3900}};
  for (auto c : cases) {
    const std::vector<double> y = ConvertTone(c.in, c.out, c.freq);
    const TSineFit fit = FitSine(y, c.freq, double(c.out), Settled(c.out), Stretch(c.out));
    EXPECT_LT(std::fabs(Db(fit.amplitude / kMinus1dBFS)), 1e-7)
        << c.in << "->" << c.out << " at " << c.freq << " Hz: " << Db(fit.amplitude / kMinus1dBFS) << " dB";
  }
}

TEST(Quality, StopbandToneIsAttenuatedBy160dB) {
  struct {
    int64_t in, out;
    double freq;
  } cases[] = {{48000, 44100, 23000}, {96000, 44100, 30000}, {44100, 11025, 6000}, {48000, 32000, 17000}};
  for (auto c : cases) {
    const std::vector<double> y = ConvertTone(c.in, c.out, c.freq);
    const int n = FftLengthFor(c.out);
    const std::vector<double> p = PowerSpectrum(y, Settled(c.out), n);
    const std::vector<double> ref = PowerSpectrum(Sine(1000, double(c.out), kMinus1dBFS, n), 0, n);
    const double peakRef = *std::max_element(ref.begin(), ref.end());
    const double peak = *std::max_element(p.begin(), p.end());
    EXPECT_LT(10 * std::log10(peak / peakRef), -160.0) << c.in << "->" << c.out << " at " << c.freq;
  }
}

TEST(Quality, ThdPlusNoiseBelowMinus170dB) {
  struct {
    int64_t in, out;
  } cases[] = {{44100, 48000}, {48000, 44100}, {44100, 96000}, {96000, 44100}, {32000, 48000}, {44100, 11025}};
  for (auto c : cases) {
    const std::vector<double> y = ConvertTone(c.in, c.out, 1000);
    const double thdn = ThdPlusNoiseDb(y, 1000, double(c.out), Settled(c.out), FftLengthFor(c.out));
    EXPECT_LT(thdn, -170.0) << c.in << "->" << c.out;
    RecordProperty("thdn_" + std::to_string(c.in) + "_" + std::to_string(c.out), std::to_string(thdn));
  }
}
