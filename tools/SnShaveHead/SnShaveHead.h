#pragma once
// SnShaveHead: drops the silence at the start of a stream in one pass,
// keeping the last "-lead" silent frames before the first sound, and copies
// everything from the first sound on unchanged. Any input kind, endless
// ones too.

#include <cstdint>

#include "framework/StreamCmdApp.h"

struct TShaveHeadParams : TProcessParams {
  double threshold = 0.0;
  int32_t lead = 0;
  bool outOfMemory = false;  // set by the callback when the lead-in could not be held
};

class TSnShaveHead : public TStreamCmdApp {
public:
  TSnShaveHead();

  std::string UsageText() override;

  void LoadDefaults() override;
  std::vector<TOption> ToolOptions() override;
  // Switches dither off: the copy only moves samples.
  int CheckToolOptions() override;
  int Process() override;

  // The run: `params` points to a TShaveHeadParams. The silent frames are
  // held only as far as they may still be written (memory grows with them,
  // up to the lead); returns 0, or ecMemory when they did not fit.
  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);

  double threshold = 0.0;
  int32_t lead = 0;
};
