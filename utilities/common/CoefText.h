#pragma once
// Line rules shared by the coefficient text files (".dft" filter sections and
// ".mtx" channel matrices): a decimal block for people, a "#BINARY" marker and
// a hexadecimal block with the exact bit patterns, ";" comments.

#include <cstdint>
#include <cstdio>
#include <string>

// "%-+26.16E" as the files have always carried it: sign, 16 decimals and a
// three-digit exponent (+1.0000000000000000E+000), left-aligned in 26 columns.
std::string SnFormatCoefficient(double value);
// "#%016llX" of the value's 64 bits.
std::string SnFormatCoefficientBits(double value);

// `text` as comment lines: split at line feeds, ";" put in front of each
// non-empty line that lacks it; an empty or absent text gives `fallback` (a
// full line).
std::string SnCommentLines(const char *text, const char *fallback);

// The separator line ";" + 59 "-".
extern const char *const kCoefSeparator;

// Delivers the data lines of one record. A reader starts in decimal mode
// before the data; "BINARY" (alone or after "#") before the data switches to
// hexadecimal mode, where only "#" lines are data (returned without the
// "#"); once decimal data has begun, "#" lines are skipped. Lines longer than
// 1999 characters come in pieces; CR LF and LF both end a line.
// Where the records of one file stand, kept by the caller across them: the
// number of the line read last (from 1), and whether a record was refused
// for a value that is not finite (NaN, infinite, or beyond a double's range
// in decimal), which is then on that line.
struct TCoefFileState {
  int64_t line = 0;
  bool notFinite = false;
};
// The message for a coefficient file that could not be loaded: `refusal`
// ("Cannot load digital filter x.dft"), followed by the line and its fault
// when a value there was not finite.
std::string CoefFileRefusal(const std::string &refusal, const TCoefFileState &state);

class TCoefLineReader {
public:
  // `state`, when given, counts the file's lines.
  explicit TCoefLineReader(FILE *file, TCoefFileState *state = nullptr)
      : file(file), state(state) {}
  // The next data line, or null at the end of the file.
  const char *Next();
  bool Hex() const { return hex; }
  // The line read last (returned or skipped) was cut off by the end of the
  // file (no line feed after it); CutHashLine: and it began with "#", the
  // mark of the lines only a writer produces.
  bool LastLineCut() const { return cut; }
  bool CutHashLine() const { return cut && hash; }

private:
  FILE *file;
  TCoefFileState *state;
  bool lineStart = true;  // the next piece read begins a line
  bool hex = false;
  bool begun = false;
  bool cut = false;
  bool hash = false;
  char line[2000];
};

// Count field: decimal as atoi with values below 1 giving 0; hexadecimal as
// "%X" (a negative 32-bit value also gives 0). False when a hexadecimal field
// does not parse.
bool SnParseCoefCount(const char *text, bool hex, int32_t &count);
// Value field: decimal as atof; hexadecimal as the 64 bits of the double.
// False when a hexadecimal field does not parse.
bool SnParseCoefValue(const char *text, bool hex, double &value);
