#pragma once
// The frame loop of the analysis tools and the generator's writes, moved in
// blocks: frames are read a block at a time (whole blocks from streams that
// move blocks, frame by frame from the others), the tool looks at each block
// as read, and the block passes on to the output with depth scaling. A stop
// request (Ctrl+C) ends the loop after the block in hand is written; a
// failing output ends it at once (the caller's close reports the write
// error).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/FrameLoop.h"
#include "framework/Stream.h"
#include "framework/core/Levels.h"
#include "framework/core/SampleVector.h"

// Frames in one block: about 8192 values, at least one frame.
inline uint32_t BlockFrames(uint32_t channels) {
  return channels > 0 && channels < 8192 ? 8192 / channels : 1;
}

// Reads up to `count` frames of the input's channel count into `block`;
// returns the frames delivered (0 at the end of the input). Read frame by
// frame, a block ends early at a stop request.
uint32_t ReadBlock(TAStream *input, TSampleVector &frame, double *block, uint32_t count,
                   const TStopFlag &stop);

// Writes `count` frames of `channels` values each; false once the output
// failed. Streams that move blocks get them whole.
bool WriteBlock(TAStream *output, TSampleVector &frame, const double *block, uint32_t count,
                uint32_t channels);

// Writes `count` zero frames of `channels` values, a block at a time, until
// done, a stop request or a write failure; returns the frames written.
uint64_t WriteSilence(TAStream *output, uint64_t count, uint32_t channels, const TStopFlag &stop);

// `look(block, n)` sees every block of n frames as read, before it passes on
// to the output with the depth step (unless `passThrough` is false);
// `stop` is tested after every block. Returns 0.
template <class Look>
int RunBlockLoop(TAStream *input, TAStream *output, bool passThrough, const TStopFlag &stop,
                 Look &&look) {
  const uint32_t channels = input->Channels();
  const TLevels levels = DepthStepLevels(input->BitDepth(), output->BitDepth());
  const uint32_t blockFrames = BlockFrames(channels);
  std::vector<double> block(size_t(blockFrames) * std::max<uint32_t>(channels, 1));
  TSampleVector frame;
  frame.Resize(channels);
  for (;;) {
    const uint32_t n = ReadBlock(input, frame, block.data(), blockFrames, stop);
    if (n == 0) break;
    look(static_cast<const double *>(block.data()), n);
    if (passThrough) {
      levels.OutValues(block.data(), size_t(n) * channels);
      if (!WriteBlock(output, frame, block.data(), n, channels)) break;
    }
    CheckStop(stop, input, output);
  }
  return 0;
}
