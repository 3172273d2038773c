#pragma once
// SnRateConv: converts one stream to another sample rate.

#include "framework/StreamCmdApp.h"

class TSnRateConv : public TStreamCmdApp {
public:
  TSnRateConv();

  std::string UsageText() const override;
  // "-sro output_sample_rate".
  int ParseToolOption(int argc, char **argv, int &index) override;
  int Process() override;
};
