/*
 * Runs the SnSincRate tool as a child process on small WAVE files and compares its output with
 * libsamplerate called in-process. WriteWave builds a 16-bit PCM input. RunTool runs the tool on
 * in.wav and out.wav inside a temporary directory, and ReadDoubles walks the output chunks for the
 * 64-bit samples and the rate. Noise returns the same input on every call, so the tool and the
 * library see identical samples. Output captures a command's standard output for the usage and
 * converter-name checks.
 */
#include "tools/SnSincRate/SnSincRate.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <samplerate.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Appends the low `bytes` bytes of v in little-endian order.
void Put(std::string &s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A 16-bit PCM WAVE file of interleaved samples.
void WriteWave(const std::string &name, const std::vector<int16_t> &samples, uint32_t rate,
               uint16_t channels) {
  std::string s = "RIFF";
  // 36 counts "WAVE" (4), the fmt chunk (8 + 16) and the data header (8), and each sample adds 2
  // bytes.
  Put(s, uint32_t(36 + 2 * samples.size()), 4);
  s += "WAVEfmt ";
  Put(s, 16, 4);
  Put(s, 1, 2);
  Put(s, channels, 2);
  Put(s, rate, 4);
  // The byte rate and block align assume 2 bytes per sample per channel, e.g. 44100 * 2 * 2 =
  // 176400 for stereo.
  Put(s, rate * channels * 2, 4);
  Put(s, channels * 2, 2);
  Put(s, 16, 2);
  s += "data";
  Put(s, uint32_t(2 * samples.size()), 4);
  for (int16_t v : samples) Put(s, uint16_t(v), 2);
  std::ofstream(name, std::ios::binary) << s;
}

// The samples of a WAVE file written with "-bo F64", and its rate.
std::vector<double> ReadDoubles(const std::string &name, uint32_t *rate = nullptr) {
  std::ifstream f(name, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<double> v;
  // Chunks begin after the 12 bytes of the RIFF header and form type.
  size_t pos = 12;
  while (pos + 8 <= s.size()) {
    uint32_t size;
    std::memcpy(&size, s.data() + pos + 4, 4);
    // The rate is 12 bytes into the fmt chunk: 8 header bytes, then the 2-byte format tag and the
    // 2-byte channel count.
    if (s.compare(pos, 4, "fmt ") == 0 && rate) std::memcpy(rate, s.data() + pos + 12, 4);
    if (s.compare(pos, 4, "data") == 0) {
      v.resize(size / 8);
      std::memcpy(v.data(), s.data() + pos + 8, v.size() * 8);
    }
    // An odd-sized chunk is followed by a pad byte.
    pos += 8 + size + (size & 1);
  }
  return v;
}

// Runs the tool; its exit code, standard error in `err`.
int RunTool(const TTempDir &dir, const std::string &args, std::string *err = nullptr) {
  // The tool runs inside dir, so in.wav, out.wav and err.txt are relative to it. SN_BIN_DIR joins
  // the literal at compile time, and standard output is thrown away.
  std::string command = "cd " + dir.path + " && " SN_BIN_DIR "/SnSincRate in.wav out.wav -overwrite " +
                        args + " >/dev/null 2>err.txt";
  int status = std::system(command.c_str());
  if (err) {
    std::ifstream e(dir.path + "/err.txt");
    std::stringstream text;
    text << e.rdbuf();
    *err = text.str();
  }
  // system returns a wait status, so the exit code is extracted from it.
  return WEXITSTATUS(status);
}

std::vector<int16_t> Noise(size_t count) {
  std::vector<int16_t> v(count);
  uint32_t state = 1;
  for (int16_t &x : v) {
    state = state * 214013 + 2531011;
    // Bits 16 to 30 give 0 to 32767, and subtracting 16384 shifts that to -16384 to 16383.
    x = int16_t(int32_t((state >> 16) & 0x7FFF) - 16384);
  }
  return v;
}

}  // namespace

TEST(SincRate, SpeedValues) {
  const struct {
    const char *text;
    double speed;
  } cases[] = {{"3/2", 1.5},          {"3/0", 3.0},       {"2", 2.0},
               {"pal2film", 0.96},    {"FILM2PAL", 25.0 / 24},
               {"NTSC2PAL", 1.0427083333333333}, {"Pal2Ntsc", 0.9590409590409591},
               {"abc", 0.0},          {"1/3/9", 1.0 / 3}};
  // Names match in any case. "3/0" gives 3, text that is not a number gives 0, and only the first
  // two parts of "1/3/9" count.
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(TSnSincRate::ParseSpeed(c.text), c.speed) << c.text;
}

// The channels go in pairs, a state for each, and the output must still be
// that of one state for all channels, its end included: three blocks exactly
// (the converter's tail comes only from the flush) and a length that ends
// inside a block; two, five (the last alone) and six channels.
TEST(SincRate, SameSamplesAsTheLibraryCalledDirectly) {
  struct Case {
    uint16_t channels;
    size_t frames;
    int type;
  } cases[] = {{2, 16384 * 3, 0}, {2, 16384 * 3, 2}, {2, 16384 * 3, 4},
               {6, 20011, 0},     {6, 20011, 1},     {6, 20011, 3},
               {5, 20011, 0}};
  for (const Case &k : cases) {
    const uint16_t channels = k.channels;
    const size_t frames = k.frames;
    const int type = k.type;
    std::vector<int16_t> input = Noise(frames * channels);
    SCOPED_TRACE(std::to_string(channels) + " channels, type " + std::to_string(type));
    TTempDir dir;
    WriteWave(dir.path + "/in.wav", input, 44100, channels);
    ASSERT_EQ(RunTool(dir, "-sro 48000 -bo F64 -contype " + std::to_string(type)), 0);
    uint32_t rate = 0;
    std::vector<double> ours = ReadDoubles(dir.path + "/out.wav", &rate);
    EXPECT_EQ(rate, 48000u);

    // The reference gets the same samples as unscaled floats. Twice the frames is enough room,
    // since 48000/44100 is below 2.
    std::vector<float> in(input.begin(), input.end()), out(frames * 2 * channels);
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = long(frames);
    data.data_out = out.data();
    data.output_frames = long(frames * 2);
    data.end_of_input = 1;
    data.src_ratio = 48000.0 / 44100;
    ASSERT_EQ(src_simple(&data, type, channels), 0);
    ASSERT_EQ(ours.size(), size_t(data.output_frames_gen) * channels);
    double worst = 0;
    // The tool writes full scale as 1.0, so its values are scaled by 32768 to compare with the
    // reference. The difference must be exactly zero.
    for (size_t i = 0; i < ours.size(); ++i)
      worst = std::max(worst, std::abs(ours[i] * 32768 - double(out[i])));
    EXPECT_EQ(worst, 0.0);
  }
}

TEST(SincRate, LengthsAndThePassThrough) {
  std::vector<int16_t> input = Noise(48000);
  TTempDir dir;
  WriteWave(dir.path + "/in.wav", input, 48000, 1);
  // 24/25 of the frames at the input's rate.
  ASSERT_EQ(RunTool(dir, "-speed FILM2PAL -bo F64"), 0);
  uint32_t rate = 0;
  // 48000 * 24 / 25 = 46080, with a tolerance of 2 frames, and the rate stays 48000.
  EXPECT_NEAR(double(ReadDoubles(dir.path + "/out.wav", &rate).size()), 46080, 2);
  EXPECT_EQ(rate, 48000u);
  ASSERT_EQ(RunTool(dir, "-speed 1/2 -bo F64"), 0);
  // Half speed doubles the length to 96000.
  EXPECT_NEAR(double(ReadDoubles(dir.path + "/out.wav").size()), 96000, 2);
  // 50000 Hz out of 48000 Hz taken 25/24 faster: the frames are copied.
  ASSERT_EQ(RunTool(dir, "-sro 50000 -speed 25/24 -bo F64 -a 0.5"), 0);
  std::vector<double> copy = ReadDoubles(dir.path + "/out.wav", &rate);
  EXPECT_EQ(rate, 50000u);
  ASSERT_EQ(copy.size(), input.size());
  // Each value must be exactly the sample / 32768 times the 0.5 given by -a, which is sample /
  // 65536.
  for (size_t i = 0; i < copy.size(); ++i) ASSERT_EQ(copy[i] * 65536, double(input[i])) << i;
}

TEST(SincRate, Refusals) {
  std::vector<int16_t> input = Noise(1000);
  TTempDir dir;
  WriteWave(dir.path + "/in.wav", input, 48000, 1);
  std::string err;
  EXPECT_EQ(RunTool(dir, "-speed 0", &err), 1);
  EXPECT_EQ(err, "***  Speed must be positive number!\n");
  // A refused speed leaves no output file behind.
  EXPECT_NE(access((dir.path + "/out.wav").c_str(), F_OK), 0);
  EXPECT_EQ(RunTool(dir, "-speed nothing", &err), 1);
  EXPECT_EQ(RunTool(dir, "-sro 48k", &err), 1);
  EXPECT_NE(err.find("Invalid sample rate: 48k"), std::string::npos) << err;
  EXPECT_EQ(RunTool(dir, "-contype best", &err), 1);
  EXPECT_NE(err.find("Invalid converter type: best"), std::string::npos) << err;

  // A ratio the library does not take, reported in the library's words.
  SRC_STATE *state = nullptr;
  int code = 0;
  // Asks the library directly which error code a ratio of 1/480 gives; that is the ratio of 100 Hz
  // from 48000 Hz.
  state = src_new(0, 1, &code);
  float in[4] = {}, out[4];
  // In order: input, output, 4 input and 4 output frames, none used or generated, end of input,
  // then the ratio.
  SRC_DATA data{in, out, 4, 4, 0, 0, 1, 1.0 / 480};
  code = src_process(state, &data);
  src_delete(state);
  ASSERT_NE(code, 0);
  EXPECT_EQ(RunTool(dir, "-sro 100", &err), 1);
  EXPECT_EQ(err, std::string("SRC process error: ") + src_strerror(code) + "\n");
}

namespace {
// Collects all of the command's standard output; pclose waits for it to finish.
std::string Output(const std::string &command) {
  std::string text;
  FILE *p = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  pclose(p);
  return text;
}
}  // namespace

TEST(SincRate, UsageAndTheConverterLines) {
  std::string usage = Output(SN_BIN_DIR "/SnSincRate");
  // rfind at position 0 checks that the usage starts with this line.
  EXPECT_EQ(usage.rfind("SnSincRate version 1.0 (build: Mar 29 2016) - WAVE resampler\n", 0), 0u);
  const std::string tail =
      " -speed ratio      speed up/down ratio (positive number or values:\n"
      "                                        NTSC2PAL, PAL2NTSC, FILM2PAL, PAL2FILM)\n"
      " -sro output_rate  converted output sample rate (optional)\n"
      " -contype n        converter type:\n"
      "                     0 - Best Sinc Interpolator\n"
      "                     1 - Medium Sinc Interpolator\n"
      "                     2 - Fastest Sinc Interpolator\n"
      "                     3 - Zero order hold interpolator\n"
      "                     4 - Linear Interpolator\n"
      "\ndefault:\n"
      "  sample_rate      is 44100\n  bit_depth        is 16\n  num_channels     is 2\n"
      "  channel_mask     as input file\n  offset           is 0\n  gain             is 1.0 (= 0 dB)\n"
      "  speed            is 1.0\n  output_rate      as input file\n  contype          is 0 (best)\n\n";
  ASSERT_GE(usage.size(), tail.size());
  EXPECT_EQ(usage.substr(usage.size() - tail.size()), tail);

  TTempDir dir;
  WriteWave(dir.path + "/in.wav", Noise(2000), 48000, 1);
  // The name and description as the library gives them, after the stream lines.
  std::string text = Output("cd " + dir.path + " && " SN_BIN_DIR
                            "/SnSincRate in.wav out.wav -sro 44100 -contype 9 2>/dev/null");
  // Type 9 is outside 0 to 4, yet the lines expected are those of converter 0, printed after a
  // blank line.
  EXPECT_NE(text.find(std::string("\n\n") + src_get_name(0) + "\n" + src_get_description(0) + "\n"),
            std::string::npos)
      << text;
  // On standard output the protocol owns the stream: no converter lines.
  text = Output("cd " + dir.path + " && " SN_BIN_DIR
                "/SnSincRate in.wav -stdout -sro 44100 -contype 2 2>/dev/null");
  // With -stdout the audio goes to standard output and must carry no converter name. Over 1000
  // bytes shows that the stream was written.
  EXPECT_EQ(text.find(src_get_name(2)), std::string::npos);
  EXPECT_GT(text.size(), 1000u);
}
