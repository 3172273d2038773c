#include "utilities/SnCoefGen/SectionCheck.h"

#include <algorithm>
#include <cmath>

namespace {

// GCC's binary128: 113 significant bits, 60 more than the doubles checked.
using Quad = __float128;
const Quad kUnit = Quad(1) / (Quad(1ULL << 56) * Quad(1ULL << 57));  // 2^-113

struct QComplex {
  Quad re = 0, im = 0;
};

QComplex operator+(QComplex a, QComplex b) { return {a.re + b.re, a.im + b.im}; }
QComplex operator-(QComplex a, QComplex b) { return {a.re - b.re, a.im - b.im}; }
QComplex operator*(QComplex a, QComplex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
Quad Norm(QComplex a) { return a.re * a.re + a.im * a.im; }
QComplex operator/(QComplex a, QComplex b) {
  Quad n = Norm(b);
  return {(a.re * b.re + a.im * b.im) / n, (a.im * b.re - a.re * b.im) / n};
}
Quad Abs(Quad x) { return x < 0 ? -x : x; }
// |a| from above and from below, without a square root in binary128.
Quad AbsAbove(QComplex a) { return Abs(a.re) + Abs(a.im); }
Quad AbsBelow(QComplex a) { return std::max(Abs(a.re), Abs(a.im)); }
bool Finite(Quad x) { return std::isfinite(double(x)); }

QComplex ToQuad(std::complex<long double> z) { return {Quad(z.real()), Quad(z.imag())}; }

// p(z) by Horner's rule with p'(z) and a bound of the value's rounding error.
struct TValue {
  QComplex p, dp;
  Quad error = 0;
};

TValue Evaluate(const CPolynomial &poly, QComplex z) {
  TValue v;
  int32_t n = poly.EffectiveDegree();
  Quad r = AbsAbove(z), magnitude = 0;
  for (int32_t k = n; k >= 0; --k) {
    v.dp = v.dp * z + v.p;
    v.p = v.p * z + QComplex{Quad(poly.c[size_t(k)]), 0};
    magnitude = magnitude * r + Abs(Quad(poly.c[size_t(k)]));
  }
  // Each step rounds a complex product and a sum: a generous constant.
  v.error = 8 * (n + 2) * kUnit * magnitude;
  return v;
}

std::complex<long double> UnitCirclePoint(double f, double rate) {
  const long double pi = 3.14159265358979323846264338327950288L;
  long double w = 2 * pi * (long double)f / (long double)rate;
  return {std::cos(w), std::sin(w)};
}

// Roots of a polynomial of degree 1 or 2, for starting points.
std::vector<std::complex<long double>> DirectRoots(const CPolynomial &p) {
  int32_t n = p.EffectiveDegree();
  using C = std::complex<long double>;
  if (n == 1) return {C(-(long double)p.c[0] / p.c[1])};
  long double a = p.c[2], b = p.c[1], c = p.c[0];
  C root = std::sqrt(C(b * b - 4 * a * c));
  C q = -(C(b) + (b < 0 ? -root : root)) / 2.0L;
  if (q == C(0)) return {C(0), C(0)};
  return {q / a, C(c) / q};
}

}  // namespace

bool CascadeResponseDb(const std::vector<CRational> &sections, double f, double rate, double &db) {
  QComplex z = ToQuad(UnitCirclePoint(f, rate));
  long double sum = 0;
  for (const CRational &s : sections) {
    TValue num = Evaluate(s.num, z), den = Evaluate(s.den, z);
    long double n2 = (long double)Norm(num.p), d2 = (long double)Norm(den.p);
    // Only values known to a millionth serve: far below the tolerance.
    if (!(n2 > 0) || !(d2 > 0) || !std::isfinite(n2) || !std::isfinite(d2)) return false;
    if ((long double)num.error > 1e-6L * std::sqrt(n2) ||
        (long double)den.error > 1e-6L * std::sqrt(d2))
      return false;
    sum += 10 * (std::log10(n2) - std::log10(d2));
  }
  db = double(sum);
  return true;
}

bool MeetsLimits(const std::vector<CRational> &sections, const TDesignLimits &limits) {
  double db = 0;
  for (double f : limits.passEdges)
    if (!CascadeResponseDb(sections, f, limits.rate, db) ||
        std::abs(db + limits.amax) > kLimitToleranceDb)
      return false;
  for (double f : limits.stopEdges)
    if (!CascadeResponseDb(sections, f, limits.rate, db) || db > -limits.amin + kLimitToleranceDb)
      return false;
  return true;
}

bool ProvenStable(const CPolynomial &p, std::vector<std::complex<double>> guesses) {
  const int32_t n = p.EffectiveDegree();
  if (n == 0) return p.c[0] != 0.0;
  std::vector<QComplex> x;
  if (!guesses.empty()) {
    for (std::complex<double> g : guesses) x.push_back({Quad(g.real()), Quad(g.imag())});
  } else if (n <= 2) {
    for (std::complex<long double> g : DirectRoots(p)) x.push_back(ToQuad(g));
  } else {
    // Aberth's usual start: a circle, turned off the real axis.
    for (int32_t k = 0; k < n; ++k)
      x.push_back(ToQuad(std::polar(0.5L, (2 * k + 0.5L) * 3.14159265358979323846L / n)));
  }
  if (int32_t(x.size()) != n) return false;
  // Distinct points: the inclusion below divides by their differences.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < i; ++j)
      if (Norm(x[size_t(i)] - x[size_t(j)]) == 0) x[size_t(i)].re += Quad(1e-9) * (i + 1);

  // Aberth's iteration polishes the points to the roots in binary128.
  for (int iteration = 0; iteration < 100; ++iteration) {
    Quad largest = 0;
    for (int32_t i = 0; i < n; ++i) {
      TValue v = Evaluate(p, x[size_t(i)]);
      if (Norm(v.p) == 0) continue;
      if (Norm(v.dp) == 0) return false;
      QComplex ratio = v.p / v.dp, sum;
      for (int32_t j = 0; j < n; ++j)
        if (j != i) sum = sum + QComplex{1, 0} / (x[size_t(i)] - x[size_t(j)]);
      QComplex step = ratio / (QComplex{1, 0} - ratio * sum);
      x[size_t(i)] = x[size_t(i)] - step;
      if (!Finite(x[size_t(i)].re) || !Finite(x[size_t(i)].im)) return false;
      largest = std::max(largest, Norm(step) / std::max(Norm(x[size_t(i)]), Quad(1e-30)));
    }
    if (largest < Quad(1e-56)) break;
  }

  // Every root lies in one of the disks |z − x_i| ≤ n·|p(x_i)| /
  // |lead · Π(x_i − x_j)| (j ≠ i); all of them strictly inside the unit circle
  // proves the polynomial stable, whatever the iteration achieved.
  const Quad lead = Abs(Quad(p.c[size_t(n)]));
  for (int32_t i = 0; i < n; ++i) {
    TValue v = Evaluate(p, x[size_t(i)]);
    QComplex product{1, 0};
    for (int32_t j = 0; j < n; ++j)
      if (j != i) product = product * (x[size_t(i)] - x[size_t(j)]);
    Quad below = lead * AbsBelow(product);
    if (!(below > 0)) return false;
    Quad radius = n * (AbsAbove(v.p) + v.error) / below * (1 + Quad(1e-20));
    if (!Finite(radius) || !(radius < 1)) return false;
    Quad outer = 1 - radius;
    if (!(Norm(x[size_t(i)]) * (1 + Quad(1e-30)) < outer * outer)) return false;
  }
  return true;
}

std::vector<std::complex<double>> CascadePoles(const std::vector<CRational> &sections) {
  std::vector<std::complex<double>> poles;
  for (const CRational &s : sections) {
    int32_t n = s.den.EffectiveDegree();
    if (n < 1 || n > 2) return {};
    for (std::complex<long double> p : DirectRoots(s.den)) poles.emplace_back(p);
  }
  return poles;
}
