// The settings file and the option fields LoadDefaults resets.

#include "FrameTestSupport.h"
#include "framework/core/Defaults.h"
#include "framework/FrameLoop.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

TEST(Settings, FileLocation) {
  TTempHome home;
  EXPECT_EQ(IniFileName(), home.path + "/Sonitra.ini");
  setenv("HOME", "", 1);
  EXPECT_EQ(IniFileName(), "/etc/Sonitra.ini");
  unsetenv("HOME");
  EXPECT_EQ(IniFileName(), "/etc/Sonitra.ini");
}

TEST(Settings, ValuesAndFallbacks) {
  struct Case {
    const char *file;  // null: no file at all
    uint32_t rate;
    int16_t depth;
    uint16_t channels;
    int32_t buffer;
  };
  const Case cases[] = {
      {nullptr, 44100, 16, 2, 0},
      {"[Default]\nSampleRate=48000\nBitDepth=24\nNumberChannels=6\nAudioBuffer=40\n", 48000, 24,
       6, 40},
      {"\xEF\xBB\xBF; comment\r\n[ default ]\r\n samplerate = 22050 \r\nbitdepth=-64\r\n", 22050,
       -64, 2, 0},
      {"[Other]\nSampleRate=8000\n[Default]\nBitDepth=-32\n", 44100, -32, 2, 0},
      // Values no stream could use fall back to the built-in defaults.
      {"[Default]\nSampleRate=0\nBitDepth=0\nNumberChannels=0\nAudioBuffer=-5\n", 44100, 16, 2, 0},
      {"[Default]\nSampleRate=-48000\nBitDepth=40\nNumberChannels=65536\n", 44100, 16, 2, 0},
      {"[Default]\nSampleRate=fast\nBitDepth=-16\nNumberChannels=65537\n", 44100, 16, 2, 0},
      {"[Default]\nNumberChannels=8192\n", 44100, 16, 2, 0},
      // A value's leading number counts, as the profile calls read it: a
      // comment or a unit after the number is not read.
      {"[Default]\nSampleRate=48000 ; studio rate\nBitDepth=24\t;bits\nNumberChannels=+6 channels\n"
       "AudioBuffer=40ms\n",
       48000, 24, 6, 40},
      {"[Default]\nSampleRate=48k\nBitDepth=-32f\nNumberChannels=6ch\n", 48, -32, 6, 0},
      // A value that does not start with a number keeps the default.
      {"[Default]\nSampleRate=; 48000\nBitDepth=+\nNumberChannels=- 6\nAudioBuffer=x40\n", 44100, 16, 2, 0},
      {"[Default]\nSampleRate=-48000 ; negative\nAudioBuffer=-40 ms\n", 44100, 16, 2, 0},
      // Only the first section of a name is read, as by the profile calls:
      // a later [Default] neither adds keys nor replaces them.
      {"[Default]\nSampleRate=48000\n[Other]\nBitDepth=8\n[DEFAULT]\nSampleRate=96000\nBitDepth=24\n"
       "NumberChannels=6\nAudioBuffer=40\n",
       48000, 16, 2, 0},
      {"[Other]\nSampleRate=8000\n[Default]\n[Default]\nSampleRate=96000\n", 44100, 16, 2, 0},
      {"[Default]\nNumberChannels=8191\nBitDepth=1\n", 44100, 1, 8191, 0},
      // Numbers beyond an int are ignored, not saturated and used.
      {"[Default]\nSampleRate=99999999999999999999\nAudioBuffer=2147483648\nBitDepth=-99999999999\n", 44100,
       16, 2, 0},
      {"[Default]\nSampleRate=2147483647\nAudioBuffer=7\n", 2147483647, 16, 2, 7},
  };
  for (const Case &c : cases) {
    TTempHome home;
    if (c.file) home.Write("Sonitra.ini", c.file);
    TTestApp app;
    app.LoadDefaults();
    EXPECT_EQ(app.sampleRate, c.rate) << (c.file ? c.file : "none");
    EXPECT_EQ(app.bitDepth, c.depth) << (c.file ? c.file : "none");
    EXPECT_EQ(app.channels, c.channels) << (c.file ? c.file : "none");
    EXPECT_EQ(app.audioBufferMs, c.buffer) << (c.file ? c.file : "none");
  }
}

