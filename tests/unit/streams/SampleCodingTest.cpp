#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "framework/core/SampleCoding.h"
#include "framework/Stream.h"
#include "framework/core/Random.h"

namespace {
// The codec and the dither state of an output as a write-open starts them.
struct TCoder {
  TSampleCodec codec;
  TDither dither;
  TCoder(int16_t depth, uint16_t ch = 1, uint32_t rate = 44100, TDitherType type = dtNone,
         TDitherPdf pdf = dpRect, double amplitude = 0.0)
      : codec(depth) {
    dither.Start({type, pdf, amplitude},
                 {.sampleRate = rate, .bitDepth = depth, .channels = ch});
  }
};

double Quantize(TCoder &s, uint32_t channel, double value) {
  return s.dither.Quantize(channel, value);
}

double Decode(int16_t depth, std::vector<uint8_t> bytes) {
  return TSampleCodec(depth).Decode(bytes.data(), 0);
}

std::vector<uint8_t> Encode(int16_t depth, double value) {
  TCoder s(depth);
  std::vector<uint8_t> out(8, 0xEE);
  s.codec.Encode(value, 0, out.data(), s.dither);
  out.resize(size_t(ContainerBytes(depth)));
  return out;
}
}  // namespace

TEST(SampleCoding, DecodeEveryContainer) {
  EXPECT_EQ(Decode(8, {0}), -128);
  EXPECT_EQ(Decode(8, {255}), 127);
  EXPECT_EQ(Decode(4, {0x90}), 16);  // small depths keep the byte as stored
  EXPECT_EQ(Decode(16, {0x00, 0x80}), -32768);
  EXPECT_EQ(Decode(12, {0x00, 0xF8}), -2048);  // unshifted in its container
  EXPECT_EQ(Decode(24, {0x00, 0x00, 0x80}), -8388608);
  EXPECT_EQ(Decode(24, {0xFF, 0xFF, 0x7F}), 8388607);
  EXPECT_EQ(Decode(20, {0xFF, 0xFF, 0xFF}), -1);
  EXPECT_EQ(Decode(32, {0x00, 0x00, 0x00, 0x80}), -2147483648.0);
  EXPECT_EQ(Decode(-32, {0x00, 0x00, 0x80, 0x3F}), 1.0);
  EXPECT_EQ(Decode(-64, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}), -1.0);
}

TEST(SampleCoding, EncodeRoundsAndClampsToTheContainer) {
  struct Case {
    int16_t depth;
    double value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {8, -128, {0}},       {8, 127, {255}},         {8, 200, {255}},
      {8, -0.5, {127}},     {16, 0.5, {1, 0}},       {16, -0.5, {0xFF, 0xFF}},
      {16, 32767.6, {0xFF, 0x7F}},                   {16, -1e300, {0x00, 0x80}},
      {12, 30000, {0x30, 0x75}},  // a 12-bit stream is clamped by its 2-byte container only
      {24, 8388607.5, {0xFF, 0xFF, 0x7F}},           {24, -2.5, {0xFD, 0xFF, 0xFF}},
      {32, 3e9, {0xFF, 0xFF, 0xFF, 0x7F}},           {32, -3e9, {0, 0, 0, 0x80}},
      {32, std::numeric_limits<double>::infinity(), {0xFF, 0xFF, 0xFF, 0x7F}},
      {-32, 1e300, {0xFF, 0xFF, 0x7F, 0x7F}},        {-32, 0.25, {0, 0, 0x80, 0x3E}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Encode(c.depth, c.value), c.bytes) << c.depth << " " << c.value;
}

TEST(SampleCoding, NanIsStoredAsZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Encode(8, nan), std::vector<uint8_t>({128}));
  EXPECT_EQ(Encode(16, nan), std::vector<uint8_t>({0, 0}));
  EXPECT_EQ(Encode(24, nan), std::vector<uint8_t>({0, 0, 0}));
  EXPECT_EQ(Encode(-32, nan), std::vector<uint8_t>({0, 0, 0, 0}));
  EXPECT_EQ(Encode(-64, nan), std::vector<uint8_t>(8, 0));
  // With error feedback a NaN must not poison the following samples.
  TCoder s(16, 1, 44100, dtTriangular, dpRect, 0.0);
  EXPECT_EQ(Quantize(s, 0, nan), 0.0);
  EXPECT_EQ(Quantize(s, 0, 10.0), 10.0);
}

