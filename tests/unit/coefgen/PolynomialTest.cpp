/*
 * Checks a polynomial type that stores coefficients lowest power first, and a rational type built
 * from a numerator and a denominator polynomial. The tests cover declared versus effective degree,
 * trimming of trailing zero coefficients, Horner evaluation, composition with a first-order ratio,
 * and rational normalisation.
 */
#include "utilities/SnCoefGen/Polynomial.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Copies the coefficient container so gtest compares whole sequences.
std::vector<double> Coefs(const CPolynomial &p) { return std::vector<double>(p.c.begin(), p.c.end()); }
}

TEST(Polynomial, EffectiveDegreeIgnoresLeadingZeros) {
  EXPECT_EQ(CPolynomial().EffectiveDegree(), 0);
  // The declared degree counts trailing zero coefficients, so four coefficients give degree 3; the
  // effective degree drops them, leaving 1 + 2x.
  CPolynomial p{1, 2, 0, 0};
  EXPECT_EQ(p.degree, 3);
  EXPECT_EQ(p.EffectiveDegree(), 1);
  CPolynomial q;
  q = p;  // assignment trims
  EXPECT_EQ(q.degree, 1);
  EXPECT_EQ(Coefs(q), (std::vector<double>{1, 2}));
  q.Extend(3);
  EXPECT_EQ(Coefs(q), (std::vector<double>{1, 2, 0, 0}));
  // Extend never shrinks: asking for degree 1 keeps degree 3.
  q.Extend(1);
  EXPECT_EQ(q.degree, 3);
}

TEST(Polynomial, SumsAndProductsGrowByEffectiveDegrees) {
  // (1 + x)(1 − x) = 1 − x², so the product's degree is the sum of the effective degrees.
  CPolynomial product = CPolynomial{1, 1} * CPolynomial{1, -1};
  EXPECT_EQ(product.degree, 2);
  EXPECT_EQ(Coefs(product), (std::vector<double>{1, 0, -1}));

  // The sum takes the larger effective degree, 3, not the declared 4.
  CPolynomial sum = CPolynomial{1, 2, 0} + CPolynomial{0, 0, 0, 5, 0};
  EXPECT_EQ(Coefs(sum), (std::vector<double>{1, 2, 0, 5}));

  CPolynomial p{2, 1};
  p *= CPolynomial{0, 1};
  EXPECT_EQ(Coefs(p), (std::vector<double>{0, 2, 1}));
  // Scaling also trims: 3·(1 + 2x + 0x²) comes back with degree 1.
  EXPECT_EQ(Coefs(3.0 * CPolynomial{1, 2, 0}), (std::vector<double>{3, 6}));
}

TEST(Polynomial, EvaluateByHorner) {
  std::complex<double> v = CPolynomial{1, 1}.Evaluate({0, 1});
  EXPECT_EQ(v, std::complex<double>(1, 1));
  // 1 + 2·2 + 3·4 = 17; the zero top coefficient adds nothing.
  EXPECT_EQ((CPolynomial{1, 2, 3, 0}.Evaluate(2.0)), std::complex<double>(17, 0));
}

TEST(Polynomial, ComposeKeepsTheCommonDenominator) {
  CRational r;
  r.num = CPolynomial{-1, 1};
  r.den = CPolynomial{1, 1};
  // 1 + r² with r = (x − 1)/(x + 1) is ((x + 1)² + (x − 1)²)/(x + 1)², which is 2 + 2x² over 1 +
  // 2x + x².
  CRational result = CPolynomial{1, 0, 1}.Compose(r);
  EXPECT_EQ(Coefs(result.num), (std::vector<double>{2, 0, 2}));
  EXPECT_EQ(Coefs(result.den), (std::vector<double>{1, 2, 1}));

  // A quadratic over a quadratic composed with a first-order ratio: both sides
  // of degree 4, the shared factor D² not cancelled.
  CRational h;
  h.num = CPolynomial{1, 0, 1};
  h.den = CPolynomial{1, 1, 1};
  CRational section = CRational::Compose(h, r);
  EXPECT_EQ(section.num.EffectiveDegree(), 4);
  EXPECT_EQ(section.den.EffectiveDegree(), 4);
  // Away from its poles it equals H at s = (z − 1) / (z + 1).
  std::complex<double> z(0.3, 0.4);
  std::complex<double> s = (z - 1.0) / (z + 1.0);
  EXPECT_NEAR(std::abs(section.Evaluate(z) - (s * s + 1.0) / (s * s + s + 1.0)), 0.0, 1e-12);
}

TEST(Polynomial, RationalSumQuotientAndNormalisation) {
  CRational half(0.5);
  CRational sum = half + CRational(CPolynomial{0, 1});
  EXPECT_EQ(Coefs(sum.num), (std::vector<double>{0.5, 1}));
  EXPECT_EQ(Coefs(sum.den), (std::vector<double>{1}));

  CRational q = CRational(CPolynomial{1, 1}) / CRational(CPolynomial{2});
  EXPECT_EQ(Coefs(q.num), (std::vector<double>{1, 1}));
  EXPECT_EQ(Coefs(q.den), (std::vector<double>{2}));

  CRational r;
  r.num = CPolynomial{2};
  r.den = CPolynomial{4, 8};
  CRational unchanged = r;
  // Dividing by zero leaves both polynomials as they were.
  unchanged.DivideBy(0);
  EXPECT_EQ(Coefs(unchanged.num), (std::vector<double>{2}));
  EXPECT_EQ(Coefs(unchanged.den), (std::vector<double>{4, 8}));
  r.Normalize();  // numerator of lower degree: divided by its leading coefficient
  EXPECT_EQ(Coefs(r.num), (std::vector<double>{1}));
  EXPECT_EQ(Coefs(r.den), (std::vector<double>{2, 4}));

  CRational same;
  same.num = CPolynomial{2, 2};
  same.den = CPolynomial{4, 4};
  // With equal degrees, both sides are divided by the denominator's leading coefficient 4: 2/4 =
  // 0.5 and 4/4 = 1.
  same.Normalize();
  EXPECT_EQ(Coefs(same.num), (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(Coefs(same.den), (std::vector<double>{1, 1}));
}