// Only a small regular file is read: a FIFO would block every tool at start,
// a link to /dev/zero would fill its memory. Such files count as none, and a
// settings write leaves them alone.
TEST(Settings, OnlySmallRegularFilesAreRead) {
  const std::string good = "[Default]\nSampleRate=48000\n";
  struct Case {
    const char *what;
    std::function<void(const std::string &)> make;
    uint32_t rate;
  };
  const Case cases[] = {
      {"fifo", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, 44100},
      {"link to /dev/zero", [](const std::string &p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }, 44100},
      {"directory", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, 44100},
      {"over 1 MiB",
       [&](const std::string &p) { std::ofstream(p, std::ios::binary) << good << std::string(1 << 20, ';'); }, 44100},
      {"link to a good file",
       [&](const std::string &p) {
         std::ofstream(p + ".real", std::ios::binary) << good;
         ASSERT_EQ(symlink((p + ".real").c_str(), p.c_str()), 0);
       },
       48000},
      {"over-long line skipped",
       [&](const std::string &p) {
         std::ofstream(p, std::ios::binary) << "[Default]\nSampleRate=" << std::string(5000, '1') << "\n"
                                             << std::string(5000, ' ') << "SampleRate=8000\n"
                                             << "SampleRate=48000\n";
       },
       48000},
  };
  for (const Case &c : cases) {
    TTempHome home;
    c.make(home.File("Sonitra.ini"));
    TTestApp app;
    app.LoadDefaults();
    EXPECT_EQ(app.sampleRate, c.rate) << c.what;
    if (c.rate == 44100) {
      struct stat before, after;
      ASSERT_EQ(lstat(home.File("Sonitra.ini").c_str(), &before), 0);
      EXPECT_FALSE(SnWriteProfileString(home.File("Sonitra.ini"), "Default", "BitDepth", "24")) << c.what;
      ASSERT_EQ(lstat(home.File("Sonitra.ini").c_str(), &after), 0) << c.what;
      EXPECT_EQ(before.st_ino, after.st_ino) << c.what << ": replaced";
      EXPECT_EQ(before.st_mode, after.st_mode) << c.what << ": replaced";
    }
  }
  // A missing file is created by a write, and a long line is kept by one.
  TTempHome home;
  const std::string ini = home.File("Sonitra.ini");
  ASSERT_TRUE(SnWriteProfileString(ini, "Default", "SampleRate", "96000"));
  EXPECT_EQ(SnGetProfileInt(ini, "Default", "SampleRate", 0), 96000);
  const std::string longLine = "; " + std::string(5000, 'x');
  home.Write("Sonitra.ini", longLine + "\n[Default]\nSampleRate=1\n");
  ASSERT_TRUE(SnWriteProfileString(ini, "Default", "SampleRate", "2"));
  std::ifstream in(ini, std::ios::binary);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, longLine);
  EXPECT_EQ(SnGetProfileInt(ini, "Default", "SampleRate", 0), 2);
}

TEST(Settings, CommandLineWinsWhateverTheOrder) {
  TTempHome home;
  home.Write("Sonitra.ini", "[Default]\nSampleRate=48000\nNumberChannels=4\n");
  TTestApp app;
  EXPECT_EQ(app.Parse({"a.wav", "-sr", "96000"}), 0);
  EXPECT_EQ(app.sampleRate, 96000u);
  EXPECT_EQ(app.channels, 4);
  // The file is read anew on every run.
  home.Write("Sonitra.ini", "[Default]\nSampleRate=32000\n");
  EXPECT_EQ(app.Parse({"a.wav"}), 0);
  EXPECT_EQ(app.sampleRate, 32000u);
  EXPECT_EQ(app.channels, 2);
}

