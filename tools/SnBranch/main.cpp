/*
 * Starts the SnBranch tool by handing the command line to SnToolMain.
 */
#include "framework/ToolMain.h"
#include "tools/SnBranch/SnBranch.h"

int main(int argc, char **argv) { return SnToolMain<TSnBranch>(argc, argv); }