TEST(SampleCoding, RoundHalfAwayFromZero) {
  EXPECT_EQ(RoundHalfAway(0.5), 1.0);
  EXPECT_EQ(RoundHalfAway(-0.5), -1.0);
  EXPECT_EQ(RoundHalfAway(1.49), 1.0);
  EXPECT_EQ(RoundHalfAway(-2.5), -3.0);
  TCoder s(16);
  EXPECT_EQ(Quantize(s, 0, 32767.6), 32768.0);  // the container clamp comes later
}

TEST(SampleCoding, ShaperRowByRateAndType) {
  struct Case {
    TDitherType type;
    uint32_t rate;
    TDitherType finalType;
    int row;
  } cases[] = {
      {dtAth, 48000, dtAth, 1},         {dtAth, 44100, dtAth, 2},
      {dtAth, 37800, dtAth, 3},         {dtAthLess, 37800, dtAthLess, 3},
      {dtAth, 22050, dtAth, 5},         {dtAthLess, 48000, dtAthLess, 6},
      {dtAthLess, 44100, dtAthLess, 7}, {dtAth, 96000, dtTriangular, 0},
      {dtTriangular, 44100, dtTriangular, 0}, {dtStandard, 44100, dtStandard, 2},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    TCoder s(16, 2, c.rate, c.type);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.dither.Type(), c.finalType) << c.rate;
    EXPECT_EQ(s.dither.ShaperRow(), c.row) << c.rate;
    EXPECT_EQ(s.dither.ShaperLength(), ShaperLengths[c.row]);
    // The coder itself prints nothing; its owner reports the fallback.
    EXPECT_EQ(err, "");
    EXPECT_EQ(s.dither.FellBack(), c.finalType != c.type) << c.rate;
    if (s.dither.FellBack()) {
      EXPECT_EQ(DitherFallbackWarning(c.rate),
                "Warning: ATH based noise shaping for destination frequency 96000 Hz is not "
                "available, using triangular dither");
    }
  }
  TCoder f(-32, 1, 44100, dtAth, dpTri, 0.9);
  EXPECT_EQ(f.dither.Type(), dtNone);
  EXPECT_FALSE(f.dither.NoisePrepared());
}

TEST(SampleCoding, ShaperTablesAreSinglePrecision) {
  EXPECT_EQ(ShaperCoefs[0][0], -1.0);
  EXPECT_EQ(ShaperCoefs[2][19], double(0.06090817f));
  EXPECT_EQ(ShaperCoefs[7][14], double(0.0049519734f));
  EXPECT_EQ(ShaperCoefs[7][15], 0.0);
  for (int r = 0; r < kShaperRows; ++r) EXPECT_NE(ShaperCoefs[r][ShaperLengths[r] - 1], 0.0);
}

TEST(SampleCoding, StandardDitherWithoutNoiseIsRoundingWithClip) {
  TCoder s(16, 1, 44100, dtStandard, dpTri, 0.0);
  const double in[] = {0.5, -0.5, 1.4, 40000, -40000, 32767.4};
  const double out[] = {1, -1, 1, 32767, -32768, 32767};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Quantize(s, 0, in[i]), out[i]) << i;
}

