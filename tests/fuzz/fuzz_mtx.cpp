// ".mtx" matrix files as SnChanMap loads them ("-matrix file"), and the
// writer and the reader as a pair.
//
// Invariants: every loaded matrix is within the bounds of a matrix and has
// both coefficient arrays; written out again, the matrices read back bit
// for bit.

#include <cstdlib>
#include <cstring>

#include "tools/SnChanMap/SnChanMap.h"
#include "utilities/common/MixerMatrix.h"
#include "tests/fuzz/FuzzSupport.h"

constexpr int64_t kRoundTripElements = 256;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  TSnChanMap tool;
  char option[] = "-matrix";
  char *argv[] = {option, const_cast<char *>(file.Name()), nullptr};
  int index = 0;
  SN_FUZZ_CHECK(tool.ParseToolOption(2, argv, index) == 1 && index == 1);
  if (tool.loadError) return 0;
  for (const TMixerMatrix &m : tool.matrices) {
    SN_FUZZ_CHECK(MtxSizeAllowed(m.inputs, m.outputs));
    SN_FUZZ_CHECK(m.Elements() >= 1 && m.Elements() <= kMtxMaxElements);
    SN_FUZZ_CHECK(m.inputs <= kMtxMaxChannels && m.outputs <= kMtxMaxChannels);
    SN_FUZZ_CHECK(m.re && m.im);
    // Writing a large matrix takes the same path as a small one, at
    // megabytes of text per input.
    if (m.Elements() > kRoundTripElements) return 0;
  }

  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  for (const TMixerMatrix &m : tool.matrices) WriteMtxFile(nullptr, m, out);
  std::fclose(out);
  FILE *again = FuzzOpenStream(reinterpret_cast<const uint8_t *>(text), length);
  TMixerMatrix m;
  for (const TMixerMatrix &want : tool.matrices) {
    SN_FUZZ_CHECK(ReadMtxMatrix(again, m) == 1);
    const size_t bytes = size_t(want.Elements()) * sizeof(double);
    SN_FUZZ_CHECK(m.inputs == want.inputs && m.outputs == want.outputs && m.Elements() == want.Elements());
    SN_FUZZ_CHECK(std::memcmp(m.re.get(), want.re.get(), bytes) == 0 &&
                  std::memcmp(m.im.get(), want.im.get(), bytes) == 0);
  }
  SN_FUZZ_CHECK(ReadMtxMatrix(again, m) == 1 && m.Elements() == 0);
  std::fclose(again);
  std::free(text);
  return 0;
}
