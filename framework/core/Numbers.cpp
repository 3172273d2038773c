/*
 * Parses decimal numbers and formats text without consulting the process locale. SnStrToD scans
 * the accepted syntax by hand, then hands the scanned span to std::from_chars. SnStrToL adds up
 * the digits itself. The whole-text checks wrap both parsers, and SnFormat runs vsnprintf under a
 * cached "C" locale.
 */
#include "framework/core/Numbers.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}

double SnStrToD(const char *text, const char **end) {
  const char *p = text;
  if (end) *end = text;
  if (!p) return 0.0;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') { negative = *p == '-'; ++p; }
  const char *start = p;
  int digits = 0;
  while (IsDigit(*p)) { ++p; ++digits; }
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) { ++p; ++digits; }
  }
  // With no digit before or after the point nothing is taken, so *end stays at text.
  if (digits == 0) return 0.0;
  // An exponent counts only with at least one digit: "2e" or "2e+" ends before the 'e'.
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  double value = 0.0;
  auto result = std::from_chars(start, p, value, std::chars_format::general);
  // Tiny means a nonzero mantissa with a negative exponent. "1e-400" gives 0 and "1e400" gives
  // HUGE_VAL, and the sign is applied afterwards.
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; mirror strtod's range results.
    bool tiny = false;
    for (const char *q = start; q < p && *q != 'e' && *q != 'E'; ++q)
      if (IsDigit(*q) && *q != '0') { tiny = true; break; }
    const char *e = start;
    while (e < p && *e != 'e' && *e != 'E') ++e;
    tiny = tiny && e < p && e[1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  if (end) *end = p;
  return negative ? -value : value;
}

int32_t SnStrToL(const char *text, const char **end) {
  const char *p = text;
  if (end) *end = text;
  if (!p) return 0;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') { negative = *p == '-'; ++p; }
  if (!IsDigit(*p)) return 0;
  int64_t value = 0;
  bool saturated = false;
  while (IsDigit(*p)) {
    if (!saturated) {
      value = value * 10 + (*p - '0');
      // Accumulation stops past INT32_MAX + 1, so a long digit run cannot overflow int64, and
      // "-2147483648" still fits before negation. The digits that follow are still consumed.
      if (value > int64_t(INT32_MAX) + 1) saturated = true;
    }
    ++p;
  }
  if (end) *end = p;
  if (negative) {
    value = -value;
    if (saturated || value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
  }
  if (saturated || value > INT32_MAX) return INT32_MAX;
  return int32_t(value);
}

bool SnParseWholeLong(const char *text, int32_t &value) {
  const char *end = text;
  int32_t v = SnStrToL(text, &end);
  // Trailing characters, white space included, make the text fail.
  if (end == text || *end != '\0') return false;
  value = v;
  return true;
}

bool SnParseWholeDouble(const char *text, double &value) {
  const char *end = text;
  double v = SnStrToD(text, &end);
  if (end == text || *end != '\0') return false;
  value = v;
  return true;
}

std::string SnFormat(const char *fmt, ...) {
  // uselocale switches only the calling thread, and the old locale is restored below.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  locale_t old = uselocale(cLocale);
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The measuring pass would consume its va_list, so it gets a copy.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // The extra byte is for the terminator that vsnprintf writes. A count of n <= 0 leaves the
    // result empty.
    out.resize(size_t(n) + 1);
    vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(size_t(n));
  }
  va_end(args);
  uselocale(old);
  return out;
}
