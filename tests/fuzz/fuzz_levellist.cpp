// SnSquash's level list ("-compress" / "-expand" l1:s1[:l2:s2 ...]) and the
// curve it turns into. The first byte picks compression or expansion, the
// rest is the option's text.
//
// Invariants: once the tool accepts the list, the thresholds are finite and
// fall from 0 dB and the slopes are positive; the curve can be evaluated at
// any level below the reference.

#include <cmath>
#include <string>

#include "tools/SnSquash/SnSquash.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  std::string option = data[0] & 1 ? "-expand" : "-compress";
  std::string list(reinterpret_cast<const char *>(data + 1), size - 1);
  char program[] = "SnSquash";
  char *argv[] = {program, option.data(), list.data(), nullptr};
  TSnSquash tool;
  tool.LoadDefaults();
  if (tool.ParseArguments(3, argv, tool.inKinds, tool.outKinds) != 0) return 0;
  if (tool.CheckToolOptions() != 0) return 0;
  const TSampleVector &t = tool.thresholds, &s = tool.slopes;
  SN_FUZZ_CHECK(t.Count() == s.Count());
  for (uint32_t i = 0; i < t.Count(); ++i) {
    SN_FUZZ_CHECK(std::isfinite(t.data[i]) && t.data[i] <= 0.0);
    SN_FUZZ_CHECK(i == 0 || t.data[i] <= t.data[i - 1]);
    SN_FUZZ_CHECK(s.data[i] > 0.0);
  }
  for (double x : {1e-9, 1e-5, 0.001, 0.0316, 0.1, 0.5, 0.99}) {
    LevelTransferCurve(s, x, t);
  }
  return 0;
}
