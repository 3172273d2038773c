#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/Memory.h"
#include "rateconv/lib/ConverterCommon.h"
#include "rateconv/lib/WorkerPool.h"
#include "tests/unit/rateconv/ConverterFixture.h"

// The longest cases run one rate pair each, so that a run spreads them over
// the processors.
namespace {
using RatePair = std::pair<int64_t, int64_t>;
class RatePairTest : public testing::TestWithParam<RatePair> {};
std::string RatePairName(const testing::TestParamInfo<RatePair> &info) {
  return std::to_string(info.param.first) + "to" + std::to_string(info.param.second);
}
}  // namespace

TEST(Upsampler, PlanValues) {
  struct {
    int64_t in, out;
    int osf;
    int64_t fs1, fs2, n1, ny, nx, phases, q, n2, m, ds, t, rpinc, initial;
  } cases[] = {
      {44100, 48000, 3, 7056000, 144000, 1595, 160, 10, 480, 49, 65535, 131072, 10922, 20081, 3211264, 5},
      {11025, 44100, 1, 44100, 44100, 31, 4, 8, 4, 1, 65535, 131072, 32767, 16393, 65536, 4},
      {32000, 48000, 2, 96000, 96000, 35, 3, 12, 6, 1, 65535, 131072, 16383, 21858, 65536, 6},
  };
  for (auto c : cases) {
    TUpsamplePlan p;
    ASSERT_TRUE(PlanUpsample(c.in, c.out, 2, p)) << c.in;
    EXPECT_EQ(p.osf, c.osf);
    EXPECT_EQ(p.fs1, c.fs1);
    EXPECT_EQ(p.fs2, c.fs2);
    EXPECT_EQ(p.n1, c.n1);
    EXPECT_EQ(p.ny, c.ny);
    EXPECT_EQ(p.nx, c.nx);
    EXPECT_EQ(p.phases, c.phases);
    EXPECT_EQ(p.q, c.q);
    EXPECT_EQ(p.n2, c.n2);
    EXPECT_EQ(p.m, c.m);
    EXPECT_EQ(p.ds, c.ds);
    EXPECT_EQ(p.t, c.t) << c.in;
    EXPECT_EQ(p.rpinc, c.rpinc);
    EXPECT_EQ(p.initialLength, c.initial) << c.in;
  }
  TUpsamplePlan p;
  ASSERT_TRUE(PlanUpsample(44100, 48000, 2, p));
  EXPECT_EQ(p.gap, 49950);
  EXPECT_EQ(p.fc1, 47025);
  EXPECT_EQ(p.fc2, 22050);
  // Beyond 32-bit products: computed, not refused.
  ASSERT_TRUE(PlanUpsample(44100, 44101, 2, p));
  EXPECT_EQ(p.fs1, 44100LL * 44101);
  EXPECT_EQ(p.rpinc, 65536LL * 44100 / 2);
}

TEST(Downsampler, PlanValues) {
  struct {
    int64_t in, out;
    int osf;
    int64_t fs1, fs2, n1, m, n2, ny, nx, u, ds;
  } cases[] = {
      {48000, 44100, 3, 144000, 7056000, 65535, 131072, 1659, 49, 34, 160, 10040},
      {44100, 11025, 1, 44100, 44100, 65535, 131072, 1, 1, 1, 4, 8192},
      {96000, 48000, 1, 96000, 96000, 65535, 131072, 1, 1, 1, 2, 16384},
      {48000, 32000, 2, 96000, 96000, 65535, 131072, 47, 1, 48, 3, 10930},
  };
  for (auto c : cases) {
    TDownsamplePlan p;
    ASSERT_TRUE(PlanDownsample(c.in, c.out, 2, p)) << c.in;
    EXPECT_EQ(p.osf, c.osf);
    EXPECT_EQ(p.fs1, c.fs1);
    EXPECT_EQ(p.fs2, c.fs2);
    EXPECT_EQ(p.n1, c.n1);
    EXPECT_EQ(p.m, c.m);
    EXPECT_EQ(p.n2, c.n2) << c.in;
    EXPECT_EQ(p.ny, c.ny);
    EXPECT_EQ(p.nx, c.nx);
    EXPECT_EQ(p.u, c.u);
    EXPECT_EQ(p.ds, c.ds) << c.in << "->" << c.out;
  }
  TDownsamplePlan p;
  ASSERT_TRUE(PlanDownsample(48000, 44100, 2, p));
  EXPECT_NEAR(p.df1, 24.7965, 1e-4);
  EXPECT_NEAR(p.fc1, 22037.6017, 1e-4);
  EXPECT_EQ(p.fc2, 48000);
  ASSERT_TRUE(PlanDownsample(44100, 11025, 2, p));
  EXPECT_NEAR(p.fc1, (11025 - 7.5939) / 2, 1e-3);
}

