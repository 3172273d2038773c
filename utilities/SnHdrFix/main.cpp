/*
 * Starts SnHdrFix; the exit code is what RunHdrFix returns inside SnMainGuardingMemory.
 */
#include "utilities/SnHdrFix/HdrFix.h"

#include "framework/core/Errors.h"

int main(int argc, char **argv) {
  return SnMainGuardingMemory([&] { return RunHdrFix(argc, argv); });
}
