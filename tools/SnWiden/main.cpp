/*
 * Hands the command line to the shared tool driver, run with TSnWiden.
 */
#include "framework/ToolMain.h"
#include "tools/SnWiden/SnWiden.h"

int main(int argc, char **argv) { return SnToolMain<TSnWiden>(argc, argv); }
