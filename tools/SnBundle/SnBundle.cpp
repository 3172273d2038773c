/*
 * Merges several inputs channel-wise into one output, the first input's channels first. The
 * constructor declares a many-to-one tool. Process gives RunInputSet a format hook, which sets the
 * output channel count to the sum of the inputs' counts, and a loop hook that runs ProcessFrames.
 * ProcessFrames reads one block from each input in turn, scales it to the output depth and places
 * it at that input's channel offset. It writes the longest block any input delivered, so an input
 * that has ended adds silence.
 */
#include "tools/SnBundle/SnBundle.h"

#include <algorithm>

#include "framework/FrameLoop.h"
#include "framework/StreamSpec.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/ToolHelp.h"

namespace {
constexpr char kUnit[] = "SnBundle";
constexpr uint32_t kKinds = skNull | skDevice | skStdio | skPipe | skWav | skFlac;
}  // namespace

TSnBundle::TSnBundle() {
  name = "SnBundle";
  version = "2.1";
  description = "WAVE file merger";
  inKinds = outKinds = kKinds;
  topology = tpManyToOne;
}

std::string TSnBundle::UsageText() {
  std::string usage = ManyToOneUsageHead(name, kKinds, ghOverwrite | ghChannelMask) + "\n";
  return usage;
}

int TSnBundle::CheckToolOptions() {
  SwitchDitherOff();
  return 0;
}

int TSnBundle::Process() {
  TInputSetHooks hooks;
  hooks.format = [this](const TInputSetFacts &f) {
    // The channel mask is taken only when the user set one; otherwise 0 is passed.
    return TOutputFormat{f.rate, f.bestDepth, f.channelSum, channelMaskSet ? channelMask : 0};
  };
  // The loop hook captures params by reference, so params must stay alive while RunInputSet runs.
  const TProcessParams params;
  hooks.loop = [&params](TInputSet &set) {
    return ProcessFrames(set.Inputs(), set.output.get(), params);
  };
  return RunInputSet(*this, kUnit, hooks);
}

int TSnBundle::ProcessFrames(const std::vector<TAStream *> &inputs, TAStream *output,
                             const TProcessParams &params) {
  const TStopFlag &stop = *params.stop;
  const uint32_t outCh = output->Channels();
  // Holds at least 1, so no buffer is ever zero-sized. The single `in` buffer is reused for every
  // input and is sized for the widest stream: inputs of 2 and 6 channels with an 8-channel output
  // give 8.
  uint32_t widest = std::max<uint32_t>(outCh, 1);
  for (TAStream *s : inputs) widest = std::max<uint32_t>(widest, s->Channels());
  const uint32_t blockFrames = BlockFrames(widest);
  std::vector<double> in(size_t(blockFrames) * widest);
  std::vector<double> out(size_t(blockFrames) * std::max<uint32_t>(outCh, 1));
  // An input that returns a short block is marked ended and is never read again.
  std::vector<bool> ended(inputs.size(), false);
  for (;;) {
    // Zeroing on every pass leaves ended inputs, and frames past a shorter input's count, silent.
    std::fill(out.begin(), out.end(), 0.0);
    // delivered is the longest read this pass; shortest is the shortest read among inputs still
    // live at its start.
    uint32_t delivered = 0, shortest = blockFrames;
    uint32_t p = 0;  // the input's first output channel
    for (size_t i = 0; i < inputs.size(); ++i) {
      TAStream *s = inputs[i];
      const uint32_t ch = s->Channels();
      const bool endedBefore = ended[i];
      const uint32_t n = endedBefore ? 0 : ReadFullBlock(*s, in.data(), blockFrames, stop);
      if (n < blockFrames) ended[i] = true;
      delivered = std::max(delivered, n);
      if (!endedBefore) shortest = std::min(shortest, n);
      ScaleDepth(in.data(), size_t(n) * ch, s->BitDepth(), output->BitDepth());
      // Channels past the output's count (cut by the channel limit) are dropped.
      const uint32_t used = p < outCh ? std::min(ch, outCh - p) : 0;
      // For example, a 2-channel input at p = 6 with outCh = 7 gets used = 1, so its second
      // channel is dropped.
      for (uint32_t j = 0; j < n; ++j) {
        const double *v = in.data() + size_t(j) * ch;
        double *o = out.data() + size_t(j) * outCh + p;
        for (uint32_t c = 0; c < used; ++c) o[c] = v[c];
      }
      // p advances by the full channel count even when channels were dropped, so every later input
      // lands past outCh.
      p += ch;
    }
    // Ctrl+C cuts the reads short: an input that stopped early has not
    // ended, and its channels after its last frame are not known to be
    // silent.
    if (stop) delivered = std::min(delivered, shortest);
    // No input gave a frame: every input has ended.
    if (delivered == 0) break;
    output->WriteFrames(out.data(), delivered, outCh);
    if (output->WriteFailed()) break;
    // The block read before the stop is written first; then every stream is deactivated.
    if (stop) {
      for (TAStream *s : inputs) s->Deactivate();
      output->Deactivate();
      break;
    }
  }
  return 0;
}
