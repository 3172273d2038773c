#include <cstdio>

#include "framework/Stream.h"
#include "rateconv/SnRateConv/ConvertSampleRate.h"

// Until the two-stage converters are wired in, only equal rates are copied.
int ConvertDifferentRates(TAStream *input, TAStream *output, TProcessParams *) {
  std::fprintf(stderr, "Resampling from %dHz to %dHz is not supported.\n", int(input->sampleRate),
               int(output->sampleRate));
  return 1;
}
