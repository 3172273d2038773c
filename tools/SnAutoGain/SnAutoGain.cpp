#include "tools/SnAutoGain/SnAutoGain.h"

#include <algorithm>
#include <cmath>

#include "tools/common/LoudnessLoop.h"
#include "tools/common/ToolHelp.h"

TSnAutoGain::TSnAutoGain() {
  name = "SnAutoGain";
  version = "1.1";
  description = "WAVE automatic gain control";
  inKinds = 255;
  outKinds = 255;
  topology = tpOneToOne;
}

std::string TSnAutoGain::UsageText() const {
  std::string usage;
  usage = OneToOneUsageHead(name, inKinds, outKinds, kAllGeneralHelp);
  usage += "\n";
  usage += OffsetGainUsage();
  usage += RmsDetectorHelp("\n ") + "\n";
  usage += " -reflevel [dB] r  reference level for automatic gain controller, (0..1)\n";
  usage += "                    use -reflevel dB r for reference level in dB\n";
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine()});
  usage += "  rms-window       is  50 ms (~ 20 Hz)\n";
  usage += "  attack  time     is   1 ms\n";
  usage += "  release time     is 300 ms\n";
  usage += "  ref. level       is 0.707  (= -3 dB)\n";
  usage += "\n";
  return usage;
}

void TSnAutoGain::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  times = {0.05, 0.001, 0.3};
  refLevel = 1.0 / Sqrt2;
}

int TSnAutoGain::ParseToolOption(int argc, char **argv, int &index) {
  const TOption options[] = {
      DetectorTimesOption("-rms", times),
      TOption::Level("-reflevel", refLevel, AnyReal, "Invalid reference level"),
  };
  return ParseOptions(options, argc, argv, index);
}

int TSnAutoGain::Process() {
  TAutoGainParams params;
  params.offset = offset;
  params.gain = gain;
  params.window = times.window;
  params.attack = times.attack;
  params.release = times.release;
  params.refLevel = refLevel;
  return ProcessStreams(ProcessFrames, &params);
}

int TSnAutoGain::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *base) {
  const TAutoGainParams &p = *static_cast<TAutoGainParams *>(base);
  return RunLoudnessLoop(input, output, p, {p.window, p.attack, p.release}, p.refLevel, 0.0,
                         [](double level) { return 1.0 / level; });
}
