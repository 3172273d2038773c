// SnHdrFix's header standardizer on a file of fuzzed bytes.
//
// Invariants: a refused file is left byte for byte and no temporary file
// stays behind; a standardized file is RIFF "WAVE" with a 16-byte PCM
// "fmt " of nonzero channels, rate and alignment and one "data" chunk whose
// sizes match the file, holding the original samples.

#include <cstring>
#include <string>

#include "platform/Riff.h"
#include "utilities/SnHdrFix/HdrFix.h"
#include "utilities/common/WaveInfo.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
std::string ReadFile(const std::string &path) {
  std::string s;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) != 0;) s.append(buffer, n);
  std::fclose(f);
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = TFuzzDir::Write("in.wav", data, size);
  const int result = StandardizeHeader(path);
  const std::string after = ReadFile(path);
  SN_FUZZ_CHECK(TFuzzDir::Entries() == 1);
  if (result != 0) {
    SN_FUZZ_CHECK(after.size() == size && std::memcmp(after.data(), data, size) == 0);
    return 0;
  }
  const uint8_t *p = reinterpret_cast<const uint8_t *>(after.data());
  SN_FUZZ_CHECK(after.size() >= 44);
  SN_FUZZ_CHECK(SnGetLE32(p) == kRiffId && SnGetLE32(p + 4) == after.size() - 8);
  SN_FUZZ_CHECK(SnGetLE32(p + 8) == SnFourCC("WAVE") && SnGetLE32(p + 12) == SnFourCC("fmt "));
  SN_FUZZ_CHECK(SnGetLE32(p + 16) == 16 && SnGetLE16(p + 20) == kWaveFormatPcm);
  SN_FUZZ_CHECK(SnGetLE16(p + 22) != 0 && SnGetLE32(p + 24) != 0 && SnGetLE16(p + 32) != 0);
  SN_FUZZ_CHECK(SnGetLE32(p + 36) == SnFourCC("data"));
  const uint32_t dataSize = SnGetLE32(p + 40);
  SN_FUZZ_CHECK(44 + uint64_t(dataSize) + (dataSize & 1u) == after.size());

  // The samples are those of the original's data chunk.
  TRiffFile original;
  TWaveChunks chunks;
  TFuzzFile copy(data, size);
  SN_FUZZ_CHECK(OpenWaveChunks(original, copy.Name(), chunks) && chunks.hasData);
  SN_FUZZ_CHECK(chunks.data.size == dataSize);
  SN_FUZZ_CHECK(std::memcmp(p + 44, data + chunks.data.dataOffset, dataSize) == 0);
  return 0;
}
