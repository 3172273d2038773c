/*
 * Implements the polynomial and rational algebra the sections are built from. A polynomial keeps a
 * declared degree that may exceed its effective one. Assignment, Trimmed and the operators work
 * only up to the effective degree, so trailing zero coefficients drop out as results are copied.
 * Compose substitutes a rational into a polynomial term by term, and CRational::Compose divides
 * two such results, so degrees grow with no cancellation.
 */
#include "utilities/SnCoefGen/Polynomial.h"

#include <algorithm>

CPolynomial::CPolynomial(std::initializer_list<double> coefficients) {
  // An empty list keeps the default constant 0 of degree 0.
  if (coefficients.size() == 0) return;
  c.assign(coefficients);
  degree = int32_t(c.size()) - 1;
}

CPolynomial &CPolynomial::operator=(const CPolynomial &q) {
  if (this != &q) {
    int32_t n = q.EffectiveDegree();
    c.assign(q.c.begin(), q.c.begin() + n + 1);
    degree = n;
  }
  return *this;
}

// Coefficient 0 is never inspected, so a constant and the zero polynomial both give 0.
int32_t CPolynomial::EffectiveDegree() const {
  for (int32_t k = degree; k > 0; --k)
    if (c[size_t(k)] != 0.0) return k;
  return 0;
}

void CPolynomial::Extend(int32_t k) {
  if (degree >= k) return;
  c.resize(size_t(k) + 1, 0.0);
  degree = k;
}

CPolynomial CPolynomial::Trimmed() const {
  CPolynomial t;
  t = *this;
  return t;
}

std::complex<double> CPolynomial::Evaluate(std::complex<double> z) const {
  std::complex<double> s = 0.0;
  for (int32_t k = EffectiveDegree(); k >= 0; --k) s = s * z + c[size_t(k)];
  return s;
}

// Each step multiplies the running numerator and denominator by D, so every term shares D^k.
// Example: p = 1 + 2x gives num = D·1 + 2·N over den = D.
CRational CPolynomial::Compose(const CRational &r) const {
  CRational result(CPolynomial{c[0]});
  CPolynomial power{1.0};
  int32_t n = EffectiveDegree();
  for (int32_t k = 1; k <= n; ++k) {
    power = r.num * power;
    result.num = r.den * result.num;
    result.num = (c[size_t(k)] * power) + result.num;
    result.den = r.den * result.den;
  }
  return result;
}

CPolynomial operator+(const CPolynomial &p, const CPolynomial &q) {
  // Extend only grows, so the sum covers the longer of p and q.
  CPolynomial sum = q.Trimmed();
  int32_t n = p.EffectiveDegree();
  sum.Extend(n);
  for (int32_t k = 0; k <= n; ++k) sum.c[size_t(k)] += p.c[size_t(k)];
  return sum;
}

CPolynomial operator*(const CPolynomial &p, const CPolynomial &q) {
  int32_t np = p.EffectiveDegree(), nq = q.EffectiveDegree();
  CPolynomial product;
  // The product starts as the zero constant; Extend sizes it for every index i + j.
  product.Extend(np + nq);
  for (int32_t i = 0; i <= np; ++i)
    for (int32_t j = 0; j <= nq; ++j) product.c[size_t(i + j)] += q.c[size_t(j)] * p.c[size_t(i)];
  return product;
}

CPolynomial &operator*=(CPolynomial &p, const CPolynomial &q) {
  p = q * p;
  return p;
}

CPolynomial operator*(double x, const CPolynomial &p) {
  CPolynomial scaled = p.Trimmed();
  for (double &v : scaled.c) v *= x;
  return scaled;
}

CRational CRational::Compose(const CRational &h, const CRational &r) {
  return h.num.Compose(r) / h.den.Compose(r);
}

void CRational::DivideBy(double x) {
  if (x == 0.0) return;
  for (int32_t k = 0, n = num.EffectiveDegree(); k <= n; ++k) num.c[size_t(k)] /= x;
  for (int32_t k = 0, n = den.EffectiveDegree(); k <= n; ++k) den.c[size_t(k)] /= x;
}

void CRational::Normalize() {
  int32_t n = num.EffectiveDegree(), d = den.EffectiveDegree();
  // den's leading coefficient is zero only for the zero polynomial, and DivideBy then does
  // nothing.
  DivideBy(n >= d ? den.c[size_t(d)] : num.c[size_t(n)]);
}

std::complex<double> CRational::Evaluate(std::complex<double> z) const {
  return num.Evaluate(z) / den.Evaluate(z);
}

CRational operator+(const CRational &a, const CRational &b) {
  CRational sum;
  sum.num = a.num * b.den + a.den * b.num;
  sum.den = a.den * b.den;
  return sum;
}

// (a/b)/(c/d) becomes (a·d)/(b·c), with no common factor cancelled.
CRational operator/(const CRational &x, const CRational &y) {
  CRational quotient;
  quotient.num = y.den * x.num;
  quotient.den = y.num * x.den;
  return quotient;
}
