/*
 * Program entry that runs TSnRateConv through the shared SnToolMain template.
 */
#include "framework/ToolMain.h"
#include "rateconv/SnRateConv/SnRateConv.h"

int main(int argc, char **argv) { return SnToolMain<TSnRateConv>(argc, argv); }
