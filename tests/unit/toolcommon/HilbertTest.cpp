#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tools/common/HilbertTransformer.h"

namespace {
constexpr double kPi = std::numbers::pi;

// Runs `frames` frames of x(n) on one channel.
template <class Signal>
void Feed(THilbertTransformer &h, int frames, Signal x, std::vector<double> &i,
         std::vector<double> &q) {
  TSampleVector in, ip, qu;
  in.Resize(1);
  ip.Resize(1);
  qu.Resize(1);
  for (int n = 0; n < frames; ++n) {
    in[0] = x(n);
    h.Process(in, ip, qu);
    i.push_back(ip[0]);
    q.push_back(qu[0]);
  }
}
}  // namespace

TEST(Hilbert, ShortDesignsAndTheirGain) {
  struct Case {
    int32_t tap;
    int32_t n;
  } cases[] = {{2, 2}, {3, 2}, {7, 6}, {1025, 1024},
               // below 2 the shortest filter stands in: no read outside the
               // ring, no 0/0, no negative allocation
               {1, 2}, {0, 2}, {-5, 2}, {INT32_MIN, 2}};
  for (const Case &c : cases) {
    THilbertTransformer h;
    EXPECT_EQ(h.Design(c.tap), 1);
    EXPECT_EQ(h.Taps(), c.n) << c.tap;
    ASSERT_EQ(h.Coefficients().size(), size_t(c.n));
    EXPECT_GT(h.Gain(), 0.0);
  }
  THilbertTransformer h;
  h.Design(3);
  EXPECT_DOUBLE_EQ(h.Coefficients()[0], 0.54);
  EXPECT_DOUBLE_EQ(h.Coefficients()[1], -0.54);
  EXPECT_DOUBLE_EQ(h.Gain(), 1.08);

  h.Design(6);
  // c[N/2 + m] = -w/(2m+1), c[N/2 - 1 - m] = +w/(2m+1), w of the Hamming
  // window at the tap's distance from the centre.
  for (int m = 0; m < 3; ++m) {
    const int k = 2 * m + 1;
    const double w = 0.54 - 0.46 * std::cos(2 * kPi * (6 + k) / 12.0);
    EXPECT_DOUBLE_EQ(h.Coefficients()[3 + m], -w / k);
    EXPECT_DOUBLE_EQ(h.Coefficients()[2 - m], w / k);
  }
  h.Design(1024);
  EXPECT_NEAR(h.Gain(), 1.5707, 1e-4);
}

// An impulse shows both paths: the in-phase one is a delay of N - 1, the
// quadrature one the coefficients over the gain at the even delays.
TEST(Hilbert, ImpulseResponse) {
  THilbertTransformer h;
  h.Design(8);
  std::vector<double> i, q;
  Feed(h, 20, [](int n) { return n == 0 ? 1.0 : 0.0; }, i, q);
  for (int n = 0; n < 20; ++n) {
    EXPECT_EQ(i[n], n == 7 ? 1.0 : 0.0) << n;
    const double want = (n % 2 == 0 && n / 2 < 8) ? h.Coefficients()[n / 2] / h.Gain() : 0.0;
    EXPECT_DOUBLE_EQ(q[n], want) << n;
  }
}

// A tone cos(2 pi f n) gives cos on the in-phase output and -sin (ahead by
// 90 degrees) on the quadrature output, both delayed by N - 1, with the
// quadrature gain exactly 1 at a quarter of the rate.
TEST(Hilbert, QuadratureLeadsByNinetyDegrees) {
  struct Case {
    int32_t tap;
    double f;  // cycles per frame
    double tolerance;
  } cases[] = {
      {16, 0.25, 1e-12}, {64, 0.25, 1e-12}, {64, 1.0 / 40, 5e-3},
      {256, 0.1, 1e-3},  {1024, 0.05, 1e-3}, {1024, 0.4, 1e-3},
  };
  for (const Case &c : cases) {
    THilbertTransformer h;
    h.Design(c.tap);
    const int d = h.Delay();
    std::vector<double> i, q;
    const int frames = 2 * c.tap + 400;
    Feed(h, frames, [&](int n) { return std::cos(2 * kPi * c.f * n); }, i, q);
    for (int n = 2 * c.tap; n < frames; ++n) {
      const double phase = 2 * kPi * c.f * (n - d);
      EXPECT_NEAR(i[n], std::cos(phase), 1e-12);
      ASSERT_NEAR(q[n], -std::sin(phase), c.tolerance) << "tap " << c.tap << " f " << c.f << " n " << n;
    }
    for (int n = 0; n < d; ++n) ASSERT_EQ(i[n], 0.0);
  }
}

TEST(Hilbert, ConstantInputAndRedesign) {
  THilbertTransformer h;
  h.Design(32);
  std::vector<double> i, q;
  Feed(h, 200, [](int) { return 0.5; }, i, q);
  EXPECT_EQ(i[31], 0.5);
  EXPECT_EQ(i[30], 0.0);
  EXPECT_NEAR(q.back(), 0.0, 1e-15);

  // A second design starts again from silence.
  h.Design(32);
  i.clear();
  q.clear();
  Feed(h, 31, [](int) { return 0.5; }, i, q);
  EXPECT_EQ(i.back(), 0.0);
}

