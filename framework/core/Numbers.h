#pragma once
// Locale-independent number reading and writing. Every number that text
// carries in this suite (options, tab files, reports, coefficient and matrix
// files) goes through these, so the process locale never changes a value.

#include <cstdint>
#include <string>

// Like strtod in the "C" locale, but decimal only: leading white space, an
// optional sign, digits with an optional point, an optional exponent. No hex
// floats, no "inf" or "nan". *end is set past the number, or to text when no
// number was taken (then 0 is returned). Out-of-range values give +-HUGE_VAL
// or 0 as strtod does.
double SnStrToD(const char *text, const char **end = nullptr);

// Like strtol with base 10 in the "C" locale, saturating to the 32-bit range
// as the Windows runtime's long does.
int32_t SnStrToL(const char *text, const char **end = nullptr);

// A value that must be one number and nothing else (options, settings):
// true and the value when the whole text, after leading white space, is
// taken by SnStrToL (SnStrToD); false for "48k", "abc" or an empty text.
bool SnParseWholeLong(const char *text, int32_t &value);
bool SnParseWholeDouble(const char *text, double &value);

// printf-style formatting that always uses the "C" locale.
std::string SnFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
