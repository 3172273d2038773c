#pragma once
// SnBranch: copies one input to any number of outputs at once, unchanged
// (a tee: record a device to a file while playing it back, or feed one
// pipe to several readers).

#include <vector>

#include "framework/StreamCmdApp.h"

class TSnBranch : public TStreamCmdApp {
public:
  TSnBranch();

  std::string UsageText() override;

  // Dither is switched off: every output is an exact copy.
  int CheckToolOptions() override;
  int Process() override;

  // Copies every input frame to every output in order; an entry may be the
  // input itself (a duplex device plays back what it records). Ends when
  // the input ends, on Ctrl+C or when an output can no longer be written.
  // Returns 0.
  static int ProcessFrames(TAStream *input, const std::vector<TAStream *> &outputs,
                           const TProcessParams &params);
};
