#pragma once
// SnAutoGain: brings the loudness to a reference level. The RMS detector
// measures the loudest channel and the signal, delayed by half the RMS
// window, is multiplied by the inverse of that level relative to the
// reference; the gain has no upper bound.

#include "framework/StreamCmdApp.h"
#include "tools/common/EnvelopeFollower.h"

class TSnAutoGain : public TStreamCmdApp {
public:
  TSnAutoGain();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-rms w:a:r", "-reflevel [dB] r".
  std::vector<TOption> ToolOptions() override;
  // The detector's window for the input's rate and channels within the
  // state limit.
  int CheckInput(const TAStream &input) override;
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);

  TDetectorTimes times;
  double refLevel = 0.0;
};
