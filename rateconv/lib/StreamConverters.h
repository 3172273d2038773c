#pragma once
// The converters on the suite's streams: offset and gain on every frame
// read, depth scaling (difference and factor as DepthDifference and
// DepthScaleFactor give them) on every frame written, the stop flag tested
// after every write (a set flag ends the input, so the run ends within a
// block). 0 on success, 1 when the rate pair is refused; nothing is printed.

#include <cstdint>
#include <string>

#include "framework/core/SampleVector.h"
#include "framework/core/StopFlag.h"

class TAStream;

int Upsample(TAStream *input, TAStream *output, int depthDifference, uint32_t depthFactor,
             const TSampleVector &offset, const TSampleVector &gain, const TStopFlag &stop);
int Downsample(TAStream *input, TAStream *output, int depthDifference, uint32_t depthFactor,
               const TSampleVector &offset, const TSampleVector &gain, const TStopFlag &stop);

// The two lines that tell why the converters refuse the rates of `input`
// and `output`, or "" when they convert them.
std::string RatePairRefusal(const TAStream *input, const TAStream *output);
