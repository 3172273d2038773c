/*
 * Runs TSnGainMap through the shared tool entry point with the command line.
 */
#include "framework/ToolMain.h"
#include "tools/SnGainMap/SnGainMap.h"

int main(int argc, char **argv) { return SnToolMain<TSnGainMap>(argc, argv); }
