#include "rateconv/SnRateConv/SnRateConv.h"

#include "framework/StreamUsage.h"
#include "rateconv/SnRateConv/ConvertSampleRate.h"


TSnRateConv::TSnRateConv() {
  name = "SnRateConv";
  version = "1.2";
  description = "WAVE sample rate converter (Tovasi)";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnRateConv::UsageText() const {
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll,
                                        {"-sro output_sample_rate", "[options]"});
  usage += "\n";
  usage += OffsetGainUsage();
  usage += " -sro output_rate  converted output sample rate\n";
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine()});
  return usage;
}

int TSnRateConv::ParseToolOption(int argc, char **argv, int &index) {
  // 0 keeps the input's rate; a negative rate would wrap to a huge one.
  const TOption options[] = {
      TOption::Integer("-sro", outputSampleRate, NonNegativeInteger, "Invalid sample rate"),
  };
  return ParseOptions(options, argc, argv, index);
}

int TSnRateConv::Process() {
  TProcessParams params;
  params.offset = offset;
  params.gain = gain;
  return ProcessStreams(ConvertSampleRate, &params);
}
