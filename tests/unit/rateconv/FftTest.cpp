/*
 * Checks RealFFT and TFftFilter. RealFFT is an in-place real FFT that keeps its tables in
 * caller-owned ip and w arrays. Its packed result holds the DC term in a[0], the term at half the
 * length in a[1], and the real and imaginary parts of bin k in a[2k] and a[2k+1], with a plus sign
 * in the exponent. The inverse (direction −1) is unnormalised and returns the input times n/2.
 * TFftFilter's Split and Merge are checked against direct circular convolutions built on that
 * scaling.
 */
#include "rateconv/lib/ConverterCommon.h"
#include "rateconv/lib/RealFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct TWork {
  // ip starts at zero, which makes the first RealFFT call build the tables. w holds n/2 doubles,
  // and at least one.
  explicit TWork(int n) : ip(size_t(RealFFTWorkInts(n)), 0), w(size_t(std::max(n / 2, 1)), 0.0) {}
  std::vector<int> ip;
  std::vector<double> w;
};

// Direct evaluation of the packed spectrum, in long double.
std::vector<double> NaiveForward(const std::vector<double> &x) {
  const size_t n = x.size();
  std::vector<double> a(n);
  for (size_t k = 0; k <= n / 2; ++k) {
    long double re = 0, im = 0;
    for (size_t j = 0; j < n; ++j) {
      // Reducing j·k mod n keeps the angle within one turn, so the long double cos and sin stay
      // accurate.
      const long double ang = 2.0L * 3.14159265358979323846264338327950288L * ((j * k) % n) / n;
      re += x[j] * std::cos(ang);
      im += x[j] * std::sin(ang);
    }
    // For real input the imaginary parts of bins 0 and n/2 are zero, so their real parts share
    // a[0] and a[1].
    if (k == 0)
      a[0] = double(re);
    else if (k == n / 2)
      a[1] = double(re);
    else {
      a[2 * k] = double(re);
      a[2 * k + 1] = double(im);
    }
  }
  return a;
}

}  // namespace

TEST(RealFft, SmallLengthsGiveTheDocumentedSpectra) {
  {
    TWork t(2);
    std::vector<double> a{3, 5};
    RealFFT(2, 1, a.data(), t.ip.data(), t.w.data());
    // 3 + 5 = 8 and 3 − 5 = −2; the inverse scales by n/2 = 1.
    EXPECT_EQ(a, (std::vector<double>{8, -2}));
    RealFFT(2, -1, a.data(), t.ip.data(), t.w.data());
    EXPECT_EQ(a, (std::vector<double>{3, 5}));
  }
  {
    TWork t(4);
    std::vector<double> a{1, 2, 4, 8};
    RealFFT(4, 1, a.data(), t.ip.data(), t.w.data());
    // DC is 15, the half-length term is 1 − 2 + 4 − 8 = −5, and bin 1 is 1 + 2i − 4 − 8i = −3 −
    // 6i. The inverse then doubles the input (n/2 = 2).
    EXPECT_EQ(a, (std::vector<double>{15, -5, -3, -6}));
    RealFFT(4, -1, a.data(), t.ip.data(), t.w.data());
    EXPECT_EQ(a, (std::vector<double>{2, 4, 8, 16}));
  }
}

TEST(RealFft, MatchesDirectTransformForEveryLengthUpTo512) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-1, 1);
  for (int n = 2; n <= 512; n *= 2) {
    std::vector<double> x(static_cast<size_t>(n));
    for (double &v : x) v = dist(rng);
    const std::vector<double> expect = NaiveForward(x);
    TWork t(n);
    std::vector<double> a = x;
    RealFFT(n, 1, a.data(), t.ip.data(), t.w.data());
    // The error bound grows with n, as the rounding errors of more terms add up.
    for (int i = 0; i < n; ++i) ASSERT_NEAR(a[size_t(i)], expect[size_t(i)], 1e-12 * n) << "n=" << n << " i=" << i;
    RealFFT(n, -1, a.data(), t.ip.data(), t.w.data());
    // The inverse returns the input times n/2, not the input itself.
    for (int i = 0; i < n; ++i) ASSERT_NEAR(a[size_t(i)], x[size_t(i)] * n / 2, 1e-12 * n) << "n=" << n;
  }
}

