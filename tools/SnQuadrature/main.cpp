/*
 * Starts the 90-degree phase shifter through the shared tool entry.
 */
#include "framework/ToolMain.h"
#include "tools/SnQuadrature/SnQuadrature.h"

// SnToolMain drives the tool object's options, passes and exit code.
int main(int argc, char **argv) { return SnToolMain<TSnQuadrature>(argc, argv); }
