/*
 * Starts the two-pass peak normalizer through the shared tool entry.
 */
#include "framework/ToolMain.h"
#include "tools/SnPeakFit/SnPeakFit.h"

// SnToolMain drives the tool object's options, passes and exit code.
int main(int argc, char **argv) { return SnToolMain<TSnPeakFit>(argc, argv); }
