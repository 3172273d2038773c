/*
 * Hands the command line to SnToolMain instantiated for TSnOverload and returns its result.
 */
#include "framework/ToolMain.h"
#include "tools/SnOverload/SnOverload.h"

int main(int argc, char **argv) { return SnToolMain<TSnOverload>(argc, argv); }
