/*
 * Tests for the RMS and peak meters. Each test calls Reset with a sample rate and a window or hold
 * length, then feeds one frame at a time through Update or UpdateMean. After each frame it checks
 * the per-channel levels that the meter writes into a caller-sized vector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/core/Meters.h"
#include "tests/unit/streams/StreamTestUtil.h"


TEST(Meters, RmsWindowSlidesAndForgetsOldSamples) {
  TRMSMeter m;
  m.Reset(48000, 4);
  TSampleVector levels;
  levels.Resize(1);
  // The RMS divides the sum of squares by the full window, even before the window has filled. With
  // a window of 4 and inputs of 2, the results are sqrt(4/4)=1, sqrt(8/4), sqrt(12/4) and
  // sqrt(16/4)=2. When the 0 enters, the oldest 2 leaves, giving sqrt(12/4).
  const double expect[] = {1.0, std::sqrt(2.0), std::sqrt(3.0), 2.0, std::sqrt(3.0)};
  const double in[] = {2, 2, 2, 2, 0};
  for (int i = 0; i < 5; ++i) {
    m.Update(Frame({in[i]}), levels);
    EXPECT_NEAR(levels[0], expect[i], 1e-12) << i;
  }
}

TEST(Meters, RmsWindowOneAndZeroGiveMagnitude) {
  // Windows of 0 and 1 both reduce to the absolute value of each channel's latest sample.
  for (uint32_t w : {0u, 1u}) {
    TRMSMeter m;
    m.Reset(44100, w);
    TLevelVector levels;
    levels.Resize(2);
    m.Update(Frame({-3.5, 7}), levels);
    EXPECT_DOUBLE_EQ(levels.Get(0), 3.5);
    EXPECT_DOUBLE_EQ(levels.Get(1), 7.0);
  }
}

TEST(Meters, PeakHoldsThenFollows) {
  TPeakMeter p;
  p.Reset(44100, 3);
  TSampleVector levels;
  levels.Resize(1);
  const double in[] = {5, 1, 1, 1, 1};
  // A hold of 3 keeps the peak 5 for three frames after it arrives; at the fifth frame the level
  // follows the input down to 1.
  const double expect[] = {5, 5, 5, 5, 1};
  for (int i = 0; i < 5; ++i) {
    p.Update(Frame({in[i]}), levels);
    EXPECT_EQ(levels[0], expect[i]) << i;
  }
  // A negative sample as large as the held peak restarts the hold.
  p.Reset(44100, 2);
  const double in2[] = {4, 1, -4, 1, 1, 1};
  // The -4 at index 2 restarts the two-frame hold, so 4 lasts through index 4 and the level drops
  // to 1 only at index 5.
  const double expect2[] = {4, 4, 4, 4, 4, 1};
  for (int i = 0; i < 6; ++i) {
    p.Update(Frame({in2[i]}), levels);
    EXPECT_EQ(levels[0], expect2[i]) << i;
  }
}

TEST(Meters, RebuildWithNewChannelCountAfterReset) {
  TRMSMeter m;
  TPeakMeter p;
  m.Reset(44100, 2);
  p.Reset(44100, 10);
  TSampleVector levels;
  levels.Resize(1);
  m.Update(Frame({4}), levels);
  p.Update(Frame({4}), levels);
  m.Reset(44100, 2);
  p.Clear();
  levels.Resize(3);
  m.Update(Frame({2, 4, 6}), levels);
  // The meter now has three channels with a window of 2, so channel 2 gives sqrt(6*6/2) =
  // sqrt(18).
  EXPECT_NEAR(levels[2], std::sqrt(18.0), 1e-12);
  p.Update(Frame({1, 2, 3}), levels);
  EXPECT_EQ(p.peaks.Count(), 3u);
  EXPECT_EQ(levels[0], 1.0);
}

TEST(Meters, SlidingMean) {
  TRMSMeter m;
  m.Reset(44100, 4);
  TSampleVector out;
  out.Resize(1);
  // UpdateMean also divides by the whole window: a constant 4 gives 4/4, 8/4, 12/4, 16/4, and then
  // stays at 4.
  const double expect[] = {1, 2, 3, 4, 4};
  for (double e : expect) {
    m.UpdateMean(Frame({4}), out);
    EXPECT_DOUBLE_EQ(out[0], e);
  }
  TRMSMeter z;
  z.Reset(44100, 0);
  z.UpdateMean(Frame({-2.5}), out);
  // With a zero window the mean is the sample itself, sign included.
  EXPECT_DOUBLE_EQ(out[0], -2.5);
}
