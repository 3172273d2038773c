/*
 * Copies one range of the input between optional leading and trailing silence, with every time
 * converted to frames at the input's rate. The options fill four values, each either seconds or
 * frames. CheckInput tests a length given in seconds against the input's rate. Process packs the
 * four values with offset and gain for CopyExcerpt, which writes the leading silence, then the
 * copied range, then the trailing silence, and stops after any step that was interrupted or failed
 * to write.
 */
#include "tools/SnExcerpt/SnExcerpt.h"

#include "framework/CmdOptions.h"
#include "framework/Stream.h"
#include "framework/StreamUsage.h"
#include "framework/core/Errors.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/CopyStreamRange.h"
#include "tools/common/FrameCount.h"
#include "tools/common/ToolHelp.h"

namespace {

// The four times as given on the command line, converted only once the input's rate is known.
struct TExcerptParams : TProcessParams {
  TExcerptTime start, length, lpad, rpad;
};

int CopyExcerpt(TAStream *input, TAStream *output, TProcessParams *p) {
  const TExcerptParams &params = *static_cast<TExcerptParams *>(p);
  const uint32_t rate = input->SampleRate();
  // A value counts as frames when inSamples is set and as seconds otherwise, so 1.5 s at 48000 Hz
  // is 72000 frames.
  auto frames = [rate](const TExcerptTime &t) { return FramesOf(t.value, t.inSamples, rate); };
  const TStopFlag &stop = *params.stop;
  WriteSilence(output, frames(params.lpad), input->Channels(), stop);
  // A stop or a failed write during the leading silence ends the run before any input is read; the
  // result is still 0.
  if (stop || output->WriteFailed()) return 0;
  TCopyRangeParams range;
  range.offset = params.offset;
  range.gain = params.gain;
  range.stop = params.stop;
  // Start and length are handed on as signed frame counts for CopyStreamRange.
  range.start = int64_t(frames(params.start));
  range.length = int64_t(frames(params.length));
  CopyStreamRange(input, output, &range);
  // Ctrl+C ends the copy without the trailing silence.
  if (!stop && !output->WriteFailed())
    WriteSilence(output, frames(params.rpad), input->Channels(), stop);
  return 0;
}
}  // namespace

TSnExcerpt::TSnExcerpt() {
  name = "SnExcerpt";
  version = "3.4";
  description = "";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnExcerpt::UsageText() {
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll);
  usage += "\n";
  usage += OffsetGainUsage();
  usage += "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine(),
                          "start            is 0 (= beginning of the sound file)",
                          "length           is 0 (= until end of the sound file)",
                          "lpad             is 0", "rpad             is 0"});
  return usage;
}

void TSnExcerpt::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  // Every time resets to 0 seconds, the defaults the usage text lists.
  start = length = lpad = rpad = TExcerptTime{};
}

std::vector<TOption> TSnExcerpt::ToolOptions() {
  return {
      TOption::Duration("-start", start.value, start.inSamples, "Invalid frame count")
          .Help("-start  [smpl] m  skip first m seconds/samples of sound"),
      TOption::Duration("-length", length.value, length.inSamples, "Invalid frame count")
          .Help("-length [smpl] n  copy n seconds/samples of sound"),
      TOption::Duration("-lpad", lpad.value, lpad.inSamples, "Invalid frame count")
          .Help("-lpad   [smpl] t  add leading  silence t seconds/samples"),
      TOption::Duration("-rpad", rpad.value, rpad.inSamples, "Invalid frame count")
          .Help("-rpad   [smpl] t  add trailing silence t seconds/samples"),
  };
}

int TSnExcerpt::CheckInput(const TAStream &input) {
  // Only a length in seconds is checked against the input's rate, and a length in frames always
  // passes.
  if (length.inSamples) return 0;
  const std::string refusal = LengthBelowOneFrame("-length", length.value, input.SampleRate());
  // A non-empty message from LengthBelowOneFrame becomes the error text, and the result is
  // ecParameter.
  if (refusal.empty()) return 0;
  AddError(refusal, "SnExcerpt", ecParameter, __LINE__);
  return ecParameter;
}

int TSnExcerpt::Process() {
  TExcerptParams params;
  params.offset = offset;
  params.gain = gain;
  params.start = start;
  params.length = length;
  params.lpad = lpad;
  params.rpad = rpad;
  return ProcessStreams(CopyExcerpt, &params);
}
