/*
 * Deals the channels of one input to several outputs, each output taking the next run of input
 * channels. Prepare opens the input, either on its own or together with the outputs when they
 * share a device. When no outputs are named and the input is WAVE, Prepare also adds enough counts
 * to cover every input channel and names one output per count after the input. Process then gives
 * each output one count, opens the outputs at the input's rate and depth, and streams blocks
 * through ProcessFrames. The input opened in Prepare is finished by Process, or by the destructor
 * when the run ends earlier.
 */
#include "tools/SnUnbundle/SnUnbundle.h"

#include <algorithm>

#include "framework/Stream.h"
#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"
#include "framework/core/Errors.h"
#include "framework/core/Numbers.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/InputSet.h"
#include "tools/common/OneToMany.h"

namespace {
constexpr char kUnit[] = "SnUnbundle";
constexpr uint32_t kKinds = skNull | skDevice | skStdio | skPipe | skWav | skFlac;

// Entry j as a channel count. The int32_t cast truncates a fractional entry (2.7 gives 2), and
// CheckToolOptions keeps every entry within 1 to 65535.
uint16_t Entry(const TSampleVector &counts, uint32_t j) { return uint16_t(int32_t(counts.Get(j))); }
}  // namespace

TSnUnbundle::TSnUnbundle() {
  name = "SnUnbundle";
  version = "2.1";
  description = "WAVE file splitter";
  inKinds = outKinds = kKinds;
  topology = tpOneToMany;
}

std::string TSnUnbundle::UsageText() {
  std::string usage = OneToManyUsageHead(name, kKinds, "|-null");
  usage += " " + NullOutputHelp() + "\n\n";
  usage += "options:\n";
  usage += " " + OverwriteHelp() + "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += "Output names can be omitted for regular files.\n";
  usage += "Application then constructs their names automatically.\n\n";
  return usage;
}

TSnUnbundle::~TSnUnbundle() {
  // A run that ends between Prepare and Process still has its input open
  // and the audio library started for it.
  input.Finish();
  TermAudio();
}

void TSnUnbundle::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  channelCounts.Resize(0);
  pair = 0;
}

std::vector<TOption> TSnUnbundle::ToolOptions() {
  return {
      TOption::Flag("-pair", pair).Help("-pair             couples output channels in stereo (L+R) pairs"),
      TOption::List("-co", channelCounts)
          .Help("-co ch1[:ch2]     requested number of output channels in each output file"),
  };
}

int TSnUnbundle::CheckToolOptions() {
  // The negated test also rejects NaN entries, which fail every comparison.
  for (uint32_t j = 0; j < channelCounts.Count(); ++j) {
    // An entry beyond a frame's channel limit would wrap to a small count.
    if (!(channelCounts.Get(j) >= 1) || channelCounts.Get(j) >= 65536) {
      AddError("Invalid -co channel list!", kUnit, ecParameter, __LINE__);
      return 1;
    }
  }
  SwitchDitherOff();
  return 0;
}

// Examples: "a/b.wav" gives "a/b", "dir.v2/take" stays whole because a '/' follows the dot, and
// "name" stays "name".
std::string TSnUnbundle::BaseName(const std::string &path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return path;
  return path.substr(0, dot);
}

int TSnUnbundle::Prepare() {
  // Closes any input a previous Prepare left open, before the inputs are even checked.
  input.Finish();
  if (inputs.empty()) return 0;
  if (const int rc = InitAudio()) return rc;
  const int r = IsDuplexDevice(outputs, inputs[0]) ? OpenDuplex(input.Owner(), 0)
                                                    : OpenInput(0, input.Owner());
  if (r != 0) {
    AddOpenError("Cannot open input!", kUnit, r, __LINE__);
    return r;
  }
  // Automatic outputs are made only for a WAVE input with no named outputs. In every other case
  // the opened input is all Prepare does.
  if (!outputs.empty() || inputs[0].kind != skWav) return 0;

  // The input channels not yet covered by -co entries get entries of 1, or of 2 with -pair,
  // rounding up. With 5 input channels and "-co 2 -pair", rest is 3, so 2 entries of 2 are added.
  // The last output's second channel is then silence.
  int64_t sum = 0;
  for (uint32_t j = 0; j < channelCounts.Count(); ++j) sum += Entry(channelCounts, j);
  const int64_t rest = int64_t(input->Channels()) - sum;
  if (rest > 0) {
    const int64_t add = pair ? (rest + 1) / 2 : rest;
    const uint32_t from = channelCounts.Count();
    channelCounts.Resize(uint32_t(from + add));
    for (uint32_t j = from; j < channelCounts.Count(); ++j) channelCounts[j] = pair ? 2 : 1;
  }
  const std::string base = BaseName(inputs[0].name);
  const uint32_t n = channelCounts.Count();
  // A 1-channel input gives base_M.wav, and a 2-channel input split 1+1 gives base_L.wav and
  // base_R.wav. Any other layout is numbered from 01, so the same stereo input with -pair gives
  // the single output base_01.wav.
  const bool mono = input->Channels() == 1 && n == 1 && Entry(channelCounts, 0) == 1;
  const bool stereo = input->Channels() == 2 && n == 2 && Entry(channelCounts, 0) == 1 &&
                      Entry(channelCounts, 1) == 1;
  for (uint32_t j = 0; j < n; ++j) {
    std::string suffix;
    if (mono) suffix = "_M.wav";
    else if (stereo) suffix = j == 0 ? "_L.wav" : "_R.wav";
    else suffix = SnFormat("_%02u.wav", j + 1);
    AddOutput(TStreamSpec{skWav, sdOutput, base + suffix, 0});
  }
  return 0;
}

