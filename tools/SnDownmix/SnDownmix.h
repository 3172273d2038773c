#pragma once
// SnDownmix: mixes all channels to their mean, on one output channel or on
// as many as "-co" asks for.

#include "framework/StreamCmdApp.h"

class TSnDownmix : public TStreamCmdApp {
public:
  TSnDownmix();

  std::string UsageText() const override;

  void LoadDefaults() override;
  // "-co out_channels".
  int ParseToolOption(int argc, char **argv, int &index) override;
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);
};