struct TLengthCase {
  int64_t in, out, frames, expect;
};
void PrintTo(const TLengthCase &c, std::ostream *os) {
  *os << c.in << "->" << c.out << " n=" << c.frames << " expect=" << c.expect;
}
class OutputLength : public testing::TestWithParam<TLengthCase> {};
TEST_P(OutputLength, IsFloorOfScaledInputPlusTwo) {
  const TLengthCase c = GetParam();
  std::vector<double> x(size_t(c.frames));
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.01 * double(i));
  const std::vector<double> y = Convert(c.in, c.out, x);
  EXPECT_EQ(int64_t(y.size()), c.expect);
  EXPECT_EQ(int64_t(y.size()), c.frames * c.out / c.in + 2);
  if (c.frames == 0) {
    for (double v : y) EXPECT_EQ(v, 0.0);
  }
}
INSTANTIATE_TEST_SUITE_P(
    RateConverters, OutputLength,
    testing::Values(TLengthCase{44100, 48000, 44100, 48002}, TLengthCase{44100, 48000, 0, 2},
                    TLengthCase{44100, 48000, 1000, 1090}, TLengthCase{48000, 44100, 48000, 44102},
                    TLengthCase{48000, 44100, 30000, 27564}, TLengthCase{48000, 44100, 0, 2},
                    TLengthCase{11025, 44100, 3001, 12006}, TLengthCase{32000, 48000, 70001, 105003},
                    TLengthCase{8000, 44100, 777, 4285}, TLengthCase{44100, 11025, 50001, 12502},
                    TLengthCase{96000, 48000, 7, 5}, TLengthCase{48000, 32000, 65537, 43693},
                    TLengthCase{96000, 44100, 100000, 45939}, TLengthCase{44101, 44100, 5000, 5001},
                    TLengthCase{44100, 44101, 5000, 5002},
                    // The smallest rates.
                    TLengthCase{2, 4, 10, 22}, TLengthCase{4, 2, 11, 7}, TLengthCase{2, 12, 5, 32},
                    TLengthCase{6, 2, 10, 5}),
    [](const testing::TestParamInfo<TLengthCase> &info) {
      return std::to_string(info.param.in) + "to" + std::to_string(info.param.out) + "_" +
             std::to_string(info.param.frames) + "frames";
    });

TEST(RateConverters, ToneKeepsAmplitudeAndArrivesWithinAFrame) {
  struct {
    int64_t in, out;
    double delay;  // output frames
  } cases[] = {{44100, 48000, 0.354}, {48000, 44100, 0.43}};
  for (auto c : cases) {
    const std::vector<double> y = Convert(c.in, c.out, Sine(1000, double(c.in), 1000, c.in));
    const TSineFit fit = FitSine(y, 1000, double(c.out), size_t(c.out) / 4, size_t(c.out) / 2);
    EXPECT_NEAR(fit.amplitude, 1000, 1000 * 1e-5);
    const double late = -fit.phase / (2 * M_PI * 1000 / double(c.out));
    EXPECT_NEAR(late, c.delay, 0.005) << c.in << "->" << c.out;
  }
}

