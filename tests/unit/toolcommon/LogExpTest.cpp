#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "framework/core/Random.h"
#include "tools/common/LogExp.h"

namespace {
// Distance in units of the last place of `want`.
double Ulps(double got, double want) {
  if (got == want) return 0.0;
  const double a = std::fabs(want);
  return std::fabs(got - want) / (std::nextafter(a, INFINITY) - a);
}

// Random doubles with their exponents spread evenly over [lo, hi] (powers
// of 2), so that every binade has its share.
std::vector<double> Spread(int lo, int hi, size_t n) {
  std::vector<double> v(n);
  SnSeedRand(11);
  for (double &x : v) {
    const double mantissa = 1.0 + SnRand() / 32768.0 + SnRand() / (32768.0 * 32768.0);
    x = std::ldexp(mantissa, lo + SnRand() % (hi - lo + 1));
  }
  return v;
}
}  // namespace

// Across the whole positive range, subnormals included, within an ulp of
// the library's logarithm; the values outside the normal range are the
// library's own.
TEST(LogExp, LogAcrossTheRange) {
  std::vector<double> x = Spread(-1074, 1023, 200000);
  const double edges[] = {0.0,           4.9e-324, DBL_MIN / 3, std::nextafter(DBL_MIN, 0.0),
                          DBL_MIN,       0.5,      std::sqrt(0.5), std::nextafter(std::sqrt(2.0), 0.0),
                          std::sqrt(2.0), 1.0,     std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0),
                          2.0,           DBL_MAX,  INFINITY,    -1.0, NAN};
  x.insert(x.begin(), std::begin(edges), std::end(edges));
  std::vector<double> y(x.size());
  LogValues(x.data(), y.data(), x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double want = std::log(x[i]);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(y[i])) << x[i];
    } else if (!(x[i] >= DBL_MIN && x[i] <= DBL_MAX) || x[i] == 1.0) {
      EXPECT_EQ(y[i], want) << x[i];
    } else {
      ASSERT_LE(Ulps(y[i], want), 1.0) << x[i];
    }
  }
}

// From far below the smallest result to beyond the largest: within an ulp
// where the result is normal, the library's own outside; e^0 is exactly 1
// (the curve's gain at and above the reference rests on it).
TEST(LogExp, ExpAcrossTheRange) {
  std::vector<double> x(200000);
  SnSeedRand(12);
  for (double &v : x) v = -760.0 + 1485.0 * (SnRand() * 32768.0 + SnRand()) / (32768.0 * 32768.0);
  const double edges[] = {0.0,    -0.0,   1e-300, -1e-300, -708.0, std::nextafter(-708.0, -709.0),
                          709.0,  std::nextafter(709.0, 710.0), 709.79, -745.2, 1e6, -1e6,
                          INFINITY, -INFINITY, NAN};
  x.insert(x.begin(), std::begin(edges), std::end(edges));
  std::vector<double> y(x.size());
  ExpValues(x.data(), y.data(), x.size());
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], 1.0);
  for (size_t i = 0; i < x.size(); ++i) {
    const double want = std::exp(x[i]);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(y[i])) << x[i];
    } else if (!(want >= DBL_MIN && want <= DBL_MAX)) {
      EXPECT_EQ(y[i], want) << x[i];
    } else {
      ASSERT_LE(Ulps(y[i], want), 1.0) << x[i];
    }
  }
}

// A value gives the same bits wherever it sits: alone, in a short tail or
// in the body of a longer array, and with the result written over it.
TEST(LogExp, SameResultAnywhereInTheArray) {
  const std::vector<double> levels = {0.3, 1e-5, 0.999, 4e-320, 0.0, 0.77, 2e-3, 0.5, 0.01};
  for (int kind = 0; kind < 2; ++kind) {
    auto run = kind ? ExpValues : LogValues;
    std::vector<double> x = levels;
    if (kind)
      for (double &v : x) v = std::log(v + 1e-9) * 3.1;
    std::vector<double> all(x.size());
    run(x.data(), all.data(), x.size());
    for (size_t n = 1; n <= x.size(); ++n) {
      std::vector<double> part(x.begin(), x.begin() + n);
      run(part.data(), part.data(), n);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(part[i], all[i]) << kind << " " << n << " " << i;
    }
  }
}
