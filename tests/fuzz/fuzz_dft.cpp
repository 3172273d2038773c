// ".dft" filter files as SnDifEq loads them ("-filter file"), and the
// designer's writer and the reader as a pair.
//
// Invariants: every loaded section has counts equal to its arrays, within
// the reader's bound, at least one numerator coefficient and, when
// recursive, a nonzero b[0]; written out again, the sections read back bit
// for bit. For an input format, the tool's state check refuses the cascade
// exactly when its state is beyond the limit, and a cascade built runs a
// frame within the state the check counted.

#include <cstring>
#include <vector>

#include "tools/SnDifEq/FilterCascade.h"
#include "tools/SnDifEq/SnDifEq.h"
#include "tools/common/StateLimit.h"
#include "utilities/common/DftFile.h"
#include "tests/fuzz/FuzzState.h"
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

  // The state: refused exactly when its values are beyond the limit; a
  // cascade let through takes no more than its values (beside the copy of
  // its coefficients), built where that is quick.
  const TFuzzFormat format = FuzzFormatFor(size);
  TFuzzInputFormat input(format.rate, format.channels);
  const double values = tool.StateValues(format.channels);
  SN_FUZZ_CHECK((tool.CheckInput(input) != 0) == (values > kMaxStateValues));
  if (values > kFuzzBuiltStateValues) return 0;
  size_t copied = tool.filters.size() * sizeof(TFilterCoefs);
  for (const TFilterCoefs &s : tool.filters) copied += (s.a.size() + s.b.size()) * sizeof(double);
  std::vector<double> frame(format.channels, 1.0);
  const size_t before = FuzzAllocatedBytes();
  TFilterCascade cascade;
  cascade.Init(int32_t(tool.filters.size()), tool.filters.empty() ? nullptr : tool.filters.data());
  cascade.Process(frame.data(), frame.data(), 1, format.channels);
  const size_t grown = FuzzAllocatedBytes() - before;
  SN_FUZZ_CHECK(grown <= size_t(values) * sizeof(double) + copied + kFuzzStateSlack +
                             format.channels * sizeof(double));
  return 0;
}