TEST(RateConverters, ShortInputStartsAtTheFirstOutputFrame) {
  // An impulse in frame 0 of a short input peaks in output frame 0 or 1.
  for (auto pair : {std::pair<int64_t, int64_t>{44100, 48000}, {48000, 44100}, {11025, 44100}, {44100, 11025}}) {
    std::vector<double> x(300, 0.0);
    x[0] = 1.0;
    x[150] = 1.0;
    const std::vector<double> y = Convert(pair.first, pair.second, x);
    ASSERT_EQ(int64_t(y.size()), 300 * pair.second / pair.first + 2);
    size_t peak = 0;
    for (size_t i = 0; i < y.size() / 4; ++i)
      if (std::fabs(y[i]) > std::fabs(y[peak])) peak = i;
    EXPECT_LE(peak, 1u) << pair.first << "->" << pair.second;
  }
}

TEST(RateConverters, ConstantInputStaysConstantAwayFromTheEnds) {
  for (auto pair : {std::pair<int64_t, int64_t>{44100, 48000}, {32000, 48000}, {48000, 44100}, {48000, 32000}}) {
    const std::vector<double> y = Convert(pair.first, pair.second, std::vector<double>(size_t(pair.first), 0.5));
    const size_t n = y.size();
    double worst = 0;
    for (size_t i = n / 3; i < 2 * n / 3; ++i) worst = std::max(worst, std::fabs(y[i] - 0.5));
    EXPECT_LT(worst, 0.5e-7) << pair.first << "->" << pair.second;
  }
}

TEST(RateConverters, ChannelsAreIndependentAndGetOffsetGainAndDepth) {
  for (auto pair : {std::pair<int64_t, int64_t>{44100, 48000}, {48000, 44100}}) {
    const int64_t frames = 5000;
    const std::vector<double> a = Sine(440, double(pair.first), 100, frames);
    const std::vector<double> b = Sine(3000, double(pair.first), 50, frames);
    std::vector<double> inter;
    for (int64_t i = 0; i < frames; ++i) {
      inter.push_back(a[size_t(i)]);
      inter.push_back(b[size_t(i)]);
    }
    TMemoryIo io(2, inter);
    TConvertParams p = Params(pair.first, pair.second, 2);
    p.offset.Resize(2);
    p.offset[0] = 1.0;
    p.offset[1] = -2.0;
    p.gain.Resize(2);
    p.gain[0] = 2.0;
    p.gain[1] = 0.5;
    p.depthDifference = 8;  // 16-bit input to 24-bit output
    p.depthFactor = 256;
    ASSERT_EQ(pair.first < pair.second ? Upsample(io, p) : Downsample(io, p), 0);
    std::vector<double> a2(a), b2(b);
    for (double &v : a2) v = (v + 1.0) * 2.0;
    for (double &v : b2) v = (v - 2.0) * 0.5;
    const std::vector<double> ya = Convert(pair.first, pair.second, a2);
    const std::vector<double> yb = Convert(pair.first, pair.second, b2);
    const std::vector<double> ca = io.Channel(0), cb = io.Channel(1);
    ASSERT_EQ(ca.size(), ya.size());
    for (size_t i = 0; i < ya.size(); ++i) {
      ASSERT_EQ(ca[i], ya[i] * 256.0) << i;
      ASSERT_EQ(cb[i], yb[i] * 256.0) << i;
    }
    // And down in depth: a division.
    TMemoryIo io2(1, a);
    TConvertParams q = Params(pair.first, pair.second);
    q.depthDifference = -8;
    q.depthFactor = 256;
    ASSERT_EQ(pair.first < pair.second ? Upsample(io2, q) : Downsample(io2, q), 0);
    const std::vector<double> y = Convert(pair.first, pair.second, a);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_EQ(io2.output[i], y[i] / 256.0);
  }
}

