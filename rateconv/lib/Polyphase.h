#pragma once
// The inner products of the polyphase stages. Rows are stored with a stride
// rounded up to whole groups of four taps, zero beyond the filter, so the
// AVX2 form works on whole vectors without a tail loop. The signal windows
// the rows are applied to must therefore be readable for Stride() values.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The phase cycle of a polyphase stage: output number i uses the row at
// rowOffset[ph] (in doubles from the first row) on the signal from `pos`
// on; then pos advances by step[ph] and ph by one, back to 0 at `phases`.
struct TPhaseCycle {
  const int64_t *rowOffset;
  const int64_t *step;
  int64_t phases;
  int64_t maxStep;
};

// The phase cycle of a polyphase stage from its order of rows and its
// steps, for a table of rows `stride` doubles apart.
class TPhaseSteps {
public:
  TPhaseSteps(const std::vector<int64_t> &order, std::vector<int64_t> steps, int64_t stride, int64_t maxStep)
      : step(std::move(steps)), maxStep(maxStep) {
    for (int64_t row : order) rowOffset.push_back(row * stride);
  }
  TPhaseSteps(const TPhaseSteps &) = delete;
  TPhaseSteps &operator=(const TPhaseSteps &) = delete;

  TPhaseCycle Cycle() const { return {rowOffset.data(), step.data(), int64_t(step.size()), maxStep}; }
  const std::vector<int64_t> &Steps() const { return step; }

private:
  std::vector<int64_t> rowOffset, step;
  int64_t maxStep;
};

class TPolyphaseTable {
public:
  // All taps zero. allowAvx false keeps to the plain sums (tests).
  TPolyphaseTable(int64_t rows, int64_t taps, bool allowAvx = true);

  double &At(int64_t row, int64_t t) { return table[size_t(row * stride + t)]; }
  int64_t Taps() const { return taps; }
  int64_t Stride() const { return stride; }

  // Runs the cycle from (pos, ph) over the signal x for at most `count`
  // outputs and while pos < limit; returns the outputs written to `out`
  // and leaves pos and ph where the next output would start.
  int64_t Run(const TPhaseCycle &cycle, const double *x, int64_t &pos, int64_t &ph, int64_t limit,
              int64_t count, double *out) const;

private:
  std::vector<double> table;
  int64_t taps, stride;
  bool avx;
  // The AVX2 form for this row length.
  int64_t (*avxRun)(const TPhaseCycle &, const double *, int64_t, const double *, int64_t &,
                    int64_t &, int64_t, int64_t, double *) = nullptr;
};
