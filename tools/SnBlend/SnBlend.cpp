/*
 * Mixing tool for many inputs and one output. Process fills the RunInputSet hooks: the output
 * format taken from the inputs' facts, a check that refuses a "-length" below one frame, and a
 * loop that calls ProcessFrames. ProcessFrames reads a block from each input, sums the shared
 * channels, divides by the number of inputs, applies the per-channel gains, skips the "-start"
 * frames and stops at "-length".
 */
#include "tools/SnBlend/SnBlend.h"

#include <algorithm>

#include "framework/FrameLoop.h"
#include "framework/core/Errors.h"
#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/FrameCount.h"
#include "tools/common/ToolHelp.h"

namespace {
constexpr char kUnit[] = "SnBlend";
constexpr uint32_t kKinds = skNull | skDevice | skStdio | skPipe | skWav | skFlac;

// Seconds times rate, truncated to a signed 32-bit count as the tool always
// counted its frames.
int64_t FramesOfSeconds(double seconds, uint32_t rate) {
  // Anything at or below -2^31, and NaN, gives 0; larger values are held at 2^31 - 1; 1.5 s at
  // 44100 Hz gives 66150 frames.
  const double v = seconds * double(rate);
  if (!(v > -2147483648.0)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  return int64_t(int32_t(v));
}
}  // namespace

TSnBlend::TSnBlend() {
  name = "SnBlend";
  version = "1.0";
  description = "WAVE file mixer";
  inKinds = outKinds = kKinds;
  topology = tpManyToOne;
}

std::string TSnBlend::UsageText() {
  // Sample-rate, channel and input-bit headers are left out because the output format comes from
  // the inputs.
  std::string usage = ManyToOneUsageHead(name, kKinds, ghAll & ~(ghSampleRate | ghChannels | ghInputBits));
  usage += "\n";
  usage += " " + GainHelp() + "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({"channel_mask     is 0", DefaultGainLine(),
                          "start            is 0 (= beginning of the sound file)",
                          "length           is 0 (= until end of the sound file)"});
  return usage;
}

void TSnBlend::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  start = 0.0;
  length = 0.0;
}

std::vector<TOption> TSnBlend::ToolOptions() {
  return {
      TOption::Time("-start", start).Help("-start  m         skip first m seconds"),
      TOption::Time("-length", length).Help("-length n         copy n seconds of sound"),
  };
}

int TSnBlend::Process() {
  TInputSetHooks hooks;
  hooks.format = [this](const TInputSetFacts &f) {
    // A bit depth of 0 takes the best depth among the inputs; the channels are the most any input
    // has; the mask is 0 unless one was set.
    return TOutputFormat{f.rate, outputBitDepth ? outputBitDepth : f.bestDepth, f.maxChannels,
                         channelMaskSet ? channelMask : 0};
  };
  hooks.checkFacts = [this](const TInputSetFacts &f) {
    // An empty text means the length is accepted; otherwise the error is recorded and ecParameter
    // returned.
    const std::string refusal = LengthBelowOneFrame("-length", length, f.rate);
    if (refusal.empty()) return 0;
    AddError(refusal, kUnit, ecParameter, __LINE__);
    return int(ecParameter);
  };
  TBlendParams params;
  params.gain = gain;
  params.start = start;
  params.length = length;
  // params is captured by reference and lives in this function until RunInputSet returns.
  hooks.loop = [&params](TInputSet &set) {
    return ProcessFrames(set.Inputs(), set.output.get(), params);
  };
  return RunInputSet(*this, kUnit, hooks);
}

