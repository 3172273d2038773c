#include "gui/SnInspect/Inspect.h"

int main(int argc, char **argv) { return RunSnInspect(argc, argv); }
