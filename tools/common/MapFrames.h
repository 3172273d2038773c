#pragma once
// The frame loop of tools whose output frame differs from the input frame
// (another channel count, or values that must not overwrite the input):
// read, offset, gain, the tool's step from the input frame to the output
// frame, depth scaling, write, Ctrl+C test. Streams that move blocks are
// served block by block with the same arithmetic in the same order.

#include <cstdint>
#include <vector>

#include "framework/FrameLoop.h"

// `step(in, out)`: `in` holds the input's channels (offset and gain
// applied), `out` the output's; the step sets every value of `out`. It runs
// once per frame and must not allocate. Offset and gain may be null.
template <class Step>
int RunMapLoop(TAStream *input, TAStream *output, const TSampleVector *offset,
               const TSampleVector *gain, Step &&step) {
  const uint32_t inChannels = input->channels, outChannels = output->channels;
  const int d = DepthDifference(input->bitDepth, output->bitDepth);
  const double f = double(DepthScaleFactor(input->bitDepth, output->bitDepth));
  const bool addOffset = offset && offset->Count() > 0;
  const bool applyGain = gain && gain->Count() > 0;
  std::vector<double> off(inChannels), mul(inChannels);
  for (uint32_t c = 0; c < inChannels; ++c) {
    if (addOffset) off[c] = offset->Repeated(c);
    if (applyGain) mul[c] = gain->Repeated(c);
  }
  auto frame = [&](double *in, double *out) {
    if (addOffset)
      for (uint32_t c = 0; c < inChannels; ++c) in[c] += off[c];
    if (applyGain)
      for (uint32_t c = 0; c < inChannels; ++c) in[c] *= mul[c];
    step(static_cast<const double *>(in), out);
    if (d > 0)
      for (uint32_t c = 0; c < outChannels; ++c) out[c] *= f;
    else if (d < 0)
      for (uint32_t c = 0; c < outChannels; ++c) out[c] /= f;
  };
  const bool blocks = input->BlockIo() && output->BlockIo() && !input->Metered() &&
                      !output->Metered() && inChannels > 0 && outChannels > 0;
  if (blocks) {
    const uint32_t widest = inChannels > outChannels ? inChannels : outChannels;
    const uint32_t blockFrames = widest < 8192 ? 8192 / widest : 1;
    std::vector<double> in(size_t(blockFrames) * inChannels), out(size_t(blockFrames) * outChannels);
    for (;;) {
      const uint32_t n = input->ReadFrames(in.data(), blockFrames);
      if (n == 0) break;
      for (uint32_t i = 0; i < n; ++i)
        frame(in.data() + size_t(i) * inChannels, out.data() + size_t(i) * outChannels);
      output->WriteFrames(out.data(), n);
      CheckUserBreak(input, output);
      if (output->WriteFailed()) break;
    }
  } else {
    TSampleVector in, out;
    in.Resize(inChannels);
    out.Resize(outChannels);
    while (input->ReadFrame(in)) {
      frame(in.data, out.data);
      output->WriteFrame(out);
      CheckUserBreak(input, output);
      if (output->WriteFailed()) break;
    }
  }
  return 0;
}
