/*
 * Writes the first of two inputs minus the second and reports which one is longer.
 * CheckToolOptions adds "diff.wav" as the output when only two streams are named. Prepare refuses
 * fewer than two inputs. Process gives RunInputSet a hook that holds the second input to the
 * first's rate and channel count, and a loop that runs ProcessFrames. After a successful run,
 * Process prints the length verdict that ProcessFrames left behind.
 */
#include "tools/SnCompare/SnCompare.h"

#include <algorithm>
#include <cstdio>

#include "framework/Stream.h"
#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"
#include "framework/core/Errors.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/InputSet.h"
#include "tools/common/ToolHelp.h"

namespace {
constexpr char kUnit[] = "SnCompare";
constexpr uint32_t kKinds = skNull | skDevice | skStdio | skPipe | skWav | skFlac;
}  // namespace

TSnCompare::TSnCompare() {
  name = "SnCompare";
  version = "2.0";
  description = "WAVE difference detector";
  inKinds = outKinds = kKinds;
  topology = tpManyToOne;
}

std::string TSnCompare::UsageText() {
  std::string head = ManyToOneUsageHead(name, kKinds, ghOverwrite);
  // Two inputs exactly: no "..." line.
  head.erase(head.find("  ...\n"), 6);
  std::string usage = head + "\n";
  usage += "Output name can be omitted.\n";
  usage += "Application then uses file \"diff.wav\" automatically.\n\n";
  return usage;
}

int TSnCompare::CheckToolOptions() {
  // With two streams named, both are inputs, so the output defaults to "diff.wav".
  if (specs.size() == 2) AddImpliedStream(TStreamSpec{skWav, sdAny, "diff.wav", 0});
  SwitchDitherOff();
  return 0;
}

int TSnCompare::Prepare() {
  if (inputs.size() < 2) {
    AddError("2 input files are needed!", kUnit, ecFileError, __LINE__);
    return 1;
  }
  return 0;
}

int TSnCompare::Process() {
  TInputSetHooks hooks;
  hooks.inputCount = 2;
  uint32_t rate = 0;
  uint16_t channelCount = 0;
  // Input 0 sets the reference rate and channel count. A later input is checked on rate first, so
  // a rate mismatch reports only the rate, with a second error that explains its cause.
  hooks.checkInput = [&](size_t i, TAStream &s) {
    if (i == 0) {
      rate = s.SampleRate();
      channelCount = s.Channels();
      return 0;
    }
    const char *message = s.SampleRate() != rate        ? "Different sample rate!"
                          : s.Channels() != channelCount ? "Different number of channels!"
                                                       : nullptr;
    if (!message) return 0;
    AddError(message, kUnit, ecParameter, __LINE__);
    if (s.SampleRate() != rate)
      AddError(RateMismatchCause(*this, i, s.SampleRate(), rate), kUnit, ecParameter, __LINE__);
    return 1;
  };
  hooks.format = [](const TInputSetFacts &f) {
    return TOutputFormat{f.rate, f.bestDepth, f.maxChannels, f.firstMask};
  };
  // Set by ProcessFrames through the reference capture and read once RunInputSet returns.
  int verdict = 0;
  const TProcessParams params;
  hooks.loop = [&](TInputSet &set) {
    return ProcessFrames(set.inputs[0].get(), set.inputs[1].get(), set.output.get(), params,
                         verdict);
  };
  const int result = RunInputSet(*this, kUnit, hooks);
  // Printed only for a successful run with unequal lengths, e.g. "a.wav is shorter than b.wav".
  if (result == 0 && verdict != 0) {
    FILE *to = ResultFile();
    std::fprintf(to, "\n%s is %s than %s\n", InputName(0).c_str(), verdict < 0 ? "shorter" : "longer",
                 InputName(1).c_str());
    std::fflush(to);
  }
  return result;
}

int TSnCompare::ProcessFrames(TAStream *first, TAStream *second, TAStream *output,
                              const TProcessParams &params, int &verdict) {
  verdict = 0;
  const TStopFlag &stop = *params.stop;
  const uint32_t channels = first->Channels();
  const uint32_t blockFrames = BlockFrames(std::max<uint32_t>(channels, output->Channels()));
  // Both buffers use the first input's channel count; the input check made the second's equal.
  std::vector<double> a(size_t(blockFrames) * std::max<uint32_t>(channels, 1));
  std::vector<double> b(a.size());
  TSampleVector frame;
  for (;;) {
    const uint32_t n1 = ReadFullBlock(*first, a.data(), blockFrames, stop);
    // Reads from the second input only as many frames as the first gave, and none once the first
    // is empty.
    const uint32_t n2 = n1 ? ReadFullBlock(*second, b.data(), n1, stop) : 0;
    // Only frames that both inputs delivered are scaled, subtracted and written.
    const size_t values = size_t(n2) * channels;
    ScaleDepth(a.data(), values, first->BitDepth(), output->BitDepth());
    ScaleDepth(b.data(), values, second->BitDepth(), output->BitDepth());
    for (size_t v = 0; v < values; ++v) a[v] -= b[v];
    output->WriteFrames(a.data(), n2, channels);
    if (output->WriteFailed()) break;
    if (stop) {
      // A broken-off run gives no verdict.
      first->Deactivate();
      second->Deactivate();
      output->Deactivate();
      break;
    }
    // The second input ran out first, so the first is the longer one.
    if (n2 < n1) {
      verdict = 1;
      break;
    }
    // The first input has ended. If the second still yields a frame, the first is shorter: with
    // blocks of 1024, 300 frames from each and one more frame on the second give −1.
    if (n1 < blockFrames) {
      frame.Resize(second->Channels());
      if (second->ReadFrame(frame)) verdict = -1;
      break;
    }
  }
  return 0;
}
