/*
 * Entry point that hands the command line to SnToolMain for TSnAutoGain.
 */
#include "framework/ToolMain.h"
#include "tools/SnAutoGain/SnAutoGain.h"

int main(int argc, char **argv) { return SnToolMain<TSnAutoGain>(argc, argv); }
