#include "framework/FrameLoop.h"

bool CanMoveBlocks(const TAStream *input, const TAStream *output) {
  return input->BlockIo() && output->BlockIo() && !input->Metered() && !output->Metered() &&
         input->Channels() > 0 && output->Channels() > 0;
}

int CopyFrames(TAStream *input, TAStream *output, const TProcessParams *params) {
  const TProcessParams none;
  auto copy = [](double *) {};
  return frameloop::Run(input, output, params ? *params : none, false, copy);
}
