// ".dft" filter files as SnDifEq loads them ("-filter file"), and the
// designer's writer and the reader as a pair.
//
// Invariants: every loaded section has counts equal to its arrays, within
// the reader's bound, at least one numerator coefficient and, when
// recursive, a nonzero b[0]; written out again, the sections read back bit
// for bit.

#include <cstring>
#include <vector>

#include "tools/SnDifEq/SnDifEq.h"
#include "utilities/common/DftFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
bool SameBits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 8) == 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  TSnDifEq tool;
  char option[] = "-filter";
  char *argv[] = {option, const_cast<char *>(file.Name()), nullptr};
  int index = 0;
  SN_FUZZ_CHECK(tool.ParseToolOption(2, argv, index) == 1 && index == 1);
  if (tool.loadError) return 0;

  std::string text;
  for (const TFilterCoefs &f : tool.filters) {
    SN_FUZZ_CHECK(f.na >= 1 && f.na <= kDftMaxCoefficients && size_t(f.na) == f.a.size());
    SN_FUZZ_CHECK(f.nb >= 0 && f.nb <= kDftMaxCoefficients && size_t(f.nb) == f.b.size());
    if (f.nb > 0) SN_FUZZ_CHECK(f.b[0] != 0.0);
    WriteDftSection(text.empty() ? "fuzz" : nullptr, f, text);
  }
  FILE *again = FuzzOpenStream(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  TFilterCoefs f;
  for (const TFilterCoefs &want : tool.filters) {
    SN_FUZZ_CHECK(ReadDftFilter(again, f) == 1);
    SN_FUZZ_CHECK(f.na == want.na && f.nb == want.nb && SameBits(f.a, want.a) && SameBits(f.b, want.b));
  }
  SN_FUZZ_CHECK(ReadDftFilter(again, f) == 1 && f.na == 0);
  std::fclose(again);
  return 0;
}
