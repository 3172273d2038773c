#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/core/Random.h"
#include "tools/common/EnvelopeFollower.h"

namespace {
TSampleVector One(double x) {
  TSampleVector v;
  v.Resize(1);
  v[0] = x;
  return v;
}
}  // namespace

TEST(EnvelopeFollower, Coefficients) {
  struct Case {
    uint32_t rate;
    double attack, release;
    double attackCoef, releaseCoef;
  } cases[] = {
      {48000, 0.001, 0.01, std::exp(-1.0 / 48), std::exp(-1.0 / 480)},
      {48000, 0.0, -1.0, 0.0, 0.0},
      {0, 0.5, 0.5, 0.0, 0.0},
      {44100, std::nan(""), 0.1, 0.0, std::exp(-1.0 / 4410)},
  };
  for (const Case &c : cases) {
    TEnvelopeFollower f;
    f.Init(c.rate, c.attack, c.release);
    EXPECT_DOUBLE_EQ(f.attackCoef, c.attackCoef);
    EXPECT_DOUBLE_EQ(f.releaseCoef, c.releaseCoef);
  }
  TEnvelopeFollower f;
  f.Init(48000, 0.001, 0.001);
  EXPECT_NEAR(f.attackCoef, 0.979382, 1e-6);
}

TEST(EnvelopeFollower, StepResponse) {
  TEnvelopeFollower f;
  f.Init(48000, 0.001, 0.0);
  TSampleVector y;
  y.Resize(1);
  for (int n = 0; n < 48; ++n) f.Process(One(1.0), y);
  EXPECT_NEAR(y[0], 1.0 - std::exp(-1.0), 1e-12);
  // Release 0: a falling input is taken over at once.
  f.Process(One(0.1), y);
  EXPECT_DOUBLE_EQ(y[0], 0.1);
  // A magnitude equal to the state rises with the attack coefficient.
  f.Init(48000, 0.001, 1.0);
  f.Process(One(-0.1), y);
  EXPECT_DOUBLE_EQ(f.state[0], 0.1 * f.attackCoef - 0.1 * (1 - f.attackCoef));
}

TEST(EnvelopeFollower, SignedAndUnsignedConverge) {
  TEnvelopeFollower u, s;
  u.Init(1000, 0.005, 0.005);
  s.Init(1000, 0.005, 0.005);
  TSampleVector y, z;
  y.Resize(1);
  z.Resize(1);
  for (int n = 0; n < 500; ++n) {
    u.Process(One(-0.25), y);
    s.ProcessSigned(One(-0.25), z);
  }
  EXPECT_NEAR(y[0], 0.25, 1e-12);
  EXPECT_NEAR(z[0], -0.25, 1e-12);
}

// NaN or infinity on the way in must not stick in the state (an instant
// follower would even turn infinity into 0 * inf = NaN).
TEST(EnvelopeFollower, NonFiniteInputDoesNotStick) {
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    for (double coef : {0.0, 0.01}) {
      TEnvelopeFollower f;
      f.Init(1000, coef, coef);
      TSampleVector y;
      y.Resize(1);
      f.Process(One(0.5), y);
      f.Process(One(bad), y);
      EXPECT_TRUE(std::isfinite(y[0]));
      for (int n = 0; n < 200; ++n) f.Process(One(0.5), y);
      EXPECT_NEAR(y[0], 0.5, 1e-6) << bad << " " << coef;
    }
  }
}

