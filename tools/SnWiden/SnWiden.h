#pragma once
// SnWiden: narrows or widens the stereo base, swaps left and right, or mixes
// to mono at a position between left and right. A mono input comes out on
// two channels.

#include "framework/StreamCmdApp.h"

struct TWidenParams : TProcessParams {
  double base = 1.0;
  int32_t mono = 0;
  int32_t positionSet = 0;
  double position = 0.0;
  int32_t swap = 0;
};

class TSnWiden : public TStreamCmdApp {
public:
  TSnWiden();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-w base", "-mono [pos]", "-swap".
  std::vector<TOption> ToolOptions() override;
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);
  // Stereo base w on the pair (L, R): the sum L + R scaled by 1/d, the
  // difference L - R by w/d, d = max(|w|, 1). w = 1 leaves the pair, 0 mixes
  // it to mono, -1 swaps it.
  static void ApplyStereoBase(double *pair, double base);

  double base = 1.0;
  int32_t mono = 0;
  int32_t positionSet = 0;
  double position = 0.0;
  int32_t swap = 0;
};
