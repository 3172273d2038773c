#pragma once
// Turns each channel into two signals 90 degrees apart: the in-phase output
// (the input delayed by N - 1 frames) and the quadrature output (the input
// through an N-tap Hamming-windowed FIR Hilbert filter, unit gain at a
// quarter of the sample rate), both centred on the same delay. The
// quadrature signal leads the in-phase signal by 90 degrees.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/SampleVector.h"

class THilbertTransformer {
public:
  THilbertTransformer() = default;
  THilbertTransformer(const THilbertTransformer &) = delete;
  THilbertTransformer &operator=(const THilbertTransformer &) = delete;

  // N = tap rounded down to even, at least 2 (the shortest filter there
  // is); drops the state of an earlier design.
  int Design(int32_t tap);
  void MakeCoefficients();
  void ApplyWindow();
  void ComputeGain();

  // One frame. The channel count is fixed by the first frame after Design;
  // channels beyond an output's count are computed and dropped.
  int Process(const TSampleVector &in, TSampleVector &inPhase, TSampleVector &quadrature);

  int32_t Taps() const { return taps; }
  // In-phase and quadrature outputs lag the input by this many frames.
  int32_t Delay() const { return taps - 1; }
  const std::vector<double> &Coefficients() const { return coefficients; }
  double Gain() const { return gain; }

private:
  void Allocate(uint32_t channels);

  int32_t taps = 0;
  std::vector<double> coefficients;  // taps values, c[j] at delay 2j
  double gain = 0.0;

  // Per channel the last `history` input values, written twice so that a
  // window of them is always one run: the value k frames old is at
  // window[position + k] and window[position + history + k].
  uint32_t channels = 0;
  int64_t history = 0;
  int64_t position = 0;
  std::unique_ptr<double[]> windows;
};
