#include "framework/Stream.h"
#include "rateconv/SnRateConv/ConvertSampleRate.h"
#include "rateconv/lib/StreamConverters.h"

int ConvertDifferentRates(TAStream *input, TAStream *output, TProcessParams *params) {
  const int dd = DepthDifference(input->BitDepth(), output->BitDepth());
  const uint32_t factor = DepthScaleFactor(input->BitDepth(), output->BitDepth());
  // Compared as unsigned 32-bit numbers; the converters refuse rates
  // outside 2 .. 2^31 - 1 with their own two lines.
  const TStopFlag &stop = *params->stop;
  if (input->SampleRate() < output->SampleRate())
    return Upsample(input, output, dd, factor, params->offset, params->gain, stop);
  return Downsample(input, output, dd, factor, params->offset, params->gain, stop);
}
