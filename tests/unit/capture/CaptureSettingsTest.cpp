// The recorder's settings file: $HOME/SnCapture.ini, [LastValues] and [TestTone].

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gui/SnCapture/DlgRecording.h"
#include "tests/support/TempDir.h"

namespace {

// The recorder keeps its own settings file in HOME.
class TCaptureHome : public TTempHome {
public:
  // Qualified with the base name because this one-argument Write hides TTempDir's two-argument
  // Write, which puts the text into the temporary HOME in binary mode.
  void Write(const std::string &text) const {
    TTempHome::Write("SnCapture.ini", text);
  }
  // Returns the file's whole bytes, or an empty string when the file does not exist, since an
  // unopened stream yields no characters.
  std::string Read() const {
    std::ifstream in(File("SnCapture.ini"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace

TEST(CaptureSettings, DefaultsWithoutAFile) {
  TCaptureHome home;
  // The settings path follows HOME, so the TTempHome keeps the user's own file out of the test.
  EXPECT_EQ(CDlgRecording::SettingsPath(), home.path + "/SnCapture.ini");
  CDlgRecording d;
  d.LoadSettings();
  EXPECT_EQ(d.deviceIndex, 0);
  EXPECT_EQ(d.sampleRate, 44100u);
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.bitDepth, 16);
  EXPECT_EQ(d.channelMask, 0u);
  EXPECT_FALSE(d.useLogar);
  EXPECT_EQ(d.basePath, "");
  EXPECT_EQ(d.toneLevel, 10000.0);
  EXPECT_EQ(d.toneFrequency, 440.0);
  EXPECT_EQ(d.toneChannelMask, -1);  // 0 stands for every channel
}

TEST(CaptureSettings, RoundTrip) {
  TCaptureHome home;
  // A foreign comment and section come before [LastValues], so the expected text below checks that
  // saving keeps them in place and writes DeviceName empty.
  home.Write("; mine\n[Other]\nKeep=1\n[LastValues]\nDeviceName=old\n");
  CDlgRecording d;
  d.deviceIndex = 3;
  d.sampleRate = 96000;
  d.channels = 6;
  d.bitDepth = -32;
  d.channelMask = 0x8000003F;
  d.useLogar = true;
  d.basePath = "/data/rec/take";
  d.toneLevel = 1234.5;
  d.toneFrequency = 997;
  d.toneChannelMask = 3;
  d.SaveSettings();
  const std::string text = home.Read();
  EXPECT_NE(text.find("; mine\n[Other]\nKeep=1\n[LastValues]\nDeviceName=\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("BitDepth=-32\n"), std::string::npos) << text;
  // The mask is written as a signed 32-bit decimal: 0x8000003F is 2147483711, minus 2^32 gives
  // -2147483585.
  EXPECT_NE(text.find("ChannelMask=-2147483585\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[TestTone]\nLevel=1234.5\nFrequency=997\nChannelMask=x03\n"),
            std::string::npos)
      << text;

  CDlgRecording e;
  e.LoadSettings();
  EXPECT_EQ(e.deviceIndex, 3);
  EXPECT_EQ(e.sampleRate, 96000u);
  EXPECT_EQ(e.channels, 6);
  EXPECT_EQ(e.bitDepth, -32);
  EXPECT_EQ(e.channelMask, 0x8000003Fu);
  EXPECT_TRUE(e.useLogar);
  EXPECT_EQ(e.basePath, "/data/rec/take");
  EXPECT_EQ(e.toneLevel, 1234.5);
  EXPECT_EQ(e.toneFrequency, 997.0);
  EXPECT_EQ(e.toneChannelMask, 3);

  // Every channel is written as x and eight F, and read back as every channel.
  e.toneChannelMask = -1;
  e.SaveSettings();
  EXPECT_NE(home.Read().find("ChannelMask=xFFFFFFFF\n"), std::string::npos);
  CDlgRecording f;
  f.LoadSettings();
  EXPECT_EQ(f.toneChannelMask, -1);
}

// Levels are held to 0..32767, and text, NaN and overflow give 0; masks are read as x hex, b
// binary or decimal, "x12345" keeps its low 16 bits 0x2345, and "0" gives -1.
TEST(CaptureSettings, ToneValuesAreBounded) {
  const struct {
    const char *level, *mask;
    double wantLevel;
    int16_t wantMask;
  } cases[] = {
      {"99999", "x3F", 32767, 0x3F}, {"-5", "63", 0, 63},   {"1e999", "b101", 0, 5},
      {"nan", "0", 0, -1},           {"abc", "x12345", 0, 0x2345}, {"32767", "-1", 32767, -1},
  };
  for (const auto &c : cases) {
    // A fresh HOME for each case, so no file from the previous case is read.
    TCaptureHome home;
    home.Write(std::string("[TestTone]\nLevel=") + c.level + "\nChannelMask=" + c.mask + "\n");
    CDlgRecording d;
    d.LoadSettings();
    EXPECT_EQ(d.toneLevel, c.wantLevel) << c.level;
    EXPECT_EQ(d.toneChannelMask, c.wantMask) << c.mask;
  }
}
