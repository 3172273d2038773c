#include "framework/core/Defaults.h"

#include "framework/core/Formats.h"
#include "framework/core/Numbers.h"
#include "platform/Settings.h"

#include <charconv>

namespace {
const char *const kSection = "Default";

// A key's value when it is wholly a number; a missing key, or one like
// "48k" or "fast", gives the fallback, as an unusable value does.
int32_t ReadNumber(const std::string &file, const char *key, int32_t fallback) {
  const std::string text = SnGetProfileString(file, kSection, key, "");
  int32_t value = fallback;
  if (!SnParseWholeLong(text.c_str(), value)) return fallback;
  // A number beyond an int is unusable too, not its saturated limit.
  const char *p = text.c_str();
  if (*p == '+') ++p;
  long long wide = 0;
  auto [end, ec] = std::from_chars(p, text.c_str() + text.size(), wide);
  if (ec != std::errc() || wide != value) return fallback;
  return value;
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
