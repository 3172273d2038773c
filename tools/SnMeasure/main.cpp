/*
 * Hands the command line to SnToolMain instantiated for TSnMeasure and returns its result.
 */
#include "framework/ToolMain.h"
#include "tools/SnMeasure/SnMeasure.h"

int main(int argc, char **argv) { return SnToolMain<TSnMeasure>(argc, argv); }
