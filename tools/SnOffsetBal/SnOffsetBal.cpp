/*
 * Builds the DC offset balancer tool around one mean detector. LoadDefaults sets the detector
 * times, "-avg" overrides them, and CheckInput checks the detector size against the input. Process
 * copies the times into a TOffsetBalParams record and hands ProcessFrames to ProcessStreams.
 * ProcessFrames sets up a detector for the input's sample rate and runs it over every frame,
 * writing the detector's output y minus its envelope e.
 */
#include "tools/SnOffsetBal/SnOffsetBal.h"

#include "framework/StreamUsage.h"
#include "framework/FrameLoop.h"
#include "tools/common/StateLimit.h"
#include "tools/common/ToolHelp.h"

TSnOffsetBal::TSnOffsetBal() {
  name = "SnOffsetBal";
  version = "1.0";
  description = "WAVE automatic DC offset balancer";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnOffsetBal::UsageText() {
  std::string usage;
  usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll);
  usage += "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine()});
  usage += "  avg-window       is  50 ms (~20 Hz)\n";
  usage += "  attack  time     is 300 ms\n";
  usage += "  release time     is 300 ms\n";
  usage += "\n";
  return usage;
}

void TSnOffsetBal::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  // Seconds, in the order window, attack, release: the 50, 300 and 300 ms that the usage text
  // lists.
  times = {0.05, 0.3, 0.3};
}

std::vector<TOption> TSnOffsetBal::ToolOptions() {
  return {
      DetectorTimesOption("-avg", times)
          .Help("-avg w:a:r        avg-detector parameters:\n"
                "                    w = avg-window   [ms]\n"
                "                    a = attack  time [ms]\n"
                "                    r = release time [ms]"),
  };
}

int TSnOffsetBal::CheckInput(const TAStream &input) {
  return CheckDetectorSize(*this, input, times, "-avg");
}

int TSnOffsetBal::Process() {
  // The record carries no offset or gain: the servo applies neither.
  TOffsetBalParams params;
  params.times = times;
  return ProcessStreams(ProcessFrames, &params);
}

int TSnOffsetBal::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *base) {
  // ProcessStreams passes back the TOffsetBalParams built in Process, so this downcast matches the
  // object.
  const TOffsetBalParams &p = *static_cast<TOffsetBalParams *>(base);
  const uint32_t channels = input->Channels();
  TMeanDetector detector;
  detector.Setup(input->SampleRate(), p.times);
  // Sized once for the input's channel count and reused by every frame of the loop below.
  TSampleVector x, y, e;
  x.Resize(channels);
  y.Resize(channels);
  e.Resize(channels);
  // Each frame is copied into x because the detector works on sample vectors, not on the raw frame
  // pointer.
  return RunFrameLoop(input, output, p, [&](const double *in, double *out) {
    for (uint32_t c = 0; c < channels; ++c) x.data[c] = in[c];
    detector.Process(x, y, e);
    for (uint32_t c = 0; c < channels; ++c) out[c] = y.data[c] - e.data[c];
  });
}
