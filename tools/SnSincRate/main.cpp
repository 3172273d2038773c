/*
 * Entry point that hands the command line and its result to SnToolMain for TSnSincRate.
 */
#include "framework/ToolMain.h"
#include "tools/SnSincRate/SnSincRate.h"

int main(int argc, char **argv) { return SnToolMain<TSnSincRate>(argc, argv); }
