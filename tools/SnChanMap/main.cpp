/*
 * Starts the SnChanMap tool by handing the command line to SnToolMain.
 */
#include "framework/ToolMain.h"
#include "tools/SnChanMap/SnChanMap.h"

int main(int argc, char **argv) { return SnToolMain<TSnChanMap>(argc, argv); }
