/*
 * Runs TSnExcerpt through the shared tool entry point with the command line.
 */
#include "framework/ToolMain.h"
#include "tools/SnExcerpt/SnExcerpt.h"

int main(int argc, char **argv) { return SnToolMain<TSnExcerpt>(argc, argv); }
