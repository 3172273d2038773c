#pragma once
// SnCompare: writes the first input less the second, frame by frame, and
// says which input is longer when their lengths differ. Without an output
// the difference goes to "diff.wav".

#include "framework/StreamCmdApp.h"

class TSnCompare : public TStreamCmdApp {
public:
  TSnCompare();

  std::string UsageText() override;

  // Adds "diff.wav" when only two streams are named; dither off.
  int CheckToolOptions() override;
  int Prepare() override;
  int Process() override;

  // The difference over the shorter input. verdict: 0 same length (or the
  // run was broken off), 1 the first input is longer, -1 it is shorter.
  // Returns 0.
  static int ProcessFrames(TAStream *first, TAStream *second, TAStream *output,
                           const TProcessParams &params, int &verdict);
};
