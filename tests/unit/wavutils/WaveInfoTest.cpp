/*
 * Builds RIFF WAVE files byte by byte, writes them to a temporary directory and checks option
 * parsing, sound length and time-code text, header reading, per-channel statistics and the list
 * and table report layouts. Fmt describes a format chunk, FmtBytes lays it out in file order, and
 * Wave wraps those bytes with an optional LIST chunk and a data chunk into a whole file. FormatOf
 * copies the same chunk bytes into a TWaveFormat for the functions that take a format directly.
 * Options turns a list of arguments into a TOptionList the way a command line would.
 */
#include "utilities/SnList/List.h"
#include "utilities/common/WaveInfo.h"
#include "tests/unit/wavutils/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Appends exactly four characters and no terminator, so callers pass four-character chunk ids.
void Put(std::vector<uint8_t> &v, const char *s) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(s[i]));
}
// Little-endian, low byte first, keeping only the low 16 bits of x: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t> &v, uint32_t x) {
  for (int i = 0; i < 2; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
// Little-endian, low byte first: 32000 becomes 00 7D 00 00.
void Put32(std::vector<uint8_t> &v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// SubFormat GUID bytes for extensible chunks; the tables differ only in the first byte, and the
// tests pair kPcmGuid with integer PCM and kFloatGuid with float data.
const uint8_t kPcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
const uint8_t kFloatGuid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// Defaults describe 16-bit stereo PCM at 44100 Hz with a plain chunk, so a case's designated
// initializers only name the fields it changes.
struct Fmt {
  uint16_t tag = 1, channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int extension = -1;  // -1: 16-byte chunk
  uint16_t valid = 0;
  uint32_t mask = 0;
  // Must point at 16 bytes when extension is 22 or more; for sizes from 7 to 21 a null guid writes
  // zeros for the partial GUID.
  const uint8_t *guid = nullptr;
};

std::vector<uint8_t> FmtBytes(const Fmt &f) {
  std::vector<uint8_t> v;
  // Block align is channels times whole bytes per sample, rounded up: 2 channels of 16 bits give
  // 4, 6 channels of 24 bits give 18; the byte rate is rate times that, 44100 × 4 = 176400.
  uint16_t align = uint16_t(f.channels * ((f.bits + 7) / 8));
  Put16(v, f.tag); Put16(v, f.channels); Put32(v, f.rate); Put32(v, f.rate * align); Put16(v, align); Put16(v, f.bits);
  // A non-negative extension adds the size field, then each extended field only when the declared
  // size covers it: 2 bytes of valid bits, 4 of mask, then GUID bytes; extension 20 thus writes
  // only 14 of the 16 GUID bytes.
  if (f.extension >= 0) {
    Put16(v, uint16_t(f.extension));
    if (f.extension >= 2) Put16(v, f.valid);
    if (f.extension >= 6) Put32(v, f.mask);
    if (f.extension >= 22) v.insert(v.end(), f.guid, f.guid + 16);
    else for (int k = 6; k < f.extension; ++k) v.push_back(f.guid ? f.guid[k - 6] : 0);
  }
  return v;
}

// A RIFF WAVE file of the format, optional extra chunks and the data.
std::vector<uint8_t> Wave(const Fmt &f, const std::vector<uint8_t> &data, bool junk = false, uint32_t dataSize = ~0u) {
  // The form type "WAVE" goes into the body so that the RIFF size field below counts it.
  std::vector<uint8_t> body;
  Put(body, "WAVE");
  std::vector<uint8_t> fmt = FmtBytes(f);
  Put(body, "fmt "); Put32(body, uint32_t(fmt.size())); body.insert(body.end(), fmt.begin(), fmt.end());
  // The LIST chunk declares 9 bytes ("INFO" and "abcde") but is followed by a zero pad byte, so a
  // reader must round odd chunk sizes up to even to find the next chunk.
  if (junk) {
    Put(body, "LIST"); Put32(body, 9); Put(body, "INFO"); body.insert(body.end(), {'a', 'b', 'c', 'd', 'e', 0});
  }
  // The default ~0u means the real data length; any other value lets a case claim more data than
  // the file holds.
  Put(body, "data"); Put32(body, dataSize == ~0u ? uint32_t(data.size()) : dataSize);
  body.insert(body.end(), data.begin(), data.end());
  std::vector<uint8_t> file;
  // The RIFF size is the body length, which excludes the 8 bytes of "RIFF" and the size field
  // itself.
  Put(file, "RIFF"); Put32(file, uint32_t(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A program name is put in front so the list matches an argc/argv pair whose first entry is the
// program.
TOptionList Options(std::vector<const char *> args) {
  args.insert(args.begin(), "prog");
  TOptionList list;
  list.CollectOptions(int(args.size()), args.data());
  return list;
}

// Chunk bytes beyond the size of w.bytes are cut off.
TWaveFormat FormatOf(const Fmt &f) {
  TWaveFormat w;
  std::vector<uint8_t> b = FmtBytes(f);
  std::memcpy(w.bytes, b.data(), std::min(b.size(), sizeof w.bytes));
  return w;
}
}

TEST(WaveInfo, OptionsAndFrameRate) {
  struct Case {
    std::vector<const char *> args;
    double rate;
  };
  // Without options the rate is 24000/1001; option names match in any case, "/pal" is taken as a
  // path, "-FPS:30" is not read as a rate, a named rate beats "-fps" and "-pal" beats "-ntsc" and
  // "-film", a negative or non-numeric fps falls back to the default, and file names and "-" are
  // ignored.
  const Case cases[] = {
      {{}, 24000.0 / 1001.0},
      {{"-PAL"}, 25},
      {{"/pal"}, 24000.0 / 1001.0},  // "/" begins a path on this system
      {{"-fps:30"}, 30},
      {{"-FPS:30"}, 24000.0 / 1001.0},
      {{"-fps:30", "-film"}, 24000.0 / 1001.0},
      {{"-fps:30", "-ntsc"}, 30000.0 / 1001.0},
      {{"-pal", "-ntsc", "-film"}, 25},
      {{"-fps:-5"}, 24000.0 / 1001.0},
      {{"-fps:abc"}, 24000.0 / 1001.0},
      {{"-fps:12.5", "x.wav", "-"}, 12.5},
  };
  for (const Case &c : cases) {
    // Only the first argument names the case, and an empty list traces as "".
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(Options(c.args).SelectFrameRate(), c.rate);
  }
  // HasOption matches with or without a leading "-" or "/" and in any case, while a file name, an
  // empty name and a null pointer never match.
  TOptionList list = Options({"-Stat", "file.wav", "-"});
  EXPECT_TRUE(list.HasOption("stat"));
  EXPECT_TRUE(list.HasOption("-STAT"));
  EXPECT_TRUE(list.HasOption("/stat"));
  EXPECT_FALSE(list.HasOption("file.wav"));
  EXPECT_FALSE(list.HasOption(""));
  EXPECT_FALSE(list.HasOption(nullptr));
  std::string fps;
  EXPECT_FALSE(list.GetFpsOption(fps));
  // A value of 300 digits comes back cut to 255 characters.
  const std::string longFps = "-fps:" + std::string(300, '7');
  ASSERT_TRUE(Options({longFps.c_str()}).GetFpsOption(fps));
  EXPECT_EQ(fps.size(), 255u);
}

TEST(WaveInfo, SoundLengthAndTimeCode) {
  struct Case {
    Fmt fmt;
    uint32_t dataSize;
    double rate;
    const char *length, *timeCode;
  };
  // 44100 × 4 bytes at 4 bytes a frame is one second; mono 16-bit at 1000 Hz over 90500 samples is
  // 90.5 s, and 0.5 s × 23.976 fps = 11.99 truncates to frame 11; 3723 samples at 1 Hz is 1 h 2
  // min 3 s; 5 samples at 10 Hz is 0.5 s, and the frame count at rate 1e300 is held at 2147483647.
  const Case cases[] = {
      {{}, 44100 * 4, 25, "00:00:01.000", "00:00:01:00"},
      {{.channels = 1, .rate = 1000}, 2 * 90500, 24000.0 / 1001.0, "00:01:30.500", "00:01:30:11"},
      {{.channels = 1, .rate = 1}, 2 * 3723, 25, "01:02:03.000", "01:02:03:00"},
      {{.channels = 1, .rate = 10}, 2 * 5, 1e300, "00:00:00.500", "00:00:00:2147483647"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    // The length comes from the format and the data byte count alone, with no file involved.
    TSoundLength l = WaveSoundLength(FormatOf(c.fmt), c.dataSize);
    ASSERT_TRUE(l.valid);
    EXPECT_EQ(FormatSoundLength(l), c.length);
    EXPECT_EQ(FormatTimeCode(l, c.rate), c.timeCode);
  }
  EXPECT_EQ(TimeCodeLabel(24000.0 / 1001.0), "SMPTE 23.976 fps");
  // Zeros in the header give no length instead of a division by zero.
  for (Fmt f : {Fmt{.channels = 0}, Fmt{.rate = 0}, Fmt{.bits = 4}}) {
    EXPECT_FALSE(WaveSoundLength(FormatOf(f), 1000).valid);
  }
  double samples;
  EXPECT_FALSE(WaveSampleCount(FormatOf(Fmt{.channels = 0}), 1000, samples));
  // 64-bit stereo makes 16-byte frames, so 1600 bytes are 100 samples; extension 0 writes a zero
  // size field after the 16 basic bytes.
  ASSERT_TRUE(WaveSampleCount(FormatOf(Fmt{.channels = 2, .bits = 64, .extension = 0}), 1600, samples));
  EXPECT_EQ(samples, 100);
}

TEST(WaveInfo, HeaderReaderFindsChunksInAnyOrderAndRefusesOtherFiles) {
  TTempDir dir;
  TWaveFormat format;
  // A start value other than the result shows that the reader overwrites it.
  uint64_t dataSize = 123;
  // The LIST chunk with its odd size sits between "fmt " and "data", so the reader has to skip it
  // to find the 8 data bytes.
  SaveFile(dir.File("list.wav"), Wave({}, std::vector<uint8_t>(8), true));
  ASSERT_EQ(ReadWaveHeader(dir.File("list.wav"), format, dataSize), 1);
  EXPECT_EQ(format.Channels(), 2);
  EXPECT_EQ(dataSize, 8u);

  // "data" before "fmt ".
  std::vector<uint8_t> v;
  // The RIFF size is 4 for "WAVE", 8 + 2 for the data chunk and 8 + 16 for the format chunk.
  Put(v, "RIFF"); Put32(v, 4 + 8 + 2 + 8 + 16); Put(v, "WAVE");
  Put(v, "data"); Put32(v, 2); Put16(v, 0x1234);
  std::vector<uint8_t> fmt = FmtBytes({.channels = 1});
  Put(v, "fmt "); Put32(v, 16); v.insert(v.end(), fmt.begin(), fmt.end());
  SaveFile(dir.File("order.wav"), v);
  ASSERT_EQ(ReadWaveHeader(dir.File("order.wav"), format, dataSize), 1);
  EXPECT_EQ(format.Channels(), 1);
  EXPECT_EQ(dataSize, 2u);

  // A "fmt " chunk shorter than 14 bytes reads as zeros; no "data": size 0.
  v.clear();
  Put(v, "RIFF"); Put32(v, 4 + 8 + 12); Put(v, "WAVE");
  // Twelve bytes hold only the tag, the channels, the rate and the byte rate, without block align
  // or bits per sample.
  Put(v, "fmt "); Put32(v, 12); Put16(v, 1); Put16(v, 2); Put32(v, 8000); Put32(v, 32000);
  SaveFile(dir.File("short.wav"), v);
  ASSERT_EQ(ReadWaveHeader(dir.File("short.wav"), format, dataSize), 1);
  EXPECT_EQ(format.Channels(), 0);
  EXPECT_EQ(dataSize, 0u);
  // With data behind it, the statistics measure no channels either, rather
  // than samples of a depth the chunk never names.
  Put(v, "data"); Put32(v, 8); Put32(v, 0x7F7F7F7F); Put32(v, 0x80808080);
  // After data is appended, the RIFF size at byte 4 is rewritten to the file length less the
  // 8-byte RIFF header.
  SnPutLE32(v.data() + 4, uint32_t(v.size() - 8));
  SaveFile(dir.File("short.wav"), v);
  TWaveStatistics stats;
  ASSERT_EQ(ComputeWaveStatistics(dir.File("short.wav"), stats), 1);
  EXPECT_EQ(stats.count, 0);

  // A text file, a missing file and the directory itself each give 0.
  SaveFile(dir.File("text.wav"), std::string("hello world!"));
  EXPECT_EQ(ReadWaveHeader(dir.File("text.wav"), format, dataSize), 0);
  EXPECT_EQ(ReadWaveHeader(dir.File("missing.wav"), format, dataSize), 0);
  EXPECT_EQ(ReadWaveHeader(dir.path, format, dataSize), 0);
}

TEST(WaveInfo, StatisticsByFormat) {
  TTempDir dir;
  struct Case {
    const char *what;
    Fmt fmt;
    std::vector<uint8_t> data;
    double fullScale;
    std::vector<double> minimum, maximum, average, effective;
    // The default ~0u lets Wave write the real data length.
    uint32_t dataSize = ~0u;
  };
  auto bytes16 = [](std::initializer_list<int> xs) {
    std::vector<uint8_t> v;
    for (int x : xs) Put16(v, uint16_t(int16_t(x)));
    return v;
  };
  std::vector<uint8_t> f32, f64;
  // The floats' in-memory bytes are copied as they are, which is the little-endian sample layout
  // on a little-endian host.
  for (float x : {0.5f, -0.25f}) f32.insert(f32.end(), (uint8_t *)&x, (uint8_t *)&x + 4);
  for (double x : {1.5, -0.5}) f64.insert(f64.end(), (uint8_t *)&x, (uint8_t *)&x + 8);
  // 8-bit samples are unsigned around 128, so 0 and 255 read as -128 and +127; in 16-bit stereo
  // the fifth sample 7 is a partial frame and is dropped, leaving (-3, 4) and (1, -2) with RMS
  // √((9 + 1)/2) = √5 and √((16 + 4)/2) = √10; bytes FF FF FF extend to -1; float samples keep
  // full scale 1; an oversized data claim stops at the end of the file.
  const Case cases[] = {
      {"8-bit silence", {.channels = 2, .bits = 8}, {128, 128, 128, 128}, 128, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
      {"8-bit", {.channels = 1, .bits = 8}, {0, 255}, 128, {-128}, {127}, {-0.5}, {std::sqrt((128.0 * 128 + 127 * 127) / 2)}},
      {"16-bit stereo, trailing partial frame", {}, bytes16({-3, 4, 1, -2, 7}), 32768, {-3, -2}, {1, 4}, {-1, 1},
       {std::sqrt(5.0), std::sqrt(10.0)}},
      {"24-bit sign extension", {.channels = 1, .bits = 24}, {0xFF, 0xFF, 0xFF, 0, 0, 0x80}, 8388608,
       {-8388608}, {-1}, {-4194304.5}, {std::sqrt((1.0 + 8388608.0 * 8388608.0) / 2)}},
      {"32-bit", {.channels = 1, .bits = 32}, {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, 2147483648.0,
       {-2147483648.0}, {2147483647.0}, {-0.5}, {std::sqrt((2147483648.0 * 2147483648.0 + 2147483647.0 * 2147483647.0) / 2)}},
      {"float 32", {.tag = 3, .channels = 1, .bits = 32, .extension = 0}, f32, 1, {-0.25}, {0.5}, {0.125},
       {std::sqrt((0.25 + 0.0625) / 2)}},
      {"float 64", {.tag = 3, .channels = 1, .bits = 64, .extension = 0}, f64, 1, {-0.5}, {1.5}, {0.5},
       {std::sqrt((2.25 + 0.25) / 2)}},
      {"extensible float", {.tag = 0xFFFE, .channels = 1, .bits = 32, .extension = 22, .valid = 32, .mask = 4, .guid = kFloatGuid},
       f32, 1, {-0.25}, {0.5}, {0.125}, {std::sqrt((0.25 + 0.0625) / 2)}},
      {"extensible float, extension 20", {.tag = 0xFFFE, .channels = 1, .bits = 32, .extension = 20, .valid = 32, .mask = 4, .guid = kFloatGuid},
       f32, 1, {-0.25}, {0.5}, {0.125}, {std::sqrt((0.25 + 0.0625) / 2)}},
      {"mu-law is counted as zeros", {.tag = 7, .channels = 1, .bits = 8}, {1, 2, 3}, 128, {0}, {0}, {0}, {0}},
      {"data claims more than the file", {.channels = 1}, bytes16({10, -10}), 32768, {-10}, {10}, {0}, {10}, 1000000},
      {"no channels", {.channels = 0}, bytes16({1, 2}), 32768, {}, {}, {}, {}},
      {"empty data", {.channels = 3}, {}, 32768, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.File("s.wav");
    // Every case carries the LIST chunk, so the statistics also have to skip it.
    SaveFile(path, Wave(c.fmt, c.data, true, c.dataSize));
    TWaveStatistics stats;
    int percent = 0;
    ASSERT_EQ(ComputeWaveStatistics(path, stats, [&](int p) { percent = p; }), 1);
    EXPECT_EQ(stats.fullScale, c.fullScale);
    // count equals the number of channels expected, and only those entries of channel are
    // compared.
    ASSERT_EQ(stats.count, int(c.minimum.size()));
    for (int ch = 0; ch < stats.count; ++ch) {
      EXPECT_EQ(stats.channel[ch].minimum, c.minimum[ch]) << ch;
      EXPECT_EQ(stats.channel[ch].maximum, c.maximum[ch]) << ch;
      // Minimum and maximum are exact samples, while average and effective come from sums and a
      // square root, hence the looser comparison.
      EXPECT_DOUBLE_EQ(stats.channel[ch].average, c.average[ch]) << ch;
      EXPECT_DOUBLE_EQ(stats.channel[ch].effective, c.effective[ch]) << ch;
    }
  }
  TWaveStatistics stats;
  EXPECT_EQ(ComputeWaveStatistics(dir.File("missing.wav"), stats), 0);
}

TEST(WaveInfo, StatisticsOfManyChannelsAndProgress) {
  TTempDir dir;
  // 70 channels of 16 bits, 8000 frames (> 1 MiB): channel c holds c.
  const int channels = 70, frames = 8000;
  std::vector<uint8_t> data;
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) Put16(data, uint16_t(c));
  std::string path = dir.File("wide.wav");
  // 140-byte frames × 8000 = 1,120,000 bytes, just over 1 MiB = 1,048,576.
  SaveFile(path, Wave({.channels = channels}, data));
  TWaveStatistics stats;
  std::vector<int> steps;
  // Each progress call is recorded, so the test sees how many reports there were as well as their
  // values.
  ASSERT_EQ(ComputeWaveStatistics(path, stats, [&](int p) { steps.push_back(p); }), 1);
  // Only 64 of the 70 channels are reported.
  ASSERT_EQ(stats.count, 64);
  EXPECT_EQ(stats.channel[63].minimum, 63);
  EXPECT_EQ(stats.channel[63].average, 63);
  // Two blocks: the second one reports one step of 5 percent.
  EXPECT_EQ(steps, (std::vector<int>{5}));
}

TEST(WaveInfo, GuidText) {
  EXPECT_EQ(FormatGuid(kPcmGuid), "{00000001-0000-0010-8000-00AA00389B71}");
}

// The cases show that integer formats print truncated statistics with a sign, that float formats
// keep decimals, that an extension of 20 loses the GUID, the length and the statistics, that
// mu-law prints no length, and that zero channels print samples per block instead.
TEST(WaveList, ListLayouts) {
  const double film = 24000.0 / 1001.0;
  TWaveStatistics stats;
  stats.count = 2;
  // -1.9, 0.5 and 1000.7 show truncation in integer columns (-1, +0, +1000) and decimals in the
  // 64-bit float case.
  stats.channel[0] = {-32768, 32767, -1.9, 1000.7};
  stats.channel[1] = {-5, 5, 0.5, 3};
  struct Case {
    const char *what;
    Fmt fmt;
    uint32_t dataSize;
    bool withStats;
    std::string text;
  };
  const Case cases[] = {
      {"16-bit stereo with statistics", {}, 44100 * 4, true,
       "File name                f.wav\n"
       "Format type              1 (PCM)\n"
       "Channels                 2\n"
       "Samples per second       44100\n"
       "Avg. bytes per second    176400\n"
       "Block align              4\n"
       "Bits per sample          16\n"
       "Number of samples        44100\n"
       "Sound length             00:00:01.000\n"
       "SMPTE 23.976 fps         00:00:01:00\n"
       "Minimum value            -32768     -5\n"
       "Maximum value            +32767     +5\n"
       "Average value                -1     +0\n"
       "Effective value           +1000     +3\n"},
      {"extensible PCM, extension 22",
       {.tag = 0xFFFE, .channels = 6, .rate = 48000, .bits = 24, .extension = 22, .valid = 24, .mask = 63, .guid = kPcmGuid},
       48000 * 18, false,
       "File name                f.wav\n"
       "Format type              0xFFFE - 1 (PCM)\n"
       "Channels                 6\n"
       "Samples per second       48000\n"
       "Avg. bytes per second    864000\n"
       "Block align              18\n"
       "Bits per sample          24\n"
       "Valid bits per sample    24\n"
       "Channel mask             63 (x0000003F)\n"
       "GUID                     {00000001-0000-0010-8000-00AA00389B71}\n"
       "Number of samples        48000\n"
       "Sound length             00:00:01.000\n"
       "SMPTE 23.976 fps         00:00:01:00\n"},
      {"extensible, extension 20: no GUID, no length",
       {.tag = 0xFFFE, .channels = 1, .rate = 8000, .bits = 32, .extension = 20, .valid = 32, .mask = 4, .guid = kFloatGuid},
       32000, true,
       "File name                f.wav\n"
       "Format type              0xFFFE\n"
       "Channels                 1\n"
       "Samples per second       8000\n"
       "Avg. bytes per second    32000\n"
       "Block align              4\n"
       "Bits per sample          32\n"
       "Valid bits per sample    32\n"
       "Channel mask             4 (x00000004)\n"
       "Number of samples        8000\n"},
      {"64-bit float", {.tag = 3, .channels = 2, .rate = 8000, .bits = 64, .extension = 0}, 1600, true,
       "File name                f.wav\n"
       "Format type              3 (IEEE_FLOAT)\n"
       "Channels                 2\n"
       "Samples per second       8000\n"
       "Avg. bytes per second    128000\n"
       "Block align              16\n"
       "Bits per sample          64\n"
       "Number of samples        100\n"
       "Sound length             00:00:00.013\n"
       "SMPTE 23.976 fps         00:00:00:00\n"
       "Minimum value                     -32768              -5\n"
       "Maximum value                     +32767              +5\n"
       "Average value                       -1.9            +0.5\n"
       "Effective value                  +1000.7              +3\n"},
      {"mu-law", {.tag = 7, .channels = 1, .rate = 8000, .bits = 8, .extension = 2, .valid = 0}, 8000, true,
       "File name                f.wav\n"
       "Format type              7\n"
       "Channels                 1\n"
       "Samples per second       8000\n"
       "Avg. bytes per second    8000\n"
       "Block align              1\n"
       "Bits per sample          8\n"
       "Valid bits per sample    0\n"
       "Number of samples        8000\n"},
      {"no channels: what can be printed", {.channels = 0, .rate = 0, .bits = 0, .extension = 2}, 100, false,
       "File name                f.wav\n"
       "Format type              1 (PCM)\n"
       "Channels                 0\n"
       "Samples per second       0\n"
       "Avg. bytes per second    0\n"
       "Block align              0\n"
       "Bits per sample          0\n"
       "Samples per block        0\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TWaveFormat format = FormatOf(c.fmt);
    // Statistics are passed only when the case asks for them, otherwise nullptr.
    EXPECT_EQ(PrintListFormat("f.wav", c.withStats ? &stats : nullptr, c.dataSize, film, &format), c.text);
  }
  // A null format gives just the name and "not wav-file".
  EXPECT_EQ(PrintListFormat("x.txt", nullptr, 0, film, nullptr),
            "File name                x.txt\nFormat type              not wav-file\n");
}

TEST(WaveList, TableLayouts) {
  TWaveStatistics stats;
  stats.count = 1;
  stats.channel[0] = {-3, 4, -0.5, 2.5};
  TWaveFormat pcm = FormatOf({});
  // With the header flag set, a header line with every column comes first; plain PCM leaves the
  // valid bits, mask and GUID fields empty, and the integer statistics -0.5 and 2.5 truncate to 0
  // and 2.
  EXPECT_EQ(PrintTableFormat(&stats, 44100 * 4, true, 25, "f.wav", &pcm),
            "File name\tFormat type\tChannels\tSamples per second\tAvg. bytes per second\tBlock align\t"
            "Bits per sample\tValid bits per sample\tChannel mask\tGUID\tNumber of samples\tSound length\t"
            "SMPTE 25 fps\tMin 1\tMax 1\tAvg 1\tEff 1\n"
            "f.wav\t1 (PCM)\t2\t44100\t176400\t4\t16\t\t\t\t44100\t00:00:01.000\t00:00:01:00\t-3\t4\t0\t2\n");
  TWaveFormat ext = FormatOf(
      {.tag = 0xFFFE, .channels = 1, .rate = 8000, .bits = 32, .extension = 22, .valid = 32, .mask = 4, .guid = kFloatGuid});
  // Without the header flag there is only the row, and a float format keeps -0.5 and 2.5.
  EXPECT_EQ(PrintTableFormat(&stats, 32000, false, 25, "g.wav", &ext),
            "g.wav\t0xFFFE - 3 (IEEE_FLOAT)\t1\t8000\t32000\t4\t32\t32\t4\t{00000003-0000-0010-8000-00AA00389B71}\t"
            "8000\t00:00:01.000\t00:00:01:00\t-3\t4\t-0.5\t2.5\n");
  TWaveFormat law = FormatOf({.tag = 7, .channels = 1, .bits = 8});
  TWaveStatistics zeros;
  zeros.count = 1;
  // The expected mu-law row has no length or time-code fields, only four zero statistics after the
  // sample count.
  EXPECT_EQ(PrintTableFormat(&zeros, 10, false, 25, "m.wav", &law), "m.wav\t7\t1\t44100\t44100\t1\t8\t\t\t\t10\t0\t0\t0\t0\n");
  EXPECT_EQ(PrintTableFormat(nullptr, 0, false, 25, "t.txt", nullptr), "t.txt\tnot wav-file\n");
}
