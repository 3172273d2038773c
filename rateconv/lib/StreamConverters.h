#pragma once
// The converters on the suite's streams: offset and gain on every frame
// read, depth scaling (difference and factor as DepthDifference and
// DepthScaleFactor give them) on every frame written, Ctrl+C tested after
// every written frame. 0 on success, 1 when the rate pair is refused.

#include <cstdint>

#include "framework/core/SampleVector.h"

class TAStream;

int Upsample(TAStream *input, TAStream *output, int depthDifference, uint32_t depthFactor,
             const TSampleVector &offset, const TSampleVector &gain);
int Downsample(TAStream *input, TAStream *output, int depthDifference, uint32_t depthFactor,
               const TSampleVector &offset, const TSampleVector &gain);
