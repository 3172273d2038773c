#pragma once
// SnExcerpt: copies one part of a stream (skip "-start", copy "-length")
// between leading and trailing silence ("-lpad", "-rpad"), each in seconds
// or, after a sample-unit word, in frames.

#include "framework/StreamCmdApp.h"

// A time or frame count of the command line.
struct TExcerptTime {
  double value = 0.0;
  bool inSamples = false;
};

class TSnExcerpt : public TStreamCmdApp {
public:
  TSnExcerpt();

  std::string UsageText() override;

  void LoadDefaults() override;
  std::vector<TOption> ToolOptions() override;
  int CheckInput(const TAStream &input) override;
  int Process() override;

  TExcerptTime start, length, lpad, rpad;  // length 0: to the end
};