TEST(RealFft, ImpulsesGiveUnitAndRotatingSpectra) {
  const int n = 1024;
  TWork t(n);
  std::vector<double> a(n, 0.0);
  // An impulse at 0 gives 1 in every bin; k starts at 0 so a[0] is checked, and a[1] is skipped as
  // it holds the half-length term.
  a[0] = 1;
  RealFFT(n, 1, a.data(), t.ip.data(), t.w.data());
  for (int k = 0; k < n / 2; ++k) {
    EXPECT_NEAR(a[size_t(2 * k)], 1.0, 1e-15);
    if (k > 0) {
      EXPECT_NEAR(a[size_t(2 * k + 1)], 0.0, 1e-15);
    }
  }
  std::fill(a.begin(), a.end(), 0.0);
  a[1] = 1;
  RealFFT(n, 1, a.data(), t.ip.data(), t.w.data());
  // An impulse at 1 gives e^{+2pi i k/n} for bin k, which is −1 at k = n/2.
  EXPECT_NEAR(a[1], -1.0, 1e-15);
  for (int k = 1; k < n / 2; ++k) {
    EXPECT_NEAR(a[size_t(2 * k)], std::cos(2 * M_PI * k / n), 1e-15);
    EXPECT_NEAR(a[size_t(2 * k + 1)], std::sin(2 * M_PI * k / n), 1e-15);
  }
}

TEST(RealFft, RoundTripOfLongRandomDataScalesByHalfTheLength) {
  const int n = 131072;
  TWork t(n);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> dist(-1, 1);
  std::vector<double> x(n);
  for (double &v : x) v = dist(rng);
  std::vector<double> a = x;
  RealFFT(n, 1, a.data(), t.ip.data(), t.w.data());
  RealFFT(n, -1, a.data(), t.ip.data(), t.w.data());
  double worst = 0;
  // 65536 is n/2, the round-trip gain.
  for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(a[size_t(i)] / 65536.0 - x[size_t(i)]));
  EXPECT_LT(worst, 1e-14);
}

TEST(RealFft, TablesAreBuiltOnceAndServeShorterLengths) {
  const int n = 256;
  TWork t(n);
  std::vector<double> a(n, 0.0);
  a[3] = 1;
  RealFFT(n, 1, a.data(), t.ip.data(), t.w.data());
  // ip[0] records the table size, n/4, once the tables are built.
  EXPECT_EQ(t.ip[0], n / 4);
  // A poisoned table shows whether the next call rebuilt it.
  const std::vector<double> kept = t.w;
  // A rebuild would overwrite w[5], so finding it unchanged shows the tables were reused.
  t.w[5] = 1e300;
  std::vector<double> b(n, 0.0);
  RealFFT(n, 1, b.data(), t.ip.data(), t.w.data());
  EXPECT_EQ(t.w[5], 1e300);
  t.w = kept;
  // The table of 256 also serves length 64.
  std::vector<double> x(64);
  for (int i = 0; i < 64; ++i) x[size_t(i)] = std::sin(0.3 * i * i);
  std::vector<double> c = x;
  // A shorter length reuses the 256 tables as they are, and ip[0] stays 64.
  RealFFT(64, 1, c.data(), t.ip.data(), t.w.data());
  EXPECT_EQ(t.ip[0], n / 4);
  const std::vector<double> expect = NaiveForward(x);
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(c[size_t(i)], expect[size_t(i)], 1e-12);
  // Zeroing ip[0] forces a rebuild at length 64, after which ip[0] is 64/4 = 16.
  t.ip[0] = 0;
  t.w.assign(t.w.size(), 0.0);
  c = x;
  RealFFT(64, 1, c.data(), t.ip.data(), t.w.data());
  EXPECT_EQ(t.ip[0], 16);
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(c[size_t(i)], expect[size_t(i)], 1e-12);
}