// Golden values from an independent model of the generator (state 1,
// x * 214013 + 2531011), the 97-value pool and the noise formulas.
TEST(SampleCoding, GoldenNoiseTables) {
  struct Case {
    TDitherPdf pdf;
    double amplitude;
    double first[8];
  } cases[] = {
      {dpRect, 0.7, {-0.25036317026276433, 0.24055757316812645, -0.022078615680410162,
                     -0.20624866481521043, 0.19832300790429397, -0.25089724417859433,
                     -0.02942747276223031, -0.10351420636616109}},
      {dpTri, 0.9, {-0.63118381298257398, 0.23679006317331464, 0.57756889553514212,
                    0.095254371776482424, -0.3336649678029725, 0.79255043183690921,
                    -0.13222449415570547, -0.14463942381054112}},
      {dpGauss, 0.18, {0.055367064396214069, -0.08297133065175627, 0.056019759894393402,
                       0.19445764977954383, 0.19825172865519217, 0.2445335354014892,
                       -0.11923156663957557, 0.15958836622253686}},
  };
  for (const Case &c : cases) {
    SnSeedRand(1);
    TCoder s(16, 1, 44100, dtStandard, c.pdf, c.amplitude);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(s.dither.Noise(i), c.first[i], 1e-15) << c.pdf << i;
  }
}

TEST(SampleCoding, GoldenQuantizedSequences) {
  const double xs[] = {0.3, 0.5, -0.5, 100.2, -100.7, 32767.4, -32768.6, 0.0};
  {
    SnSeedRand(1);
    TCoder s(16, 1, 44100, dtStandard, dpRect, 0.7);
    const double expect[] = {0, 1, -1, 100, -101, 32767, -32768, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Quantize(s, 0, xs[i]), expect[i]) << i;
  }
  {
    SnSeedRand(1);
    TCoder s(16, 1, 44100, dtTriangular, dpTri, 0.9);
    const double expect[] = {0, 1, 0, 100, -102, 32767, -32768, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Quantize(s, 0, xs[i]), expect[i]) << i;
  }
  {
    // 44.1 kHz shaper on two channels: each channel keeps its own history,
    // the noise index runs across both.
    SnSeedRand(1);
    TCoder s(16, 2, 44100, dtAth, dpRect, 0.7);
    const int expect[] = {0,   -11, 37,  24,  76,  66,  109, 96,  154, 143, 180, 169,
                          231, 218, 255, 245, 302, 289, 336, 325, 369, 357, 417, 406};
    int i = 0;
    for (int k = 0; k < 12; ++k)
      for (uint32_t c = 0; c < 2; ++c, ++i)
        EXPECT_EQ(Quantize(s, c, 37.3 * k - 11.6 * c), expect[i]) << i;
  }
}

TEST(SampleCoding, EqualRunsWriteEqualNoise) {
  SnSeedRand(77);
  TCoder a(16, 1, 44100, dtAth, dpGauss, 0.18);
  SnSeedRand(77);
  TCoder b(16, 1, 44100, dtAth, dpGauss, 0.18);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(Quantize(a, 0, i * 0.37), Quantize(b, 0, i * 0.37));
}

namespace {
// The noise table as a write-open used to fill it: every draw straight off
// the shared generator, at the open.
std::vector<double> EagerNoise(TDitherPdf pdf, double a) {
  int pool[kNoisePoolSize];
  for (int &v : pool) v = SnRand();
  auto uniform = [&] {
    const int k = SnRand() % kNoisePoolSize;
    const int v = pool[k];
    pool[k] = SnRand();
    return double(v) / 32767.0;
  };
  std::vector<double> t(kNoiseTableSize, 0.0);
  for (uint32_t i = 0; i < kNoiseTableSize; ++i) {
    if (pdf == dpRect) {
      t[i] = (uniform() - 0.5) * a;
    } else if (pdf == dpTri) {
      const double u1 = uniform();
      t[i] = (u1 - uniform()) * a;
    } else if (pdf == dpGauss && i % 2 == 0) {
      double u1 = uniform();
      const double w = uniform() * 6.283185307179586;
      if (u1 >= 1.0) u1 = 0.0;
      const double r = std::sqrt(-2.0 * std::log(1.0 - u1));
      t[i] = std::cos(w) * a * r;
      t[i + 1] = std::sin(w) * a * r;
    }
  }
  return t;
}
}  // namespace

