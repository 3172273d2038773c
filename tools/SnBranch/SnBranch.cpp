/*
 * Tool that sends one input to many outputs. Process installs the user-break hook, opens the
 * input, in duplex when IsDuplexDevice says so, and lets RunOutputs open every output in the
 * input's format before calling ProcessFrames. ProcessFrames reads blocks and writes each
 * unchanged to every output. Dither is switched off while options are checked.
 */
#include "tools/SnBranch/SnBranch.h"

#include "framework/Stream.h"
#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/OneToMany.h"

namespace {
constexpr char kUnit[] = "SnBranch";
constexpr uint32_t kKinds = skNull | skDevice | skStdio | skPipe | skWav | skFlac;
}  // namespace

TSnBranch::TSnBranch() {
  name = "SnBranch";
  version = "1.0";
  description = "WAVE file re-director";
  inKinds = outKinds = kKinds;
  topology = tpOneToMany;
}

std::string TSnBranch::UsageText() {
  std::string usage = OneToManyUsageHead(name, kKinds, "") + "\noptions:\n " + OverwriteHelp() + "\n\n";
  return usage;
}

int TSnBranch::CheckToolOptions() {
  SwitchDitherOff();
  return 0;
}

int TSnBranch::Process() {
  // The hook is removed below on every path, after the input's scope has closed.
  HookUserBreak(RequestUserBreak);
  int result;
  {
    // The input lives in this inner scope, so it is destroyed before the break hook is removed.
    TStreamEnd<> input;
    result = IsDuplexDevice(outputs, inputs[0]) ? OpenDuplex(input.Owner(), 0)
                                                : OpenInput(0, input.Owner());
    if (result != 0) {
      AddOpenError("Cannot open input!", kUnit, result, __LINE__);
    } else {
      // Every output is an exact copy, in the input's format.
      TAStream *in = input.get();
      const TProcessParams params;
      result = RunOutputs(
          *this, kUnit, input, [in](size_t) { return in->Format(); },
          [&](const std::vector<TAStream *> &streams) { ProcessFrames(in, streams, params); });
    }
  }
  HookUserBreak(nullptr);
  return result;
}

int TSnBranch::ProcessFrames(TAStream *input, const std::vector<TAStream *> &outputs,
                             const TProcessParams &params) {
  const TStopFlag &stop = *params.stop;
  const uint32_t channels = input->Channels();
  const uint32_t blockFrames = BlockFrames(channels);
  // At zero channels the buffer keeps one slot.
  std::vector<double> block(size_t(blockFrames) * (channels ? channels : 1));
  for (;;) {
    const uint32_t n = input->ReadFrames(block.data(), blockFrames, &stop);
    // The loop ends only when a read returns no frames.
    if (n == 0) break;
    bool failed = false;
    for (TAStream *out : outputs) {
      out->WriteFrames(block.data(), n, channels);
      // Every output is written even after one fails; the loop ends after the block.
      failed |= out->WriteFailed();
    }
    if (failed) break;
    // After a stop the streams are deactivated but the loop does not break; it goes on until a
    // read returns no frames.
    if (stop) {
      input->Deactivate();
      for (TAStream *out : outputs) out->Deactivate();
    }
  }
  return 0;
}
