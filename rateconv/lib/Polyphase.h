#pragma once
// The inner products of the polyphase stages. Rows are stored with a stride
// rounded up to whole groups of four taps, zero beyond the filter, so the
// AVX2 form works on whole vectors without a tail loop. The signal windows
// the rows are applied to must therefore be readable for Stride() values.

#include <cstddef>
#include <cstdint>
#include <vector>

class TPolyphaseTable {
public:
  // All taps zero. allowAvx false keeps to the plain sums (tests).
  TPolyphaseTable(int64_t rows, int64_t taps, bool allowAvx = true);

  double &At(int64_t row, int64_t t) { return table[size_t(row * stride + t)]; }
  const double *Row(int64_t row) const { return table.data() + row * stride; }
  int64_t Taps() const { return taps; }
  int64_t Stride() const { return stride; }

  // out[k] = sum over t of rows[k][t] * xs[k][t], for four rows and windows.
  void Dot4(const double *const rows[4], const double *const xs[4], double out[4]) const;
  double Dot(const double *row, const double *x) const;

private:
  std::vector<double> table;
  int64_t taps, stride;
  bool avx;
  // The AVX2 form for this row length.
  void (*dot4)(const double *const *, const double *const *, int64_t, double *) = nullptr;
};
