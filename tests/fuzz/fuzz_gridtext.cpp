// SnGridText's text matrix: "inputs outputs" and the real and imaginary
// parts, turned into a ".mtx" file.
//
// Invariants: an accepted size is within the bounds of a matrix; the file
// written from it reads back as the same matrix bit for bit; a refused text
// writes nothing.

#include <cstdlib>
#include <cstring>

#include "utilities/SnGridText/GridText.h"
#include "utilities/common/MixerMatrix.h"
#include "tests/fuzz/FuzzSupport.h"

constexpr int64_t kRoundTripElements = 256;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *in = FuzzOpenStream(data, size);
  TMixerMatrix matrix;
  const int code = ReadTextMatrix(in, matrix);
  std::fclose(in);
  SN_FUZZ_CHECK(code == tmOk || code == tmNoSize || code == tmTooLarge || code == tmNotFinite);
  // The conversion of a large matrix takes the same path as that of a small
  // one, at megabytes of text per input.
  if (matrix.Elements() > kRoundTripElements) return 0;

  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  in = FuzzOpenStream(data, size);
  // The refusal's message is not wanted in the fuzzer's output.
  static std::FILE *const quiet = std::fopen("/dev/null", "w");
  std::FILE *const saved = stderr;
  stderr = quiet;
  const int converted = ConvertTextMatrix(in, out);
  stderr = saved;
  std::fclose(in);
  std::fclose(out);
  SN_FUZZ_CHECK((converted == 0) == (code == tmOk));
  if (code != tmOk) {
    SN_FUZZ_CHECK(length == 0);
    std::free(text);
    return 0;
  }
  SN_FUZZ_CHECK(MtxSizeAllowed(matrix.inputs, matrix.outputs));
  const int64_t n = matrix.Elements();
  SN_FUZZ_CHECK(n >= 0 && n <= kMtxMaxElements && (n == 0) == !matrix.re && (n == 0) == !matrix.im);

  FILE *again = FuzzOpenStream(reinterpret_cast<const uint8_t *>(text), length);
  TMixerMatrix back;
  SN_FUZZ_CHECK(ReadMtxMatrix(again, back) == 1);
  std::fclose(again);
  std::free(text);
  SN_FUZZ_CHECK(back.Elements() == n);
  if (n > 0) {
    SN_FUZZ_CHECK(back.inputs == matrix.inputs && back.outputs == matrix.outputs);
    SN_FUZZ_CHECK(std::memcmp(back.re.get(), matrix.re.get(), size_t(n) * 8) == 0 &&
                  std::memcmp(back.im.get(), matrix.im.get(), size_t(n) * 8) == 0);
  }
  return 0;
}
