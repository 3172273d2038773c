/*
 * Starts the SnChain tool by handing the command line to SnToolMain.
 */
#include "framework/ToolMain.h"
#include "tools/SnChain/SnChain.h"

int main(int argc, char **argv) { return SnToolMain<TSnChain>(argc, argv); }
