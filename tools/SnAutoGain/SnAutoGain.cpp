/*
 * Automatic gain control tool: the constructor sets its name and stream kinds, LoadDefaults and
 * ToolOptions fill the detector times and reference level, and CheckInput tests the detector
 * window against the input. Process copies offset, gain, times and reference level into a
 * TLoudnessParams and hands ProcessFrames to ProcessStreams. ProcessFrames runs the shared
 * loudness loop with InverseLevels as the step that turns measured levels into gains.
 */
#include "tools/SnAutoGain/SnAutoGain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/StreamUsage.h"
#include "framework/core/WideClones.h"
#include "tools/common/LoudnessLoop.h"
#include "tools/common/StateLimit.h"
#include "tools/common/ToolHelp.h"

TSnAutoGain::TSnAutoGain() {
  name = "SnAutoGain";
  version = "1.1";
  description = "WAVE automatic gain control";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnAutoGain::UsageText() {
  std::string usage;
  usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll);
  usage += "\n";
  usage += OffsetGainUsage();
  usage += "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine()});
  usage += LoudnessDetectorDefaults();
  usage += "  ref. level       is 0.707  (= -3 dB)\n";
  usage += "\n";
  return usage;
}

void TSnAutoGain::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  times = kLoudnessDetectorTimes;
  // 1/√2 ≈ 0.707, the -3 dB level named in the usage text.
  refLevel = 1.0 / Sqrt2;
}

std::vector<TOption> TSnAutoGain::ToolOptions() {
  return {
      DetectorTimesOption("-rms", times).Help(RmsDetectorHelp()),
      TOption::Level("-reflevel", refLevel, AnyReal, "Invalid reference level")
          .Help(ReferenceLevelHelp("automatic gain controller")),
  };
}

int TSnAutoGain::CheckInput(const TAStream &input) {
  return CheckDetectorSize(*this, input, times, "-rms");
}

int TSnAutoGain::Process() {
  TLoudnessParams params;
  params.offset = offset;
  params.gain = gain;
  params.times = times;
  params.refLevel = refLevel;
  return ProcessStreams(ProcessFrames, &params);
}

namespace {
// The gain brings the level to the reference: its inverse.
SN_WIDE_CLONES void InverseLevels(const double *levels, double *gains, uint32_t n) {
  // Four levels at a time go through TQuad, copied in and out with memcpy, and the rest one by
  // one: for n = 6, levels 0 to 3 as one quad, then 4 and 5.
  const TQuad one = {1.0, 1.0, 1.0, 1.0};
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    TQuad v;
    std::memcpy(&v, levels + i, sizeof v);
    v = one / v;
    std::memcpy(gains + i, &v, sizeof v);
  }
  for (; i < n; ++i) gains[i] = 1.0 / levels[i];
}
}  // namespace

int TSnAutoGain::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *base) {
  const TLoudnessParams &p = *static_cast<TLoudnessParams *>(base);
  return RunLoudnessLoop(input, output, p, 0.0, InverseLevels);
}
