#pragma once
// The main of every console tool: run the tool once and turn its result into
// the exit code (0 on success, 1 otherwise).
//
//   int main(int argc, char **argv) { return SnToolMain<TSnRateConv>(argc, argv); }

#include "framework/StreamCmdApp.h"
#include "framework/core/Errors.h"

#include <memory>

// Process-wide set-up shared by the tools: a reader that goes away makes a
// write fail (a write error), never kills the process.
void SnPrepareToolProcess();

template <class TTool>
int SnToolMain(int argc, char **argv) {
  SnPrepareToolProcess();
  return SnMainGuardingMemory([&] {
    std::unique_ptr<TStreamCmdApp> tool = std::make_unique<TTool>();
    int rc = tool->Run(argc, argv);
    tool.reset();
    return rc != 0 ? 1 : 0;
  });
}
