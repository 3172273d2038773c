#pragma once
// The frame loop of the analysis and editing tools, moved in blocks: frames
// are read a block at a time (whole blocks from streams that move blocks,
// frame by frame from the others), the tool looks at each block as read,
// picks the part of it that goes on, and that part gets offset, gain and
// depth scaling before it is written. Ctrl+C ends the loop after the block
// in hand is written; a failing output ends it at once (the caller's close
// reports the write error).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/FrameLoop.h"
#include "framework/Stream.h"
#include "framework/core/SampleVector.h"

// The frames of a block that go on to the output: `count` frames from
// `first`. `more` false ends the loop once they are written.
struct TBlockSpan {
  uint32_t first = 0;
  uint32_t count = 0;
  bool more = true;
};

// Frames in one block: about 8192 values, at least one frame.
inline uint32_t BlockFrames(uint32_t channels) {
  return channels > 0 && channels < 8192 ? 8192 / channels : 1;
}

// Reads up to `count` frames of the input's channel count into `block`;
// returns the frames delivered (0 at the end of the input).
uint32_t ReadBlock(TAStream *input, TSampleVector &frame, double *block, uint32_t count);

// Writes `count` frames of `channels` values each; false once the output
// failed. Streams that move blocks get them whole.
bool WriteBlock(TAStream *output, TSampleVector &frame, const double *block, uint32_t count,
                uint32_t channels);

// Writes `count` zero frames of `channels` values, a block at a time, until
// done, Ctrl+C or a write failure; returns the frames written.
uint64_t WriteSilence(TAStream *output, uint64_t count, uint32_t channels);

// Offset, gain (either may be null or empty: not applied) and the depth
// step of DepthDifference/DepthScaleFactor on `count` interleaved frames.
void ApplyLevels(double *block, uint32_t count, uint32_t channels, const TSampleVector *offset,
                 const TSampleVector *gain, int depthDifference, uint32_t depthFactor);

// `look(block, n)` sees every block as read and returns its span. Returns 0.
template <class Look>
int RunBlockLoop(TAStream *input, TAStream *output, const TSampleVector *offset,
                 const TSampleVector *gain, Look &&look) {
  const uint32_t channels = input->channels;
  const int d = DepthDifference(input->bitDepth, output->bitDepth);
  const uint32_t f = DepthScaleFactor(input->bitDepth, output->bitDepth);
  const uint32_t blockFrames = BlockFrames(channels);
  std::vector<double> block(size_t(blockFrames) * std::max<uint32_t>(channels, 1));
  TSampleVector frame;
  frame.Resize(channels);
  for (;;) {
    const uint32_t n = ReadBlock(input, frame, block.data(), blockFrames);
    if (n == 0) break;
    const TBlockSpan span = look(block.data(), n);
    double *part = block.data() + size_t(span.first) * channels;
    ApplyLevels(part, span.count, channels, offset, gain, d, f);
    if (!WriteBlock(output, frame, part, span.count, channels)) break;
    if (!span.more) break;
    CheckUserBreak(input, output);
  }
  return 0;
}
