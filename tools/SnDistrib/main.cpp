/*
 * Runs TSnDistrib through the shared tool entry point with the command line.
 */
#include "framework/ToolMain.h"
#include "tools/SnDistrib/SnDistrib.h"

int main(int argc, char **argv) { return SnToolMain<TSnDistrib>(argc, argv); }
