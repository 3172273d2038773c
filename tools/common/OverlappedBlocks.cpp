/*
 * Fills a block by repeated frame reads until it holds `most` frames or a read returns none.
 */
#include "tools/common/OverlappedBlocks.h"

uint32_t FillBlock(TAStream *input, double *block, uint32_t most, uint32_t channels) {
  uint32_t got = 0;
  while (got < most) {
    const uint32_t n = input->ReadFrames(block + size_t(got) * channels, most - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}
