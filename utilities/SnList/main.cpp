/*
 * Starts SnList; the exit code is what RunList returns inside SnMainGuardingMemory.
 */
#include "utilities/SnList/List.h"

#include "framework/core/Errors.h"

int main(int argc, char **argv) {
  return SnMainGuardingMemory([&] { return RunList(argc, argv); });
}
