#include "utilities/SnHdrFix/HdrFix.h"

int main(int argc, char **argv) { return RunHdrFix(argc, argv); }
