// SnSynth's frequency list ("-flist file"): numbers separated by white
// space, up to the first word that is not one.
//
// Invariants: the start and end lists stay paired; every entry taken is
// finite (a value that is not is refused, as on the command line); once
// the tool accepts the list for a tone, every frequency is not negative and
// below half the rate.

#include <cmath>

#include "tools/SnSynth/SnSynth.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  TSnSynth tool;
  // The rate as "-sr" sets it.
  char option[] = "-sr", rate[] = "48000";
  char *argv[] = {option, rate, nullptr};
  int index = 0;
  SN_FUZZ_CHECK(tool.ParseGeneralOption(2, argv, index) == 1 && tool.sampleRate == 48000);
  tool.signalType = stSine;
  // The list as "-flist" takes it.
  char list[] = "-flist";
  char *listArgv[] = {list, nullptr};
  int at = 0;
  TOptionCursor cursor(1, listArgv, at);
  SN_FUZZ_CHECK(tool.LoadFrequencyList(file.Name(), cursor));
  SN_FUZZ_CHECK(tool.startFrequencies.size() == tool.endFrequencies.size());
  for (double f : tool.startFrequencies) SN_FUZZ_CHECK(std::isfinite(f));
  if (!cursor.Refusal().empty() || tool.Prepare() != 0) return 0;
  SN_FUZZ_CHECK(!tool.startFrequencies.empty());
  for (size_t i = 0; i < tool.startFrequencies.size(); ++i) {
    for (double f : {tool.startFrequencies[i], tool.endFrequencies[i]})
      SN_FUZZ_CHECK(std::isfinite(f) && f >= 0 && 2 * f < tool.sampleRate);
  }
  SN_FUZZ_CHECK(tool.length > 0);
  return 0;
}