int TSnUnbundle::Process() {
  // No input was opened when there were no inputs, so there is nothing to copy.
  if (!input) return 0;
  // Named outputs beyond the -co entries take one channel each. Entries beyond the outputs are
  // never read.
  if (channelCounts.Count() < outputs.size()) {
    const uint32_t from = channelCounts.Count();
    channelCounts.Resize(uint32_t(outputs.size()));
    for (uint32_t j = from; j < channelCounts.Count(); ++j) channelCounts[j] = 1;
  }
  // Ctrl+C requests a stop only while the outputs run. The hook is removed once the input is
  // finished.
  HookUserBreak(RequestUserBreak);
  const TProcessParams params;
  const int result = RunOutputs(
      *this, kUnit, input,
      [this](size_t j) {
        // Each output keeps the input's rate and depth, with its own entry as its channel count.
        return TStreamFormat{.sampleRate = input->SampleRate(),
                             .bitDepth = input->BitDepth(),
                             .channels = Entry(channelCounts, uint32_t(j)),
                             .channelMask = 0};
      },
      [&](const std::vector<TAStream *> &streams) { ProcessFrames(input.get(), streams, params); });
  input.Finish();
  HookUserBreak(nullptr);
  return result;
}

// The cursor moves over the input channels in output order: with 3 input channels and outputs of 2
// and 2 channels, the first output gets channels 0 and 1, and the second gets channel 2 plus a
// silent channel.
int TSnUnbundle::ProcessFrames(TAStream *input, const std::vector<TAStream *> &outputs,
                               const TProcessParams &params) {
  const TStopFlag &stop = *params.stop;
  const uint32_t channels = input->Channels();
  uint32_t widest = std::max<uint32_t>(channels, 1);
  for (TAStream *out : outputs) widest = std::max<uint32_t>(widest, out->Channels());
  // The block size comes from the widest stream, so the input block and the output buffer each
  // hold blockFrames frames of their own width.
  const uint32_t blockFrames = BlockFrames(widest);
  std::vector<double> block(size_t(blockFrames) * std::max<uint32_t>(channels, 1));
  std::vector<double> part(size_t(blockFrames) * widest);
  for (;;) {
    const uint32_t n = input->ReadFrames(block.data(), blockFrames, &stop);
    if (n == 0) break;
    uint32_t cursor = 0;
    bool failed = false;
    for (TAStream *out : outputs) {
      const uint32_t oc = out->Channels();
      for (uint32_t f = 0; f < n; ++f) {
        const double *v = block.data() + size_t(f) * channels;
        double *o = part.data() + size_t(f) * oc;
        // Output channels past the input's last channel are filled with 0.0.
        for (uint32_t c = 0; c < oc; ++c) o[c] = cursor + c < channels ? v[cursor + c] : 0.0;
      }
      cursor += oc;
      // Scales from the input's depth to each output's depth, so outputs of another depth get
      // values on their own scale.
      ScaleDepth(part.data(), size_t(n) * oc, input->BitDepth(), out->BitDepth());
      out->WriteFrames(part.data(), n, oc);
      failed |= out->WriteFailed();
    }
    // A write failure is checked only after every output has taken this block, then ends the loop.
    if (failed) break;
    // A stop deactivates every stream but does not leave the loop: the loop ends when a read
    // returns no frames.
    if (stop) {
      input->Deactivate();
      for (TAStream *out : outputs) out->Deactivate();
    }
  }
  return 0;
}
