#pragma once
// Real polynomials and ratios of polynomials, the algebra every filter
// section is built with. Nothing here cancels common factors: the designs
// rely on the degrees growing exactly as the products and compositions say.

#include <complex>
#include <cstdint>
#include <vector>

class CRational;

class CPolynomial {
public:
  CPolynomial() = default;
  // c[k] is the coefficient of the k-th power; the declared degree is the
  // list's length - 1 (an empty list gives the constant 0).
  CPolynomial(std::initializer_list<double> coefficients);
  CPolynomial(const CPolynomial &src) = default;
  // Becomes q trimmed to its effective degree.
  CPolynomial &operator=(const CPolynomial &q);

  // The highest power whose coefficient is not zero; 0 for the zero polynomial.
  int32_t EffectiveDegree() const;
  // Grows to degree k, the new coefficients 0; never shrinks.
  void Extend(int32_t k);
  std::complex<double> Evaluate(std::complex<double> z) const;
  // p(R) = Σ c[k]·N^k·D^(n−k) / D^n for R = N/D, never reduced.
  CRational Compose(const CRational &r) const;
  // A copy holding coefficients 0 to the effective degree only.
  CPolynomial Trimmed() const;

  int32_t degree = 0;
  std::vector<double> c = std::vector<double>(1, 0.0);
};

CPolynomial operator+(const CPolynomial &p, const CPolynomial &q);
// Coefficient k sums q[j]·p[i] over i + j = k with i rising, then j rising.
CPolynomial operator*(const CPolynomial &p, const CPolynomial &q);
// p becomes q·p.
CPolynomial &operator*=(CPolynomial &p, const CPolynomial &q);
CPolynomial operator*(double x, const CPolynomial &p);

// One filter section num/den.
class CRational {
public:
  CRational() : den({1.0}) {}
  explicit CRational(const CPolynomial &p) : num(p.Trimmed()), den({1.0}) {}
  explicit CRational(double x) : num({x}), den({1.0}) {}
  CRational(const CRational &src) : num(src.num.Trimmed()), den(src.den.Trimmed()) {}
  CRational &operator=(const CRational &src) {
    num = src.num;
    den = src.den;
    return *this;
  }

  // H.num(R) / H.den(R), formed by operator/.
  static CRational Compose(const CRational &h, const CRational &r);
  // Divides both sides up to their effective degrees; 0 does nothing.
  void DivideBy(double x);
  // Divides by den's leading coefficient, or by num's when num's effective
  // degree is the lower one.
  void Normalize();
  std::complex<double> Evaluate(std::complex<double> z) const;

  CPolynomial num;
  CPolynomial den;
};

CRational operator+(const CRational &a, const CRational &b);
CRational operator/(const CRational &x, const CRational &y);
