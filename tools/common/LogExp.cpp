#include "tools/common/LogExp.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/core/WideClones.h"

namespace {
// The bit patterns of four doubles (TQuad); the plain form splits them into
// SSE2 pairs, the wide one takes them in one register (SN_WIDE_CLONES). A
// cast between the two reinterprets the bits. The formulas are written
// out in the loops themselves so that each clone compiles them for its own
// width.
typedef uint64_t TQuadBits __attribute__((vector_size(32)));

constexpr double Ln2Hi = 6.93147180369123816490e-01;  // 32 low bits zero: k * Ln2Hi is exact
constexpr double Ln2Lo = 1.90821492927058770002e-10;

// Four values of x from i on, a short tail padded with 1 (in range for both
// functions), and back.
inline size_t LoadQuad(const double *x, size_t i, size_t n, TQuad &v) {
  if (n - i >= 4) {
    std::memcpy(&v, x + i, sizeof v);
    return 4;
  }
  double pad[4] = {1.0, 1.0, 1.0, 1.0};
  for (size_t j = 0; i + j < n; ++j) pad[j] = x[i + j];
  std::memcpy(&v, pad, sizeof v);
  return n - i;
}

inline void StoreQuad(const TQuad &v, size_t count, double *y) {
  if (count == 4) std::memcpy(y, &v, sizeof v);
  else
    for (size_t j = 0; j < count; ++j) y[j] = v[j];
}
}  // namespace

namespace {
// x = 2^k (1 + f) with 1 + f in [sqrt(1/2), sqrt(2)); with s = f / (2 + f),
// ln(1 + f) = 2s + 2s^3/3 + ..., the tail after 2s a polynomial in s^2
// fitted to below an ulp, and f - f^2/2 kept apart from it, which holds
// the error near one ulp. Lanes outside the normal positive range come from
// std::log (0 and subnormal levels after silence; nothing else reaches
// here from the tools), a branch that is almost never taken.
SN_WIDE_CLONES void LogQuads(const double *x, double *y, size_t n) {
  constexpr uint64_t Mantissa = 0x000fffffffffffffULL, Hidden = 0x0010000000000000ULL;
  constexpr uint64_t Sqrt2Mantissa = 0x0006a09e667f3bcdULL;
  constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                   Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                   Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                   Lg7 = 1.479819860511658591e-01;
  for (size_t i = 0; i < n; i += 4) {
    TQuad v;
    const size_t count = LoadQuad(x, i, n, v);
    const TQuadBits u = reinterpret_cast<TQuadBits>(v);
    const TQuadBits m = u & Mantissa;
    // Mantissas at or above sqrt(2) are halved (exponent 0x3fe instead of
    // 0x3ff), which keeps |f| below 0.42 and moves one into k.
    const TQuadBits half = (m + (Hidden - Sqrt2Mantissa)) & Hidden;
    const TQuad f = reinterpret_cast<TQuad>(m | (half ^ 0x3ff0000000000000ULL)) - 1.0;
    // The biased exponent into a double as the low bits of 2^52: SSE2 has
    // no conversion from 64-bit integers.
    const TQuadBits biased = (u >> 52) + (half >> 52);
    const TQuad k = reinterpret_cast<TQuad>(biased | 0x4330000000000000ULL) - (0x1p52 + 1023.0);
    const TQuad s = f / (2.0 + f);
    const TQuad z = s * s, w = z * z;
    const TQuad r = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7))) + w * (Lg2 + w * (Lg4 + w * Lg6));
    const TQuad hfsq = 0.5 * f * f;
    TQuad out = k * Ln2Hi - ((hfsq - (s * (hfsq + r) + k * Ln2Lo)) - f);
    for (size_t j = 0; j < count; ++j)
      if (!(v[j] >= DBL_MIN && v[j] <= DBL_MAX)) [[unlikely]] out[j] = std::log(v[j]);
    StoreQuad(out, count, y + i);
  }
}

// x = k ln 2 + r with |r| <= ln(2)/2, ln 2 split so that r is exact to well
// below an ulp; e^r = 1 + r + r c / (2 - c) with c a polynomial in r^2,
// then scaled by 2^k made from k's bits. Within [-708, 709] both 2^k and
// the result are normal numbers; beyond, and for NaN, std::exp.
SN_WIDE_CLONES void ExpQuads(const double *x, double *y, size_t n) {
  constexpr double InvLn2 = 1.44269504088896338700e+00;
  // Added and taken away, rounds to an integer, which is then also the low
  // bits of the sum.
  constexpr double Shifter = 0x1.8p52;
  constexpr uint64_t ShifterBits = 0x4338000000000000ULL;
  constexpr double P1 = 1.66666666666666019037e-01, P2 = -2.77777777770155933842e-03,
                   P3 = 6.61375632143793436117e-05, P4 = -1.65339022054652515390e-06,
                   P5 = 4.13813679705723846039e-08;
  for (size_t i = 0; i < n; i += 4) {
    TQuad v;
    const size_t count = LoadQuad(x, i, n, v);
    const TQuad shifted = v * InvLn2 + Shifter;
    const TQuad k = shifted - Shifter;
    const TQuad hi = v - k * Ln2Hi, lo = k * Ln2Lo;
    const TQuad r = hi - lo;
    const TQuad t = r * r;
    const TQuad c = r - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    const TQuad e = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
    const TQuadBits scale = (reinterpret_cast<TQuadBits>(shifted) - ShifterBits + 1023) << 52;
    TQuad out = e * reinterpret_cast<TQuad>(scale);
    for (size_t j = 0; j < count; ++j)
      if (!(v[j] >= -708.0 && v[j] <= 709.0)) [[unlikely]] out[j] = std::exp(v[j]);
    StoreQuad(out, count, y + i);
  }
}
}  // namespace

void LogValues(const double *x, double *y, size_t n) { LogQuads(x, y, n); }
void ExpValues(const double *x, double *y, size_t n) { ExpQuads(x, y, n); }
