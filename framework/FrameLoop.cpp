/*
 * Decides whether two streams may move whole blocks, fills a block across short reads, and copies
 * frames through frameloop::Run with a step that changes nothing.
 */
#include "framework/FrameLoop.h"

bool CanMoveBlocks(const TAStream *input, const TAStream *output) {
  return input->BlockIo() && output->BlockIo() && !input->Metered() && !output->Metered() &&
         input->Channels() > 0 && output->Channels() > 0;
}

uint32_t ReadFullBlock(TAStream &input, double *block, uint32_t count, const TStopFlag &stop) {
  const size_t channels = input.Channels();
  uint32_t n = 0;
  while (n < count) {
    // For example, with 2 channels and a count of 4096, a first read of 1000 frames puts the next
    // one at block + 2000, asking for 3096.
    const uint32_t got = input.ReadFrames(block + n * channels, count - n, &stop);
    if (got == 0) break;
    n += got;
    if (stop) break;
  }
  return n;
}

int CopyFrames(TAStream *input, TAStream *output, const TProcessParams *params,
               const TFrameRange &range) {
  const TProcessParams none;
  auto copy = [](double *) {};
  return frameloop::Run(input, output, params ? *params : none, false, range, copy);
}
