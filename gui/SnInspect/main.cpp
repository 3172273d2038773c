#include "gui/SnInspect/Inspect.h"

#include "framework/core/Errors.h"

// Runs RunSnInspect on the command line inside SnMainGuardingMemory.
int main(int argc, char **argv) {
  return SnMainGuardingMemory([&] { return RunSnInspect(argc, argv); });
}
