/*
 * Entry point that hands the command line to SnToolMain for TSnBlend.
 */
#include "framework/ToolMain.h"
#include "tools/SnBlend/SnBlend.h"

int main(int argc, char **argv) { return SnToolMain<TSnBlend>(argc, argv); }
