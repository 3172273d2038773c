/*
 * Builds and parses the "*dev:" names that stand for audio devices, checks whether a device spec
 * already appears in a list of specs, and picks a default dither amplitude for each p.d.f.
 */
#include "framework/StreamSpec.h"

#include "framework/DitherTypes.h"
#include "framework/core/Numbers.h"

#include <cstdlib>

std::string DeviceSpecName(int index) { return SnFormat("*dev:%04u", unsigned(index)); }

int DeviceIndexFromSpec(const std::string &name) {
  const char *prefix = "*dev:";
  if (name.compare(0, 5, prefix) != 0) return -1;
  const char *p = name.c_str() + 5;
  // "%u" semantics: optional blanks and sign, then digits; the value wraps
  // to 32 bits, so "*dev:4294967295" reads back as -1.
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return -1;
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + uint32_t(*p - '0');
  if (negative) value = 0u - value;
  return int(value);
}

// Any device entry with the same name counts, so a spec checked against a list that already holds
// it matches itself.
int IsDuplexDevice(const TStreamSpecs &list, const TStreamSpec &spec) {
  if (spec.kind != skDevice) return 0;
  for (const TStreamSpec &s : list)
    if (s.kind == skDevice && s.name == spec.name) return 1;
  return 0;
}

double DefaultDitherAmplitude(TDitherPdf pdf) {
  switch (pdf) {
    case dpTri: return 0.9;
    case dpGauss: return 0.18;
    default: return 0.7;
  }
}
