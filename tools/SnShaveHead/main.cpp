/*
 * Starts the one-pass leading-silence trimmer through the shared tool entry.
 */
#include "framework/ToolMain.h"
#include "tools/SnShaveHead/SnShaveHead.h"

// SnToolMain drives the tool object's options, passes and exit code.
int main(int argc, char **argv) { return SnToolMain<TSnShaveHead>(argc, argv); }
