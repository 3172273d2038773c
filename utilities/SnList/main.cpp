#include "utilities/SnList/List.h"

int main(int argc, char **argv) { return RunList(argc, argv); }
