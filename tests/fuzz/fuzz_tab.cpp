// Tab-separated text input: one frame per line, values as decimal text.
// The first byte picks the channel count given on the command line (1..8).
//
// Invariants: no more frames than lines; no value is NaN (the number reader
// takes decimal numbers only); a frame of finite values comes back exactly
// through the writer and the reader.

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/RawStream.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
bool ReadAll(const char *name, uint16_t channels, std::vector<double> &values) {
  TTABStream tab;
  if (!tab.OpenRead(name, {.sampleRate = 44100, .bitDepth = -64, .channels = channels})) return false;
  TSampleVector frame;
  frame.Resize(channels);
  while (tab.ReadFrame(frame)) values.insert(values.end(), frame.data, frame.data + channels);
  tab.Close();
  return !tab.ReadFailed();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint16_t channels = uint16_t(1 + data[0] % 8);
  ++data, --size;
  TFuzzFile file(data, size);
  std::vector<double> values;
  if (!ReadAll(file.Name(), channels, values)) return 0;
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  SN_FUZZ_CHECK(values.size() / channels <= lines + 1);
  for (double v : values) SN_FUZZ_CHECK(!std::isnan(v));

  const std::string out = TFuzzDir::Path() + "/out.txt";
  {
    TTABStream writer;
    SN_FUZZ_CHECK(writer.OpenWrite(out.c_str(), {.sampleRate = 44100, .bitDepth = -64, .channels = channels}));
    TSampleVector frame;
    frame.Resize(channels);
    for (size_t i = 0; i < values.size(); i += channels) {
      std::memcpy(frame.data, values.data() + i, channels * sizeof(double));
      writer.WriteFrame(frame);
    }
    writer.Close();
    SN_FUZZ_CHECK(!writer.WriteFailed());
  }
  std::vector<double> again;
  SN_FUZZ_CHECK(ReadAll(out.c_str(), channels, again));
  SN_FUZZ_CHECK(again.size() == values.size());
  for (size_t i = 0; i < values.size(); i += channels) {
    bool finite = true;
    for (size_t c = 0; c < channels; ++c) finite = finite && std::isfinite(values[i + c]);
    if (finite)
      for (size_t c = 0; c < channels; ++c) SN_FUZZ_CHECK(again[i + c] == values[i + c]);
  }
  return 0;
}