TEST(RealFft, ProductOfSpectraIsCircularConvolution) {
  const int n = 64;
  TWork t(n);
  std::vector<double> x(n), h(n), expect(n, 0.0);
  for (int i = 0; i < n; ++i) {
    x[size_t(i)] = std::cos(0.7 * i) + 0.1 * i;
    h[size_t(i)] = i < 5 ? 1.0 / (i + 1) : 0.0;
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) expect[size_t((i + j) % n)] += x[size_t(i)] * h[size_t(j)];
  RealFFT(n, 1, x.data(), t.ip.data(), t.w.data());
  RealFFT(n, 1, h.data(), t.ip.data(), t.w.data());
  // Bins 0 and n/2 are real, so they multiply directly; the other bins take a complex product.
  x[0] *= h[0];
  x[1] *= h[1];
  for (int k = 2; k < n; k += 2) {
    const double xr = x[size_t(k)], xi = x[size_t(k + 1)];
    x[size_t(k)] = xr * h[size_t(k)] - xi * h[size_t(k + 1)];
    x[size_t(k + 1)] = xr * h[size_t(k + 1)] + xi * h[size_t(k)];
  }
  RealFFT(n, -1, x.data(), t.ip.data(), t.w.data());
  // The inverse's gain of n/2 is undone by 2/n.
  for (int i = 0; i < n; ++i) EXPECT_NEAR(x[size_t(i)] * 2 / n, expect[size_t(i)], 1e-12);
}

// The polyphase branches share one forward transform (Split) or one inverse
// (Merge); both must give the plain circular convolutions of whole blocks.
TEST(FftFilter, SplitAndMergeEqualDirectCircularConvolutions) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> dist(-1, 1);
  const auto circular = [](const std::vector<double> &x, const std::vector<double> &h, int i) {
    const int m = int(x.size());
    double sum = 0;
    // (i − t + m) % m wraps the index without going negative.
    for (int t = 0; t < int(h.size()); ++t) sum += h[size_t(t)] * x[size_t((i - t + m) % m)];
    return sum;
  };
  for (bool avx : {true, false}) {
    for (int m = 4; m <= 16384; m *= 2) {
      // Short filters keep the direct sums cheap; every bin still matters.
      const int taps = std::clamp(m / 3, 1, 300), filters = 3;
      std::vector<std::vector<double>> h(filters, std::vector<double>(size_t(taps))), scaled;
      for (auto &f : h) {
        for (double &v : f) v = dist(rng);
        scaled.push_back(f);
        // Taps scaled by 2/m cancel the n/2 gain of the unnormalised inverse, so outputs are
        // compared against convolutions with the unscaled h.
        for (double &v : scaled.back()) v *= 2.0 / m;
      }
      const TFftFilter filter(m, scaled, avx);
      std::vector<std::vector<double>> x(filters, std::vector<double>(size_t(m)));
      for (auto &xf : x)
        for (double &v : xf) v = dist(rng);

      // Two blocks at once, results block by block.
      std::vector<std::vector<double>> blocks{x[0], x[1]};
      std::vector<double *> blockPtr{blocks[0].data(), blocks[1].data()};
      // Filled with 1e300 so that any output left unwritten fails the check.
      std::vector<std::vector<double>> out(2 * filters, std::vector<double>(size_t(m), 1e300));
      std::vector<double *> outPtr;
      for (auto &o : out) outPtr.push_back(o.data());
      // Outputs are block-major: out[b · filters + f] is block b through filter f.
      filter.Split(blockPtr.data(), 2, outPtr.data());
      for (int b = 0; b < 2; ++b)
        for (int f = 0; f < filters; ++f)
          for (int i = 0; i < m; ++i)
            ASSERT_NEAR(out[size_t(b * filters + f)][size_t(i)], circular(x[size_t(b)], h[size_t(f)], i),
                        1e-12 * m)
                << "split m=" << m << " b=" << b << " f=" << f << " i=" << i << " avx=" << avx;

      // Two sets at once: the second takes the signals in another order.
      std::vector<std::vector<double>> in(x);
      // The second set takes x[1], x[2], x[0] in turn.
      for (int f = 0; f < filters; ++f) in.push_back(x[size_t((f + 1) % filters)]);
      std::vector<double *> inPtr;
      for (auto &v : in) inPtr.push_back(v.data());
      // For each set, the results are summed over f of signal f through filter f and written over
      // the set's first signal.
      filter.Merge(inPtr.data(), 2);
      for (int set = 0; set < 2; ++set)
        for (int i = 0; i < m; ++i) {
          double expect = 0;
          for (int f = 0; f < filters; ++f)
            expect += circular(x[size_t((f + set) % filters)], h[size_t(f)], i);
          ASSERT_NEAR(in[size_t(set * filters)][size_t(i)], expect, 1e-12 * m)
              << "merge m=" << m << " set=" << set << " i=" << i << " avx=" << avx;
        }
    }
  }
}
