#pragma once
// SnOffsetBal: removes a slowly varying DC offset from every channel. The
// mean detector follows each channel's mean with its sign, and that
// envelope is subtracted from the signal delayed by half the averaging
// window. "-dc" and "-a" are accepted but do not apply.

#include "framework/StreamCmdApp.h"
#include "tools/common/EnvelopeFollower.h"

struct TOffsetBalParams : TProcessParams {
  TDetectorTimes times;
};

class TSnOffsetBal : public TStreamCmdApp {
public:
  TSnOffsetBal();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-avg w:a:r".
  std::vector<TOption> ToolOptions() override;
  // The detector's window for the input's rate and channels within the
  // state limit.
  int CheckInput(const TAStream &input) override;
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);

  TDetectorTimes times;
};
