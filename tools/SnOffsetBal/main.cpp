/*
 * Hands the command line to SnToolMain instantiated for TSnOffsetBal and returns its result.
 */
#include "framework/ToolMain.h"
#include "tools/SnOffsetBal/SnOffsetBal.h"

int main(int argc, char **argv) { return SnToolMain<TSnOffsetBal>(argc, argv); }