TEST(DetectorTimes, ParseRmsTimes) {
  struct Case {
    const char *text;
    double window, attack, release;
  } cases[] = {
      {"20", 0.02, 9, 9},           {"20:5:100", 0.02, 0.005, 0.1},
      {"20:5:100:7", 0.02, 0.005, 0.1}, {"abc", 9, 9, 9},
      {":5", 9, 9, 9},              {"20:x:100", 0.02, 9, 9},
      {"inf:5", 9, 9, 9},           {"0x10", 0, 9, 9},
  };
  for (const Case &c : cases) {
    TDetectorTimes t{9, 9, 9};
    ParseRmsTimes(t, c.text);
    EXPECT_DOUBLE_EQ(t.window, c.window) << c.text;
    EXPECT_DOUBLE_EQ(t.attack, c.attack) << c.text;
    EXPECT_DOUBLE_EQ(t.release, c.release) << c.text;
    TDetectorTimes a{9, 9, 9};
    ParseAvgTimes(a, c.text);
    EXPECT_DOUBLE_EQ(a.window, t.window);
  }
  EXPECT_EQ(RmsDetectorHelp(),
            "-rms w:a:r        rms-detector parameters:"
            "\n                    w = rms-window   [ms]"
            "\n                    a = attack  time [ms]"
            "\n                    r = release time [ms]");
  EXPECT_DOUBLE_EQ(Sqrt2 * Sqrt2, 2.0);
}

TEST(Detectors, SetUpFromRateAndWindow) {
  struct Case {
    uint32_t rate;
    double window;
    int32_t delay;
    uint32_t rmsWindow, meanWindow;
  } cases[] = {
      {44100, 0.05, 1102, 2205, 2204}, {48000, 0.05, 1200, 2401, 2400},
      {44100, 0.00002, 0, 1, 0},       {44100, -1.0, 0, 1, 0},
      {44100, std::nan(""), 0, 1, 0},  {192000, 1e12, INT32_MAX / 2, INT32_MAX, INT32_MAX - 1},
  };
  for (const Case &c : cases) {
    TDetectorTimes t{c.window, 0.01, 0.1};
    TRmsDetector rms;
    rms.Setup(c.rate, t);
    EXPECT_EQ(DetectorHalfWindow(c.rate, c.window), c.delay);
    EXPECT_EQ(rms.meter.windowFrames, c.rmsWindow);
    EXPECT_DOUBLE_EQ(rms.delay.delays[0], c.delay);
    EXPECT_DOUBLE_EQ(rms.follower.attackCoef, std::exp(-1.0 / (0.01 * c.rate)));
    TMeanDetector mean;
    mean.Setup(c.rate, t);
    EXPECT_EQ(mean.meter.windowFrames, c.meanWindow);
  }
}

// A tiny window at 44.1 kHz: delay 0, and the level of a single frame is
// its magnitude (RMS) or the value itself (mean).
TEST(Detectors, WindowOfOneFrame) {
  TDetectorTimes t{0.00002, 0, 0};
  TRmsDetector rms;
  TMeanDetector mean;
  rms.Setup(44100, t);
  mean.Setup(44100, t);
  TSampleVector d, e;
  d.Resize(1);
  e.Resize(1);
  rms.Process(One(-3.0), d, e);
  EXPECT_EQ(d[0], -3.0);
  EXPECT_DOUBLE_EQ(e[0], 3.0);
  mean.Process(One(-3.0), d, e);
  EXPECT_DOUBLE_EQ(e[0], -3.0);
}

// Float noise, a second of exact digital silence, noise again: the running
// sums cancel to (almost) zero in the silence; the detector must never give
// NaN or infinity, and the second burst must be measured like the first.
TEST(Detectors, SilenceBetweenBurstsStaysFinite) {
  const uint32_t rate = 8000;
  TDetectorTimes t{0.05, 0.002, 0.05};
  for (int kind = 0; kind < 2; ++kind) {
    TRmsDetector rms;
    TMeanDetector mean;
    rms.Setup(rate, t);
    mean.Setup(rate, t);
    TSampleVector x, d, e;
    x.Resize(2);
    d.Resize(2);
    e.Resize(2);
    SnSeedRand(1);
    double first = 0, second = 0;
    const int burst = 2 * rate, silence = rate;
    for (int n = 0; n < 2 * burst + silence; ++n) {
      const bool loud = n < burst || n >= burst + silence;
      for (int c = 0; c < 2; ++c)
        x[c] = loud ? (SnRand() / 32767.0 - 0.5) * 1.7 + (kind ? 0.3 : 0.0) : 0.0;
      if (kind == 0) rms.Process(x, d, e);
      else mean.Process(x, d, e);
      for (int c = 0; c < 2; ++c) ASSERT_TRUE(std::isfinite(e[c]) && std::isfinite(d[c])) << n;
      if (n == burst - 1) first = e[0];
      if (n == 2 * burst + silence - 1) second = e[0];
    }
    EXPECT_GT(std::fabs(first), 0.1);
    EXPECT_NEAR(second, first, 0.1 * std::fabs(first)) << kind;
  }
}

