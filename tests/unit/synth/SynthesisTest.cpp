#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <vector>

#include "tools/SnSynth/Synthesis.h"

namespace {

TGenParams Tone(TSignalType type, double f0, double f1, double seconds) {
  TGenParams p;
  p.type = type;
  p.startFrequency = f0;
  p.endFrequency = f1;
  p.length = seconds;
  p.gain.Resize(1);
  p.gain[0] = 1.0;
  return p;
}

// Every frame of a segment, channel 0 only; `stopAt` sets the stop flag
// once that many frames were produced (frame by frame, so exactly there).
std::vector<double> Render(const TGenParams &p, uint32_t rate, int16_t bits, uint16_t channels = 1,
                           int64_t stopAt = -1, TNoiseStates *noise = nullptr) {
  volatile std::sig_atomic_t stop = 0;
  TNoiseStates own;
  TSignalSegment seg(p, rate, bits, channels, noise ? noise : &own, 12345, &stop);
  std::vector<double> out, frame(channels);
  while (seg.Fill(frame.data(), 1) == 1) {
    out.push_back(frame[0]);
    if (int64_t(out.size()) == stopAt) stop = 1;
    if (out.size() > 100000000) break;  // a segment that never ends fails below
  }
  return out;
}

TEST(Synthesis, ToneHasSilentBordersFadesAndExactValues) {
  const std::vector<double> v = Render(Tone(stSine, 1000, 1000, 1.0), 44100, 16);
  ASSERT_EQ(v.size(), 44100u);
  for (int i = 0; i < 4410; ++i) ASSERT_EQ(v[i], 0.0) << i;
  for (int i = 44100 - 4410; i < 44100; ++i) ASSERT_EQ(v[i], 0.0) << i;
  const double *body = v.data() + 4410;  // 35280 frames
  EXPECT_EQ(body[0], 0.0);
  for (int t = 2205; t <= 33074; ++t)
    ASSERT_NEAR(body[t], 32767.0 * std::sin(2 * M_PI * 1000 * t / 44100.0), 1e-6) << t;
  // Fade-in: frame 100 at 100/2205; the last body frame at 1/2205.
  EXPECT_NEAR(body[100], 32767.0 * std::sin(2 * M_PI * 1000 * 100 / 44100.0) * 100 / 2205, 1e-9);
  EXPECT_NEAR(body[35279], 32767.0 * std::sin(2 * M_PI * 1000 * 35279 / 44100.0) / 2205, 1e-9);
}

TEST(Synthesis, SegmentLengths) {
  struct Case {
    double length;
    bool inSamples;
    uint32_t rate;
    uint64_t frames;
  } cases[] = {
      {0.2, false, 44100, 8820},    // no body: the two silences only
      {0.1, false, 44100, 8820},    // shorter than asked
      {0.5, false, 48000, 24000},
      {10000, true, 48000, 10000},
      {0, false, 44100, 8820},
  };
  for (const Case &c : cases) {
    TGenParams p = Tone(stSine, 100, 100, c.length);
    p.lengthInSamples = c.inSamples;
    TSignalSegment seg(p, c.rate, 16, 2, nullptr, 0, nullptr);
    EXPECT_EQ(seg.TotalFrames(), c.frames) << c.length;
    EXPECT_EQ(Render(p, c.rate, 16, 2).size(), c.frames) << c.length;
  }
  // A long segment at a high rate counts past 32 bits.
  TSignalSegment day(Tone(stSine, 100, 100, 86400.0), 192000, 16, 1, nullptr, 0, nullptr);
  EXPECT_EQ(day.TotalFrames(), 86400ull * 192000);
}

TEST(Synthesis, Impulses) {
  struct Case {
    TSignalType type;
    double frames;
    std::vector<double> expect;
  } cases[] = {
      {stDirac, 1, {32767}},
      {stDirac, 10, {0, 0, 0, 0, 0, 32767, 0, 0, 0, 0}},
      {stStepUp, 4, {0, 0, 32767, 32767}},
      {stStepDown, 5, {32767, 32767, 0, 0, 0}},
      {stDirac, 0, {}},
  };
  for (const Case &c : cases) {
    TGenParams p = Tone(c.type, 0, 0, c.frames);
    p.lengthInSamples = true;
    EXPECT_EQ(Render(p, 44100, 16), c.expect) << c.type << " " << c.frames;
  }
  // Gain per channel, the last one repeated; float output at full scale 1.
  TGenParams p = Tone(stDirac, 0, 0, 1);
  p.lengthInSamples = true;
  p.gain.Resize(2);
  p.gain[0] = 0.5;
  p.gain[1] = 0.25;
  TSignalSegment seg(p, 48000, -32, 3, nullptr, 0, nullptr);
  double frame[3];
  ASSERT_EQ(seg.Fill(frame, 4), 1u);
  EXPECT_EQ(frame[0], 0.5);
  EXPECT_EQ(frame[1], 0.25);
  EXPECT_EQ(frame[2], 0.25);
}

TEST(Synthesis, SquareAndTriangleShapes) {
  // 1000 Hz at 48000 Hz: 24 frames per half period, past the fade-in.
  const uint32_t rate = 48000;
  const int start = 4800 + 2400 + 480;  // lead-in, fade-in, a whole number of periods
  TGenParams sq = Tone(stSquare, 1000, 1000, 1.0);
  std::vector<double> v = Render(sq, rate, 16);
  EXPECT_EQ(v[4800], 0.0);  // first body frame: sin 0 and no previous sign
  for (int i = 1; i < 24; ++i) EXPECT_EQ(v[start + i], 32767.0) << i;
  for (int i = 25; i < 48; ++i) EXPECT_EQ(v[start + i], -32767.0) << i;
  // At the zero crossing the previous sign is kept, never 0.
  EXPECT_EQ(v[start + 24], 32767.0);

  sq.wrel = 0.25;  // first quarter of each half period carries the pulse
  v = Render(sq, rate, 16);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(v[start + i], 32767.0) << i;
  for (int i = 7; i < 24; ++i) EXPECT_EQ(v[start + i], 0.0) << i;
  for (int i = 25; i <= 30; ++i) EXPECT_EQ(v[start + i], -32767.0) << i;

  v = Render(Tone(stTriangle, 1000, 1000, 1.0), rate, -32);
  EXPECT_NEAR(v[start + 12], 1.0, 1e-12);   // peak of the first half period
  EXPECT_NEAR(v[start + 6], 0.5, 1e-12);
  EXPECT_NEAR(v[start + 36], -1.0, 1e-12);  // trough of the second
}

// Frequency of a stretch of a tone from its zero crossings.
double CrossingFrequency(const std::vector<double> &v, size_t from, size_t count, uint32_t rate) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < from + count; ++i) {
    if ((v[i - 1] < 0) != (v[i] < 0)) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return (crossings - 1) / 2.0 * rate / double(last - first);
}

