/*
 * Keeps a mixer matrix as two zero-filled calloc arrays, real and imaginary, indexed output-major,
 * and moves it to and from ".mtx" text. Resize is the only place that allocates, and both copy
 * assignment and the reader go through it, so counts must pass MtxSizeAllowed first. The writer
 * emits the counts and values twice: decimal for people, then hexadecimal bit patterns. The reader
 * takes the input count, the output count, then every real value followed by every imaginary
 * value, from whichever block TCoefLineReader delivers.
 */
#include "utilities/common/MixerMatrix.h"

#include "utilities/common/CoefText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

bool MtxSizeAllowed(int32_t inputs, int32_t outputs) {
  // Checked before the empty case, so 70000 x 0 is refused although it would be empty.
  if (inputs > kMtxMaxChannels || outputs > kMtxMaxChannels) return false;
  if (inputs < 1 || outputs < 1) return true;
  // For example, 1024 x 1024 = 1048576 passes, while 1025 x 1024 fails.
  return int64_t(inputs) * int64_t(outputs) <= kMtxMaxElements;
}

TMixerMatrix &TMixerMatrix::operator=(const TMixerMatrix &other) {
  if (this == &other) return *this;
  // Resize drops the old arrays and allocates new ones, so no size comparison is needed. A source
  // with counts but no arrays leaves the copy zero-filled.
  Resize(other.inputs, other.outputs);
  int64_t n = Elements();
  if (n > 0 && other.re && other.im) {
    std::copy(other.re.get(), other.re.get() + n, re.get());
    std::copy(other.im.get(), other.im.get() + n, im.get());
  }
  return *this;
}

void TMixerMatrix::Clear() {
  inputs = 0;
  outputs = 0;
  re.reset();
  im.reset();
}

int64_t TMixerMatrix::Elements() const {
  if (inputs < 1 || outputs < 1) return 0;
  return int64_t(inputs) * int64_t(outputs);
}

void TMixerMatrix::Resize(int32_t newInputs, int32_t newOutputs) {
  re.reset();
  im.reset();
  inputs = newInputs;
  outputs = newOutputs;
  int64_t n = Elements();
  if (n > 0) {
    re.reset(static_cast<double *>(std::calloc(size_t(n), sizeof(double))));
    im.reset(static_cast<double *>(std::calloc(size_t(n), sizeof(double))));
    if (!re || !im) throw std::bad_alloc();
  }
}

int WriteMtxFile(const char *title, const TMixerMatrix &matrix, FILE *file) {
  std::fputs("#BINARY.01\n\n", file);
  std::fputs(SnCommentLines(title, ";Channel mixer matrix\n").c_str(), file);
  std::fputs(kCoefSeparator, file);
  std::fprintf(file, "%-26d    ; number of colums = input channels\n", matrix.inputs);
  std::fprintf(file, "%-26d    ; number of rows  = output channels\n", matrix.outputs);
  std::fputs("\n", file);
  // Counts without arrays, as a refused read can leave them, write the count lines alone.
  bool values = matrix.Elements() > 0 && matrix.re && matrix.im;
  auto writeDecimal = [&](const double *a, const char *name) {
    if (!values) return;
    for (int32_t o = 0; o < matrix.outputs; ++o)
      for (int32_t i = 0; i < matrix.inputs; ++i)
        std::fprintf(file, "%s    ; %s[%d][%d]\n",
                     SnFormatCoefficient(a[int64_t(o) * matrix.inputs + i]).c_str(), name, o, i);
  };
  writeDecimal(matrix.re.get(), "re");
  std::fputs("\n", file);
  writeDecimal(matrix.im.get(), "im");
  std::fputs(kCoefSeparator, file);
  std::fputs("\n", file);
  // The counts are repeated in the hexadecimal block, so a reader in hexadecimal mode never needs
  // the decimal lines.
  std::fprintf(file, "#%04X\n#%04X\n", unsigned(matrix.inputs), unsigned(matrix.outputs));
  if (values) {
    int64_t n = matrix.Elements();
    for (int64_t k = 0; k < n; ++k) std::fprintf(file, "%s\n", SnFormatCoefficientBits(matrix.re[k]).c_str());
    for (int64_t k = 0; k < n; ++k) std::fprintf(file, "%s\n", SnFormatCoefficientBits(matrix.im[k]).c_str());
  }
  std::fputs("\n", file);
  return 1;
}

int ReadMtxMatrix(FILE *file, TMixerMatrix &matrix, TCoefFileState *state) {
  matrix.Clear();
  TCoefLineReader reader(file, state);
  int32_t inputs = 0;
  int step = 0;  // 0: input count, 1: output count, 2: values
  int64_t n = 0, stored = 0;
  while (const char *text = reader.Next()) {
    // A field of the hexadecimal block without its line end is the remains
    // of a cut file.
    if (reader.Hex() && reader.LastLineCut()) return 0;
    if (step < 2) {
      int32_t count;
      if (!SnParseCoefCount(text, reader.Hex(), count)) return 0;
      if (step == 0) {
        inputs = count;
        // Stored at once so a file ending here shows what it declared.
        matrix.inputs = inputs;
        // Refused before the output count is read, so a later line cannot rescue it.
        if (inputs > kMtxMaxChannels) return 0;
        step = 1;
        continue;
      }
      if (!MtxSizeAllowed(inputs, count)) return 0;
      matrix.Resize(inputs, count);
      n = matrix.Elements();
      // An empty matrix has no value lines, so the next matrix starts right after its counts.
      if (n == 0) return 1;
      step = 2;
      continue;
    }
    double value;
    if (!SnParseCoefValue(text, reader.Hex(), value)) return 0;
    // NaN or infinity would make every output channel it weights NaN or
    // full scale.
    if (!std::isfinite(value)) {
      if (state) state->notFinite = true;
      return 0;
    }
    // The first n values fill re and the next n fill im; for example, with 2 inputs and 3 outputs,
    // values 0 to 5 go to re and 6 to 11 go to im.
    if (stored < n) matrix.re[stored] = value;
    else matrix.im[stored - n] = value;
    if (++stored == 2 * n) return 1;
  }
  // The hexadecimal block is written whole; one that ends early is a cut
  // file, whose zeros would pass for coefficients.
  return reader.Hex() || reader.CutHashLine() ? 0 : 1;
}
