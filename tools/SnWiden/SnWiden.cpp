/*
 * Maps each input frame to an output frame of at least two channels. With -mono the frame is mixed
 * to the mean of its channels, placed between left and right when a position is given and the
 * output is stereo. Otherwise the channels are carried over, a mono input being duplicated, and
 * left and right are swapped on request. A stereo base other than 1 is then applied to any
 * two-channel output. The option fields are copied into TWidenParams in Process, and only that
 * copy reaches ProcessFrames.
 */
#include "tools/SnWiden/SnWiden.h"

#include <cmath>

#include "framework/StreamUsage.h"
#include "framework/FrameLoop.h"
#include "framework/core/Numbers.h"
#include "tools/common/ToolHelp.h"

TSnWiden::TSnWiden() {
  name = "SnWiden";
  version = "3.4";
  description = "WAVE stereo/spatial filter";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnWiden::UsageText() {
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll) + "\n";
  usage += OffsetGainUsage();
  usage += "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine(),
                          "base             is 1.0 (=stereo)", "position         is 0.0 (=center)"});
  return usage;
}

void TSnWiden::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  base = 1.0;
  mono = 0;
  positionSet = 0;
  position = 0.0;
  swap = 0;
}

std::vector<TOption> TSnWiden::ToolOptions() {
  return {
      // Only a number is a position: a file name after "-mono" (even
      // "info.wav" or "1.wav") stays a stream.
      TOption::Custom<TSnWiden>("-mono", *this,
                                [](TSnWiden &tool, TOptionCursor &c) {
                                  // The next argument is taken as the position only when the whole
                                  // of it parses as a number. Otherwise it is left in place, and
                                  // -mono alone mixes without a position.
                                  const char *value = c.Peek();
                                  double position = 0.0;
                                  if (value && SnParseWholeDouble(value, position)) {
                                    c.Next();
                                    // A position that is not finite is reported and not stored.
                                    if (!CheckFinite(c, position, "Invalid mono position", value))
                                      return;
                                    tool.position = position;
                                    tool.positionSet = 1;
                                  }
                                })
          .Also(mono, 1)
          .Help("-mono [pos]       position mono-signal in stereo base <-1..+1>"),
      TOption::Flag("-swap", swap).Help("-swap             swap L-R channels (stereo waves only)"),
      TOption::Real("-w", base, AnyReal, "Invalid stereo base")
          .Help("-w base           stereo-base (mono=0, narrow<1, stereo=1, wide>1)"),
  };
}

int TSnWiden::Process() {
  TWidenParams params;
  params.offset = offset;
  params.gain = gain;
  params.base = base;
  params.mono = mono;
  params.positionSet = positionSet;
  params.position = position;
  params.swap = swap;
  // Two output channels at least, so a mono input comes out as a pair.
  minOutputChannels = 2;
  maxOutputChannels = 65535;
  return ProcessStreams(ProcessFrames, &params);
}

// Example with w = 2: d is 2, direct 0.75 and cross -0.25, so (1, 0) becomes (0.75, -0.25). Its
// sum 0.5 is (L + R) / 2, and its difference 1 is (L - R) * 2 / 2.
void TSnWiden::ApplyStereoBase(double *pair, double w) {
  const double d = std::fabs(w) > 1.0 ? std::fabs(w) : 1.0;
  const double direct = (1.0 + w) / (2.0 * d), cross = (1.0 - w) / (2.0 * d);
  const double l = pair[0], r = pair[1];
  pair[0] = l * direct + r * cross;
  pair[1] = r * direct + l * cross;
}

int TSnWiden::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params) {
  const TWidenParams p = *static_cast<TWidenParams *>(params);
  const uint32_t inChannels = input->Channels(), outChannels = output->Channels();
  // A mono input counts as two equal channels.
  const uint32_t carried = inChannels < 2 ? 2 : inChannels;
  const bool weighted = p.mono && p.positionSet && outChannels == 2;
  // The weights sum to 1: a position of -1 puts the mix wholly left, 0 gives 0.5 on each side, and
  // 0.5 gives 0.25 left and 0.75 right.
  const double left = (1.0 - p.position) * 0.5, right = (1.0 + p.position) * 0.5;
  // Swapping is done only for a two-channel input, and is ignored in the mono branch.
  const bool swap = p.swap && inChannels == 2;
  // A base of exactly 1 is skipped, since it leaves the pair unchanged.
  const bool stereoBase = outChannels == 2 && p.base != 1.0;
  return RunFrameLoop(input, output, *params, [&](const double *in, double *out) {
    if (p.mono) {
      double sum = 0.0;
      for (uint32_t c = 0; c < inChannels; ++c) sum += in[c];
      // Example: input channels 0.2 and 0.6 give a mix of 0.4.
      const double m = sum / inChannels;
      if (weighted) {
        out[0] = m * left;
        out[1] = m * right;
      } else {
        for (uint32_t c = 0; c < outChannels; ++c) out[c] = m;
      }
    } else {
      uint32_t c = 0;
      // A mono input's channel fills the first two outputs, and further output channels are zero.
      // Input channels beyond the output's count are dropped.
      for (; c < carried && c < outChannels; ++c) out[c] = in[c < inChannels ? c : 0];
      for (; c < outChannels; ++c) out[c] = 0.0;
      if (swap) std::swap(out[0], out[1]);
    }
    // The base acts after the mix, the position and the swap, so a positioned mono pair is
    // narrowed or widened too.
    if (stereoBase) ApplyStereoBase(out, p.base);
  });
}