// Two channels keep apart; a frame's channels beyond an output's count are
// dropped there.
TEST(Hilbert, ChannelsAreIndependent) {
  THilbertTransformer h;
  h.Design(4);
  TSampleVector in, ip, qu;
  in.Resize(2);
  ip.Resize(2);
  qu.Resize(1);
  for (int n = 0; n < 10; ++n) {
    in[0] = n;
    in[1] = -2.0 * n;
    h.Process(in, ip, qu);
    if (n >= 3) {
      EXPECT_EQ(ip[0], n - 3);
      EXPECT_EQ(ip[1], -2.0 * (n - 3));
    }
  }
}

// Long filters go partly through FFT blocks: every output must equal the
// plain sum over the taps, for any length (with and without a partial last
// partition) and with several channels, from the first frame on.
TEST(Hilbert, BlockConvolutionEqualsDirectSum) {
  for (int32_t tap : {64, 66, 130, 200, 1024, 3001}) {
    THilbertTransformer h;
    h.Design(tap);
    const int n = h.Taps();
    const int frames = 4 * n + 3 * THilbertTransformer::kBlock + 17;
    std::vector<double> x[3];
    uint32_t seed = 7;
    for (auto &v : x)
      for (int t = 0; t < frames; ++t) {
        seed = seed * 214013 + 2531011;
        v.push_back(double((seed >> 16) & 0x7FFF) - 16384.0);
      }
    TSampleVector in, ip, qu;
    in.Resize(3);
    ip.Resize(3);
    qu.Resize(3);
    double worst = 0.0;
    for (int t = 0; t < frames; ++t) {
      for (int c = 0; c < 3; ++c) in[c] = x[c][t];
      h.Process(in, ip, qu);
      for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (int j = 0; j < n && t - 2 * j >= 0; ++j) sum += h.Coefficients()[j] * x[c][t - 2 * j];
        worst = std::max(worst, std::fabs(qu[c] - sum / h.Gain()));
        ASSERT_EQ(ip[c], t >= n - 1 ? x[c][t - n + 1] : 0.0);
      }
    }
    EXPECT_LT(worst, 1e-9) << "tap " << tap;  // inputs up to 16384
  }
}

// Whole blocks through the FFT filter, full and partial ones: every
// quadrature output equals the plain sum over the taps, the in-phase output
// is the input taps - 1 frames ago, output channels past both halves are 0
// and an output with fewer channels gets what fits.
TEST(Hilbert, WholeBlocksEqualDirectSum) {
  for (int32_t tap : {4, 64, 1024}) {
    for (uint32_t outChannels : {5u, 3u}) {
      THilbertTransformer h;
      h.Design(tap);
      THilbertBlocks blocks;
      blocks.Design(h, 2);
      const int n = h.Taps();
      const uint32_t most = blocks.BlockFrames();
      const int frames = int(2 * most + most / 3);
      std::vector<double> x[2];
      uint32_t seed = 11;
      for (auto &v : x)
        for (int t = 0; t < frames; ++t) {
          seed = seed * 214013 + 2531011;
          v.push_back(double((seed >> 16) & 0x7FFF) - 16384.0);
        }
      // The filter reads the frames before a block from its input: zeros
      // before the first.
      const size_t kept = blocks.Kept();
      std::vector<double> in((kept + size_t(frames)) * 2, 0.0), work(blocks.WorkValues());
      for (int t = 0; t < frames; ++t)
        for (int c = 0; c < 2; ++c) in[(kept + size_t(t)) * 2 + c] = x[c][t];
      std::vector<double> out(size_t(most) * outChannels, -1.0);
      double worst = 0.0;
      for (int start = 0; start < frames;) {
        const uint32_t got = std::min<uint32_t>(most, uint32_t(frames - start));
        blocks.Filter(in.data() + (kept + size_t(start)) * 2, got, out.data(), outChannels, work.data());
        for (uint32_t f = 0; f < got; ++f) {
          const int t = start + int(f);
          const double *o = out.data() + size_t(f) * outChannels;
          for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(o[c], t >= n - 1 ? x[c][t - n + 1] : 0.0) << "tap " << tap << " frame " << t;
            if (2 + c >= int(outChannels)) continue;
            double sum = 0.0;
            for (int j = 0; j < n && t - 2 * j >= 0; ++j) sum += h.Coefficients()[j] * x[c][t - 2 * j];
            worst = std::max(worst, std::fabs(o[2 + c] - sum / h.Gain()));
          }
          if (outChannels > 4) {
            ASSERT_EQ(o[4], 0.0);
          }
        }
        start += int(got);
      }
      EXPECT_LT(worst, 1e-9) << "tap " << tap;  // inputs up to 16384
    }
  }
}

