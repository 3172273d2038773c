#pragma once
// The per-run callback of SnRateConv.

#include "framework/StreamCmdApp.h"

class TAStream;

// Equal rates: a frame copy with offset, gain and depth scaling. Other
// rates go to the up- or downsampling converter. 0 on success, 1 when the
// rate pair is refused.
int ConvertSampleRate(TAStream *input, TAStream *output, TProcessParams *params);

// The converters' entry for two different rates (same contract).
int ConvertDifferentRates(TAStream *input, TAStream *output, TProcessParams *params);
