#pragma once
// Waveform and noise synthesis of the signal generator: one segment (tone,
// sweep, noise or impulse) as a source of frames, and the per-channel noise
// generators that run on through all segments of a run. No I/O: the tool
// writes what a segment fills.

#include <csignal>
#include <cstdint>
#include <vector>

#include "framework/core/SampleVector.h"
#include "tools/common/FrameCount.h"

enum TSignalType : int16_t {
  stSine = 0,
  stSquare = 1,
  stTriangle = 2,
  stDirac = 3,
  stStepUp = 4,
  stStepDown = 5,
  stWhite = 6,
  stPink = 7,
  stBrown = 8,
};

inline bool IsToneType(TSignalType type) { return type <= stTriangle; }
inline bool IsImpulseType(TSignalType type) { return type >= stDirac && type <= stStepDown; }
inline bool IsNoiseType(TSignalType type) { return type >= stWhite; }

// Index of the lowest set bit; 0 for 0.
int LowestSetBit(uint32_t value);

// One channel's noise source. Every sum and row is single precision, each
// result rounded to float, so a given seed always gives the same values.
struct TNoiseState {
  uint32_t seed = 0;
  uint32_t counter = 1;     // pink draws so far, plus 1
  uint32_t conversion = 0;  // bit pattern of the last draw as a float in [2, 4)
  float pinkSum = 0.0f;
  float brownSum = 0.0f;
  float rows[16] = {};

  explicit TNoiseState(uint32_t initialSeed = 0) : seed(initialSeed) {}

  // A uniform value in [-1, 1) from the top 23 bits of the next seed.
  float Draw();
  float NextWhite() { return Draw(); }
  // Voss-McCartney with 16 rows; in [-1.125, 1.125).
  float NextPink();
  // A random walk held within +-8 steps' range; in [-1, 1].
  float NextBrown();
};

// The noise sources of a run, one per channel, made at the first noise
// segment and continued by the later ones.
class TNoiseStates {
public:
  // `seedBase` plus a draw of the suite's generator seeds each new state;
  // the tool passes the time of day, tests a fixed value.
  void Seed(uint32_t count, uint32_t seedBase);
  TNoiseState &operator[](uint32_t c) { return states[c]; }
  uint32_t Count() const { return uint32_t(states.size()); }

private:
  std::vector<TNoiseState> states;
};

struct TGenParams {
  TSignalType type = stSine;
  double wrel = 1.0;  // square wave: part of each half period that carries the pulse
  double length = 0.0;  // seconds, or frames when lengthInSamples
  bool lengthInSamples = false;
  double startFrequency = 0.0;
  double endFrequency = 0.0;  // equal to the start for a constant tone
  TSampleVector gain;
};

// One segment: an impulse of N frames, or 100 ms of silence, the body with
// 50 ms fades in and out, and 100 ms of silence (N frames in all, at least
// the two silences). Values are on the output's scale: full scale
// 2^(bits-1) - 1 for integer depths, 1.0 for float depths, times the gain.
class TSignalSegment {
public:
  // `noise` serves the noise types (seeded here when it has too few
  // states); `stop`, when set while the body runs, fades the body out from
  // the level reached (once) and ends the segment after its trailing
  // silence.
  TSignalSegment(const TGenParams &params, uint32_t rate, int16_t bits, uint16_t channels,
                 TNoiseStates *noise, uint32_t noiseSeedBase, const volatile std::sig_atomic_t *stop);

  // Fills up to `count` interleaved frames; returns the frames filled, 0
  // once the segment is complete.
  uint32_t Fill(double *frames, uint32_t count);
  // Frames of the whole segment unless stopped.
  uint64_t TotalFrames() const { return impulse ? N : 2 * P + (G > 0 ? uint64_t(G) : 0); }

private:
  double ToneValue();
  void BodyFrame(double *frame);

  TGenParams params;
  uint32_t rate;
  uint16_t channels;
  TNoiseStates *noise;
  const volatile std::sig_atomic_t *stop;
  bool impulse;
  double A;  // full scale
  double Q;  // square wave resolution
  uint64_t N = 0;
  uint64_t P = 0;  // silence before and after the body
  int64_t F = 0;   // fade length
  int64_t G = 0;   // body frames
  uint64_t pos = 0;     // frame of the segment (impulse, or silence/body/silence)
  int64_t n = 0;        // body frame
  double t = 0.0;       // body time in frames; not moved by a stop
  bool sweep = false;
  double logRatio = 0.0;  // ln(end / start)
  double x = 0.0;         // sweep phase in half periods
  double prev = 0.0;
  bool stopped = false;
  enum { kLeadIn, kBody, kLeadOut, kDone } stage = kLeadIn;
  uint64_t stageLeft = 0;
};
