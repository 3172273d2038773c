#pragma once
// SnQuadrature: writes every input channel delayed, followed by its copy
// shifted by 90 degrees: (L, R) -> (L, R, jL, jR).

#include "framework/StreamCmdApp.h"

class THilbertTransformer;

struct TQuadratureParams : TProcessParams {
  int32_t tap = 1024;
};

class TSnQuadrature : public TStreamCmdApp {
public:
  TSnQuadrature();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-tap tap_len".
  std::vector<TOption> ToolOptions() override;
  // Writes without dither, whatever "-dither" said.
  int CheckToolOptions() override;
  uint16_t OutputChannels(uint16_t inputChannels) override;
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);

  int32_t tap = 1024;

private:
  // Streams that move blocks: whole blocks through the FFT filter.
  static int FilterBlocks(TAStream *input, TAStream *output, const TProcessParams &params,
                          const THilbertTransformer &design);
};
