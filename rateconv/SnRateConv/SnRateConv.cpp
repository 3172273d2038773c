#include "rateconv/SnRateConv/SnRateConv.h"

#include "framework/StreamUsage.h"
#include "rateconv/SnRateConv/ConvertSampleRate.h"
#include "framework/core/Numbers.h"

#include <strings.h>

TSnRateConv::TSnRateConv() {
  name = "SnRateConv";
  version = "1.2";
  description = "WAVE sample rate converter (Tovasi)";
  inKinds = 255;
  outKinds = 255;
  topology = tpOneToOne;

  const std::string sep = "\n ";
  usage = "\n" + name + " \\\n";
  usage += "  " + InputSynopsis(0, inKinds) + "\n";
  usage += "  " + OutputSynopsis(0, outKinds) + "\n";
  usage += "  -sro output_sample_rate\n";
  usage += "  [options]\n";
  usage += "\n";
  usage += "input:" + InputOptionsHelp(sep, inKinds) + "\n";
  usage += "output:" + OutputOptionsHelp(sep, outKinds) + "\n";
  usage += "\n";
  usage += "options:" + GeneralOptionsHelp(sep, 0xFFFF) + "\n";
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
}

void TSnRateConv::LoadDefaults() { TStreamCmdApp::LoadDefaults(); }

int TSnRateConv::ParseToolOption(int argc, char **argv, int &index) {
  if (strcasecmp(argv[index], "-sro") != 0) return 0;
  if (index + 1 < argc) {
    ++index;
    // 0 keeps the input's rate; a negative rate would wrap to a huge one.
    int32_t rate = SnStrToL(argv[index]);
    if (rate >= 0) outputSampleRate = uint32_t(rate);
    else RefuseOption(std::string("Invalid sample rate: ") + argv[index]);
  }
  return 1;
}

int TSnRateConv::Process() {
  TProcessParams params;
  params.offset = offset;
  params.gain = gain;
  return ProcessStreams(ConvertSampleRate, &params);
}
