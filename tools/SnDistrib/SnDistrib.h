#pragma once
// SnDistrib: counts the distribution of sample values per channel and
// writes it as a table at the end of the input. The audio passes through to
// the output (the null sink unless one is named).

#include <string>

#include "framework/StreamCmdApp.h"

class TSnDistrib : public TStreamCmdApp {
public:
  TSnDistrib();

  std::string UsageText() override;

  void LoadDefaults() override;
  std::vector<TOption> ToolOptions() override;
  int CheckToolOptions() override;
  int Process() override;

  bool lowByte = false;
  std::string histogramName;
};