// The converters read the input of the next step while they filter the
// current one and write the one before, so a break ends the input within
// three blocks (some 100000 frames each here) of the output written; the
// rest of the input is never read.
TEST(RateConverters, UserBreakEndsAtTheTotalOfTheFramesRead) {
  for (auto pair : {std::pair<int64_t, int64_t>{44100, 48000}, {48000, 44100}})
    for (bool blocks : {false, true}) {
      TMemoryIo io(1, Sine(1000, double(pair.first), 1, pair.first * 20));
      io.blocks = blocks;
      io.breakAfterWritten = 30000;
      TConvertParams p = Params(pair.first, pair.second);
      ASSERT_EQ(pair.first < pair.second ? Upsample(io, p) : Downsample(io, p), 0);
      EXPECT_LT(io.framesRead, pair.first * 8);
      EXPECT_EQ(io.FramesWritten(), io.framesRead * pair.second / pair.first + 2) << blocks;
    }
}

// Block transfer applies offset, gain and depth exactly as the frame path
// does; short reads from the source change nothing.
class BlockTransfer : public RatePairTest {};
TEST_P(BlockTransfer, MatchesFrameTransfer) {
  const RatePair pair = GetParam();
  for (int dd : {8, -8, 0}) {
    std::vector<double> inter;
    const std::vector<double> a = Sine(440, double(pair.first), 100, 30000);
    const std::vector<double> b = Sine(3000, double(pair.first), 50, 30000);
    for (size_t i = 0; i < a.size(); ++i) {
      inter.push_back(a[i]);
      inter.push_back(b[i]);
    }
    TConvertParams p = Params(pair.first, pair.second, 2);
    p.offset.Resize(1);
    p.offset[0] = 0.25;  // repeats for the second channel
    p.gain.Resize(2);
    p.gain[0] = 2.0;
    p.gain[1] = -0.5;
    p.depthDifference = dd;
    p.depthFactor = dd == 0 ? 1 : 256;
    TMemoryIo frames(2, inter), blocks(2, inter);
    blocks.blocks = true;
    for (TMemoryIo *io : {&frames, &blocks})
      ASSERT_EQ(pair.first < pair.second ? Upsample(*io, p) : Downsample(*io, p), 0);
    EXPECT_EQ(blocks.framesRead, frames.framesRead);
    ASSERT_EQ(blocks.output.size(), frames.output.size());
    for (size_t i = 0; i < frames.output.size(); ++i)
      ASSERT_EQ(blocks.output[i], frames.output[i]) << pair.first << " dd=" << dd << " i=" << i;
  }
}
INSTANTIATE_TEST_SUITE_P(RateConverters, BlockTransfer, testing::Values(RatePair{44100, 48000}, RatePair{48000, 44100}),
                         RatePairName);

// The AVX2 arithmetic and the plain fallback compute the same conversion up
// to rounding (machines without AVX2 run the plain one).
class PlainArithmetic : public RatePairTest {};
TEST_P(PlainArithmetic, MatchesVectorArithmetic) {
  const RatePair pair = GetParam();
  std::vector<double> signal = Sine(997, double(pair.first), 0.5, pair.first / 2);
  const std::vector<double> tone = Sine(pair.first / 5.0, double(pair.first), 0.25, pair.first / 2);
  for (size_t i = 0; i < signal.size(); ++i) signal[i] += tone[i];
  std::vector<double> out[2];
  for (bool simd : {true, false}) {
    TMemoryIo io(1, signal);
    TConvertParams p = Params(pair.first, pair.second);
    p.simd = simd;
    ASSERT_EQ(pair.first < pair.second ? Upsample(io, p) : Downsample(io, p), 0);
    out[simd] = io.output;
  }
  ASSERT_EQ(out[0].size(), out[1].size());
  for (size_t i = 0; i < out[0].size(); ++i)
    ASSERT_NEAR(out[0][i], out[1][i], 1e-12) << pair.first << "->" << pair.second << " i=" << i;
}
INSTANTIATE_TEST_SUITE_P(RateConverters, PlainArithmetic,
                         testing::Values(RatePair{44100, 48000}, RatePair{48000, 44100}, RatePair{32000, 48000},
                                         RatePair{48000, 32000}, RatePair{44100, 11025}, RatePair{11025, 44100}),
                         RatePairName);

