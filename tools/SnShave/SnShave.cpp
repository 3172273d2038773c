/*
 * Trims the silence at both ends of an input in two passes. Prepare runs a first pass over the
 * input that stores the first non-silent frame and the span to the last one in the tool's fields.
 * Process turns those two values, widened by the lead and trail counts, into a start and length
 * for CopyStreamRange, which copies the samples unchanged. A stop request during the scan ends the
 * run before any output is opened.
 */
#include "tools/SnShave/SnShave.h"

#include <algorithm>
#include <vector>

#include "framework/StreamUsage.h"
#include "framework/CmdOptions.h"
#include "framework/Stream.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/CopyStreamRange.h"
#include "tools/common/FirstPass.h"
#include "tools/common/Silence.h"
#include "tools/common/ToolHelp.h"

namespace {
constexpr char kUnit[] = "SnShave";
}  // namespace

TSnShave::TSnShave() {
  name = "SnShave";
  version = "1.0";
  description = "WAVE file trimmer";
  // The scan in Prepare reads the input through before the copy reads it again, so only inputs
  // that can be read twice are taken.
  inKinds = kRereadableInputs;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnShave::UsageText() {
  // Dither is left out of the usage, matching CheckToolOptions.
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll & ~ghDither);
  usage += "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine()});
  usage += "  lead             is 0 (= no leading zeros)\n";
  usage += "  trail            is 0 (= no traling zeros)\n";
  usage += "  threshold        is 0 (= trim only zero values)\n";
  usage += "\n";
  return usage;
}

void TSnShave::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  threshold = 0.0;
  lead = trail = 0;
  // Span 0 means no sound was found, so without a scan Process takes its all-silence branch.
  first = span = 0;
}

std::vector<TOption> TSnShave::ToolOptions() {
  // Any integer is accepted here; a lead or trail below 1 acts as 1 in Process.
  return {
      TOption::Integer("-lead", lead, AnyInteger, "Invalid frame count")
          .Help("-lead  m          leave first m zero samples"),
      TOption::Integer("-trail", trail, AnyInteger, "Invalid frame count")
          .Help("-trail n          leave last  n zero samples"),
      TOption::Real("-threshold", threshold, AnyReal, "Invalid threshold")
          .Help("-threshold level  threshold for zero-value (in sample-levels)"),
  };
}

int TSnShave::CheckToolOptions() {
  SwitchDitherOff();
  return 0;
}

int TSnShave::ScanSoundSpan(TAStream *input, int64_t &first, int64_t &span, double threshold,
                            const TStopFlag &stop) {
  // An empty or wholly silent input leaves both at 0.
  first = span = 0;
  bool found = false;
  const uint32_t channels = input->Channels();
  const uint32_t blockFrames = BlockFrames(channels);
  // At least one value per frame, so the buffer is never empty for a zero channel count.
  std::vector<double> block(size_t(blockFrames) * std::max<uint32_t>(channels, 1));
  int64_t read = 0;  // frames before the block in hand
  for (;;) {
    const uint32_t n = input->ReadFrames(block.data(), blockFrames, &stop);
    if (n == 0) break;
    const double *v = block.data();
    for (uint32_t i = 0; i < n; ++i, v += channels) {
      // Silent frames never move the span by themselves, so trailing silence stays outside it.
      if (IsSilentFrame(v, channels, threshold)) continue;
      const int64_t index = read + i;
      if (!found) {
        first = index;
        found = true;
      }
      // Recomputed at every sounding frame, so it ends at the last one: sound at frames 5 and 9
      // gives first 5, span 5.
      span = index + 1 - first;
    }
    read += n;
    // The loop itself ends only when a read returns no frames.
    if (stop) input->Deactivate();
  }
  return 0;
}

int TSnShave::Prepare() {
  // With no named input there is nothing to scan, and first and span keep their defaults.
  if (inputs.empty() || inputs[0].name.empty()) return 0;
  const TProcessParams run;
  const int result = RunFirstPass(*this, kUnit, [&](TAStream &input) {
    // The scan always returns 0, so its result is not looked at.
    ScanSoundSpan(&input, first, span, threshold, *run.stop);
  });
  if (result != 0) return result;
  // A span cut short by Ctrl+C would trim sound off the end: the run ends
  // here, before any output is opened (an existing file stays as it was).
  if (*run.stop) EndProcess(0);
  return 0;
}

int TSnShave::Process() {
  // At least one frame is kept on each side of the sound.
  const int64_t leadKept = lead > 1 ? lead : 1;
  const int64_t trailKept = trail > 1 ? trail : 1;
  TCopyRangeParams params;  // no offset, no gain: the samples pass unchanged
  if (span != 0) {
    // The start moves back by the lead but not before frame 0.
    params.start = std::max<int64_t>(first - leadKept, 0);
    // Counts only the lead frames that exist before the first sound: first 100, span 50, lead 10,
    // trail 5 gives start 90, length 65, that is frames 90 to 154, five past the last sound at
    // 149; first 3 with lead 10 gives start 0 and only 3 lead frames.
    params.length = trailKept + span + std::min(std::max<int64_t>(first, 0), leadKept);
  } else {
    // Nothing but silence: as many frames as the lead and the trail keep,
    // the one frame between them counted once.
    params.start = 0;
    // With lead 10 and trail 5 that is 14 frames; the defaults give one.
    params.length = leadKept + trailKept - 1;
  }
  return ProcessStreams(CopyStreamRange, &params);
}