namespace {
// The frame with a tool that copies its input: offset, gain, depth, mask
// and dither are the frame's own.
class TCopyApp : public TTestApp {
protected:
  int Process() override {
    TProcessParams params;
    params.offset = offset;
    params.gain = gain;
    return ProcessStreams(Copy, &params);
  }

private:
  static int Copy(TAStream *input, TAStream *output, TProcessParams *params) {
    return RunFrameLoop(input, output, *params, [](double *) {});
  }
};

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// Every run starts from the defaults: after a parse with every frame
// option, a run without options writes what a fresh program writes, and
// refuses to replace a file. (A program object parses streams once, so
// the options come from a parse that names no stream.)
TEST(Settings, NoOptionCarriesIntoTheNextRun) {
  TTempHome home;
  const std::string in = home.File("in.raw");
  {
    std::ofstream f(in, std::ios::binary);
    for (int i = 0; i < 4000; ++i) {
      const int16_t v[2] = {int16_t(i * 7 - 9000), int16_t(3000 - i)};
      f.write(reinterpret_cast<const char *>(v), sizeof v);
    }
  }
  auto run = [&](TCopyApp &app, const std::string &out, std::initializer_list<std::string> options) {
    std::vector<std::string> strings{"Tool", "-i:raw", in, "-sr", "44100", "-c", "2", "-bi", "16", "-o:wav", out};
    strings.insert(strings.end(), options);
    std::vector<char *> argv;
    for (std::string &s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    return app.Run(int(strings.size()), argv.data());
  };
  const std::initializer_list<std::string> every = {"-overwrite", "-cmask", "x3", "-bo", "24", "-a", "2",
                                                    "-dc", "1", "-dither", "standard:triangular:1"};

  const std::string fresh = home.File("fresh.wav"), with = home.File("with.wav"), after = home.File("after.wav");
  TCopyApp first;
  ASSERT_EQ(run(first, fresh, {}), 0);
  TCopyApp optioned;
  ASSERT_EQ(run(optioned, with, every), 0);
  ASSERT_FALSE(FileBytes(with) == FileBytes(fresh)) << "the options change nothing";

  TCopyApp reused;
  ASSERT_EQ(reused.Parse(every), 0);
  ASSERT_EQ(run(reused, after, {}), 0);
  EXPECT_TRUE(FileBytes(after) == FileBytes(fresh)) << "an option of the earlier parse was applied";

  TCopyApp refusing;
  ASSERT_EQ(refusing.Parse(every), 0);
  EXPECT_NE(run(refusing, after, {"-a", "0.5"}), 0);
  EXPECT_TRUE(FileBytes(after) == FileBytes(fresh)) << "the earlier parse's -overwrite replaced the file";
}

TEST(Settings, WritingKeepsTheRestOfTheFile) {
  TTempHome home;
  const std::string file = home.File("Test.ini");
  // Created with its section when missing.
  ASSERT_TRUE(SnWriteProfileString(file, "First", "Key", "1"));
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[First]\nKey=1\n");

  home.Write("Test.ini",
             "; kept\r\n[first]\r\nkey = old\r\nOther=keep\r\n\r\n[Second]\r\nA=-7\r\n");
  const struct {
    const char *section, *key, *value;
  } writes[] = {{"FIRST", "KEY", "new"}, {"first", "Added", "x03"}, {"Second", "B", "-2147483648"},
                {"Third", "C", "-32"}};
  for (const auto &w : writes) ASSERT_TRUE(SnWriteProfileString(file, w.section, w.key, w.value));
  for (const auto &w : writes)
    EXPECT_EQ(SnGetProfileString(file, w.section, w.key, "?"), w.value) << w.key;
  EXPECT_EQ(SnGetProfileString(file, "First", "Other", "?"), "keep");
  EXPECT_EQ(SnGetProfileInt(file, "Second", "A", 0), -7);
  // The lowest 32-bit value comes back whole.
  EXPECT_EQ(SnGetProfileInt(file, "Second", "B", 0), INT32_MIN);
  ASSERT_TRUE(SnWriteProfileString(file, "Second", "B", "99999999999"));
  EXPECT_EQ(SnGetProfileInt(file, "Third", "C", 0), -32);
  std::ifstream again(file);
  const std::string text(std::istreambuf_iterator<char>(again), {});
  EXPECT_EQ(text,
            "; kept\n[first]\nKEY=new\nOther=keep\n\nAdded=x03\n[Second]\nA=-7\nB=99999999999\n"
            "[Third]\nC=-32\n");
  // A file that cannot be written is reported.
  EXPECT_FALSE(SnWriteProfileString(home.File("none/Test.ini"), "S", "K", "V"));
}

// The profile calls' reading for every key: the leading number, 0 for text
// without one (the frame's own keys keep their defaults instead), and of
// several sections of one name only the first. A write goes into that
// first section, so that it reads back whatever the sections after it hold.
TEST(Settings, FirstSectionAndLeadingNumbers) {
  TTempHome home;
  const std::string file = home.File("Test.ini");
  home.Write("Test.ini",
             "[Meter]\nUseLogar=0 ; linear\nScale=on\nRange=-60dB\n[Other]\nA=1\n"
             "[meter]\nUseLogar=1\nPeak=1\n");
  EXPECT_EQ(SnGetProfileInt(file, "Meter", "UseLogar", 7), 0);
  EXPECT_EQ(SnGetProfileInt(file, "Meter", "Scale", 7), 0);
  EXPECT_EQ(SnGetProfileInt(file, "Meter", "Range", 7), -60);
  EXPECT_EQ(SnGetProfileInt(file, "Meter", "Peak", 7), 7);
  EXPECT_EQ(SnGetProfileString(file, "Meter", "UseLogar", "?"), "0 ; linear");
  EXPECT_EQ(SnGetProfileString(file, "METER", "Peak", "?"), "?");

  // Into the first section: a key that only the second one holds, and one
  // that both hold.
  ASSERT_TRUE(SnWriteProfileString(file, "meter", "Peak", "2"));
  ASSERT_TRUE(SnWriteProfileString(file, "Meter", "UseLogar", "5"));
  EXPECT_EQ(SnGetProfileInt(file, "Meter", "Peak", 7), 2);
  EXPECT_EQ(SnGetProfileInt(file, "Meter", "UseLogar", 7), 5);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "[Meter]\nUseLogar=5\nScale=on\nRange=-60dB\nPeak=2\n[Other]\nA=1\n"
            "[meter]\nUseLogar=1\nPeak=1\n");

  // A line too long to be a setting is no section header for the writer
  // either: the key goes where the reader then finds it.
  const std::string longHeader = "[Recorder]" + std::string(5000, ' ');
  home.Write("Test.ini", longHeader + "\nLastFile=a.wav\n[Other]\nA=1\n");
  EXPECT_EQ(SnGetProfileString(file, "Recorder", "LastFile", "?"), "?");
  ASSERT_TRUE(SnWriteProfileString(file, "Recorder", "LastFile", "b.wav"));
  EXPECT_EQ(SnGetProfileString(file, "Recorder", "LastFile", "?"), "b.wav");
  EXPECT_EQ(SnGetProfileString(file, "Other", "A", "?"), "1");
  std::ifstream again(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}),
            longHeader + "\nLastFile=a.wav\n[Other]\nA=1\n[Recorder]\nLastFile=b.wav\n");
}

TEST(Settings, WritingKeepsTheByteOrderMark) {
  TTempHome home;
  const std::string file = home.File("Test.ini");
  const std::string mark = "\xEF\xBB\xBF";
  // A second mark is part of the first line, so [Default] there is no
  // section and the rate belongs to none; writing a key must not change that.
  for (const std::string &start : {mark, mark + mark}) {
    home.Write("Test.ini", start + "[Default]\nSampleRate=22050\n");
    const std::string before = SnGetProfileString(file, "Default", "SampleRate", "none");
    ASSERT_TRUE(SnWriteProfileString(file, "Recorder", "LastFile", "take 1.wav"));
    EXPECT_EQ(SnGetProfileString(file, "Default", "SampleRate", "none"), before);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              start + "[Default]\nSampleRate=22050\n[Recorder]\nLastFile=take 1.wav\n");
  }
}
