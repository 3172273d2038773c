#pragma once
// The frame loop of the tools whose gain follows the loudness (compressor,
// automatic gain control): the RMS detector measures every frame, the
// loudest channel's envelope relative to full scale and the reference level
// becomes one gain for all channels, and the frame half a window earlier is
// scaled by it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/FrameLoop.h"
#include "tools/common/EnvelopeFollower.h"
#include "tools/common/OverlappedBlocks.h"

// The per-run record of these tools; theirs derive from it.
struct TLoudnessParams : TProcessParams {
  TDetectorTimes times;
  double refLevel = 0.0;
};

// The RMS detector the tools start from, and its lines of their "default:"
// block.
inline constexpr TDetectorTimes kLoudnessDetectorTimes{0.05, 0.001, 0.3};
inline std::string LoudnessDetectorDefaults() {
  return "  rms-window       is  50 ms (~ 20 Hz)\n"
         "  attack  time     is   1 ms\n"
         "  release time     is 300 ms\n";
}

// The two usage lines of "-reflevel [dB] r" (TOption::Help), the level
// `what` works to.
inline std::string ReferenceLevelHelp(const std::string &what) {
  return "-reflevel [dB] r  reference level for " + what + ", (0..1)\n"
         "                    use -reflevel dB r for reference level in dB";
}

// History values (frames times channels) up to which the detector reads
// its window from the blocks themselves (TBlockRmsDetector), a block being
// at least a window long so that carrying the window over costs no more
// than the block; longer windows keep the rings of the frame-by-frame
// detector, whose memory grows only with the frames that went in.
inline constexpr uint64_t kLoudnessHistoryValues = uint64_t(1) << 20;

// levels[i] = loudest[i] / full / ref, a loudest of exactly 0 taken as
// `silentEnvelope`.
void LoudnessLevels(const double *loudest, uint32_t n, double silentEnvelope, double full,
                    double ref, double *levels);

// gains[i] = 0 where levels[i] is 0 or gains[i] is not finite.
void KeepFiniteGains(const double *levels, double *gains, uint32_t n);
// out = from, frame f scaled by gains[f].
void ScaleFrames(const double *from, const double *gains, uint32_t frames, uint32_t channels,
                 double *out);

// `gainsOf(levels, gains, n)` gives the gains for n levels; those of levels
// that are not above 0 are not taken. A level of 0 gives no gain, and so
// does a gain that is not finite (an envelope decayed into subnormal numbers
// after long silence). An envelope of exactly 0 is taken as
// `silentEnvelope` first. A reference of 0 or below means 1/Sqrt2.
template <class GainsOf>
int RunLoudnessLoop(TAStream *input, TAStream *output, const TLoudnessParams &params,
                    double silentEnvelope, GainsOf gainsOf) {
  const uint32_t channels = input->Channels();
  const double full = input->BitDepth() > 0 ? std::ldexp(1.0, input->BitDepth() - 1) - 1.0 : 1.0;
  const double ref = params.refLevel > 0.0 ? params.refLevel : 1.0 / Sqrt2;
  // The loudest envelopes of n frames into their gains, `levels` taking
  // the levels relative to full scale and the reference.
  auto gainsOfLoudest = [&](const double *loudest, double *levels, double *gains, uint32_t n) {
    LoudnessLevels(loudest, n, silentEnvelope, full, ref, levels);
    gainsOf(static_cast<const double *>(levels), gains, n);
    KeepFiniteGains(levels, gains, n);
  };
  TRmsDetector detector;
  detector.Setup(input->SampleRate(), params.times);
  std::vector<double> delayed(channels), envelope(channels);
  double *y = delayed.data(), *e = envelope.data();
  auto step = [&](const double *in, double *out) {
    detector.Process(in, y, e, channels);
    const double loudest = *std::max_element(e, e + channels);
    double level, g;
    gainsOfLoudest(&loudest, &level, &g, 1);
    for (uint32_t c = 0; c < channels; ++c) out[c] = y[c] * g;
  };
  // Files and pipes: the detector runs on a thread of its own over blocks
  // of about 64 Ki values, while this thread reads and writes.
  const uint32_t outChannels = output->Channels();
  if (!CanMoveBlocks(input, output) || outChannels != channels)
    return RunFrameLoop(input, output, params, step);
  uint32_t frames = channels < 65536 ? 65536 / channels : 1;
  TBlockRmsDetector blocks;
  blocks.Setup(input->SampleRate(), params.times, channels);
  const uint32_t history = blocks.History();
  if (uint64_t(history) * channels > kLoudnessHistoryValues)
    return RunOverlappedBlocks(input, output, params, frames, 1,
                               [&](uint32_t, const double *in, uint32_t n, double *out) {
                                 for (uint32_t f = 0; f < n; ++f)
                                   step(in + size_t(f) * channels, out + size_t(f) * channels);
                               });
  // A block's envelopes first, in one serial pass; then the gains of the
  // whole block, which the curve evaluates many at a time; then the delayed
  // frames scaled.
  frames = std::max(frames, history);
  std::vector<double> loudest(frames), levels(frames), gains(frames);
  return RunOverlappedBlocks(
      input, output, params, frames, 1,
      [&](uint32_t, const double *in, uint32_t n, double *out) {
        blocks.Loudest(in, n, loudest.data());
        gainsOfLoudest(loudest.data(), levels.data(), gains.data(), n);
        ScaleFrames(in - size_t(blocks.Delay()) * channels, gains.data(), n, channels, out);
      },
      history);
}
