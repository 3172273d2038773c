/*
 * Checks how input formats combine: the depth kept over inputs in turn, and the rate, channel,
 * depth and mask facts gathered from several inputs.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/Stream.h"
#include "tools/common/InputSet.h"

namespace {
TEST(InputSet, BestDepthOverTheInputsInOrder) {
  struct Case {
    int16_t first, second, expected;
  } cases[] = {
      {16, 24, 24}, {24, 16, 24}, {8, 16, 16},    {24, -32, -32}, {-32, 24, -32},
      {-32, -64, -64}, {-64, -32, -64}, {32, -32, -32}, {16, 16, 16},
  };
  // Starting from 0, a higher positive depth wins, a negative one wins over any positive, and of
  // two negatives the lower wins: -32 then -64 gives -64.
  for (const Case &c : cases) {
    EXPECT_EQ(BetterDepth(BetterDepth(0, c.first), c.second), c.expected)
        << c.first << " then " << c.second;
  }
}

TEST(InputSet, FactsOfMonoAndStereoAndTheFirstNonZeroMask) {
  const TStreamFormat mono{.sampleRate = 44100, .bitDepth = 16, .channels = 1};
  const TStreamFormat stereo{.sampleRate = 44100, .bitDepth = 24, .channels = 2, .channelMask = 3};
  TInputSetFacts facts;
  ASSERT_TRUE(AddInputFacts(facts, mono));
  ASSERT_TRUE(AddInputFacts(facts, stereo));
  EXPECT_EQ(facts.rate, 44100u);
  EXPECT_EQ(facts.maxChannels, 2);
  EXPECT_EQ(facts.channelSum, 3);
  EXPECT_EQ(facts.bestDepth, 24);
  // The mono input has no mask, so the stereo input's 3 is the first non-zero one.
  EXPECT_EQ(facts.firstMask, 3u);
  const TStreamFormat at48{.sampleRate = 48000, .bitDepth = 16, .channels = 2};
  EXPECT_FALSE(AddInputFacts(facts, at48));
}
}  // namespace
