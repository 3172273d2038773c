#include "framework/core/Defaults.h"

#include "framework/core/Formats.h"
#include "platform/Settings.h"

namespace {
const char *const kSection = "Default";
}

std::string IniFileName() { return SnSettingsPath("Sonitra.ini"); }

TSettingsDefaults ReadSettingsDefaults() {
  TSettingsDefaults d;
  const std::string file = IniFileName();
  int rate = SnGetProfileInt(file, kSection, "SampleRate", 44100);
  if (rate > 0) d.sampleRate = uint32_t(rate);
  int depth = SnGetProfileInt(file, kSection, "BitDepth", 16);
  if (IsValidBitDepth(depth)) d.bitDepth = int16_t(depth);
  int count = SnGetProfileInt(file, kSection, "NumberChannels", 2);
  if (IsValidChannelCount(count)) d.channels = uint16_t(count);
  int buffer = SnGetProfileInt(file, kSection, "AudioBuffer", 0);
  if (buffer >= 0) d.audioBufferMs = buffer;
  return d;
}

int ReadUseLogScale() { return SnGetProfileInt(IniFileName(), kSection, "UseLogar", 1); }
