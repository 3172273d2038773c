#pragma once
// Text-to-matrix conversion and the fixed SQ matrices of SnGridText.

#include <cstdio>

// Reads "inputs outputs" and then up to inputs x outputs real parts and as
// many imaginary parts (row by row; missing trailing values stay 0) and
// writes the ".mtx" matrix. 0, or 1 when the size does not parse or is
// beyond the bounds of a matrix (then nothing is written).
int ConvertTextMatrix(FILE *input, FILE *output);

int MakeSqEncodeMatrix(FILE *output);
int MakeSqDecodeMatrix(FILE *output);
int MakeSqDecodeMatrix1040(FILE *output);

// The whole program: arguments as main gets them; returns the exit code.
int RunGridText(int argc, char **argv);
