#pragma once
// Option values that must be wholly one decimal number: "48k", "abc", "inf"
// or a file name such as "1.wav" are not numbers.

#include <cstdint>

#include "framework/core/Numbers.h"

inline bool WholeReal(const char *text, double &value) {
  const char *end = text;
  const double v = SnStrToD(text, &end);
  if (end == text || *end != '\0') return false;
  value = v;
  return true;
}

// Saturated to the 32-bit range, as the Windows runtime's long is.
inline bool WholeInteger(const char *text, int32_t &value) {
  const char *end = text;
  const int32_t v = SnStrToL(text, &end);
  if (end == text || *end != '\0') return false;
  value = v;
  return true;
}
