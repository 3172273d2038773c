#include "framework/core/Defaults.h"

#include "framework/core/Formats.h"
#include "platform/Settings.h"

namespace {
const char *const kSection = "Default";

// A key's value as the profile calls read it: its leading number, so that
// "48000 ; studio rate" is 48000. A value that does not start with a
// number ("fast") keeps the fallback, as a missing key does, and so does a
// number beyond an int rather than some other number.
int32_t ReadNumber(const std::string &file, const char *key, int32_t fallback) {
  int number = 0;
  if (SnParseProfileInt(SnGetProfileString(file, kSection, key, ""), number) != TProfileInt::number)
    return fallback;
  return number;
}
}

std::string IniFileName() { return SnSettingsPath("Sonitra.ini"); }

TSettingsDefaults ReadSettingsDefaults() {
  TSettingsDefaults d;
  const std::string file = IniFileName();
  int32_t rate = ReadNumber(file, "SampleRate", 44100);
  if (rate > 0) d.sampleRate = uint32_t(rate);
  int32_t depth = ReadNumber(file, "BitDepth", 16);
  if (IsValidBitDepth(depth)) d.bitDepth = int16_t(depth);
  int32_t count = ReadNumber(file, "NumberChannels", 2);
  if (IsValidChannelCount(count)) d.channels = uint16_t(count);
  int32_t buffer = ReadNumber(file, "AudioBuffer", 0);
  if (buffer >= 0) d.audioBufferMs = buffer;
  return d;
}

int ReadUseLogScale() { return SnGetProfileInt(IniFileName(), kSection, "UseLogar", 1); }
