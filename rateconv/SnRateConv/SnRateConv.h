#pragma once
// SnRateConv: converts one stream to another sample rate.

#include "framework/StreamCmdApp.h"

class TSnRateConv : public TStreamCmdApp {
public:
  TSnRateConv();

  std::string UsageText() override;
  // "-sro output_sample_rate".
  std::vector<TOption> ToolOptions() override;
  int Process() override;
};
