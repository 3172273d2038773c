/*
 * Hands the command line to the shared tool driver, run with TSnSynth.
 */
#include "framework/ToolMain.h"
#include "tools/SnSynth/SnSynth.h"

int main(int argc, char **argv) { return SnToolMain<TSnSynth>(argc, argv); }
