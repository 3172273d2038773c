/*
 * Hands the command line to the shared tool driver, run with TSnUnbundle.
 */
#include "framework/ToolMain.h"
#include "tools/SnUnbundle/SnUnbundle.h"

int main(int argc, char **argv) { return SnToolMain<TSnUnbundle>(argc, argv); }
