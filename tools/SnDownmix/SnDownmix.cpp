/*
 * Averages the channels of each input frame and writes that mean to every output channel, with
 * offset and gain passed on to the frame loop.
 */
#include "tools/SnDownmix/SnDownmix.h"

#include "framework/StreamUsage.h"
#include "framework/FrameLoop.h"
#include "tools/common/ToolHelp.h"

TSnDownmix::TSnDownmix() {
  name = "SnDownmix";
  version = "3.2";
  description = "WAVE mono convertor";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnDownmix::UsageText() {
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll) + "\n";
  usage += OffsetGainUsage();
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine(),
                          "out_channels     is 1"});
  return usage;
}

void TSnDownmix::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  outChannels = 1;
}

// A count of 0 is accepted; Process then leaves the output channel range as the framework set it.
std::vector<TOption> TSnDownmix::ToolOptions() {
  // A count past 16 bits would wrap to another count.
  auto count = [](int64_t n) { return n >= 0 && n <= 65535; };
  return {
      TOption::Integer("-co", outChannels, count, "Invalid number of output channels")
          .Help(OutputChannelsHelp()),
  };
}

int TSnDownmix::Process() {
  // A non-zero -co pins both channel limits to one value, so "-co 2" gives two output channels
  // that each carry the mean.
  if (outChannels != 0) {
    minOutputChannels = outChannels;
    maxOutputChannels = outChannels;
  }
  TProcessParams params;
  params.offset = offset;
  params.gain = gain;
  return ProcessStreams(ProcessFrames, &params);
}

int TSnDownmix::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params) {
  const uint32_t inChannels = input->Channels(), outChannels = output->Channels();
  return RunFrameLoop(input, output, *params, [=](const double *in, double *out) {
    double sum = 0.0;
    for (uint32_t c = 0; c < inChannels; ++c) sum += in[c];
    // Each output channel gets the plain mean, so a stereo frame of 0.2 and 0.6 gives 0.4.
    const double mean = sum / inChannels;
    for (uint32_t c = 0; c < outChannels; ++c) out[c] = mean;
  });
}
