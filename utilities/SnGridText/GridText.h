#pragma once
// Text-to-matrix conversion and the fixed SQ matrices of SnGridText.

#include <cstdint>
#include <cstdio>
#include <string>

// Reads "inputs outputs" and then up to inputs x outputs real parts and as
// many imaginary parts (row by row; missing trailing values stay 0) and
// writes the ".mtx" matrix. 0, or 1 when the size does not parse or is
// beyond the bounds of a matrix, a value is not finite ("1e400") or the
// input cannot be read (then nothing is written and the reason goes to
// standard error).
int ConvertTextMatrix(FILE *input, FILE *output);

class TMixerMatrix;
enum { tmOk = 0, tmNoSize = 1, tmTooLarge = 2, tmReadError = 3, tmNotFinite = 4 };
// The parsing half of ConvertTextMatrix: one of the tm codes above; the
// matrix is filled only on tmOk. On tmNotFinite `badLine` gets the line
// (from 1) of the value.
int ReadTextMatrix(FILE *input, TMixerMatrix &matrix, int64_t *badLine = nullptr);
// The message line for a tm code other than tmOk; the input's name (null:
// standard input) and the line name a value that is not finite.
std::string TextMatrixError(int code, const char *inputName = nullptr, int64_t line = 0);

int MakeSqEncodeMatrix(FILE *output);
int MakeSqDecodeMatrix(FILE *output);
int MakeSqDecodeMatrix1040(FILE *output);

// The whole program: arguments as main gets them; returns the exit code.
int RunGridText(int argc, char **argv);
