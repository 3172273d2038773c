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
  const std::string sep = "\n ";
  std::string usage = "\n" + name + " \\\n";
  usage += "  " + InputSynopsis(0, inKinds) + "\n";
  usage += "  " + OutputSynopsis(0, outKinds) + "\n";
  usage += "  -sro output_sample_rate\n";
  usage += "  [options]\n";
  usage += "\n";
  usage += "input:" + InputOptionsHelp(sep, inKinds) + "\n";
  usage += "output:" + OutputOptionsHelp(sep, outKinds) + "\n";
  usage += "\n";
  usage += "options:" + GeneralOptionsHelp(sep, ghAll) + "\n";
  usage += "\n";
  usage += " " + OffsetHelp() + "\n";
  usage += "                     (offset is applied before gain adjustment!)\n";
  usage += " " + GainHelp() + "\n";
  usage += " -sro output_rate  converted output sample rate\n";
  usage += "\n";
  usage += "default:\n";
  for (const std::string &line : {DefaultSampleRateLine(), DefaultBitDepthLine(),
                                  DefaultChannelsLine(), DefaultChannelMaskLine(),
                                  DefaultOffsetLine(), DefaultGainLine()})
    usage += "  " + line + "\n";
  usage += "\n";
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
