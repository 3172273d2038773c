#pragma once
// SnQuadrature: writes every input channel delayed, followed by its copy
// shifted by 90 degrees: (L, R) -> (L, R, jL, jR).

#include "framework/StreamCmdApp.h"

struct TQuadratureParams : TProcessParams {
  int32_t tap = 1024;
};

class TSnQuadrature : public TStreamCmdApp {
public:
  TSnQuadrature();

  std::string UsageText() const override;

  void LoadDefaults() override;
  // "-tap tap_len".
  int ParseToolOption(int argc, char **argv, int &index) override;
  // Writes without dither, whatever "-dither" said.
  int CheckToolOptions() override;
  uint16_t OutputChannels(uint16_t inputChannels) override;
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);

  int32_t tap = 1024;
};
