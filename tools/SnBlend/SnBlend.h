#pragma once
// SnBlend: mixes any number of inputs into one output, frame by frame the
// mean of the inputs' samples channel by channel, times the "-a" gains.

#include "framework/StreamCmdApp.h"
#include "tools/common/InputSet.h"

struct TBlendParams : TProcessParams {
  double start = 0.0;
  double length = 0.0;
};

class TSnBlend : public TStreamCmdApp {
public:
  TSnBlend();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-start m" and "-length n" (time texts).
  std::vector<TOption> ToolOptions() override;
  int Process() override;

  // Mixes until every input has ended (an ended input adds zeros and still
  // counts in the mean), skipping `start` seconds and writing at most
  // `length` seconds when set. Returns 0.
  static int ProcessFrames(const std::vector<TAStream *> &inputs, TAStream *output,
                           const TBlendParams &params);

  double start = 0.0;
  double length = 0.0;
};
