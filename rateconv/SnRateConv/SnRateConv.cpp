/*
 * Sets up the SnRateConv command. It takes one input to one output of any kind, builds its usage
 * text from shared framework pieces plus the -sro option, and runs ConvertSampleRate over the
 * streams with the parsed offset and gain.
 */
#include "rateconv/SnRateConv/SnRateConv.h"

#include "framework/StreamUsage.h"
#include "rateconv/SnRateConv/ConvertSampleRate.h"


TSnRateConv::TSnRateConv() {
  name = "SnRateConv";
  version = "1.2";
  description = "WAVE sample rate converter (Tovasi)";
  // Any input or output kind is accepted, and tpOneToOne pairs one input with one output.
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnRateConv::UsageText() {
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll,
                                        {"-sro output_sample_rate", "[options]"});
  usage += "\n";
  usage += OffsetGainUsage();
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine()});
  return usage;
}

std::vector<TOption> TSnRateConv::ToolOptions() {
  // 0 keeps the input's rate; a negative rate would wrap to a huge one.
  return {
      TOption::Integer("-sro", outputSampleRate, NonNegativeInteger, "Invalid sample rate")
          .Help("-sro output_rate  converted output sample rate"),
  };
}

int TSnRateConv::Process() {
  // Only offset and gain are filled in; ConvertSampleRate picks its path by comparing the two
  // streams' own rates.
  TProcessParams params;
  params.offset = offset;
  params.gain = gain;
  return ProcessStreams(ConvertSampleRate, &params);
}
