#pragma once
// The ".dft" filter-coefficient file: one or more sections, each written as
// commented decimal text for people and as the exact bit patterns of its
// doubles in hexadecimal for programs. The designer writes it, the temporal
// filter tool reads it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "utilities/common/CoefText.h"

// One filter section: b[0]·y[n] = Σ a[i]·x[n−i] − Σ(i ≥ 1) b[i]·y[n−i].
// a[i] and b[i] are the coefficients of z^(−i); the counts always equal the
// sizes of the arrays.
class TFilterCoefs {
public:
  void Clear() {
    na = nb = 0;
    a.clear();
    b.clear();
  }

  int32_t na = 0;
  std::vector<double> a;
  int32_t nb = 0;
  std::vector<double> b;
};

// Neither count a reader accepts may exceed this: far beyond any designed or
// hand-written section, yet small enough that a crafted count cannot make the
// reader allocate without bound.
constexpr int32_t kDftMaxCoefficients = 65536;

// Appends one section to `text` (LF line ends). `header` is the description
// of the design for the first section of a file; null or empty gives the
// generic ";Digital filter" line.
void WriteDftSection(const char *header, const TFilterCoefs &coefs, std::string &text);

// Reads the next section of an open file. Returns 1 with the record filled,
// or 1 with na = 0 at the end of the file; 0 when the section is refused: a
// hexadecimal field that does not parse or is cut off by the end of the file,
// a count beyond kDftMaxCoefficients, a file that ends inside a section, or a
// recursive section whose b[0] is 0.
// A coefficient that is not finite refuses the section too.
// Lines may end in LF or CR LF; a file of decimal numbers alone is read too.
// `state`, kept across the sections of one file, tells where a refusal
// stands.
int ReadDftFilter(FILE *file, TFilterCoefs &coefs, TCoefFileState *state = nullptr);
