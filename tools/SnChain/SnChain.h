#pragma once
// SnChain: writes its inputs one after the other into one output.

#include "framework/StreamCmdApp.h"
#include "tools/common/InputSet.h"

class TSnChain : public TStreamCmdApp {
public:
  TSnChain();

  std::string UsageText() override;

  // Dither is switched off: the copy only moves samples.
  int CheckToolOptions() override;
  int Process() override;

  // Copies every input in order, each closed right after its copy. Ctrl+C
  // ends the copy in hand and starts no other. Returns 0.
  static int ProcessFrames(TInputSet &set);
};
