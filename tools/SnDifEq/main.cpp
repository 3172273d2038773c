/*
 * Runs TSnDifEq through the shared tool entry point with the command line.
 */
#include "framework/ToolMain.h"
#include "tools/SnDifEq/SnDifEq.h"

int main(int argc, char **argv) { return SnToolMain<TSnDifEq>(argc, argv); }
