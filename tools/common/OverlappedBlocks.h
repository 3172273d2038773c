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

#include <algorithm>
#include <cstddef>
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
// With `keep` above 0, the `keep` input frames before the block's first
// lie before `in` too (zeros before the first frame of the input), so that
// a filter needs no history of its own.
template <class Task>
int RunOverlappedBlocks(TAStream *input, TAStream *output, const TProcessParams &params,
                        uint32_t blockFrames, uint32_t jobs, Task task, uint32_t keep = 0) {
  const uint32_t channels = input->Channels(), outChannels = output->Channels();
  const TLevels levels(params.offset, params.gain,
                       DepthDifference(input->BitDepth(), output->BitDepth()),
                       DepthScaleFactor(input->BitDepth(), output->BitDepth()), channels,
                       InputBound(input->FullScale()));
  std::vector<double> in[2], out[2];
  uint32_t got[2] = {0, 0};
  const size_t kept = size_t(keep) * channels;
  for (int k = 0; k < 2; ++k) {
    in[k].resize(kept + size_t(blockFrames) * channels);
    out[k].resize(size_t(blockFrames) * outChannels);
  }
  int turn = 0;
  TChannelWorkers workers(jobs, [&](uint32_t job) {
    task(job, static_cast<const double *>(in[turn].data() + kept), got[turn], out[turn].data());
  });
  // A block's input, after the frames it keeps of the block before.
  auto read = [&](int k) {
    const std::vector<double> &last = in[k ^ 1];
    std::copy(last.end() - std::ptrdiff_t(kept), last.end(), in[k].begin());
    got[k] = ReadFullBlock(*input, in[k].data() + kept, blockFrames, *params.stop);
    levels.InFrames(in[k].data() + kept, got[k], channels);
  };
  // The output of the block filtered before the one in hand.
  auto put = [&](int k) {
    levels.OutValues(out[k].data(), size_t(got[k]) * outChannels);
    output->WriteFrames(out[k].data(), got[k]);
    CheckStop(*params.stop, input, output);
    return !output->WriteFailed();
  };
  read(0);
  bool writing = true;
  while (got[turn] > 0) {
    workers.Start();
    const int other = turn ^ 1;
    if (got[other] > 0) writing = put(other);
    if (writing && got[turn] == blockFrames)
      read(other);
    else
      got[other] = 0;
    workers.Wait();
    if (!writing) return 0;
    turn = other;
  }
  // The last block stepped.
  if (got[turn ^ 1] > 0) put(turn ^ 1);
  return 0;
}
