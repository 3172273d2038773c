#include <cstdio>

#include "framework/Stream.h"
#include "rateconv/SnRateConv/ConvertSampleRate.h"
#include "rateconv/lib/StreamConverters.h"

int ConvertDifferentRates(TAStream *input, TAStream *output, TProcessParams *params) {
  const int dd = DepthDifference(input->BitDepth(), output->BitDepth());
  const uint32_t factor = DepthScaleFactor(input->BitDepth(), output->BitDepth());
  // Compared as unsigned 32-bit numbers; the converters refuse rates
  // outside 2 .. 2^31 - 1, and the two lines that say why are printed here.
  const TStopFlag &stop = *params->stop;
  const int result = input->SampleRate() < output->SampleRate()
                         ? Upsample(input, output, dd, factor, params->offset, params->gain, stop)
                         : Downsample(input, output, dd, factor, params->offset, params->gain, stop);
  if (result != 0) std::fputs(RatePairRefusal(input, output).c_str(), stderr);
  return result;
}
