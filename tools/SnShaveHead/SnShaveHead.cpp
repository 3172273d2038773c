/*
 * Drops the silence at the start of a stream in one pass. ProcessFrames reads blocks and feeds
 * each silent frame into a delay line as long as the lead, so it holds only the latest of them,
 * until the first frame that is not silent. It then writes the held frames through WriteHeld, then
 * the rest of that block, and leaves everything after to CopyStreamRange. When the held frames
 * outgrow memory, the callback sets a flag that Process turns into an error after the run.
 */
#include "tools/SnShaveHead/SnShaveHead.h"

#include <algorithm>
#include <new>
#include <vector>

#include "framework/StreamUsage.h"
#include "framework/CmdOptions.h"
#include "framework/FrameLoop.h"
#include "framework/Stream.h"
#include "framework/core/Errors.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/CopyStreamRange.h"
#include "tools/common/DelayLine.h"
#include "tools/common/Silence.h"
#include "tools/common/ToolHelp.h"

namespace {
constexpr char kUnit[] = "SnShaveHead";

// Writes the silent frames the line holds, oldest first, at the output's
// depth; false once the output failed.
bool WriteHeld(const TDelayLine &line, TAStream *output, const TLevels &levels,
               uint32_t channels, std::vector<double> &block, uint32_t blockFrames) {
  const int64_t held = line.Held();
  for (int64_t i = 0; i < held;) {
    // Chunks of at most blockFrames frames, so `block` needs room for blockFrames times channels
    // values.
    const uint32_t n = uint32_t(std::min<int64_t>(held - i, blockFrames));
    for (uint32_t k = 0; k < n; ++k)
      line.HeldFrame(i + k, block.data() + size_t(k) * channels, uint16_t(channels));
    // Each chunk is scaled to the output's depth in place before it is written.
    levels.OutValues(block.data(), size_t(n) * channels);
    output->WriteFrames(block.data(), n, channels);
    // The first failed write ends the lead-in; the caller then returns without writing more.
    if (output->WriteFailed()) return false;
    i += n;
  }
  return true;
}
}  // namespace

TSnShaveHead::TSnShaveHead() {
  name = "SnShaveHead";
  version = "1.0";
  description = "WAVE leading zeros trimmer";
  // One pass reads the input only once, so endless and non-rereadable inputs are taken too.
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnShaveHead::UsageText() {
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll & ~ghDither);
  usage += "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine()});
  usage += "  lead             is 0 (= no leading zeros)\n";
  usage += "  threshold        is 0 (= trim only zero values)\n";
  usage += "\n";
  return usage;
}

void TSnShaveHead::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  threshold = 0.0;
  lead = 0;
}

std::vector<TOption> TSnShaveHead::ToolOptions() {
  return {
      TOption::Integer("-lead", lead, AnyInteger, "Invalid frame count")
          .Help("-lead m           leave first m zero samples"),
      TOption::Real("-threshold", threshold, AnyReal, "Invalid threshold")
          .Help("-threshold level  threshold for zero-value (in sample-levels)"),
  };
}

int TSnShaveHead::CheckToolOptions() {
  SwitchDitherOff();
  return 0;
}

int TSnShaveHead::Process() {
  TShaveHeadParams params;  // no offset, no gain: the samples pass unchanged
  params.threshold = threshold;
  params.lead = lead;
  const int result = ProcessStreams(ProcessFrames, &params);
  // The callback can only set the flag, so the error is recorded here, after ProcessStreams
  // returns.
  if (params.outOfMemory) AddError(nullptr, kUnit, ecMemory, __LINE__);
  return result;
}

int TSnShaveHead::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *p) {
  TShaveHeadParams &params = *static_cast<TShaveHeadParams *>(p);
  const TStopFlag &stop = *params.stop;
  const uint32_t channels = input->Channels();
  // Only the depth step between input and output; the held frames and the block's rest are written
  // with it.
  const TLevels levels = DepthStepLevels(input->BitDepth(), output->BitDepth());
  const uint32_t blockFrames = BlockFrames(channels);
  std::vector<double> block(size_t(blockFrames) * std::max<uint32_t>(channels, 1));
  // Takes whatever frame the line hands back, which is not used.
  std::vector<double> past(std::max<uint32_t>(channels, 1));

  // Scan: the silent frames go into a line as long as the lead, which
  // therefore holds the last of them.
  TDelayLine line;
  // A lead of 0 or less still keeps one silent frame, as SnShave does.
  line.SetDelay(std::max(params.lead, 1));
  uint32_t got = 0, sound = 0;
  bool found = false;
  try {
    // Ends at the first sounding frame or when a read gives no frames.
    while (!found) {
      got = input->ReadFrames(block.data(), blockFrames, &stop);
      if (got == 0) break;
      // Leaves `sound` at the first sounding frame of the block, or at `got` when the whole block
      // was silent and another is read.
      for (sound = 0; sound < got; ++sound) {
        const double *v = block.data() + size_t(sound) * channels;
        if (!IsSilentFrame(v, channels, params.threshold)) {
          found = true;
          break;
        }
        line.Process(v, past.data(), uint16_t(channels));
      }
      CheckStop(stop, input, output);
    }
  } catch (const std::bad_alloc &) {
    // More silence than memory: fail the run rather than write a lead-in
    // shorter than asked.
    params.outOfMemory = true;
    return ecMemory;
  }

  // The lead-in, then the first sound and the rest of its block.
  std::vector<double> lead(block.size());
  if (!WriteHeld(line, output, levels, channels, lead, blockFrames)) return 0;
  line.Reset();
  // All silence: only the lead-in is written.
  if (!found) return 0;
  double *rest = block.data() + size_t(sound) * channels;
  // The frames from the first sound to the block's end, e.g. got 16 and sound 5 give 11 frames,
  // scaled in place.
  levels.OutValues(rest, size_t(got - sound) * channels);
  output->WriteFrames(rest, got - sound, channels);
  if (output->WriteFailed()) return 0;

  // The copy of everything after it.
  TCopyRangeParams copy;
  // Only the stop flag is passed on; offset and gain keep their defaults.
  copy.stop = params.stop;
  return CopyStreamRange(input, output, &copy);
}
