#pragma once
// SnSquash: compresses or expands the dynamic range. An RMS detector with
// attack/release smoothing measures the loudest channel, a piecewise-linear
// curve in dB below the reference level gives the gain, and the signal,
// delayed by half the RMS window, is scaled by it.

#include <vector>

#include "framework/StreamCmdApp.h"
#include "tools/common/EnvelopeFollower.h"
#include "tools/common/LoudnessLoop.h"

// The output level of a curve with thresholds `t` (dB, falling) and slopes
// `s`, for the linear level `x` relative to the reference.
double LevelTransferCurve(const TSampleVector &s, double x, const TSampleVector &t);

// The gain of that curve, LevelTransferCurve(s, x, t) / x, with one
// logarithm and one exponential: in natural-log units the curve's segment
// i gives ln gain = b_i + (s_i - 1) ln x, b_i taken once from the
// thresholds and slopes. Within 1e-12 of the quotient it stands for.
class TLevelCurve {
public:
  TLevelCurve(const TSampleVector &s, const TSampleVector &t);
  double Gain(double x) const;
  // The gains of `count` levels at once (LogValues and ExpValues over the
  // whole array), each the one Gain gives; `x` and `g` are distinct.
  void Gains(const double *x, double *g, size_t count) const;

private:
  std::vector<double> bounds;   // the thresholds as natural logarithms
  std::vector<double> offsets;  // b_i
  std::vector<double> powers;   // s_i - 1
};

struct TSquashParams : TLoudnessParams {
  TSampleVector thresholds;
  TSampleVector slopes;
};

class TSnSquash : public TStreamCmdApp {
public:
  TSnSquash();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-rms w:a:r", "-reflevel [dB] r", "-compress list", "-expand list".
  std::vector<TOption> ToolOptions() override;
  // Turns the level list into thresholds and slopes and checks them.
  int CheckToolOptions() override;
  // The detector's window for the input's rate and channels within the
  // state limit.
  int CheckInput(const TAStream &input) override;
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);

  TDetectorTimes times;
  double refLevel = 0.0;
  TSampleVector thresholds;
  TSampleVector slopes;
  bool compress = true;
  TSampleVector levels;
};