int TSnBlend::ProcessFrames(const std::vector<TAStream *> &inputs, TAStream *output,
                            const TBlendParams &params) {
  const uint32_t outCh = output->Channels();
  const int64_t skip = FramesOfSeconds(params.start, output->SampleRate());
  const int64_t limit = FramesOfSeconds(params.length, output->SampleRate());
  // The divisor is the count of all inputs, including ones that have ended.
  const double k = double(inputs.size());
  // The buffer is sized for the widest stream, so any input's block fits; the max with 1 keeps
  // buffers non-empty at zero channels.
  uint32_t widest = outCh;
  for (TAStream *s : inputs) widest = std::max<uint32_t>(widest, s->Channels());
  const uint32_t blockFrames = BlockFrames(widest);
  std::vector<double> in(size_t(blockFrames) * std::max<uint32_t>(widest, 1));
  std::vector<double> sum(size_t(blockFrames) * std::max<uint32_t>(outCh, 1));
  std::vector<double> mul(outCh, 1.0);
  const bool applyGain = params.gain.Count() > 0;
  // mul stays 1.0 for every channel when no gain was given.
  for (uint32_t c = 0; c < outCh && applyGain; ++c) mul[c] = params.gain.Repeated(c);
  std::vector<bool> ended(inputs.size(), false);
  // The caller must set params.stop before the loop runs.
  const TStopFlag &stop = *params.stop;
  int64_t read = 0, written = 0;
  bool done = false;
  while (!done) {
    std::fill(sum.begin(), sum.end(), 0.0);
    uint32_t delivered = 0, shortest = blockFrames;
    // Each input's block is added in input order, so every output sample
    // is the same sum as frame by frame.
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (ended[i]) continue;
      TAStream *s = inputs[i];
      const uint32_t n = ReadFullBlock(*s, in.data(), blockFrames, stop);
      // A short block marks the input ended; it is not read again and adds nothing to later sums.
      if (n < blockFrames) ended[i] = true;
      // delivered is the longest block this round, so frames beyond a shorter input's end hold
      // only the other inputs' samples.
      delivered = std::max(delivered, n);
      shortest = std::min(shortest, n);
      const uint32_t ch = s->Channels();
      const uint32_t used = std::min(ch, outCh);
      // Samples are brought to the output's bit depth before they are summed.
      ScaleDepth(in.data(), size_t(n) * ch, s->BitDepth(), output->BitDepth());
      for (uint32_t j = 0; j < n; ++j) {
        const double *v = in.data() + size_t(j) * ch;
        double *o = sum.data() + size_t(j) * outCh;
        // Only channels both streams have are added: input channels past outCh are dropped, output
        // channels past ch get nothing from this input.
        for (uint32_t c = 0; c < used; ++c) o[c] += v[c];
      }
    }
    // Ctrl+C cuts the reads short: an input that stopped early has not
    // ended, and the frames after its last are no mix of all inputs.
    if (stop) delivered = std::min(delivered, shortest);
    // No input gave a frame, so all have ended.
    if (delivered == 0) break;
    // Frames up to the skip are read but not written.
    uint32_t first = 0;
    // With skip 1000 and 4096 frames delivered, first is 1000 and 3096 frames are written; once
    // read passes skip, first stays 0.
    if (read < skip) first = uint32_t(std::min<int64_t>(skip - read, delivered));
    read += delivered;
    uint32_t count = delivered - first;
    // A limit of 0 means no limit; with 9000 written, 4096 delivered and limit 10000, count
    // becomes 1000 and the mix ends.
    if (limit > 0 && written + count >= limit) {
      count = uint32_t(limit - written);
      done = true;
    }
    // The written part starts after the skipped frames; count may be 0 when the whole block is
    // skipped.
    double *block = sum.data() + size_t(first) * outCh;
    for (uint32_t j = 0; j < count; ++j) {
      double *o = block + size_t(j) * outCh;
      for (uint32_t c = 0; c < outCh; ++c) o[c] /= k;
      if (applyGain)
        for (uint32_t c = 0; c < outCh; ++c) o[c] *= mul[c];
    }
    output->WriteFrames(block, count, outCh);
    if (output->WriteFailed()) break;
    written += count;
    if (stop) {
      // After a stop every stream is deactivated and the loop leaves, after this block is written.
      for (TAStream *s : inputs) s->Deactivate();
      output->Deactivate();
      break;
    }
  }
  // 0 is returned even when writing failed.
  return 0;
}
