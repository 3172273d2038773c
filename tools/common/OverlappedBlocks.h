#pragma once
// The frame loop of the tools whose step is heavier than moving the frames:
// the step runs over whole blocks on worker threads while the calling
// thread writes the block before and reads the block after. Every value
// goes through the operations of the frame loop (offset, gain and the
// bound on the way in, depth scaling on the way out), so the output is the
// one the frame loop writes with the same step.
//
// For streams that move blocks (CanMoveBlocks); the others keep the frame
// loop.

#include <cstdint>
#include <vector>

#include "framework/FrameLoop.h"
#include "framework/Stream.h"
#include "framework/core/Levels.h"
#include "tools/common/ChannelWorkers.h"

// Blocks of `blockFrames` frames (the last may be shorter) from `input`
// to `output`: task(job, in, frames, out) runs for every job of a block
// (0 .. jobs - 1, side by side), `in` holding the block's input frames
// after offset, gain and the bound, `out` taking its output frames of the
// output's channel count, every value of them. A block is filled before
// its step, so the output of a pipe's first frames waits for a block.
// Ends at the end of the input, after a stop request (within two blocks)
// or once the output can no longer be written. Returns 0.
template <class Task>
int RunOverlappedBlocks(TAStream *input, TAStream *output, const TProcessParams &params,
                        uint32_t blockFrames, uint32_t jobs, Task task) {
  const uint32_t channels = input->Channels(), outChannels = output->Channels();
  const TLevels levels(params.offset, params.gain,
                       DepthDifference(input->BitDepth(), output->BitDepth()),
                       DepthScaleFactor(input->BitDepth(), output->BitDepth()), channels,
                       InputBound(input->FullScale()));
  std::vector<double> in[2], out[2];
  uint32_t got[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    in[k].resize(size_t(blockFrames) * channels);
    out[k].resize(size_t(blockFrames) * outChannels);
  }
  int turn = 0;
  TChannelWorkers workers(jobs, [&](uint32_t job) {
    task(job, static_cast<const double *>(in[turn].data()), got[turn], out[turn].data());
  });
  // The output of the block filtered before the one in hand.
  auto put = [&](int k) {
    levels.OutValues(out[k].data(), size_t(got[k]) * outChannels);
    output->WriteFrames(out[k].data(), got[k]);
    CheckStop(*params.stop, input, output);
    return !output->WriteFailed();
  };
  got[0] = ReadFullBlock(*input, in[0].data(), blockFrames, *params.stop);
  levels.InFrames(in[0].data(), got[0], channels);
  bool writing = true;
  while (got[turn] > 0) {
    workers.Start();
    const int other = turn ^ 1;
    if (got[other] > 0) writing = put(other);
    got[other] = writing && got[turn] == blockFrames
                     ? ReadFullBlock(*input, in[other].data(), blockFrames, *params.stop)
                     : 0;
    levels.InFrames(in[other].data(), got[other], channels);
    workers.Wait();
    if (!writing) return 0;
    turn = other;
  }
  // The last block stepped.
  if (got[turn ^ 1] > 0) put(turn ^ 1);
  return 0;
}
