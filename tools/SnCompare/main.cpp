/*
 * Starts the SnCompare tool by handing the command line to SnToolMain.
 */
#include "framework/ToolMain.h"
#include "tools/SnCompare/SnCompare.h"

int main(int argc, char **argv) { return SnToolMain<TSnCompare>(argc, argv); }
