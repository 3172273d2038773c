// SnGainMap's gain list ("-alist file"): lines of a time and gains.
//
// Invariants: a list that is read is never empty, sorted by time, starts at
// or before 0 s, and holds only finite times and at least one finite gain
// per entry; a refused list names a line within the file.

#include <algorithm>
#include <cmath>

#include "tools/SnGainMap/SnGainMap.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  std::vector<TGainBreakpoint> entries;
  int badLine = -1;
  if (!ReadGainList(file.Name(), entries, badLine)) {
    const size_t lines = size_t(std::count(data, data + size, '\n')) + 1;
    SN_FUZZ_CHECK(badLine >= 1 && size_t(badLine) <= lines);
    return 0;
  }
  SN_FUZZ_CHECK(badLine == 0 && !entries.empty());
  SN_FUZZ_CHECK(entries.front().time <= 0.0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TGainBreakpoint &e = entries[i];
    SN_FUZZ_CHECK(std::isfinite(e.time));
    if (i) SN_FUZZ_CHECK(entries[i - 1].time <= e.time);
    SN_FUZZ_CHECK(e.gains.Count() >= 1);
    for (uint32_t k = 0; k < e.gains.Count(); ++k) SN_FUZZ_CHECK(std::isfinite(e.gains.data[k]));
  }
  return 0;
}
