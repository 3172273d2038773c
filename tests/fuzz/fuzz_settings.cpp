// The settings file as every tool reads it at start ($HOME/Sonitra.ini),
// then one key written into it the way the recorder keeps its settings.
//
// Invariants: whatever the file holds, the defaults a tool takes from it
// form a format a stream can carry; a key written reads back as written and
// leaves every other setting as it was.

#include <cstdlib>

#include "framework/core/Defaults.h"
#include "framework/core/Formats.h"
#include "platform/Settings.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
void CheckDefaults(const TSettingsDefaults &d) {
  SN_FUZZ_CHECK(d.sampleRate > 0 && d.sampleRate <= INT32_MAX);
  SN_FUZZ_CHECK(IsValidBitDepth(d.bitDepth) && IsValidChannelCount(d.channels));
  SN_FUZZ_CHECK(d.audioBufferMs >= 0);
}

bool Same(const TSettingsDefaults &a, const TSettingsDefaults &b) {
  return a.sampleRate == b.sampleRate && a.bitDepth == b.bitDepth && a.channels == b.channels &&
         a.audioBufferMs == b.audioBufferMs;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool home = setenv("HOME", TFuzzDir::Path().c_str(), 1) == 0;
  if (!home) std::abort();
  const std::string file = TFuzzDir::Write("Sonitra.ini", data, size);
  SN_FUZZ_CHECK(file == IniFileName());

  const TSettingsDefaults before = ReadSettingsDefaults();
  CheckDefaults(before);
  const int logScale = ReadUseLogScale();
  const std::string rate = SnGetProfileString(file, "default", "samplerate", "none");

  if (!SnWriteProfileString(file, "Recorder", "LastFile", "take 1.wav")) return 0;
  SN_FUZZ_CHECK(SnGetProfileString(file, "RECORDER", "lastfile", "") == "take 1.wav");
  SN_FUZZ_CHECK(Same(ReadSettingsDefaults(), before));
  SN_FUZZ_CHECK(ReadUseLogScale() == logScale);
  SN_FUZZ_CHECK(SnGetProfileString(file, "default", "samplerate", "none") == rate);
  SN_FUZZ_CHECK(TFuzzDir::Entries() == 1);
  return 0;
}
