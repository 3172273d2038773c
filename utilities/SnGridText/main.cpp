/*
 * Starts SnGridText; the exit code is what RunGridText returns inside SnMainGuardingMemory.
 */
#include "utilities/SnGridText/GridText.h"

#include "framework/core/Errors.h"

int main(int argc, char **argv) {
  return SnMainGuardingMemory([&] { return RunGridText(argc, argv); });
}
