#pragma once
// SnOverload: reports runs of clipped samples (at full scale for at least
// "-clip" frames) per channel, one line per start frame. The audio passes
// through to the output (the null sink unless one is named).

#include <cstdint>
#include <string>

#include "framework/StreamCmdApp.h"

class TSnOverload : public TStreamCmdApp {
public:
  TSnOverload();

  std::string UsageText() override;

  void LoadDefaults() override;
  std::vector<TOption> ToolOptions() override;
  int CheckToolOptions() override;
  int Process() override;

  uint32_t clipLength = 3;
  std::string reportName;
};
