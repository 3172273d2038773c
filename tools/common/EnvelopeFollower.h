#pragma once
// Level detection of the dynamics tools: an attack/release smoother per
// channel, the detector time record with its "-rms"/"-avg" options, and the
// two detectors built from smoother, sliding window and look-ahead delay.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/CmdOptions.h"
#include "framework/core/Meters.h"
#include "framework/core/SampleVector.h"
#include "tools/common/DelayLine.h"

inline const double Sqrt2 = std::sqrt(2.0);

// Detector times in seconds.
struct TDetectorTimes {
  double window = 0.0;
  double attack = 0.0;
  double release = 0.0;
};

// Parses "w:a:r" in milliseconds; as many leading fields as are numbers
// are taken, the other members keep their values.
void ParseRmsTimes(TDetectorTimes &times, const char *text);
void ParseAvgTimes(TDetectorTimes &times, const char *text);
// The option table line of "-rms w:a:r" or "-avg w:a:r" (ParseRmsTimes); a
// time that is not finite refuses the option.
TOption DetectorTimesOption(const char *names, TDetectorTimes &times);
// The four usage lines of "-rms" (TOption::Help).
std::string RmsDetectorHelp();

// One-pole smoother with separate coefficients for a rising and a falling
// magnitude. The state never holds NaN or infinity: a value that is not
// finite leaves a channel's state as it was.
class TEnvelopeFollower {
public:
  // A time t covers 1 - 1/e of a step in t seconds; 0 or less (or a zero
  // rate) follows at once. The state is kept.
  int Init(uint32_t sampleRate, double attackTime, double releaseTime);
  // Magnitude of each channel's smoothed value.
  int Process(const TSampleVector &in, TSampleVector &out);
  // The smoothed value with its sign.
  int ProcessSigned(const TSampleVector &in, TSampleVector &out);
  // One channel's step on its own (the state must be sized).
  double Step(uint32_t channel, double x) {
    double &s = state.data[channel];
    if (!std::isfinite(x)) return s;
    const double c = std::fabs(x) >= std::fabs(s) ? attackCoef : releaseCoef;
    s = s * c + (1.0 - c) * x;
    return s;
  }

  uint32_t rate = 0;
  double attack = 0.0;
  double release = 0.0;
  double attackCoef = 0.0;
  double releaseCoef = 0.0;
  TSampleVector state;

private:
  template <bool Signed> int Run(const TSampleVector &in, TSampleVector &out);
};

// Half the detector window in frames, trunc(rate * window) / 2: the
// look-ahead delay. A window that is not positive gives 0.
int32_t DetectorHalfWindow(uint32_t sampleRate, double window);

// The two level detectors: the frame comes out delayed by half the window,
// with the smoothed level of the window centred on it.
// - RMS (compressor, automatic gain control): the RMS of 2C + 1 frames
//   around the delayed one, smoothed to a non-negative envelope.
// - Mean (DC-offset servo): the mean of an even window of 2D frames,
//   smoothed with its sign.
template <bool Mean> struct TLevelDetector {
  void Setup(uint32_t sampleRate, const TDetectorTimes &times) {
    const int32_t half = DetectorHalfWindow(sampleRate, times.window);
    delay.SetDelay(half);
    meter.Reset(sampleRate, uint32_t(Mean ? 2 * half : 2 * half + 1));
    follower.Init(sampleRate, times.attack, times.release);
  }
  // `frame` after the tool's offset and gain; `delayed` gets the frame half
  // a window earlier, `envelope` the level of each channel.
  void Process(const TSampleVector &frame, TSampleVector &delayed, TSampleVector &envelope) {
    delay.Process(frame, delayed);
    level.Resize(frame.Count());
    if constexpr (Mean) {
      meter.UpdateMean(frame, level);
      follower.ProcessSigned(level, envelope);
    } else {
      meter.Update(frame, level);
      follower.Process(level, envelope);
    }
  }

  // The same on plain arrays of `channels` values, the same count at every
  // frame: the very operations of the form above.
  void Process(const double *frame, double *delayed, double *envelope, uint32_t channels) {
    delay.Process(frame, delayed, uint16_t(channels));
    if (follower.state.Count() != channels) {
      follower.state.Resize(channels);
      follower.state.Zero();
    }
    if constexpr (Mean) {
      meter.UpdateMean(frame, channels, envelope);
      for (uint32_t c = 0; c < channels; ++c) envelope[c] = follower.Step(c, envelope[c]);
    } else {
      meter.Update(frame, channels, envelope);
      for (uint32_t c = 0; c < channels; ++c)
        envelope[c] = std::fabs(follower.Step(c, envelope[c]));
    }
  }

  TDelayLine delay;
  TRMSMeter meter;
  TEnvelopeFollower follower;
  TSampleVector level;
};
using TRmsDetector = TLevelDetector<false>;
using TMeanDetector = TLevelDetector<true>;

// The RMS detector over whole blocks of interleaved frames that lie in one
// array after the frames before them: the window is read from that array
// instead of being copied into rings, and the state stays in registers for
// a block. Its envelopes are TRmsDetector's to the bit (the same
// operations in the same order); what it gives is the loudest channel's
// envelope per frame, which is all the loudness tools take from them.
class TBlockRmsDetector {
public:
  void Setup(uint32_t sampleRate, const TDetectorTimes &times, uint32_t channels);
  // Frames that must lie before a block's first: the RMS window.
  uint32_t History() const { return window; }
  // The look-ahead: the delayed frame of frame f is frame f - Delay().
  uint32_t Delay() const { return half; }
  // `in`: `frames` frames with History() frames before them (zeros before
  // the input's first). `loudest[f]`: the largest envelope of frame f.
  void Loudest(const double *in, uint32_t frames, double *loudest);

private:
  template <uint32_t Fixed> void Run(const double *in, uint32_t frames, double *loudest);

  uint32_t channels = 0;
  uint32_t half = 0;
  uint32_t window = 1;
  double attackCoef = 0.0;
  double releaseCoef = 0.0;
  std::vector<double> sums;       // each channel's sum of squares over the window
  std::vector<double> envelopes;  // each channel's smoother state
};
