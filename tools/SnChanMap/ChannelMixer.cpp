/*
 * Applies a chain of channel matrices and delay lines to one frame at a time. The constructor
 * builds one stage per matrix. A stage gets a Hilbert transformer only when its matrix has a
 * nonzero imaginary coefficient. Each delay list becomes a delay line in frames. Process
 * multiplies each matrix into y and then runs the delay line of the same index, if there is one,
 * from y into x. x then feeds the next matrix. Delay lists beyond the matrix count run last, in
 * order.
 */
#include "tools/SnChanMap/ChannelMixer.h"

#include <algorithm>

TChannelMixer::TChannelMixer(int32_t matrixCount, const TMixerMatrix *matrices, int32_t delayCount,
                             const TSampleVector *delayLists, int32_t tap, uint32_t rate,
                             uint32_t w)
    : width(w) {
  for (int32_t m = 0; m < matrixCount; ++m) {
    const TMixerMatrix &matrix = matrices[m];
    TStage stage{&matrix, nullptr};
    const double *im = matrix.im.get();
    // A matrix whose imaginary part is all zero needs only the real product, so it gets no
    // transformer.
    if (im && std::any_of(im, im + matrix.Elements(), [](double v) { return v != 0.0; })) {
      stage.hilbert = std::make_unique<THilbertTransformer>();
      stage.hilbert->Design(tap);
    }
    stages.push_back(std::move(stage));
  }
  for (int32_t k = 0; k < delayCount; ++k) {
    auto line = std::make_unique<TDelayLine>();
    // Converts milliseconds to frames: 2 ms at 48000 Hz gives 96 frames.
    line->delays = delayLists[k].ScaledCopy(double(rate) / 1000);
    line->Allocate(uint16_t(width));
    lines.push_back(std::move(line));
  }
  inPhase.Resize(width);
  quadrature.Resize(width);
}

void TChannelMixer::Process(TSampleVector &x, TSampleVector &y) {
  const size_t matrixCount = stages.size();
  // With no matrix, the frame passes unchanged into y so that any delay lines act on the input.
  if (matrixCount == 0) {
    for (uint32_t c = 0; c < width; ++c) y[c] = x[c];
  }
  for (size_t m = 0; m < matrixCount; ++m) {
    const TMixerMatrix &mx = *stages[m].matrix;
    const uint32_t nin = uint32_t(mx.inputs), nout = uint32_t(mx.outputs);
    const double *re = mx.re.get(), *im = mx.im.get();
    if (THilbertTransformer *h = stages[m].hilbert.get()) {
      h->Process(x, inPhase, quadrature);
      const double *I = inPhase.Data(), *Q = quadrature.Data();
      for (uint32_t o = 0; o < nout; ++o) {
        double s = 0.0;
        for (uint32_t i = 0; i < nin; ++i) s += re[o * nin + i] * I[i] + im[o * nin + i] * Q[i];
        y[o] = s;
      }
    } else {
      const double *X = x.Data();
      for (uint32_t o = 0; o < nout; ++o) {
        double s = 0.0;
        for (uint32_t i = 0; i < nin; ++i) s += re[o * nin + i] * X[i];
        y[o] = s;
      }
    }
    // Clears channels past this matrix's outputs so that stale values never reach the next stage.
    for (uint32_t o = nout; o < width; ++o) y[o] = 0.0;
    if (m < lines.size()) {
      lines[m]->Process(y, x);
      // On the last matrix the delayed frame in x is the result, so it is copied back to y.
      if (m + 1 == matrixCount) std::copy_n(x.Data(), width, y.Data());
    } else if (m + 1 < matrixCount) {
      // With no delay line at this stage, y becomes the input of the next matrix.
      std::copy_n(y.Data(), width, x.Data());
    }
  }
  // Each extra delay list runs y into x and copies the result back, so the lists chain in order.
  for (size_t k = matrixCount; k < lines.size(); ++k) {
    lines[k]->Process(y, x);
    std::copy_n(x.Data(), width, y.Data());
  }
}
