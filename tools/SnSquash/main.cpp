/*
 * Entry point that hands the command line and its result to SnToolMain for TSnSquash.
 */
#include "framework/ToolMain.h"
#include "tools/SnSquash/SnSquash.h"

int main(int argc, char **argv) { return SnToolMain<TSnSquash>(argc, argv); }