TEST(SampleCoding, GeneratorSkipsLikeSingleSteps) {
  for (uint64_t n : {0ull, 1ull, 2ull, 97ull, 65536ull + 97, 262241ull, 5000001ull}) {
    uint32_t s = 12345, t = 12345;
    for (uint64_t i = 0; i < n; ++i) SnRandNext(s);
    EXPECT_EQ(SnRandSkip(t, n), s) << n;
    SnSeedRand(12345);
    EXPECT_EQ(SnRandReserve(n), 12345u);
    EXPECT_EQ(SnRand(), SnRandNext(s)) << n;
  }
}

// Tables are computed when first read, but every stream and every later
// user of the generator must see the numbers drawn at the opens: several
// write-opens with draws in between, tables read late and out of order.
TEST(SampleCoding, LateNoiseEqualsNoiseDrawnAtOpen) {
  struct Open {
    TDitherType type;
    TDitherPdf pdf;
    double amplitude;
  };
  const std::vector<std::vector<Open>> runs = {
      {{dtStandard, dpTri, 0.9}, {dtAth, dpGauss, 0.18}},
      {{dtNone, dpRect, 0.7}, {dtTriangular, dpRect, 0.7}, {dtStandard, dpGauss, 0.5}},
      {{dtStandard, dpRect, 0.0}, {dtStandard, TDitherPdf(7), 0.9}, {dtAthLess, dpTri, 2.0}},
  };
  for (const auto &run : runs) {
    SnSeedRand(4242);
    std::vector<std::vector<double>> expect;
    std::vector<int> expectBetween;
    for (const Open &o : run) {
      expect.push_back(EagerNoise(o.pdf, o.amplitude));
      expectBetween.push_back(SnRand());
    }

    SnSeedRand(4242);
    std::vector<std::unique_ptr<TCoder>> streams;
    for (size_t i = 0; i < run.size(); ++i) {
      const Open &o = run[i];
      streams.push_back(std::make_unique<TCoder>(16, 2, 44100, o.type, o.pdf, o.amplitude));
      EXPECT_EQ(SnRand(), expectBetween[i]) << i;
    }
    for (size_t i = run.size(); i-- > 0;) {
      TCoder &s = *streams[i];
      if (s.dither.Type() == dtNone) continue;  // never reads its noise
      for (uint32_t k = 0; k < kNoiseTableSize; ++k)
        ASSERT_EQ(s.dither.Noise(k), expect[i][k]) << i << " " << k;
    }
  }
}

// A table of zero amplitude is built as zeros, whose signs may differ from
// the drawn table's; the quantized values may not. A drawn table of a
// vanishing amplitude adds nothing either, so both quantize alike through
// the shaper, the clipping and signed zeros; and without shaping, zero noise
// rounds inside the range as no dither at all.
TEST(SampleCoding, ZeroAmplitudeQuantizesAsDrawnZeros) {
  for (TDitherType type : {dtStandard, dtTriangular, dtAth}) {
    SnSeedRand(9);
    TCoder zero(16, 1, 44100, type, dpTri, 0.0);
    SnSeedRand(9);
    TCoder drawn(16, 1, 44100, type, dpTri, 1e-300);
    TCoder plain(16, 1, 44100, dtNone);
    for (int i = 0; i < 2000; ++i) {
      const double x = i % 3 == 0 ? -0.0 : (i - 1000) * 0.37 + (i % 7) * 40000.0;
      const double y = Quantize(zero, 0, x);
      ASSERT_EQ(y, Quantize(drawn, 0, x)) << type << " " << i;
      if (type == dtStandard && std::fabs(x) < 30000.0) {
        ASSERT_EQ(y, Quantize(plain, 0, x)) << i;
      }
    }
  }
}