TEST(Synthesis, SweepRunsFromStartToEndFrequency) {
  const uint32_t rate = 48000;
  for (auto [f0, f1] : {std::pair{100.0, 1000.0}, {1000.0, 100.0}, {100.0, 20000.0}}) {
    const std::vector<double> v = Render(Tone(stSine, f0, f1, 10.0), rate, -64);
    const size_t body = 4800, G = v.size() - 2 * 4800;
    const size_t span = 4800;  // 0.1 s past the fades at both ends
    const double begin = CrossingFrequency(v, body + 2400, span, rate);
    const double end = CrossingFrequency(v, body + G - 2400 - span, span, rate);
    const double expectBegin = f0 * std::exp((2400 + span / 2.0) / G * std::log(f1 / f0));
    const double expectEnd = f0 * std::exp((G - 2400 - span / 2.0) / G * std::log(f1 / f0));
    EXPECT_NEAR(begin / expectBegin, 1.0, 0.02) << f0 << "->" << f1;
    EXPECT_NEAR(end / expectEnd, 1.0, 0.02) << f0 << "->" << f1;
  }
}

TEST(Synthesis, StopFadesOutOnceFromTheLevelReached) {
  const uint32_t rate = 44100;  // P 4410, F 2205
  TGenParams p = Tone(stSine, 1000, 1000, 10.0);
  // In the sustain: the frame in hand, then 2204 more body frames with a
  // falling fade, then silence.
  const int64_t stopAt = 4410 + 100000;
  std::vector<double> v = Render(p, rate, 16, 1, stopAt);
  ASSERT_EQ(int64_t(v.size()), stopAt + 1 + 2204 + 4410);
  EXPECT_NEAR(v[stopAt + 1], 32767.0 * 2204 / 2205 * std::sin(2 * M_PI * 1000 * 100001 / 44100.0),
              1e-6);
  // In the fade-in after body frame 101: the fade-out goes on from 100/2205.
  v = Render(p, rate, 16, 1, 4410 + 101);
  ASSERT_EQ(v.size(), size_t(4410 + 102 + 100 + 4410));
  EXPECT_NEAR(v[4410 + 102], 32767.0 * 100 / 2205 * std::sin(2 * M_PI * 1000 * 102 / 44100.0),
              1e-6);
  // A body shorter than both fades (0.25 s: 2205 frames) still ends after a
  // stop anywhere in it.
  p.length = 0.25;
  for (int64_t at : {4411, 4420, 5000, 6000, 6614}) {
    v = Render(p, rate, 16, 1, at);
    EXPECT_LE(v.size(), size_t(11025)) << at;
    EXPECT_GE(v.size(), size_t(at + 4410)) << at;
  }
}

