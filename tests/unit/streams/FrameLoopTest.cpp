#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/FrameLoop.h"
#include "framework/RawStream.h"
#include "framework/WavStream.h"
#include "framework/core/Random.h"
#include "tests/unit/streams/StreamTestUtil.h"

namespace {
// Writes `frames` frames of a test signal (with values past full scale and
// a NaN) into a raw file of the given depth.
void MakeInput(const std::string &path, int16_t depth, uint16_t channels, int frames) {
  TRAWStream w;
  ASSERT_EQ(w.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = depth, .channels = channels}), 1);
  TSampleVector f;
  f.Resize(channels);
  const double scale = depth < 0 ? 1.0 : std::ldexp(1.0, depth - 1);
  for (int i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < channels; ++c) f[c] = scale * 1.2 * std::sin(0.001 * i * (c + 1) + c);
    w.WriteFrame(f);
  }
  w.Close();
}

// Copies in -> out through the frame loop (blocks when `blocks`).
std::vector<uint8_t> Copy(const TTempDir &dir, int16_t inDepth, int16_t outDepth, uint16_t channels,
                          TDitherType dither, bool blocks, TProcessParams &params) {
  const std::string in = dir.File("in.raw"), out = dir.File(blocks ? "b.wav" : "f.wav");
  TRAWStream r;
  EXPECT_EQ(r.OpenRead(in.c_str(), {.sampleRate = 44100, .bitDepth = inDepth, .channels = channels}), 1);
  TWAVStream w;
  if (!blocks) w.SetMeters(0, 10);  // a metered output takes the frame path
  w.SetDither({dither, dpTri, 0.9});
  SnSeedRand(5);
  EXPECT_EQ(w.OpenWrite(out.c_str(), {.sampleRate = 44100, .bitDepth = outDepth, .channels = channels}), 1);
  CopyFrames(&r, &w, &params);
  EXPECT_EQ(w.framesWritten.load(), r.framesRead.load());
  r.Close();
  w.Close();
  return ReadBytes(out);
}
}  // namespace

// The block path must write the very bytes the frame path writes.
TEST(FrameLoop, BlocksEqualFrames) {
  struct Case {
    int16_t inDepth, outDepth;
    uint16_t channels;
    TDitherType dither;
  } cases[] = {
      {16, 16, 2, dtNone},      {16, 24, 3, dtNone},       {24, 8, 1, dtNone},
      {-32, 32, 2, dtNone},     {16, -32, 5, dtNone},      {-64, 16, 2, dtTriangular},
      {24, 16, 2, dtAth},       {16, 12, 3, dtStandard},
  };
  TTempDir dir;
  for (const Case &c : cases) {
    MakeInput(dir.File("in.raw"), c.inDepth, c.channels, 20000);
    TProcessParams params;
    params.offset = Frame({3.5, -2});
    params.gain = Frame({0.7, 1.3, 0.25});
    const std::vector<uint8_t> frames = Copy(dir, c.inDepth, c.outDepth, c.channels, c.dither, false, params);
    const std::vector<uint8_t> blocks = Copy(dir, c.inDepth, c.outDepth, c.channels, c.dither, true, params);
    EXPECT_GT(frames.size(), 20000u);
    EXPECT_TRUE(frames == blocks) << c.inDepth << " -> " << c.outDepth << " x" << c.channels;
  }
}

// The whole-frame encoder takes shortcuts for plain rounding; it must store
// what the per-sample reference stores.
TEST(FrameLoop, FrameEncoderMatchesSampleEncoder) {
  // 16-bit runs go four values at a time: the odd ones fall in every lane.
  const double values[] = {std::nan(""), -0.0, INFINITY, -INFINITY, -32767.5, 32766.5, -2.5, 2.5,
                           0.0, 0.5, -0.5, 1.5, -1.5, 126.5, -128.5, 127.49, 32767.5, -32768.5,
                           8388607.5, -8388608.7, 2147483647.6, -2147483648.6, 1e300, -1e300,
                           std::nan(""), 1234.4999, -77.5};
  const size_t n = sizeof values / sizeof values[0];
  for (int16_t depth : {4, 8, 12, 16, 20, 24, 32}) {
    const TSampleCodec codec(depth);
    TDither da, db, dc;  // plain rounding
    const size_t bytes = n * size_t(ContainerBytes(depth));
    std::vector<uint8_t> a(bytes), b(bytes), c(bytes);
    TSampleVector frame;
    frame.Resize(uint32_t(n));
    std::memcpy(frame.data, values, sizeof values);
    for (uint32_t i = 0; i < n; ++i) codec.Encode(values[i], i, a.data(), da);
    codec.EncodeFrame(frame, uint32_t(n), b.data(), db);
    codec.EncodeFrames(values, uint32_t(n), 1, c.data(), dc);
    EXPECT_EQ(a, b) << depth;
    EXPECT_EQ(a, c) << depth;
  }
}

