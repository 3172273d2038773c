/*
 * Concatenates its inputs into one output. Process sets the output to the common rate, the best
 * depth, the largest channel count and the first input's mask. ProcessFrames then copies each
 * input whole with CopyStreamRange and closes it straight after.
 */
#include "tools/SnChain/SnChain.h"

#include "framework/StreamSpec.h"
#include "tools/common/CopyStreamRange.h"
#include "tools/common/ToolHelp.h"

namespace {
constexpr char kUnit[] = "SnChainer";
constexpr uint32_t kKinds = skNull | skDevice | skStdio | skPipe | skWav | skFlac;
}  // namespace

TSnChain::TSnChain() {
  name = "SnChain";
  version = "2.0";
  description = "WAVE file concatenator";
  inKinds = outKinds = kKinds;
  topology = tpManyToOne;
}

std::string TSnChain::UsageText() {
  std::string usage = ManyToOneUsageHead(name, kKinds, ghOverwrite) + "\n";
  return usage;
}

int TSnChain::CheckToolOptions() {
  SwitchDitherOff();
  return 0;
}

int TSnChain::Process() {
  TInputSetHooks hooks;
  hooks.format = [](const TInputSetFacts &f) {
    return TOutputFormat{f.rate, f.bestDepth, f.maxChannels, f.firstMask};
  };
  hooks.loop = ProcessFrames;
  return RunInputSet(*this, kUnit, hooks);
}

int TSnChain::ProcessFrames(TInputSet &set) {
  int result = 0;
  for (size_t i = 0; i < set.inputs.size(); ++i) {
    TCopyRangeParams params;
    // The stop flag is checked before each input, so no new copy starts after a stop.
    if (*params.stop) break;
    // Only the result of the last copy is returned.
    result = CopyStreamRange(set.inputs[i].get(), set.output.get(), &params);
    set.CloseInput(i);
    if (set.output->WriteFailed()) break;
  }
  return result;
}
