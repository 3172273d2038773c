/*
 * Formats and reads the text of coefficient files. The writers give each value either as a
 * fixed-width decimal with a three-digit exponent or as '#' and its 16 hex bit digits. They also
 * turn free text into ';' comment lines. TCoefLineReader::Next hands out data lines one at a time,
 * skipping blank and comment lines, and switches to hexadecimal on a BINARY marker seen before the
 * first data line. SnParseCoefCount and SnParseCoefValue then read each line in decimal or in hex,
 * following that mode.
 */
#include "utilities/common/CoefText.h"

#include "framework/core/Numbers.h"

#include <cctype>
#include <cstring>

const char *const kCoefSeparator = ";-----------------------------------------------------------\n";

// The refusal is returned as it is unless the state marks a non-finite value; then the line number
// held in the state is appended.
std::string CoefFileRefusal(const std::string &refusal, const TCoefFileState &state) {
  if (!state.notFinite) return refusal;
  return SnFormat("%s: line %lld holds a coefficient that is not a finite number", refusal.c_str(),
                  static_cast<long long>(state.line));
}

// For 1.0, "%+.16E" gives "+1.0000000000000000E+00", 23 characters. The exponent becomes "+000",
// making 24 characters, and two blanks pad the text to 26. A three-digit exponent, as for 1e100,
// is left as it is.
std::string SnFormatCoefficient(double value) {
  std::string text = SnFormat("%+.16E", value);
  // The C library writes at least two exponent digits; the files use three.
  size_t e = text.find('E');
  if (e != std::string::npos && text.size() - e == 4) {
    char digits[3] = {'0', text[e + 2], text[e + 3]};
    text.resize(e + 2);
    text.append(digits, 3);
  }
  if (text.size() < 26) text.append(26 - text.size(), ' ');
  return text;
}

// The double's bit pattern as 16 upper-case hex digits after '#', so the value is written exactly:
// 1.0 gives "#3FF0000000000000".
std::string SnFormatCoefficientBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return SnFormat("#%016llX", static_cast<unsigned long long>(bits));
}

// Each line gets a leading ';' unless it is empty or already starts with one, and each ends with
// '\n': "a\n;b\n\nc" gives ";a\n;b\n\n;c\n". A final newline in the text adds no empty line, and a
// null or empty text gives the fallback.
std::string SnCommentLines(const char *text, const char *fallback) {
  if (!text || !*text) return fallback;
  std::string lines;
  const char *p = text;
  while (*p) {
    const char *end = std::strchr(p, '\n');
    size_t length = end ? size_t(end - p) : std::strlen(p);
    if (length > 0 && *p != ';') lines += ';';
    lines.append(p, length);
    lines += '\n';
    if (!end) break;
    p = end + 1;
  }
  return lines;
}

namespace {
// Only the text is upper-cased, so `word` must be given in upper case; a text shorter than the
// word fails at its terminating zero.
bool StartsWithNoCase(const char *text, const char *word) {
  for (; *word; ++text, ++word) {
    char c = *text;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != *word) return false;
  }
  return true;
}

// Skips only spaces and tabs, unlike ParseHex, which skips all whitespace.
const char *SkipBlanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Hexadecimal number as scanf's "%X" takes it: blanks, an optional sign, an
// optional "0x", at least one digit. The value wraps like the C runtime's.
bool ParseHex(const char *text, uint64_t &value) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // "0x" is skipped only when a hex digit follows, so "0x" alone reads as the digit 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(uint8_t(p[2]))) p += 2;
  uint64_t v = 0;
  int digits = 0;
  for (;; ++p, ++digits) {
    char c = *p;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    // Shifting drops the high digits, so of more than 16 digits only the last 16 count.
    v = v << 4 | uint64_t(d);
  }
  if (digits == 0) return false;
  // A minus sign gives the two's-complement negation: "-1" yields all 64 bits set.
  value = negative ? uint64_t(0) - v : v;
  return true;
}
}

// Returns the next data line without its line ending or leading blanks, or null at end of file or
// on a read error. Blank lines and lines starting with ';' are always skipped. Before the first
// data line, a line starting with BINARY, or a '#' line whose text starts with it, switches to hex
// mode for good; other '#' lines are skipped. In hex mode only '#' lines are returned, starting
// past the '#'.
const char *TCoefLineReader::Next() {
  while (std::fgets(line, sizeof line, file)) {
    size_t length = std::strlen(line);
    // `cut` marks a final piece that ends the file without a line ending.
    cut = (length == 0 || line[length - 1] != '\n') && std::feof(file);
    // The count advances only when the previous piece ended a line, so a line longer than the
    // buffer, read in several pieces, counts once.
    if (state && lineStart) ++state->line;
    lineStart = length > 0 && line[length - 1] == '\n';
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
    const char *p = SkipBlanks(line);
    hash = *p == '#';
    if (*p == 0 || *p == ';') continue;
    if (hex) {
      if (*p == '#') return p + 1;
      continue;
    }
    if (!begun) {
      if (StartsWithNoCase(p, "BINARY")) {
        hex = true;
        continue;
      }
      if (*p == '#') {
        if (StartsWithNoCase(SkipBlanks(p + 1), "BINARY")) hex = true;
        continue;
      }
      begun = true;
      return p;
    }
    if (*p == '#') continue;
    return p;
  }
  return nullptr;
}

// Decimal parsing always succeeds, and counts below 1 become 0. In hex only the low 32 bits are
// kept, as a signed number, so "FFFFFFFF" is -1 and gives 0. Hex fails only when there is no
// digit.
bool SnParseCoefCount(const char *text, bool hex, int32_t &count) {
  if (!hex) {
    int32_t n = SnStrToL(text);
    count = n < 1 ? 0 : n;
    return true;
  }
  uint64_t v;
  if (!ParseHex(text, v)) return false;
  int32_t n = int32_t(uint32_t(v));
  count = n < 1 ? 0 : n;
  return true;
}

// In hex the 64 bits are taken as the double's bit pattern, the reverse of
// SnFormatCoefficientBits; decimal parsing always succeeds.
bool SnParseCoefValue(const char *text, bool hex, double &value) {
  if (!hex) {
    value = SnStrToD(text);
    return true;
  }
  uint64_t bits;
  if (!ParseHex(text, bits)) return false;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}
