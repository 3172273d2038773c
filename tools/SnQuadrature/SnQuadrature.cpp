#include "tools/SnQuadrature/SnQuadrature.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "framework/StreamUsage.h"
#include "tools/common/HilbertTransformer.h"
#include "framework/FrameLoop.h"
#include "tools/common/OverlappedBlocks.h"
#include "tools/common/ToolHelp.h"

namespace {
// Every kind but the audio device.
constexpr uint16_t kInputKinds = skAnyInput & ~skDevice;
constexpr uint16_t kOutputKinds = skAnyOutput & ~skDevice;
constexpr int32_t kMaxTap = 1 << 20;
// Longer filters run frame by frame on THilbertTransformer's partitions,
// which need a fraction of the memory of one transform over the whole span.
constexpr int32_t kMaxBlockTaps = 1 << 16;
// Frames per round of the threads: about the most, unless a short input
// has fewer than eight rounds of it, and at least the least.
constexpr uint32_t kRoundFrames = 32768;
constexpr uint32_t kLeastRoundFrames = 16384;
// A transform for every thread, where a round of them has no more input
// values than this; very long filters on many channels take fewer, so that
// the round's memory stays that of a transform or two.
constexpr uint64_t kThreadRoundValues = uint64_t(1) << 21;
}  // namespace

TSnQuadrature::TSnQuadrature() {
  name = "SnQuadrature";
  version = "3.4";
  description = "WAVE 90-degree phase-shifter";
  inKinds = kInputKinds;
  outKinds = kOutputKinds;
  topology = tpOneToOne;
}

std::string TSnQuadrature::UsageText() {
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds,
                            ghOverwrite | ghSampleRate | ghChannels | ghInputBits | ghOutputBits) +
          "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          "tap_len          is 1024"});
  usage += "  output doubles number of input channels, e.g. (L,R) -> (L,R,jL,jR)\n";
  usage += "\n";
  return usage;
}

void TSnQuadrature::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  tap = 1024;
}

std::vector<TOption> TSnQuadrature::ToolOptions() {
  // Short taps are raised at the run; a filter longer than a million taps
  // (half a minute of delay at 44.1 kHz) is refused before it takes
  // gigabytes.
  auto tapLength = [](int64_t value) { return value <= kMaxTap; };
  return {
      TOption::Integer("-tap", tap, tapLength, "Invalid tap length")
          .Help("-tap tap_len      is length of Hilbert transformation tap"),
  };
}

int TSnQuadrature::CheckToolOptions() {
  SwitchDitherOff();
  return 0;
}

uint16_t TSnQuadrature::OutputChannels(uint16_t inputChannels) {
  const uint32_t doubled = 2u * inputChannels;
  return uint16_t(doubled < 65535 ? doubled : 65535);
}

int TSnQuadrature::Process() {
  TQuadratureParams params;
  params.tap = tap > 4 ? tap : 4;
  return ProcessStreams(ProcessFrames, &params);
}

int TSnQuadrature::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params) {
  const uint32_t channels = input->Channels(), outChannels = output->Channels();
  THilbertTransformer hilbert;
  hilbert.Design(static_cast<TQuadratureParams *>(params)->tap);
  if (CanMoveBlocks(input, output) && hilbert.Taps() <= kMaxBlockTaps)
    return FilterBlocks(input, output, *params, hilbert);
  // The output normally has room for both halves; otherwise the pairs go
  // through a frame of their own and what fits is written.
  std::vector<double> pairs(outChannels < 2 * channels ? 2 * channels : 0);
  return RunFrameLoop(input, output, *params, [&](const double *in, double *out) {
    if (pairs.empty()) {
      hilbert.Process(in, channels, out, out + channels);
      for (uint32_t c = 2 * channels; c < outChannels; ++c) out[c] = 0.0;
    } else {
      hilbert.Process(in, channels, pairs.data(), pairs.data() + channels);
      for (uint32_t c = 0; c < outChannels; ++c) out[c] = pairs[c];
    }
  });
}

int TSnQuadrature::FilterBlocks(TAStream *input, TAStream *output, const TProcessParams &params,
                                const THilbertTransformer &design) {
  const uint32_t channels = input->Channels(), outChannels = output->Channels();
  THilbertBlocks blocks;
  blocks.Design(design, channels);
  // A thread per channel, each taking its share of a round's frames with
  // all their channels: every thread writes output frames of its own, and
  // none waits for a filter history of another. A round takes several
  // transforms, so that waking the threads stays a small part of the time;
  // a short input keeps to short rounds, as the memory of long ones would
  // take longer to come by than its filtering.
  const uint32_t jobs = std::min(channels, std::max(1u, std::thread::hardware_concurrency()));
  const uint32_t most = blocks.BlockFrames();
  const uint64_t ahead = input->FramesAhead();
  const uint64_t wanted = std::clamp<uint64_t>(ahead == TAStream::kFramesUnknown ? kRoundFrames : ahead / 8,
                                               kLeastRoundFrames, kRoundFrames);
  uint32_t transforms = uint32_t((wanted + most - 1) / most);
  if (uint64_t(most) * jobs * channels <= kThreadRoundValues) transforms = std::max(transforms, jobs);
  const uint32_t round = most * transforms;
  std::vector<std::vector<double>> work(jobs, std::vector<double>(blocks.WorkValues()));
  return RunOverlappedBlocks(
      input, output, params, round, jobs,
      [&](uint32_t job, const double *in, uint32_t frames, double *out) {
        // Whole transforms for each thread, the later threads taking one
        // more where they do not share out evenly.
        const uint32_t count = (frames + most - 1) / most;
        const uint32_t first = count * job / jobs, end = count * (job + 1) / jobs;
        const uint32_t from = first * most, to = std::min(frames, end * most);
        if (from < to)
          blocks.Filter(in + size_t(from) * channels, to - from, out + size_t(from) * outChannels,
                        outChannels, work[job].data());
      },
      blocks.Kept());
}
