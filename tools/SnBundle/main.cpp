/*
 * Starts the SnBundle tool by handing the command line to SnToolMain.
 */
#include "framework/ToolMain.h"
#include "tools/SnBundle/SnBundle.h"

int main(int argc, char **argv) { return SnToolMain<TSnBundle>(argc, argv); }
