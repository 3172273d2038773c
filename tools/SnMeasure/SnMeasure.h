#pragma once
// SnMeasure: minimum, maximum, average and RMS per channel over measuring
// windows of a stream, one line per window, appended to a file or printed.
// The audio passes through to the output (the null sink unless one is
// named).

#include <string>

#include "framework/StreamCmdApp.h"

class TSnMeasure : public TStreamCmdApp {
public:
  TSnMeasure();

  std::string UsageText() override;

  void LoadDefaults() override;
  std::vector<TOption> ToolOptions() override;
  int CheckToolOptions() override;
  int CheckInput(const TAStream &input) override;
  int Process() override;

  double start = 0.0;   // seconds to the first window
  double length = 0.0;  // window length, seconds; 0 = to the end
  double repeat = 0.0;  // seconds between window starts; 0 = one window
  std::string outputName;
  std::string prefix;
};
