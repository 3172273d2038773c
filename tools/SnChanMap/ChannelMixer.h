#pragma once
// The arithmetic of one SnChanMap run: the chain of matrices and delay
// lists applied to one frame at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/SampleVector.h"
#include "tools/common/DelayLine.h"
#include "tools/common/HilbertTransformer.h"
#include "utilities/common/MixerMatrix.h"

class TChannelMixer {
public:
  // `delayLists` in milliseconds (relative), turned into frames at `rate`.
  // `width` at least the stream's input and output channel counts.
  TChannelMixer(int32_t matrixCount, const TMixerMatrix *matrices, int32_t delayCount,
                const TSampleVector *delayLists, int32_t tap, uint32_t rate, uint32_t width);

  // The frame width W: every vector and stage works on this many channels.
  uint32_t Width() const { return width; }
  // One frame; x (W elements) is used as scratch, the result is in y.
  void Process(TSampleVector &x, TSampleVector &y);

private:
  struct TStage {
    const TMixerMatrix *matrix;
    std::unique_ptr<THilbertTransformer> hilbert;  // null: real coefficients only
  };
  std::vector<TStage> stages;
  std::vector<std::unique_ptr<TDelayLine>> lines;
  uint32_t width;
  TSampleVector inPhase, quadrature;
};
