#include "tools/SnDifEq/FilterCascade.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TFilterCoefs Section(std::vector<double> a, std::vector<double> b) {
  TFilterCoefs s;
  s.na = int32_t(a.size());
  s.a = std::move(a);
  s.nb = int32_t(b.size());
  s.b = std::move(b);
  return s;
}

// Runs interleaved frames through a cascade one frame at a time.
std::vector<double> Filtered(const std::vector<TFilterCoefs> &stages, const std::vector<double> &in,
                        uint32_t channels) {
  TFilterCascade cascade;
  cascade.Init(int32_t(stages.size()), stages.data());
  std::vector<double> out;
  TSampleVector frame;
  frame.Resize(channels);
  for (size_t i = 0; i < in.size(); i += channels) {
    for (uint32_t c = 0; c < channels; ++c) frame[c] = in[i + c];
    cascade.Process(frame, frame);
    for (uint32_t c = 0; c < channels; ++c) out.push_back(frame[c]);
  }
  return out;
}

// The recurrence written plainly, histories indexed by frame number.
std::vector<double> Reference(const std::vector<TFilterCoefs> &stages, const std::vector<double> &in,
                              uint32_t channels) {
  const size_t frames = in.size() / channels;
  std::vector<std::vector<double>> signal(channels, std::vector<double>(frames));
  for (size_t n = 0; n < frames; ++n)
    for (uint32_t c = 0; c < channels; ++c) signal[c][n] = in[n * channels + c];
  for (const TFilterCoefs &s : stages) {
    for (uint32_t c = 0; c < channels; ++c) {
      std::vector<double> y(frames);
      const std::vector<double> &x = signal[c];
      for (size_t n = 0; n < frames; ++n) {
        double sa = 0, sb = 0;
        for (int32_t m = 1; m < s.na; ++m) sa += s.a[m] * (n >= size_t(m) ? x[n - m] : 0.0);
        if (s.nb == 0) {
          y[n] = sa + s.a[0] * x[n];
          continue;
        }
        for (int32_t m = 1; m < s.nb; ++m) sb += s.b[m] * (n >= size_t(m) ? y[n - m] : 0.0);
        y[n] = ((sa - sb) + s.a[0] * x[n]) / s.b[0];
      }
      signal[c] = y;
    }
  }
  std::vector<double> out(in.size());
  for (size_t n = 0; n < frames; ++n)
    for (uint32_t c = 0; c < channels; ++c) out[n * channels + c] = signal[c][n];
  return out;
}

}  // namespace

TEST(FilterCascade, SmallSectionsByHand) {
  const std::vector<double> ramp = {1, 10, 2, 20, 3, 30, 4, 40};
  // No stage and a unity section pass the signal through.
  EXPECT_EQ(Filtered({}, ramp, 2), ramp);
  EXPECT_EQ(Filtered({Section({1.0}, {1.0})}, ramp, 2), ramp);
  // Non-recursive mean of this and the previous sample (0 before the first).
  EXPECT_EQ(Filtered({Section({0.5, 0.5}, {})}, ramp, 2),
            (std::vector<double>{0.5, 5, 1.5, 15, 2.5, 25, 3.5, 35}));
  // First-order recursion: every channel has its own impulse response.
  const std::vector<double> impulses = {1, 0, 0, 2, 0, 0, 0, 0};
  EXPECT_EQ(Filtered({Section({1.0}, {1.0, -0.5})}, impulses, 2),
            (std::vector<double>{1, 0, 0.5, 2, 0.25, 1, 0.125, 0.5}));
  // b[0] divides.
  EXPECT_EQ(Filtered({Section({1.0}, {4.0})}, ramp, 2),
            (std::vector<double>{0.25, 2.5, 0.5, 5, 0.75, 7.5, 1, 10}));
  // Two stages: the second filters the first one's output.
  EXPECT_EQ(Filtered({Section({1.0, 1.0}, {}), Section({1.0, -1.0}, {1.0})}, {1, 0, 0, 0}, 1),
            (std::vector<double>{1, 0, -1, 0}));
}

TEST(FilterCascade, MixedOrdersFollowTheRecurrenceBitForBit) {
  // Stages of different lengths share histories of the longest one; a
  // long run wraps every history many times.
  const std::vector<TFilterCoefs> stages = {
      Section({0.2, -0.3, 0.15, 0.05}, {1.0, -0.4}),
      Section({0.7}, {1.0, -1.1, 0.8, -0.2, 0.05}),
      Section({0.1, 0.2, 0.3, 0.2, 0.1, 0.05, -0.02}, {}),
      Section({1.3, 0.4}, {2.0, 0.3, -0.1}),
  };
  std::vector<double> in;
  uint32_t state = 1;
  for (int i = 0; i < 3 * 5000; ++i) {
    state = state * 214013 + 2531011;
    in.push_back(double((state >> 16) & 0x7FFF) - 16384);
  }
  EXPECT_EQ(Filtered(stages, in, 3), Reference(stages, in, 3));

  // The block form gives the same frames as the frame form.
  TFilterCascade cascade;
  cascade.Init(int32_t(stages.size()), stages.data());
  std::vector<double> block = in;
  cascade.Process(block.data(), block.data(), 1234, 3);
  cascade.Process(block.data() + 3 * 1234, block.data() + 3 * 1234, 5000 - 1234, 3);
  EXPECT_EQ(block, Reference(stages, in, 3));
  EXPECT_EQ(cascade.FramesProcessed(), 5000);
}

TEST(FilterCascade, FrameCountsOfTheVectors) {
  TFilterCoefs delay = Section({0.0, 1.0}, {1.0});
  TFilterCascade cascade;
  cascade.Init(1, &delay);
  TSampleVector three, two;
  three.Resize(3);
  two.Resize(2);
  three[0] = 1;
  three[1] = 2;
  three[2] = 3;
  cascade.Process(three, two);  // fixes 3 channels, writes 2
  EXPECT_EQ(two[0], 0);
  EXPECT_EQ(two[1], 0);
  cascade.Process(two, three);  // a short input frame: channel 2 reads 0
  EXPECT_EQ(three[0], 1);
  EXPECT_EQ(three[1], 2);
  EXPECT_EQ(three[2], 3);
  cascade.Process(two, three);
  EXPECT_EQ(three[2], 0);
  // Init again starts from rest.
  cascade.Init(1, &delay);
  three[0] = 5;
  cascade.Process(three, three);
  EXPECT_EQ(three[0], 0);
}