// The library prints nothing: the reason is the tool's to print.
TEST(RateConverters, RefusedPairsReadWriteAndPrintNothing) {
  TMemoryIo io(1, std::vector<double>(100, 1.0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Upsample(io, Params(5000, 8000)), 1);
  EXPECT_EQ(Downsample(io, Params(8000, 5000)), 1);
  EXPECT_EQ(Upsample(io, Params(0, 8000)), 1);
  EXPECT_EQ(Downsample(io, Params(8000, -5)), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(io.framesRead, 0);
  EXPECT_TRUE(io.output.empty());
}

// Channels on the pool's workers (and the branches of a mono block) give
// the conversion of the calling thread alone, bit for bit, over several
// blocks of every oversampling factor.
class Workers : public RatePairTest {};
TEST_P(Workers, MatchTheCallingThreadBitForBit) {
  const RatePair pair = GetParam();
  for (uint32_t channels : {1u, 3u}) {
    const int64_t frames = 250000;
    std::vector<double> inter(size_t(frames * channels));
    for (size_t i = 0; i < inter.size(); ++i) inter[i] = 0.5 * std::sin(0.001 * double(i) * double(i % 7 + 1));
    std::vector<double> out[2];
    for (bool threads : {false, true}) {
      TMemoryIo io(channels, inter);
      io.blocks = true;
      TConvertParams p = Params(pair.first, pair.second, channels);
      p.threads = threads;
      ASSERT_EQ(pair.first < pair.second ? Upsample(io, p) : Downsample(io, p), 0);
      out[threads] = io.output;
    }
    ASSERT_EQ(out[0].size(), out[1].size());
    EXPECT_EQ(int64_t(out[0].size()), (frames * pair.second / pair.first + 2) * channels);
    for (size_t i = 0; i < out[0].size(); ++i)
      ASSERT_EQ(out[0][i], out[1][i]) << pair.first << "->" << pair.second << " ch=" << channels << " i=" << i;
  }
}
INSTANTIATE_TEST_SUITE_P(RateConverters, Workers,
                         testing::Values(RatePair{44100, 48000}, RatePair{48000, 44100}, RatePair{32000, 48000},
                                         RatePair{48000, 32000}, RatePair{44100, 11025}),
                         RatePairName);

// A short input of known length is over before workers would pay for
// themselves: it runs on the calling thread alone, with no thread more than
// the process had before. Threads are counted while the output is written,
// when the pools of the run are alive.
TEST(RateConverters, ShortKnownInputRunsOnTheCallingThread) {
  const auto threads = [] {
    int64_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.exists() ? 1 : 0;
    return n;
  };
  class TThreadCountingIo : public TMemoryIo {
  public:
    TThreadCountingIo(std::vector<double> inter, std::function<int64_t()> count)
        : TMemoryIo(2, std::move(inter)), count(std::move(count)) {}
    void WriteFrames(const double *frames, uint32_t n) override {
      most = std::max(most, count());
      TMemoryIo::WriteFrames(frames, n);
    }
    std::function<int64_t()> count;
    int64_t most = 0;
  };
  if (TWorkerPool::Cores() < 2) GTEST_SKIP() << "one core: never any workers";
  for (auto pair : {std::pair<int64_t, int64_t>{44100, 48000}, {96000, 44100}})
    for (bool known : {true, false}) {
      const int64_t frames = pair.first;  // one second
      std::vector<double> inter(size_t(frames * 2));
      for (size_t i = 0; i < inter.size(); ++i) inter[i] = 0.5 * std::sin(0.01 * double(i));
      TThreadCountingIo io(inter, threads);
      io.blocks = true;
      TConvertParams p = Params(pair.first, pair.second, 2);
      if (known) p.inputFrames = frames;
      // (A sanitizer's runtime may have a thread of its own.)
      const int64_t before = threads();
      ASSERT_EQ(pair.first < pair.second ? Upsample(io, p) : Downsample(io, p), 0);
      if (known)
        EXPECT_EQ(io.most, before) << pair.first << "->" << pair.second;
      else
        EXPECT_GT(io.most, before) << pair.first << "->" << pair.second;
    }
}

// A short input of known length runs on smaller transforms; the refusal,
// decided for inputs of any length, stays.
TEST(RateConverters, KnownLengthSizesTheTransformAndKeepsTheRefusal) {
  struct {
    int64_t in, out, frames, m;
  } cases[] = {
      {44100, 48000, 0, 32768},          {44100, 48000, 3 * 44100, 32768},
      {44100, 48000, 30 * 44100, 65536}, {44100, 48000, 600 * 44100, 131072},
      {96000, 44100, 3 * 96000, 32768},  {96000, 44100, 30 * 96000, 65536},
      {96000, 44100, 600 * 96000, 131072},
      // Branches of 32768 and 65535 taps need the larger sizes.
      {32000, 48000, 1000, 65536},       {48000, 32000, 1000, 65536},
      {11025, 44100, 1000, 131072},      {44100, 11025, 1000, 131072},
  };
  for (auto c : cases) {
    int64_t m, bytes, fullBytes;
    if (c.in < c.out) {
      TUpsamplePlan full, p;
      ASSERT_TRUE(PlanUpsample(c.in, c.out, 2, full));
      ASSERT_TRUE(PlanUpsample(c.in, c.out, 2, p, c.frames));
      EXPECT_EQ(full.m, 131072);
      m = p.m, bytes = p.bytes, fullBytes = full.bytes;
    } else {
      TDownsamplePlan full, p;
      ASSERT_TRUE(PlanDownsample(c.in, c.out, 2, full));
      ASSERT_TRUE(PlanDownsample(c.in, c.out, 2, p, c.frames));
      EXPECT_EQ(full.m, 131072);
      m = p.m, bytes = p.bytes, fullBytes = full.bytes;
    }
    EXPECT_EQ(m, c.m) << c.in << "->" << c.out << " n=" << c.frames;
    EXPECT_EQ(bytes < fullBytes, m < 131072);
  }
  // The refusal is decided on the filter tables, which the channels share:
  // a pair whose tables fit is planned for any channel count (44.1 to 48
  // kHz was once refused from 100 channels on, counting every channel's
  // buffers), and one whose tables do not is refused however short the
  // input and however few its channels.
  for (uint32_t channels : {1u, 101u, 150u, 4096u}) {
    TUpsamplePlan up, one;
    ASSERT_TRUE(PlanUpsample(44100, 48000, 1, one));
    EXPECT_TRUE(PlanUpsample(44100, 48000, channels, up)) << channels;
    EXPECT_EQ(up.tableBytes, one.tableBytes);
    EXPECT_EQ(up.bytes > one.bytes, channels > 1);
    TDownsamplePlan down;
    EXPECT_TRUE(PlanDownsample(48000, 44100, channels, down)) << channels;
    EXPECT_TRUE(PlanUpsample(48000, 96000, channels, up)) << channels;
    TUpsamplePlan farUp;
    EXPECT_FALSE(PlanUpsample(10000000, 10000002, channels, farUp, 0)) << channels;
    EXPECT_GT(farUp.tableBytes, kMaxConverterBytes);
    TDownsamplePlan farDown;
    EXPECT_FALSE(PlanDownsample(10000002, 10000000, channels, farDown, 0)) << channels;
    EXPECT_GT(farDown.tableBytes, kMaxConverterBytes);
  }
  TMemoryIo io(150, std::vector<double>(150, 0.1));
  TConvertParams p = Params(44100, 48000, 150);
  p.inputFrames = 1;
  EXPECT_EQ(Upsample(io, p), 0);
  EXPECT_EQ(io.FramesWritten(), 3);
}

// The length only sizes the blocks: the output is that of an unknown
// length but for rounding, also when the input then ends sooner or later
// than it said, at every oversampling factor, one and several blocks long
// (with blocks shorter than the filter's overlap, too).
class KnownLength : public RatePairTest {};
TEST_P(KnownLength, KeepsTheOutputWithinRounding) {
  const RatePair pair = GetParam();
  const std::pair<int64_t, int64_t> lengths[] = {{0, 0},           {7, 7},         {20000, 20000},
                                                 {150000, 150000}, {150000, 1000}, {20000, 400000}};
  for (auto [frames, said] : lengths) {
    const uint32_t channels = 2;
    std::vector<double> inter(size_t(frames * channels));
    for (size_t i = 0; i < inter.size(); ++i) inter[i] = 0.5 * std::sin(0.001 * double(i) * double(i % 5 + 1));
    std::vector<double> out[2];
    for (int known : {0, 1}) {
      TMemoryIo io(channels, inter);
      io.blocks = true;
      TConvertParams p = Params(pair.first, pair.second, channels);
      if (known) p.inputFrames = said;
      ASSERT_EQ(pair.first < pair.second ? Upsample(io, p) : Downsample(io, p), 0);
      out[known] = io.output;
    }
    ASSERT_EQ(out[0].size(), out[1].size());
    double worst = 0.0;
    for (size_t i = 0; i < out[0].size(); ++i) worst = std::max(worst, std::fabs(out[0][i] - out[1][i]));
    EXPECT_LE(worst, 2e-15) << pair.first << "->" << pair.second << " n=" << frames << " said=" << said;
  }
}
INSTANTIATE_TEST_SUITE_P(RateConverters, KnownLength,
                         testing::Values(RatePair{44100, 48000}, RatePair{96000, 44100}, RatePair{32000, 48000},
                                         RatePair{48000, 32000}),
                         RatePairName);

// Buffers whose pages are taken in one call read as zeros, and asking for
// pages already written (a partial first and last page among them) keeps
// what they hold.
TEST(ZeroedBuffer, ZerosAndWrittenMemoryStays) {
  for (size_t count : {size_t(0), size_t(1), size_t(1000), size_t(300001)}) {
    TBuffer v = ZeroedBuffer(count);
    ASSERT_EQ(v.size(), count);
    for (double x : v) ASSERT_EQ(x, 0.0);
  }
  std::vector<double> w(100000);
  for (size_t i = 0; i < w.size(); ++i) w[i] = double(i) + 0.5;
  SnPrefault(w.data() + 3, (w.size() - 7) * sizeof(double));
  for (size_t i = 0; i < w.size(); ++i) ASSERT_EQ(w[i], double(i) + 0.5) << i;
}

// An arena hands out zeroed, aligned memory in order until it is full;
// buffers then come from the heap, and a buffer moved into place keeps its
// arena memory (the converters move their arrays into the filters).
TEST(ZeroedBuffer, ArenaHandsOutInOrderThenTheHeapTakesOver) {
  TPageArena arena(size_t(3) << 20, size_t(2) << 20);
  if (arena.Take(0) == nullptr) GTEST_SKIP() << "the address checker's build takes every buffer from the heap";
  const double *last = nullptr;
  for (size_t count : {size_t(1), size_t(100001), size_t(262144)}) {
    TBuffer v = ZeroedBuffer(count, &arena);
    ASSERT_TRUE(arena.Holds(v.data())) << count;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % 64, 0u);
    EXPECT_TRUE(last == nullptr || v.data() > last);
    last = v.data();
    for (double x : v) ASSERT_EQ(x, 0.0);
  }
  EXPECT_EQ(arena.Take(size_t(2) << 20), nullptr);
  TBuffer heap = ZeroedBuffer(size_t(1) << 18, &arena);
  EXPECT_FALSE(arena.Holds(heap.data()));
  for (double x : heap) ASSERT_EQ(x, 0.0);
  TBuffer taken = ZeroedBuffer(1000, &arena);
  const double *where = taken.data();
  TBuffer moved;
  moved = std::move(taken);
  EXPECT_EQ(moved.data(), where);
  EXPECT_TRUE(arena.Holds(moved.data()));
}