TEST(Synthesis, NoiseDrawsAndRanges) {
  // The draw is the top 23 bits of the next seed scaled to [-1, 1).
  TNoiseState s(1);
  const uint32_t next = 1u * 196314165u + 907633515u;
  EXPECT_EQ(s.Draw(), float(double(next >> 9) * std::ldexp(1.0, -22) - 1.0));
  EXPECT_EQ(s.seed, next);

  TNoiseState w(7), p(7), b(7);
  double lo[3] = {9, 9, 9}, hi[3] = {-9, -9, -9};
  for (int i = 0; i < 2000000; ++i) {
    const float v[3] = {w.NextWhite(), p.NextPink(), b.NextBrown()};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min<double>(lo[k], v[k]);
      hi[k] = std::max<double>(hi[k], v[k]);
    }
  }
  EXPECT_GE(lo[0], -1.0);
  EXPECT_LT(hi[0], 1.0);
  EXPECT_GE(lo[1], -1.125);
  EXPECT_LT(hi[1], 1.125);
  EXPECT_GE(lo[2], -1.0);
  EXPECT_LE(hi[2], 1.0);
  EXPECT_LT(lo[2], -0.5);  // the walk wanders over its range
  EXPECT_GT(hi[2], 0.5);

  EXPECT_EQ(LowestSetBit(1), 0);
  EXPECT_EQ(LowestSetBit(12), 2);
  EXPECT_EQ(LowestSetBit(0x80000000u), 31);
}

TEST(Synthesis, NoiseContinuesAcrossSegmentsPerChannel) {
  TGenParams p = Tone(stWhite, 0, 0, 0.3);  // 4410 body frames at 44100 Hz
  TNoiseStates noise;
  Render(p, 44100, -32, 2, -1, &noise);
  ASSERT_EQ(noise.Count(), 2u);
  const uint32_t seedAfterFirst = noise[0].seed;
  EXPECT_NE(noise[0].seed, noise[1].seed);  // channels draw their own values
  Render(p, 44100, -32, 2, -1, &noise);
  TNoiseState replay(0);
  replay.seed = seedAfterFirst;
  for (int i = 0; i < 4410; ++i) replay.Draw();
  EXPECT_EQ(noise[0].seed, replay.seed);
}

}  // namespace
