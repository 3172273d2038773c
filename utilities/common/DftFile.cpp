#include "utilities/common/DftFile.h"

#include "framework/core/Numbers.h"

#include <cmath>
#include <cstring>

namespace {

void AppendSide(const char *name, int32_t count, const std::vector<double> &values,
                std::string &text) {
  text += kCoefSeparator;
  text += SnFormat("%-26d    ; number of %s-coefficients\n", count, name);
  for (int32_t i = 0; i < count; ++i)
    text += SnFormatCoefficient(values[size_t(i)]) + SnFormat("    ; %s[%d]\n", name, count - 1 - i);
}

void AppendBits(int32_t count, const std::vector<double> &values, std::string &text) {
  text += SnFormat("#%04X\n", unsigned(count));
  for (int32_t i = 0; i < count; ++i) text += SnFormatCoefficientBits(values[size_t(i)]) + '\n';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A hexadecimal number that fills its field: digits, then the end of the
// line, a blank or a comment. Anything else (such as a stray "#BINARY" line
// inside a block) is not taken for a number.
bool ParseHexField(const char *p, uint64_t limit, uint64_t &value) {
  while (IsBlank(*p)) ++p;
  value = 0;
  int digits = 0;
  for (int d; (d = HexDigit(*p)) >= 0; ++p, ++digits) {
    if (value > (limit - uint64_t(d)) / 16) return false;
    value = value * 16 + uint64_t(d);
  }
  return digits > 0 && (*p == 0 || IsBlank(*p) || *p == ';');
}

enum class TItem { numeratorCount, numerator, denominatorCount, denominator };

}  // namespace

void WriteDftSection(const char *header, const TFilterCoefs &coefs, std::string &text) {
  text += "#BINARY.01\n\n";
  text += SnCommentLines(header, ";Digital filter\n");
  AppendSide("a", coefs.na, coefs.a, text);
  AppendSide("b", coefs.nb, coefs.b, text);
  text += kCoefSeparator;
  text += '\n';
  AppendBits(coefs.na, coefs.a, text);
  AppendBits(coefs.nb, coefs.b, text);
  text += '\n';
}

int ReadDftFilter(FILE *file, TFilterCoefs &coefs, TCoefFileState *state) {
  coefs.Clear();
  TCoefLineReader reader(file, state);
  TItem item = TItem::numeratorCount;
  int32_t index = 0;
  while (const char *data = reader.Next()) {
    const bool hex = reader.Hex();
    // The writer ends every line; a hexadecimal line cut off by the end of
    // the file is damage, not a shorter number. (Hand-written decimal files
    // may well lack the last line feed.)
    if (hex && reader.LastLineCut()) return 0;

    if (item == TItem::numeratorCount || item == TItem::denominatorCount) {
      int64_t count;
      if (hex) {
        uint64_t value;
        if (!ParseHexField(data, 0xFFFFFFFFu, value)) return 0;
        count = int32_t(uint32_t(value));  // the field is a signed 32-bit count
        if (count < 0) return 0;
      } else {
        count = SnStrToL(data);
        if (count < 1) count = 0;
      }
      if (count > kDftMaxCoefficients) return 0;
      index = 0;
      if (item == TItem::numeratorCount) {
        coefs.na = int32_t(count);
        coefs.a.assign(size_t(count), 0.0);
        item = count ? TItem::numerator : TItem::denominatorCount;
        continue;
      }
      coefs.nb = int32_t(count);
      coefs.b.assign(size_t(count), 0.0);
      if (count == 0) return 1;
      item = TItem::denominator;
      continue;
    }

    double value;
    if (hex) {
      uint64_t bits;
      if (!ParseHexField(data, UINT64_MAX, bits)) return 0;
      std::memcpy(&value, &bits, sizeof value);
    } else {
      value = SnStrToD(data);
    }
    // A coefficient that is not finite makes the whole output NaN or full
    // scale: no filter.
    if (!std::isfinite(value)) {
      if (state) state->notFinite = true;
      return 0;
    }
    if (item == TItem::numerator) {
      coefs.a[size_t(index++)] = value;
      if (index == coefs.na) item = TItem::denominatorCount;
      continue;
    }
    coefs.b[size_t(index++)] = value;
    if (index == coefs.nb) return coefs.b[0] != 0.0 ? 1 : 0;
  }
  // The end of the file: fine before a section, a refusal inside one (its
  // missing values would silently become zeros).
  if (std::ferror(file)) return 0;
  return item == TItem::numeratorCount ? 1 : 0;
}
