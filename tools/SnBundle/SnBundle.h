#pragma once
// SnBundle: merges inputs channel-wise, the first input's channels first;
// an input that has ended gives silence until the last one ends.

#include "framework/StreamCmdApp.h"
#include "tools/common/InputSet.h"

class TSnBundle : public TStreamCmdApp {
public:
  TSnBundle();

  std::string UsageText() override;

  // Dither is switched off: the merge only moves samples.
  int CheckToolOptions() override;
  int Process() override;

  // Returns 0.
  static int ProcessFrames(const std::vector<TAStream *> &inputs, TAStream *output,
                           const TProcessParams &params);
};
