// ".mtx" matrix files as SnChanMap loads them ("-matrix file"), and the
// writer and the reader as a pair.
//
// Invariants: every loaded matrix is within the bounds of a matrix and has
// both coefficient arrays; written out again, the matrices read back bit
// for bit. For an input format and a tap length, the tool's state check
// refuses a chain exactly when its state is beyond the limit, and a mixer
// built runs a frame within the state the check counted.

#include <cstdlib>
#include <cstring>

#include "tools/SnChanMap/ChannelMixer.h"
#include "tools/SnChanMap/SnChanMap.h"
#include "tools/common/StateLimit.h"
#include "utilities/common/MixerMatrix.h"
#include "tests/fuzz/FuzzState.h"
#include "tests/fuzz/FuzzSupport.h"

constexpr int64_t kRoundTripElements = 256;

namespace {
// A tap length from the shortest to the longest "-tap" takes, chosen by the
// input's length. The long ones come seldom: their design alone takes
// milliseconds.
int32_t FuzzTap(size_t size) {
  switch (size / 4 % 64) {
  case 0: return kMaxTapLength;
  case 1:
  case 2: return 65536;
  default: return size / 4 % 2 ? 2 : 1024;
  }
}

// The mixer of a run on an input format with that tap length: refused
// exactly when its state is beyond the limit; one let through takes no more
// than that state, beside each transformer's design and the frame vectors,
// built where that is quick.
void CheckMixerState(TSnChanMap &tool, size_t size) {
  tool.tap = FuzzTap(size);
  const TFuzzFormat format = FuzzFormatFor(size);
  TFuzzInputFormat input(format.rate, format.channels);
  const TSnChanMap::TMixerState state = tool.StateFor(format.channels, format.rate);
  SN_FUZZ_CHECK((tool.CheckInput(input) != 0) == (state.Values() > kMaxStateValues));
  if (state.Values() > kFuzzBuiltStateValues) return;
  const uint32_t width = uint32_t(state.width);
  TSampleVector x, y;
  x.Resize(width);
  y.Resize(width);
  for (uint32_t c = 0; c < width; ++c) x[c] = 1.0;
  const size_t before = FuzzAllocatedBytes();
  TChannelMixer mixer(int32_t(tool.matrices.size()), tool.matrices.data(), 0, nullptr,
                      int32_t(state.tapLength), format.rate, width);
  mixer.Process(x, y);
  const size_t grown = FuzzAllocatedBytes() - before;
  // A design holds its taps and the spectra of their partitions, some five
  // values per tap.
  const double design = state.transformers * 6.0 * state.tapLength;
  SN_FUZZ_CHECK(grown <= size_t(state.Values() + design + 2.0 * width) * sizeof(double) +
                             size_t(state.transformers + 1) * kFuzzStateSlack);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  TSnChanMap tool;
  char option[] = "-matrix";
  char *argv[] = {option, const_cast<char *>(file.Name()), nullptr};
  int index = 0;
  SN_FUZZ_CHECK(tool.ParseToolOption(2, argv, index) == 1 && index == 1);
  if (tool.loadError) return 0;
  bool small = true;
  for (const TMixerMatrix &m : tool.matrices) {
    SN_FUZZ_CHECK(MtxSizeAllowed(m.inputs, m.outputs));
    SN_FUZZ_CHECK(m.Elements() >= 1 && m.Elements() <= kMtxMaxElements);
    SN_FUZZ_CHECK(m.inputs <= kMtxMaxChannels && m.outputs <= kMtxMaxChannels);
    SN_FUZZ_CHECK(m.re && m.im);
    small = small && m.Elements() <= kRoundTripElements;
  }
  CheckMixerState(tool, size);
  // Writing a large matrix takes the same path as a small one, at
  // megabytes of text per input.
  if (!small) return 0;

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
