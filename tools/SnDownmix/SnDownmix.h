#pragma once
// SnDownmix: mixes all channels to their mean, on one output channel or on
// as many as "-co" asks for.

#include "framework/StreamCmdApp.h"

class TSnDownmix : public TStreamCmdApp {
public:
  TSnDownmix();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-co out_channels".
  std::vector<TOption> ToolOptions() override;
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);
};
