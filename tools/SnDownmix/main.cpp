/*
 * Runs TSnDownmix through the shared tool entry point with the command line.
 */
#include "framework/ToolMain.h"
#include "tools/SnDownmix/SnDownmix.h"

int main(int argc, char **argv) { return SnToolMain<TSnDownmix>(argc, argv); }
