#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/RawStream.h"
#include "tests/unit/streams/StreamTestUtil.h"
#include "tools/common/CopyStreamRange.h"

namespace {
// A raw input of `frames` frames; frame n (1-based) carries n, -n, 2n, ...
void MakeInput(const std::string &path, int16_t depth, uint16_t channels, int frames) {
  TRAWStream w;
  ASSERT_EQ(w.OpenWrite(path.c_str(), {.sampleRate = 8000, .bitDepth = depth, .channels = channels}), 1);
  TSampleVector f;
  f.Resize(channels);
  for (int n = 1; n <= frames; ++n) {
    for (uint16_t c = 0; c < channels; ++c) f[c] = (c % 2 ? -1.0 : 1.0) * (c / 2 + 1) * n;
    w.WriteFrame(f);
  }
  w.Close();
}

struct TResult {
  std::vector<std::vector<double>> frames;
  uint64_t read = 0;
};

// Copies through CopyStreamRange; `blocks` false puts a meter on the output,
// which sends the copy down the frame path.
TResult Copy(const TTempDir &dir, int16_t inDepth, int16_t outDepth, uint16_t channels,
             TCopyRangeParams &params, bool blocks) {
  const std::string in = dir.File("in.raw"), out = dir.File("out.raw");
  TResult result;
  TRAWStream r, w;
  EXPECT_EQ(r.OpenRead(in.c_str(), {.sampleRate = 8000, .bitDepth = inDepth, .channels = channels}), 1);
  if (!blocks) w.SetMeters(0, 10);
  EXPECT_EQ(w.OpenWrite(out.c_str(), {.sampleRate = 8000, .bitDepth = outDepth, .channels = channels}), 1);
  EXPECT_EQ(CopyStreamRange(&r, &w, &params), 0);
  result.read = r.framesRead.load();
  r.Close();
  w.Close();
  TRAWStream back;
  EXPECT_EQ(back.OpenRead(out.c_str(), {.sampleRate = 8000, .bitDepth = outDepth, .channels = channels}), 1);
  TSampleVector f;
  f.Resize(channels);
  while (back.ReadFrame(f)) result.frames.emplace_back(f.data, f.data + channels);
  return result;
}
}  // namespace

// Which frames a start and a length select, on both paths; no frame past
// the range is read.
TEST(CopyStreamRange, StartAndLength) {
  struct Case {
    int64_t start, length;
    int first, count;  // 1-based first frame written, frames written
    uint64_t read;
  } cases[] = {
      {0, 0, 1, 10, 10},  {5, 3, 6, 3, 8},   {-7, 0, 1, 10, 10}, {-7, 2, 1, 2, 2},
      {10, 0, 0, 0, 10},  {12, 4, 0, 0, 10}, {8, 100, 9, 2, 10}, {0, -3, 1, 10, 10},
  };
  TTempDir dir;
  MakeInput(dir.File("in.raw"), 16, 2, 10);
  for (const Case &c : cases) {
    for (bool blocks : {true, false}) {
      TCopyRangeParams p;
      p.start = c.start;
      p.length = c.length;
      const TResult r = Copy(dir, 16, 16, 2, p, blocks);
      ASSERT_EQ(r.frames.size(), size_t(c.count)) << c.start << "/" << c.length << " " << blocks;
      for (int i = 0; i < c.count; ++i) EXPECT_EQ(r.frames[i][0], c.first + i);
      EXPECT_EQ(r.read, c.read) << c.start << "/" << c.length << " " << blocks;
    }
  }
}

// Offset, then gain (a short list repeats its last value), then the depth
// change; both paths store the same values.
TEST(CopyStreamRange, OffsetGainAndDepth) {
  struct Case {
    int16_t inDepth, outDepth;
    std::vector<double> offset, gain;
    double factor;  // the depth change
  } cases[] = {
      {16, 16, {}, {}, 1.0},          {16, 24, {}, {0.5}, 256.0},
      {24, 16, {}, {}, 1.0 / 256},    {16, -32, {}, {}, 1.0 / 32768},
      {-32, -64, {}, {}, 1.0},        {16, 16, {100, -4}, {2, 3, 4}, 1.0},
  };
  TTempDir dir;
  for (const Case &c : cases) {
    MakeInput(dir.File("in.raw"), c.inDepth, 3, 600);
    for (bool blocks : {true, false}) {
      TCopyRangeParams p;
      for (double v : c.offset) p.offset.Resize(p.offset.Count() + 1), p.offset[p.offset.Count() - 1] = v;
      for (double v : c.gain) p.gain.Resize(p.gain.Count() + 1), p.gain[p.gain.Count() - 1] = v;
      const TResult r = Copy(dir, c.inDepth, c.outDepth, 3, p, blocks);
      ASSERT_EQ(r.frames.size(), 600u);
      for (int n = 1; n <= 600; n += 37)
        for (int ch = 0; ch < 3; ++ch) {
          double x = (ch % 2 ? -1.0 : 1.0) * (ch / 2 + 1) * n;
          if (!c.offset.empty()) x += p.offset.Repeated(ch);
          if (!c.gain.empty()) x *= p.gain.Repeated(ch);
          x *= c.factor;
          if (c.outDepth > 0) x = std::nearbyint(x);
          EXPECT_NEAR(r.frames[n - 1][ch], x, 1e-9) << c.inDepth << "->" << c.outDepth;
        }
    }
  }
}

// Ctrl+C: the output holds exactly the frames read (past the start), and
// the call still returns 0.
TEST(CopyStreamRange, UserBreakEndsAfterTheFramesInHand) {
  TTempDir dir;
  MakeInput(dir.File("in.raw"), 16, 1, 50000);
  for (bool blocks : {true, false}) {
    TCopyRangeParams p;
    UserBreak = 1;
    const TResult r = Copy(dir, 16, 16, 1, p, blocks);
    UserBreak = 0;
    EXPECT_EQ(r.frames.size(), r.read);
    EXPECT_LT(r.read, 50000u);
    if (!blocks) {
      EXPECT_EQ(r.read, 1u);
    }
  }
}
