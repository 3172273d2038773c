#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/common/DelayLine.h"

namespace {
TSampleVector Vec(std::vector<double> v) {
  TSampleVector f;
  f.Resize(uint32_t(v.size()));
  for (uint32_t i = 0; i < v.size(); ++i) f[i] = v[i];
  return f;
}

// Feeds frames 1, 2, 3, ... (channel c carries 10 * c + frame number) and
// returns what comes out of each channel.
std::vector<std::vector<double>> Feed(TDelayLine &line, uint32_t channels, int frames,
                                     uint32_t outChannels, int firstFrame = 1) {
  std::vector<std::vector<double>> out(outChannels);
  TSampleVector in, y;
  in.Resize(channels);
  y.Resize(outChannels);
  for (int n = firstFrame; n < firstFrame + frames; ++n) {
    for (uint32_t c = 0; c < channels; ++c) in[c] = 10.0 * c + n;
    EXPECT_EQ(line.Process(in, y), 1);
    for (uint32_t c = 0; c < outChannels; ++c) out[c].push_back(y[c]);
  }
  return out;
}

// What channel c must carry after a delay of d frames.
std::vector<double> Delayed(uint32_t c, int d, int frames, int firstFrame = 1) {
  std::vector<double> v;
  for (int n = firstFrame; n < firstFrame + frames; ++n)
    v.push_back(n - d >= firstFrame ? 10.0 * c + n - d : 0.0);
  return v;
}
}  // namespace

TEST(DelayLine, PerChannelDelaysFromTheList) {
  struct Case {
    std::vector<double> delays;
    uint32_t channels;
    std::vector<int> expected;  // frames of delay per channel
  } cases[] = {
      {{2, 0}, 3, {2, 0, 0}},  // the last value serves the channels beyond the list
      {{}, 2, {0, 0}},
      {{2.9}, 1, {2}},
      {{-1.5, 0.99, 1}, 3, {0, 0, 1}},
      {{5, 1, 3, 7}, 2, {5, 1}},  // values beyond the channel count are ignored
  };
  for (const Case &c : cases) {
    TDelayLine line;
    line.delays = Vec(c.delays);
    const auto out = Feed(line, c.channels, 8, c.channels);
    for (uint32_t ch = 0; ch < c.channels; ++ch)
      EXPECT_EQ(out[ch], Delayed(ch, c.expected[ch], 8)) << "channel " << ch;
  }
  // Delays from outside are never cast unchecked.
  EXPECT_EQ(DelayFrames(1e300), INT32_MAX);
  EXPECT_EQ(DelayFrames(std::nan("")), 0);
  EXPECT_EQ(DelayFrames(-1e300), 0);
}

TEST(DelayLine, SetDelayServesEveryChannelAndRestartsFromZeros) {
  TDelayLine line;
  line.SetDelay(3);
  auto out = Feed(line, 2, 6, 2);
  EXPECT_EQ(out[0], Delayed(0, 3, 6));
  EXPECT_EQ(out[1], Delayed(1, 3, 6));

  // A new delay discards what the line held: zeros first again.
  line.SetDelay(2);
  out = Feed(line, 2, 4, 2, 7);
  EXPECT_EQ(out[0], Delayed(0, 2, 4, 7));

  line.SetDelay(-5);
  out = Feed(line, 2, 3, 2);
  EXPECT_EQ(out[1], Delayed(1, 0, 3));
}

// An output with fewer elements drops the surplus channels, whose rings
// still advance.
TEST(DelayLine, ShortOutputStillAdvancesEveryRing) {
  TDelayLine line;
  line.SetDelay(1);
  Feed(line, 3, 4, 1);  // frames 1..4, channel 2 seen only inside the line
  const auto out = Feed(line, 3, 2, 3, 5);
  EXPECT_EQ(out[2], (std::vector<double>{24.0, 25.0}));
}

// The raw form serves frames in place, as a block loop hands them over.
TEST(DelayLine, InPlaceInterleavedFrames) {
  TDelayLine line;
  line.delays = Vec({1, 2});
  std::vector<double> block = {1, 10, 2, 20, 3, 30, 4, 40};
  for (size_t i = 0; i < block.size(); i += 2) line.Process(&block[i], &block[i], 2);
  EXPECT_EQ(block, (std::vector<double>{0, 0, 1, 0, 2, 10, 3, 20}));
}

// Long delays grow their rings with the frames that go in; the output is
// the same as from a ring made whole at once, through the growth, the
// moment the ring fills and its wrapping after that.
TEST(DelayLine, GrowingRingsDelayExactly) {
  for (int d : {1, 3, 4095, 4096, 4097, 10000}) {
    TDelayLine line;
    line.SetDelay(d);
    const int frames = 2 * d + 7;
    const auto out = Feed(line, 2, frames, 2);
    EXPECT_EQ(out[0], Delayed(0, d, frames)) << "delay " << d;
    EXPECT_EQ(out[1], Delayed(1, d, frames)) << "delay " << d;
  }
}

// What the line holds and has not given out yet: the last min(n, delay)
// frames, oldest first, while filling and after wrapping.
TEST(DelayLine, HeldFramesOldestFirst) {
  for (int d : {1, 5, 5000}) {
    for (int n : {0, 1, d - 1, d, d + 1, 3 * d + 2}) {
      if (n < 0) continue;
      TDelayLine line;
      line.SetDelay(d);
      Feed(line, 2, n, 2);
      const int64_t held = line.Held();
      ASSERT_EQ(held, std::min(n, d)) << "delay " << d << ", " << n << " frames";
      double frame[2];
      for (int64_t i = 0; i < held; ++i) {
        line.HeldFrame(i, frame, 2);
        const double number = double(n - held + 1 + i);  // frames are numbered from 1
        ASSERT_EQ(frame[0], number) << "delay " << d << ", " << n << " frames, i " << i;
        ASSERT_EQ(frame[1], 10.0 + number);
      }
    }
  }
  // Channels of different delays line up at the newest frame; a channel
  // beyond the rings gives 0.
  TDelayLine line;
  line.delays = Vec({3, 1});
  Feed(line, 2, 10, 2);
  ASSERT_EQ(line.Held(), 3);
  std::vector<double> held;
  double frame[3];
  for (int64_t i = 0; i < 3; ++i) {
    line.HeldFrame(i, frame, 3);
    held.insert(held.end(), frame, frame + 3);
  }
  EXPECT_EQ(held, (std::vector<double>{8, 0, 0, 9, 0, 0, 10, 20, 0}));
}