namespace {
// Frames of a raw file of the given format, read back as doubles.
std::vector<double> ReadValues(const std::string &path, int16_t depth, uint16_t channels) {
  TRAWStream r;
  EXPECT_EQ(r.OpenRead(path.c_str(), {.sampleRate = 44100, .bitDepth = depth, .channels = channels}), 1);
  std::vector<double> values;
  TSampleVector f;
  f.Resize(channels);
  while (r.ReadFrame(f)) values.insert(values.end(), f.data, f.data + channels);
  return values;
}

// Runs `step` from the raw file `in` to a raw output of `outChannels`; a
// metered output forces the frame path. Returns the frames written.
template <class Step>
uint64_t Loop(const TTempDir &dir, int16_t inDepth, uint16_t inChannels, int16_t outDepth,
              uint16_t outChannels, bool blocks, const TProcessParams &params, Step &&step) {
  TRAWStream r, w;
  EXPECT_EQ(r.OpenRead(dir.File("in.raw").c_str(), {.sampleRate = 44100, .bitDepth = inDepth, .channels = inChannels}), 1);
  if (!blocks) w.SetMeters(0, 10);
  EXPECT_EQ(w.OpenWrite(dir.File("out.raw").c_str(), {.sampleRate = 44100, .bitDepth = outDepth, .channels = outChannels}), 1);
  EXPECT_EQ(RunFrameLoop(&r, &w, params, step), 0);
  const uint64_t written = w.framesWritten.load();
  r.Close();
  w.Close();
  return written;
}
}  // namespace

// A step that writes fewer channels than it reads gets the input after
// offset and gain, and its output is depth-scaled: both paths give the
// values computed here in the same order.
TEST(FrameLoop, MappingStepChangesTheChannelCount) {
  TTempDir dir;
  MakeInput(dir.File("in.raw"), 16, 3, 10000);
  const std::vector<double> in = ReadValues(dir.File("in.raw"), 16, 3);
  TProcessParams params;
  params.offset = Frame({3.5, -2});
  params.gain = Frame({0.7, 1.3, 0.25});
  const double off[3] = {3.5, -2, -2}, gain[3] = {0.7, 1.3, 0.25};
  std::vector<double> expected;
  for (size_t i = 0; i < in.size(); i += 3) {
    double v[3];
    for (int c = 0; c < 3; ++c) v[c] = (in[i + c] + off[c]) * gain[c];
    expected.push_back((v[0] + v[1] + v[2]) / 3 / 32768.0);  // 16 bits to float
    expected.push_back(v[0] - v[2]);
    expected.back() /= 32768.0;
  }
  for (bool blocks : {true, false}) {
    const uint64_t n = Loop(dir, 16, 3, -64, 2, blocks, params, [](const double *x, double *y) {
      y[0] = (x[0] + x[1] + x[2]) / 3;
      y[1] = x[0] - x[2];
    });
    EXPECT_EQ(n, 10000u);
    EXPECT_EQ(ReadValues(dir.File("out.raw"), -64, 2), expected) << (blocks ? "blocks" : "frames");
  }
}

// A step ends the loop with the frame in hand written (srLast) or not
// (srDrop), on either path, in the first block or a later one.
TEST(FrameLoop, StepEndsTheLoop) {
  TTempDir dir;
  MakeInput(dir.File("in.raw"), 16, 2, 20000);
  const std::vector<double> in = ReadValues(dir.File("in.raw"), 16, 2);
  struct Case {
    TStepResult result;
    uint64_t at, written;
  } cases[] = {{srLast, 0, 1}, {srDrop, 0, 0}, {srLast, 9999, 10000}, {srDrop, 9999, 9999},
               {srLast, 19999, 20000}};
  for (const Case &c : cases)
    for (bool blocks : {true, false}) {
      uint64_t frame = 0;
      const uint64_t n = Loop(dir, 16, 2, 16, 2, blocks, TProcessParams(), [&](double *) {
        return frame++ == c.at ? c.result : srContinue;
      });
      EXPECT_EQ(n, c.written) << c.result << " at " << c.at << (blocks ? " blocks" : " frames");
      const std::vector<double> out = ReadValues(dir.File("out.raw"), 16, 2);
      EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
    }
}

