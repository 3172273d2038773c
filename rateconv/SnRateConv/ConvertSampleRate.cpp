/*
 * Routes each run: equal input and output rates take the plain frame copy, other rate pairs the
 * converter.
 */
#include "rateconv/SnRateConv/ConvertSampleRate.h"

#include <cstdio>

#include "framework/FrameLoop.h"
#include "framework/Stream.h"

int ConvertSampleRate(TAStream *input, TAStream *output, TProcessParams *params) {
  if (input->SampleRate() == output->SampleRate()) return CopyFrames(input, output, params);
  return ConvertDifferentRates(input, output, params);
}
