#pragma once
// Channel-mixing matrices and their ".mtx" files: per output channel and
// input channel a complex coefficient (the real part weights the input, the
// imaginary part its 90-degree shifted copy).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "utilities/common/CoefText.h"

// Bounds of a matrix read from outside: each count fits the WAVE channel
// field, and the coefficients of one matrix stay a modest allocation.
constexpr int32_t kMtxMaxChannels = 65535;
constexpr int64_t kMtxMaxElements = int64_t(1) << 20;

// True when inputs x outputs is a matrix this suite accepts (counts of 0 or
// below make an empty matrix and are accepted).
bool MtxSizeAllowed(int32_t inputs, int32_t outputs);

class TMixerMatrix {
public:
  TMixerMatrix() = default;
  TMixerMatrix(const TMixerMatrix &other) { *this = other; }
  TMixerMatrix &operator=(const TMixerMatrix &other);
  TMixerMatrix(TMixerMatrix &&) = default;
  TMixerMatrix &operator=(TMixerMatrix &&) = default;

  void Clear();
  // Stores the counts; both arrays are allocated zero-filled when both counts
  // are positive, otherwise both stay absent. The caller keeps the counts
  // within MtxSizeAllowed.
  void Resize(int32_t inputs, int32_t outputs);
  // inputs x outputs without 32-bit overflow; 0 unless both are positive.
  int64_t Elements() const;

  int32_t inputs = 0;
  int32_t outputs = 0;
  // Memory from calloc: a large matrix whose file sets few coefficients
  // touches only the pages it sets.
  struct TFree {
    void operator()(double *p) const { std::free(p); }
  };
  // Element o x inputs + i: output o, input i. Null when empty.
  std::unique_ptr<double[], TFree> re;
  std::unique_ptr<double[], TFree> im;
};

// Writes one matrix with its title comment (none: ";Channel mixer matrix").
// Always 1.
int WriteMtxFile(const char *title, const TMixerMatrix &matrix, FILE *file);

// Reads the next matrix of the file. 1: a matrix was read, or the end of the
// file was reached (the matrix is then empty; a hand-written decimal matrix
// that ends early keeps zeros for what it lacks). 0: a hexadecimal field did
// not parse, a count is beyond the bounds above, a coefficient is not finite,
// or the file ends inside a hexadecimal block. `state`, kept across the
// matrices of one file, tells where a refusal stands.
int ReadMtxMatrix(FILE *file, TMixerMatrix &matrix, TCoefFileState *state = nullptr);
