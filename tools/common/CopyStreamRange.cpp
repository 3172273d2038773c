/*
 * Passes the start and length from the run's parameters to the shared frame copier.
 */
#include "tools/common/CopyStreamRange.h"

#include "framework/FrameLoop.h"

int CopyStreamRange(TAStream *input, TAStream *output, TProcessParams *params) {
  const TCopyRangeParams &p = *static_cast<TCopyRangeParams *>(params);
  return CopyFrames(input, output, &p, {.start = p.start, .length = p.length});
}
