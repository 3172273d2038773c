#include "framework/FrameLoop.h"

#include <vector>

int CopyFrames(TAStream *input, TAStream *output, const TProcessParams *params) {
  const TSampleVector *offset = params ? &params->offset : nullptr;
  const TSampleVector *gain = params ? &params->gain : nullptr;
  if (CanMoveBlocks(input, output)) return CopyFrameBlocks(input, output, offset, gain);
  return RunFrameLoop(input, output, offset, gain, [](TSampleVector &) { return true; });
}

bool CanMoveBlocks(const TAStream *input, const TAStream *output) {
  return input->BlockIo() && output->BlockIo() && !input->Metered() && !output->Metered() &&
         input->channels == output->channels && input->channels > 0;
}

int CopyFrameBlocks(TAStream *input, TAStream *output, const TSampleVector *offset,
                    const TSampleVector *gain) {
  const uint32_t channels = input->channels;
  const int d = DepthDifference(input->bitDepth, output->bitDepth);
  const double f = double(DepthScaleFactor(input->bitDepth, output->bitDepth));
  // Per-channel offset and gain as the frame functions apply them: a short
  // list repeats its last value, an empty one is left out.
  const bool addOffset = offset && offset->Count() > 0;
  const bool applyGain = gain && gain->Count() > 0;
  std::vector<double> off(channels), mul(channels);
  for (uint32_t c = 0; c < channels; ++c) {
    if (addOffset) off[c] = offset->Repeated(c);
    if (applyGain) mul[c] = gain->Repeated(c);
  }
  const uint32_t blockFrames = channels < 8192 ? 8192 / channels : 1;
  std::vector<double> block(size_t(blockFrames) * channels);
  for (;;) {
    const uint32_t n = input->ReadFrames(block.data(), blockFrames);
    if (n == 0) break;
    double *v = block.data();
    for (uint32_t i = 0; i < n; ++i, v += channels) {
      if (addOffset)
        for (uint32_t c = 0; c < channels; ++c) v[c] += off[c];
      if (applyGain)
        for (uint32_t c = 0; c < channels; ++c) v[c] *= mul[c];
      if (d > 0)
        for (uint32_t c = 0; c < channels; ++c) v[c] *= f;
      else if (d < 0)
        for (uint32_t c = 0; c < channels; ++c) v[c] /= f;
    }
    output->WriteFrames(block.data(), n);
    CheckUserBreak(input, output);
    if (output->WriteFailed()) break;
  }
  return 0;
}