// The loop ends on its own stop flag within one block of the request, and
// the application's Ctrl+C flag means nothing to it when another is passed.
TEST(FrameLoop, StopFlagEndsWithinABlock) {
  TTempDir dir;
  MakeInput(dir.File("in.raw"), 16, 2, 20000);
  const uint32_t block = frameloop::BlockFrames(2, 2);
  for (bool blocks : {true, false}) {
    TStopFlag stop = 0;
    TProcessParams params;
    params.stop = &stop;
    uint64_t frame = 0;
    const uint64_t n = Loop(dir, 16, 2, 16, 2, blocks, params, [&](double *) {
      if (frame++ == 100) stop = 1;
    });
    if (blocks)
      EXPECT_EQ(n, block);
    else
      EXPECT_EQ(n, 101u);
  }
  UserBreak = 1;
  TStopFlag never = 0;
  TProcessParams params;
  params.stop = &never;
  EXPECT_EQ(Loop(dir, 16, 2, 16, 2, true, params, [](double *) {}), 20000u);
  UserBreak = 0;
}

// A step may keep filter state: RunFrameLoop hands it no NaN or infinity
// (they count as 0) and nothing beyond 2^16 times the input's full scale
// (after offset and gain), on the frame path and the block path alike.
// CopyFrames keeps every value as it comes.
TEST(FrameLoop, StepSeesBoundedValuesCopyKeepsThem) {
  const double inf = INFINITY, nan = NAN;
  struct Case {
    int16_t depth;
    double gain;
    std::vector<double> in, seen;
  } cases[] = {
      {-64, 1, {0.25, nan, inf, -inf, 1e308, -1e300, 65536, -70000, -3},
       {0.25, 0, 0, 0, 65536, -65536, 65536, -65536, -3}},
      // 1e308 times 2 is no longer finite, and counts as 0.
      {-64, 2, {0.25, 40000, -inf, 1e308, 1e307}, {0.5, 65536, 0, 0, 65536}},
      {16, 1e7, {1000, -1, 0}, {2147483648.0, -1e7, 0}},
  };
  TTempDir dir;
  const std::string in = dir.File("in.raw"), out = dir.File("out.raw");
  for (const Case &c : cases) {
    const TStreamFormat format{.sampleRate = 44100, .bitDepth = c.depth, .channels = 1};
    {
      TRAWStream w;
      ASSERT_EQ(w.OpenWrite(in.c_str(), format), 1);
      for (double v : c.in) w.WriteFrame(Frame({v}));
      w.Close();
    }
    TProcessParams params;
    params.gain = Frame({c.gain});
    for (bool blocks : {true, false}) {
      TRAWStream r, w;
      ASSERT_EQ(r.OpenRead(in.c_str(), format), 1);
      if (!blocks) w.SetMeters(0, 10);
      ASSERT_EQ(w.OpenWrite(out.c_str(), format), 1);
      std::vector<double> seen;
      RunFrameLoop(&r, &w, params, [&](double *frame) { seen.push_back(frame[0]); });
      EXPECT_EQ(seen, c.seen) << c.depth << (blocks ? " blocks" : " frames");
    }
    TRAWStream r, w;
    ASSERT_EQ(r.OpenRead(in.c_str(), format), 1);
    ASSERT_EQ(w.OpenWrite(out.c_str(), format), 1);
    CopyFrames(&r, &w, nullptr);
    r.Close();
    w.Close();
    if (c.depth == -64) {
      const std::vector<uint8_t> bytes = ReadBytes(out);
      ASSERT_EQ(bytes.size(), c.in.size() * 8);
      for (size_t i = 0; i < c.in.size(); ++i) {
        double v;
        std::memcpy(&v, &bytes[i * 8], 8);
        EXPECT_EQ(v, std::isnan(c.in[i]) ? 0.0 : c.in[i]) << i;  // NaN is stored as 0
      }
    }
  }
}
