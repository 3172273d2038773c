#include "framework/ToolMain.h"
#include "tools/SnShave/SnShave.h"

int main(int argc, char **argv) { return SnToolMain<TSnShave>(argc, argv); }
