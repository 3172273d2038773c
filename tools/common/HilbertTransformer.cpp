#include "tools/common/HilbertTransformer.h"

#include <cmath>
#include <numbers>

int THilbertTransformer::Design(int32_t tap) {
  int64_t n = int64_t(tap) - (tap & 1);
  if (n < 2) n = 2;
  taps = int32_t(n);
  coefficients.assign(size_t(taps), 0.0);
  windows.reset();
  channels = 0;
  MakeCoefficients();
  ApplyWindow();
  ComputeGain();
  return 1;
}

void THilbertTransformer::MakeCoefficients() {
  const int64_t n = taps;
  for (int64_t k = 1; k < n; k += 2) {
    coefficients[size_t((n + k) / 2)] = -1.0 / double(k);
    coefficients[size_t((n - k) / 2)] = 1.0 / double(k);
  }
}

void THilbertTransformer::ApplyWindow() {
  const int64_t n = taps;
  for (int64_t k = 1; k < n; k += 2) {
    const double w = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * double(n + k) / double(2 * n));
    coefficients[size_t((n + k) / 2)] *= w;
    coefficients[size_t((n - k) / 2)] *= w;
  }
}

void THilbertTransformer::ComputeGain() {
  double sum = 0.0;
  for (size_t i = 0; i < coefficients.size(); ++i) sum += (i & 1) ? coefficients[i] : -coefficients[i];
  gain = std::fabs(sum);
}

void THilbertTransformer::Allocate(uint32_t count) {
  channels = count;
  history = 2 * int64_t(taps) - 1;  // delays 0 .. 2N - 2
  position = 0;
  windows.reset(new double[size_t(2 * history) * count]());
}

int THilbertTransformer::Process(const TSampleVector &in, TSampleVector &inPhase,
                                 TSampleVector &quadrature) {
  if (taps == 0) Design(0);
  if (!windows) Allocate(in.Count());
  position = position == 0 ? history - 1 : position - 1;
  const size_t n = coefficients.size();
  const double *c = coefficients.data();
  for (uint32_t ch = 0; ch < channels; ++ch) {
    double *w = windows.get() + size_t(2 * history) * ch;
    const double x = in.Get(ch);
    w[position] = x;
    w[position + history] = x;
    const double *recent = w + position;
    double sum = 0.0;
    for (size_t j = 0; j < n; ++j) sum += c[j] * recent[2 * j];
    inPhase[ch] = recent[taps - 1];
    quadrature[ch] = sum / gain;
  }
  return 1;
}
