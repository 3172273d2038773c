#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/SampleCoding.h"
#include "framework/Stream.h"
#include "framework/core/Random.h"

namespace {
// A stream prepared for coding as a write-open would leave it.
struct TCoder : TAStream {
  TCoder(int16_t depth, uint16_t ch = 1, uint32_t rate = 44100, TDitherType type = dtNone,
         TDitherPdf pdf = dpRect, double amplitude = 0.0) {
    ditherType = type;
    ditherPdf = pdf;
    ditherAmplitude = amplitude;
    FinishOpen(omWrite, rate, depth, ch, uint32_t(ch * ContainerBytes(depth)), 0, nullptr);
  }
};

double Decode(int16_t depth, std::vector<uint8_t> bytes) {
  TCoder s(depth);
  double v = -1;
  DecodeSample(bytes.data(), 0, v, s);
  return v;
}

std::vector<uint8_t> Encode(int16_t depth, double value) {
  TCoder s(depth);
  std::vector<uint8_t> out(8, 0xEE);
  EncodeSample(s, value, 0, out.data());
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
    EXPECT_EQ(s.ditherType, c.finalType) << c.rate;
    EXPECT_EQ(s.shaperRow, c.row) << c.rate;
    EXPECT_EQ(s.shaperLength, ShaperLengths[c.row]);
    EXPECT_EQ(err.empty(), c.finalType == c.type) << err;
    if (!err.empty()) {
      EXPECT_EQ(err, "Warning: ATH based noise shaping for destination frequency 96000 Hz is not "
                     "available, using triangular dither\n");
    }
  }
  TCoder f(-32, 1, 44100, dtAth, dpTri, 0.9);
  EXPECT_EQ(f.ditherType, dtNone);
  EXPECT_EQ(f.noiseTable, nullptr);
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
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(s.noiseTable[i], c.first[i], 1e-15) << c.pdf << i;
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
