#pragma once
// Text-to-matrix conversion and the fixed SQ matrices of SnGridText.

#include <cstdio>

// Reads "inputs outputs" and then up to inputs x outputs real parts and as
// many imaginary parts (row by row; missing trailing values stay 0) and
// writes the ".mtx" matrix. 0, or 1 when the size does not parse or is
// beyond the bounds of a matrix or the input cannot be read (then nothing is
// written and the reason goes to standard error).
int ConvertTextMatrix(FILE *input, FILE *output);

class TMixerMatrix;
enum { tmOk = 0, tmNoSize = 1, tmTooLarge = 2, tmReadError = 3 };
// The parsing half of ConvertTextMatrix: one of the tm codes above; the
// matrix is filled only on tmOk.
int ReadTextMatrix(FILE *input, TMixerMatrix &matrix);
// The message line for a tm code other than tmOk.
const char *TextMatrixError(int code);

int MakeSqEncodeMatrix(FILE *output);
int MakeSqDecodeMatrix(FILE *output);
int MakeSqDecodeMatrix1040(FILE *output);

// The whole program: arguments as main gets them; returns the exit code.
int RunGridText(int argc, char **argv);
