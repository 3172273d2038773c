#pragma once
// The frame loop of the tools whose gain follows the loudness (compressor,
// automatic gain control): the RMS detector measures every frame, the
// loudest channel's envelope relative to full scale and the reference level
// becomes one gain for all channels, and the frame half a window earlier is
// scaled by it.

#include <algorithm>
#include <cmath>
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

// `gainOf(level)` gives the gain for a level above 0; a level of 0 gives no
// gain, and so does a gain that is not finite (an envelope decayed into
// subnormal numbers after long silence). An envelope of exactly 0 is taken
// as `silentEnvelope` first. A reference of 0 or below means 1/Sqrt2.
template <class GainOf>
int RunLoudnessLoop(TAStream *input, TAStream *output, const TLoudnessParams &params,
                    double silentEnvelope, GainOf gainOf) {
  const uint32_t channels = input->Channels();
  const double full = input->BitDepth() > 0 ? std::ldexp(1.0, input->BitDepth() - 1) - 1.0 : 1.0;
  const double ref = params.refLevel > 0.0 ? params.refLevel : 1.0 / Sqrt2;
  TRmsDetector detector;
  detector.Setup(input->SampleRate(), params.times);
  std::vector<double> delayed(channels), envelope(channels);
  double *y = delayed.data(), *e = envelope.data();
  auto step = [&](const double *in, double *out) {
    detector.Process(in, y, e, channels);
    double loudest = *std::max_element(e, e + channels);
    if (loudest == 0.0) loudest = silentEnvelope;
    const double level = loudest / full / ref;
    double g = level == 0.0 ? 0.0 : gainOf(level);
    if (!std::isfinite(g)) g = 0.0;
    for (uint32_t c = 0; c < channels; ++c) out[c] = y[c] * g;
  };
  // Files and pipes: the detector runs on a thread of its own over blocks
  // of about 64 Ki values, while this thread reads and writes.
  const uint32_t outChannels = output->Channels();
  if (CanMoveBlocks(input, output) && outChannels == channels)
    return RunOverlappedBlocks(input, output, params, channels < 65536 ? 65536 / channels : 1, 1,
                               [&](uint32_t, const double *in, uint32_t frames, double *out) {
                                 for (uint32_t f = 0; f < frames; ++f)
                                   step(in + size_t(f) * channels, out + size_t(f) * channels);
                               });
  return RunFrameLoop(input, output, params, step);
}
