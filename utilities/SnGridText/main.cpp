#include "utilities/SnGridText/GridText.h"

int main(int argc, char **argv) { return RunGridText(argc, argv); }
