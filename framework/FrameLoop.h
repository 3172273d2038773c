#pragma once
// The standard frame loop of the single-stream tools: read, add the offset,
// multiply by the gain, the tool's own arithmetic, depth scaling, write, and
// the Ctrl+C test after every frame.

#include "framework/Stream.h"
#include "framework/StreamCmdApp.h"
#include "framework/core/SampleVector.h"

// Ends the flow of both streams once Ctrl+C was pressed: the next ReadFrame
// reports the end, so the frame in hand is still written.
inline void CheckUserBreak(TAStream *input, TAStream *output) {
  if (UserBreak) {
    input->Deactivate();
    output->Deactivate();
  }
}

// Runs the loop with `step(frame)` as the tool's arithmetic between gain
// and depth scaling; `step` returns false to end the loop after that frame
// without writing it. Offset and gain may be null (not applied). The loop
// also ends when the output can no longer be written. Returns 0.
template <class Step>
int RunFrameLoop(TAStream *input, TAStream *output, const TSampleVector *offset,
                 const TSampleVector *gain, Step &&step) {
  const int d = DepthDifference(input->bitDepth, output->bitDepth);
  const uint32_t f = DepthScaleFactor(input->bitDepth, output->bitDepth);
  TSampleVector frame;
  frame.Resize(input->channels);
  while (input->ReadFrame(frame)) {
    if (offset) frame.Add(*offset);
    if (gain) frame.Multiply(*gain);
    if (!step(frame)) break;
    ScaleFrameDepth(d, f, frame);
    output->WriteFrame(frame);
    CheckUserBreak(input, output);
    if (output->WriteFailed()) break;
  }
  return 0;
}

// The loop without arithmetic of its own: a copy with offset, gain and
// depth scaling. Streams that move blocks go through CopyFrameBlocks, with
// the same arithmetic in the same order.
int CopyFrames(TAStream *input, TAStream *output, const TProcessParams *params);

// True when frames can go from input to output in whole blocks: both
// streams move blocks, keep no meters and have the same channel count.
bool CanMoveBlocks(const TAStream *input, const TAStream *output);

// The block form of the copy, for streams that CanMoveBlocks. Ctrl+C ends
// it after the block in hand is written. Returns 0.
int CopyFrameBlocks(TAStream *input, TAStream *output, const TSampleVector *offset,
                    const TSampleVector *gain);