// The detectors on plain arrays do the operations of their frame forms:
// the same delayed frames and envelopes to the bit, across the window's
// wrap and a stretch of silence.
TEST(Detectors, PlainArraysMatchFrames) {
  const TDetectorTimes t{0.003, 0.001, 0.02};
  for (int kind = 0; kind < 2; ++kind) {
    TRmsDetector rmsA, rmsB;
    TMeanDetector meanA, meanB;
    rmsA.Setup(8000, t);
    rmsB.Setup(8000, t);
    meanA.Setup(8000, t);
    meanB.Setup(8000, t);
    TSampleVector x, d, e;
    x.Resize(3);
    d.Resize(3);
    e.Resize(3);
    double pd[3], pe[3];
    SnSeedRand(7);
    for (int n = 0; n < 2000; ++n) {
      for (int c = 0; c < 3; ++c) x[c] = n > 900 && n < 1200 ? 0.0 : SnRand() - 16384.0 * c;
      if (kind == 0) {
        rmsA.Process(x, d, e);
        rmsB.Process(x.data, pd, pe, 3);
      } else {
        meanA.Process(x, d, e);
        meanB.Process(x.data, pd, pe, 3);
      }
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(pd[c], d[c]) << kind << " frame " << n;
        ASSERT_EQ(pe[c], e[c]) << kind << " frame " << n;
      }
    }
  }
}

// The block detector against the frame detector: the same loudest envelope
// to the bit at every frame, and the delayed frame Delay() frames back,
// for channel counts with and without a pair, blocks cut at any length,
// a stretch of silence, and a value whose square overflows (the window's
// sum then is no number for a window's length).
TEST(Detectors, BlocksMatchFrames) {
  struct Case {
    uint32_t channels;
    double window;
    uint32_t block;
  } cases[] = {{1, 0.003, 100}, {2, 0.003, 77},  {2, 0.00002, 5}, {3, 0.004, 64},
               {4, 0.001, 1000}, {5, 0.002, 333}};
  for (const Case &k : cases) {
    const TDetectorTimes t{k.window, 0.001, 0.02};
    const uint32_t n = k.channels, frames = 3000;
    TRmsDetector frame;
    frame.Setup(8000, t);
    TBlockRmsDetector block;
    block.Setup(8000, t, n);
    // The frames after the window's zeros, as the block loop lays them out.
    const uint32_t history = block.History();
    std::vector<double> in(size_t(history + frames) * n, 0.0);
    SnSeedRand(3);
    for (uint32_t f = 0; f < frames; ++f)
      for (uint32_t c = 0; c < n; ++c) {
        double &x = in[size_t(history + f) * n + c];
        x = f > 1000 && f < 1600 ? 0.0 : SnRand() - 16384.0 * (c % 2);
        if (f == 2500 && c == n - 1) x = 1e300;
      }
    std::vector<double> loudest(frames);
    for (uint32_t f = 0; f < frames; f += k.block)
      block.Loudest(&in[size_t(history + f) * n], std::min(k.block, frames - f), &loudest[f]);
    std::vector<double> d(n), e(n);
    for (uint32_t f = 0; f < frames; ++f) {
      frame.Process(&in[size_t(history + f) * n], d.data(), e.data(), n);
      ASSERT_EQ(loudest[f], *std::max_element(e.begin(), e.end())) << n << " frame " << f;
      for (uint32_t c = 0; c < n; ++c)
        ASSERT_EQ(in[size_t(history + f - block.Delay()) * n + c], d[c]) << n << " frame " << f;
    }
  }
}
