#include "utilities/common/DftFile.h"

#include "framework/core/Numbers.h"

#include <cstring>
#include <strings.h>

std::string DftFormatValue(double value) {
  std::string text = SnFormat("%+.16E", value);
  // The C runtime writes at least two exponent digits; the file always has
  // three, as the files of the original platform do.
  size_t e = text.find('E');
  if (e != std::string::npos && e + 2 < text.size()) {
    size_t digits = text.size() - (e + 2);
    if (digits < 3) text.insert(e + 2, 3 - digits, '0');
  }
  if (text.size() < 26) text.append(26 - text.size(), ' ');
  return text;
}

namespace {

const char kSeparator[] = ";-----------------------------------------------------------\n";

void AppendHeader(const char *header, std::string &text) {
  if (!header || !*header) {
    text += ";Digital filter\n";
    return;
  }
  const char *p = header;
  while (*p) {
    const char *end = std::strchr(p, '\n');
    size_t length = end ? size_t(end - p) : std::strlen(p);
    if (length > 0 && *p != ';') text += ';';
    text.append(p, length);
    text += '\n';
    if (!end) break;
    p = end + 1;
  }
}

void AppendSide(const char *name, int32_t count, const std::vector<double> &values,
                std::string &text) {
  text += kSeparator;
  text += SnFormat("%-26d    ; number of %s-coefficients\n", count, name);
  for (int32_t i = 0; i < count; ++i)
    text += DftFormatValue(values[size_t(i)]) + SnFormat("    ; %s[%d]\n", name, count - 1 - i);
}

void AppendBits(int32_t count, const std::vector<double> &values, std::string &text) {
  text += SnFormat("#%04X\n", unsigned(count));
  for (int32_t i = 0; i < count; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &values[size_t(i)], sizeof bits);
    text += SnFormat("#%016llX\n", static_cast<unsigned long long>(bits));
  }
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
  AppendHeader(header, text);
  AppendSide("a", coefs.na, coefs.a, text);
  AppendSide("b", coefs.nb, coefs.b, text);
  text += kSeparator;
  text += '\n';
  AppendBits(coefs.na, coefs.a, text);
  AppendBits(coefs.nb, coefs.b, text);
  text += '\n';
}

int ReadDftFilter(FILE *file, TFilterCoefs &coefs) {
  coefs.Clear();
  bool hex = false, dataBegun = false;
  TItem item = TItem::numeratorCount;
  int32_t index = 0;
  char line[2000];
  while (std::fgets(line, sizeof line, file)) {
    size_t length = std::strlen(line);
    // The writer ends every line; a hexadecimal line cut off by the end of
    // the file is damage, not a shorter number. (Hand-written decimal files
    // may well lack the last line feed.)
    bool cutOff = (length == 0 || line[length - 1] != '\n') && std::feof(file);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
    const char *p = line;
    while (IsBlank(*p)) ++p;
    if (*p == 0 || *p == ';') continue;

    const char *data;
    if (hex) {
      if (*p != '#') continue;
      if (cutOff) return 0;
      data = p + 1;
    } else if (!dataBegun) {
      if (strncasecmp(p, "BINARY", 6) == 0) {
        hex = true;
        continue;
      }
      if (*p == '#') {
        const char *q = p + 1;
        while (IsBlank(*q)) ++q;
        if (strncasecmp(q, "BINARY", 6) == 0) hex = true;
        continue;
      }
      dataBegun = true;
      data = p;
    } else {
      if (*p == '#') continue;
      data = p;
    }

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
