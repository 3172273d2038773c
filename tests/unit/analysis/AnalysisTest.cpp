#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/SnDistrib/Histogram.h"
#include "tools/SnMeasure/MeasureWindows.h"
#include "tools/SnOverload/ClipDetector.h"

namespace {

// Frame counts of the lines of a mono input of `frames` frames.
std::vector<uint64_t> WindowCounts(uint64_t start, uint64_t length, uint64_t repeat,
                                   uint64_t frames) {
  TMeasureWindows w(start, length, repeat, 1);
  std::vector<uint64_t> counts;
  auto count = [&] {
    const std::string line = w.Line("", 1, 16);  // "1 16 COUNT 1 ..."
    std::istringstream in(line);
    uint64_t rate, depth, n;
    in >> rate >> depth >> n;
    counts.push_back(n);
  };
  // In uneven runs, so windows and boundaries fall inside and between them.
  std::vector<double> x(frames);
  for (uint64_t i = 0; i < frames; ++i) x[i] = double(i);
  for (uint64_t i = 0, run = 1; i < frames; i += run, run = run % 7 + 1)
    w.Add(x.data() + i, std::min(run, frames - i), count);
  if (w.Finish()) count();
  return counts;
}

TEST(MeasureWindows, WindowBoundaries) {
  struct Case {
    uint64_t start, length, repeat, frames;
    std::vector<uint64_t> counts;
  } cases[] = {
      {0, 0, 0, 100, {100}},               // one window over everything
      {0, 10, 10, 25, {10, 10, 5}},        // the last one partial
      {0, 3, 10, 25, {3, 3, 3}},           // windows at 0, 10, 20
      {0, 30, 10, 100, {30, 30, 30, 10}},  // a long window runs over boundaries
      {5, 0, 0, 100, {95}},
      {5, 2, 10, 30, {2, 2, 2}},  // at 5, 15, 25: none before the start
      {0, 0, 10, 100, {100}},     // length 0 never ends the first window
      {200, 10, 0, 100, {}},      // start beyond the end: no line
      {5, 10, 0, 100, {10}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(WindowCounts(c.start, c.length, c.repeat, c.frames), c.counts)
        << c.start << " " << c.length << " " << c.repeat;
}

TEST(MeasureWindows, LineValuesAndFormat) {
  TMeasureWindows w(0, 4, 0, 2);
  const double frames[4][2] = {{100, 1}, {100, -3}, {100, 3}, {100, -1}};
  int lines = 0;
  w.Add(frames[0], 3, [&] { ++lines; });
  EXPECT_EQ(lines, 0);
  w.Add(frames[3], 1, [&] { ++lines; });
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(w.Line("take1", 44100, 16),
            "take1\t44100\t16\t4\t2\t100\t100\t100\t100\t-3\t3\t0\t2.236068\n");
  // A float depth shows 0; values keep eight significant digits.
  TMeasureWindows f(0, 0, 0, 1);
  const double x = 0.123456789;
  f.Add(&x, 1, [] {});
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.Line("", 48000, -32), "48000\t0\t1\t1\t0.12345679\t0.12345679\t0.12345679\t0.12345679\n");
}

// Report of a mono or stereo input given as runs of frames.
std::string ClipReport(int16_t depth, uint32_t channels, uint32_t clip,
                       const std::vector<std::vector<double>> &frames, uint32_t rate = 44100) {
  TClipDetector d(depth, channels, clip);
  std::string text;
  for (const auto &f : frames)
    if (d.Add(f.data())) text += ClipReportLines(d.Take(), rate, channels);
  if (d.Finish()) text += ClipReportLines(d.Take(), rate, channels);
  return text;
}

std::vector<std::vector<double>> Frames(size_t n, std::vector<double> fill) {
  return std::vector<std::vector<double>>(n, fill);
}

TEST(ClipDetector, RunsAtFullScaleAndTheClipLength) {
  auto input = Frames(200, {0, 0});
  for (int i = 100; i <= 102; ++i) input[i][0] = 32767;
  EXPECT_EQ(ClipReport(16, 2, 3, input), "100\t00:00:00.002\t+3\t0\n");
  EXPECT_EQ(ClipReport(16, 2, 4, input), "");
  input[150][1] = -32768;  // a single sample is reported at clip length 1
  EXPECT_EQ(ClipReport(16, 2, 1, input), "100\t00:00:00.002\t+3\t0\n150\t00:00:00.003\t0\t-1\n");

  // The time of a frame at the input's rate; the sign and length per channel.
  auto late = Frames(66160, {0, 0});
  for (int i = 66150; i < 66155; ++i) late[i][1] = -32768;
  EXPECT_EQ(ClipReport(16, 2, 3, late), "66150\t00:00:01.500\t0\t-5\n");
}

TEST(ClipDetector, FullScaleLevelsPerDepth) {
  struct Case {
    int16_t depth;
    double value;
    bool hit;
  } cases[] = {
      {16, -32768, true},     {16, -32767, false},     {16, 32767, true},
      {16, 32766, false},     {8, -128, true},         {8, 127, true},
      {8, 126, false},        {24, -8388608, true},    {24, 8388607, true},
      {24, 8388606, false},   {32, -2147483648.0, true}, {32, 2147483647.0, true},
      {32, 2147483646.0, false}, {-32, 1.0, false},    {-32, -1.0, false},
      {-32, 1.0001, true},    {-64, -1.5, true},
  };
  for (const Case &c : cases) {
    auto input = Frames(4, {c.value});
    input.push_back({0});
    EXPECT_EQ(ClipReport(c.depth, 1, 4, input) != "", c.hit) << c.depth << " " << c.value;
  }
}

TEST(ClipDetector, OverlappingRunsComeOutTogetherInOrder) {
  // Channel 0 at frames 10-14, channel 1 at 12-20: nothing is reported
  // until frame 21, the first frame with no channel at full scale.
  TClipDetector d(16, 2, 3);
  for (int i = 0; i < 30; ++i) {
    const double f[2] = {i >= 10 && i <= 14 ? 32767.0 : 0.0, i >= 12 && i <= 20 ? -32768.0 : 0.0};
    const bool ready = d.Add(f);
    EXPECT_EQ(ready, i == 21) << i;
    if (ready) {
      EXPECT_EQ(ClipReportLines(d.Take(), 1000, 2),
                "10\t00:00:00.010\t+5\t0\n12\t00:00:00.012\t0\t-9\n");
    }
  }
  // Same start, different lengths: one line with both columns; a run that
  // reaches the end of the input counts up to its end.
  auto input = Frames(10, {0, 0});
  for (int i = 5; i < 10; ++i) input[i] = {-32768, i < 8 ? 32767.0 : 0.0};
  EXPECT_EQ(ClipReport(16, 2, 3, input, 1000), "5\t00:00:00.005\t-5\t+3\n");
}

TEST(ClipDetector, HoursInTheTime) {
  std::vector<TClipEvent> events = {{0, uint64_t(44100) * 3725 + 22050, 3, '+'}};
  EXPECT_EQ(ClipReportLines(events, 44100, 1), "164294550\t01:02:05.500\t+3\n");
}

// Rows of a table: label -> counts.
std::vector<std::string> Rows(const std::string &table) {
  std::vector<std::string> rows;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

TEST(Histogram, BinsPerDepth) {
  THistogram h16(16, 1, false);
  for (double x : {0.0, 100.0, -100.0, 255.0, 256.0, -256.0, -257.0}) h16.Add(&x);
  const auto rows = Rows(h16.Table());
  ASSERT_EQ(rows.size(), 258u);
  EXPECT_EQ(rows[0], "min\t0");
  EXPECT_EQ(rows[128], "-1\t2");
  EXPECT_EQ(rows[129], "0\t4");
  EXPECT_EQ(rows[130], "1\t1");
  EXPECT_EQ(rows[257], "max\t0");

  struct Case {
    int16_t depth;
    double value;
    int bin;
  } cases[] = {
      {8, -128, 0},        {8, 5, 133},          {8, 127, 255},
      {16, -32768, 0},     {16, 32767, 255},     {24, 65536 * 3 + 1, 131},
      {24, -65535, 128},   {32, -2147483648.0, 0}, {32, 2147483647.0, 255},
      {16, 1e9, 255},      {16, -1e12, 0},       // beyond the depth: the end rows
  };
  for (const Case &c : cases) EXPECT_EQ(THistogram(c.depth, 1, false).Bin(c.value), c.bin) << c.depth << " " << c.value;
}

TEST(Histogram, LowByteAndFloat) {
  struct Case {
    double value;
    int bin;
  } cases[] = {{-1, 255}, {-128, 128}, {256 + 7, 7}, {-256.9, 0}, {1e30, 255}, {-1e30, 1}};
  for (const Case &c : cases) EXPECT_EQ(THistogram(16, 1, true).Bin(c.value), c.bin) << c.value;

  THistogram low(16, 2, true);
  const double f[2] = {-1, 3};
  low.Add(f);
  const auto rows = Rows(low.Table());
  ASSERT_EQ(rows.size(), 256u);
  EXPECT_EQ(rows[0], "0x00\t0\t0");
  EXPECT_EQ(rows[3], "0x03\t0\t1");
  EXPECT_EQ(rows[255], "0xFF\t1\t0");

  THistogram fl(-32, 1, false);
  for (double x : {1.0, 1.5, -1.0, -2.0, -3.0}) fl.Add(&x);
  EXPECT_EQ(fl.Table(), "min\t2\nmax\t1\n");
  EXPECT_EQ(THistogram(-64, 1, true).Table(), "");

  // Full scale counts in min/max and in its bin.
  THistogram full(16, 1, false);
  const double x = 32767;
  full.Add(&x);
  const auto r = Rows(full.Table());
  EXPECT_EQ(r[256], "127\t1");
  EXPECT_EQ(r[257], "max\t1");
}

}  // namespace
