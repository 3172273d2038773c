/*
 * Hands the command line to SnToolMain instantiated for TSnPassThru and returns its result.
 */
#include "framework/ToolMain.h"
#include "tools/SnPassThru/SnPassThru.h"

int main(int argc, char **argv) { return SnToolMain<TSnPassThru>(argc, argv); }
