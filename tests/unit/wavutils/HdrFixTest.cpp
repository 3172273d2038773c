/*
 * Exercises the header standardizer on small wave files in a temporary directory. It covers
 * picking a free temporary name and replacing the song only once the temporary file is written. It
 * also covers expanding name patterns, and refusing unusable format chunks while leaving the file
 * byte for byte as it was.
 */
#include "platform/Files.h"
#include "utilities/SnHdrFix/HdrFix.h"
#include "utilities/common/WaveInfo.h"
#include "tests/unit/wavutils/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
// 16-bit mono PCM with a LIST chunk before the data.
std::string PcmWave() {
  std::string fmt("\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00", 16);
  std::string list = std::string("LIST\x08\x00\x00\x00INFOabcd", 16);
  std::string data = std::string("data\x04\x00\x00\x00\x01\x02\x03\x04", 12);
  // The RIFF size is written as one low byte and three zero bytes, which holds because the body
  // here is 56 bytes.
  std::string body = "WAVEfmt " + std::string("\x10\x00\x00\x00", 4) + fmt + list + data;
  return "RIFF" + std::string(1, char(body.size())) + std::string(3, '\0') + body;
}
}

TEST(HdrFix, TemporaryNamesTakeTheNextFreeNumber) {
  TTempDir dir;
  const std::string song = dir.File("song.wav");
  SaveFile(song, "");
  SaveFile(song + ".001.wav", "");
  TSafeReplace temp;
  // Numbers run from 1 to 999; .001 exists, so the first free name is .002.
  ASSERT_TRUE(temp.Create(song, 0600, ".%03u.wav", 1, 999));
  EXPECT_EQ(temp.TempPath(), song + ".002.wav");
  temp.Abort();
  struct stat st;
  EXPECT_NE(::stat((song + ".002.wav").c_str(), &st), 0) << "an aborted file is removed";
}

TEST(HdrFix, AllTemporaryNamesTakenIsCannotCreate) {
  TTempDir dir;
  const std::string song = dir.File("song.wav");
  const std::string wave = PcmWave();
  SaveFile(song, wave);
  for (int n = 1; n <= 999; ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d.wav", n);
    SaveFile(song + suffix, "");
  }
  // With all 999 temporary names taken it returns 102 and the song keeps its bytes.
  EXPECT_EQ(StandardizeHeader(song), 102);
  EXPECT_EQ(LoadFile(song), wave);
  std::remove((song + ".500.wav").c_str());
  EXPECT_EQ(StandardizeHeader(song), 0);
  // Freeing one name lets it succeed; the result is a 44-byte header and the 4 data bytes, with
  // the LIST chunk gone.
  EXPECT_EQ(LoadFile(song).size(), 44u + 4u);
  struct stat st;
  EXPECT_NE(::stat((song + ".500.wav").c_str(), &st), 0) << "the temporary file became the song";
}

TEST(HdrFix, FilePatterns) {
  TTempDir dir;
  for (const char *name : {"b.wav", "a.wav", "c.WAV", "x[1].wav", "x1.wav"}) SaveFile(dir.File(name), "");
  ::mkdir(dir.File("d.wav").c_str(), 0755);
  // Matching is case-sensitive and leaves c.WAV out, results are sorted, and x[1].wav sorts after
  // x1.wav because '[' comes after '1'.
  EXPECT_EQ(ExpandFilePattern(dir.File("*.wav")),
            (std::vector<std::string>{dir.File("a.wav"), dir.File("b.wav"), dir.File("x1.wav"), dir.File("x[1].wav")}));
  // A name the shell expanded already is taken as it stands.
  EXPECT_EQ(ExpandFilePattern(dir.File("x[1].wav")), (std::vector<std::string>{dir.File("x[1].wav")}));
  // Here the brackets act as a class and match x1.wav only.
  EXPECT_EQ(ExpandFilePattern(dir.File("x[0-9].wav")), (std::vector<std::string>{dir.File("x1.wav")}));
  EXPECT_TRUE(ExpandFilePattern(dir.File("none*.wav")).empty());
  EXPECT_TRUE(ExpandFilePattern(dir.File("d.wav")).empty()) << "directories are left out";
  EXPECT_EQ(DisplayName(dir.File("a.wav")), "a.wav");
  EXPECT_EQ(DisplayName("a.wav"), "a.wav");
}

// A "fmt " too short for PCM, or one naming no channels, rate or alignment,
// is refused and the file left as it was (it once became a header of zeros).
TEST(HdrFix, UnusableFormatIsRefusedAndFileKept) {
  const std::string pcm("\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00", 16);
  auto wave = [](const std::string &fmt) {
    // An odd fmt size gets one pad byte, so a 15-byte fmt is followed by a zero before the data
    // chunk.
    std::string padded = fmt + std::string(fmt.size() % 2, '\0');
    std::string body = "WAVEfmt " + std::string(1, char(fmt.size())) + std::string(3, '\0') + padded +
                       std::string("data\x04\x00\x00\x00\x01\x02\x03\x04", 12);
    return "RIFF" + std::string(1, char(body.size())) + std::string(3, '\0') + body;
  };
  // Each copy zeroes the bytes of one field, so only that field is missing.
  std::string noChannels = pcm, noRate = pcm, noAlign = pcm;
  noChannels[2] = 0;
  noRate[4] = noRate[5] = 0;
  noAlign[12] = 0;
  const std::vector<std::string> formats = {pcm.substr(0, 0), pcm.substr(0, 2), pcm.substr(0, 8), pcm.substr(0, 14),
                                            pcm.substr(0, 15), noChannels, noRate, noAlign};
  TTempDir dir;
  const std::string song = dir.File("song.wav");
  for (const std::string &fmt : formats) {
    const std::string before = wave(fmt);
    SaveFile(song, before);
    EXPECT_EQ(StandardizeHeader(song), 1001) << "fmt of " << fmt.size() << " bytes";
    EXPECT_EQ(LoadFile(song), before) << "fmt of " << fmt.size() << " bytes";
  }
  // The full format is still accepted, so the refusals above come from the fmt alone.
  SaveFile(song, wave(pcm));
  EXPECT_EQ(StandardizeHeader(song), 0);
}
