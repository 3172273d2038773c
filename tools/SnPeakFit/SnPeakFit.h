#pragma once
// SnPeakFit: normalizes a file in two passes. The first finds the largest
// absolute sample after the "-dc" offset and reports it with the gain that
// brings it to full scale (times "-a"); the second copies the input with
// that gain. Without an output only the first pass runs.

#include "framework/StreamCmdApp.h"

class TSnPeakFit : public TStreamCmdApp {
public:
  TSnPeakFit();

  std::string UsageText() override;
  std::vector<TOption> ToolOptions() override;

  void LoadDefaults() override;
  // Switches dither off: a normalized copy is not dithered.
  int CheckToolOptions() override;
  // The first pass and its report; ends the process when no output is named.
  int Prepare() override;
  int Process() override;

  // Per-channel smallest and largest value of the input after `offset`; the
  // caller sizes both vectors to the input's channel count. `stop` ends the
  // scan early.
  static int ScanLevels(TAStream *input, const TSampleVector &offset, TSampleVector &minimum,
                        TSampleVector &maximum, const TStopFlag &stop);

  double factor = 1.0;
};
