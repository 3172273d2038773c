#include "utilities/SnCoefGen/Filter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>

namespace {

const double kPi = 3.141592653589793;

// The ceiling of an order formula as an integer; a result that is no finite
// positive number gives 0, one beyond the integer range INT32_MAX.
int32_t OrderFromValue(double n) {
  if (!(n > 0.0)) return 0;
  n = std::ceil(n);
  if (n >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(n);
}

// x of the order formulas: how far the attenuation limit lies beyond the ripple.
double LimitRatio(double eps, double A) { return std::sqrt(1 - A * A) / eps / A; }

double AreaCosh(double y) { return std::log(y + std::sqrt(y * y - 1)); }

// s² + b·s + c composed with R and multiplied into the running result.
void MultiplyQuadratic(CRational &result, double b, double c, const CRational &r) {
  CRational f = CPolynomial{c, b, 1.0}.Compose(r);
  result.num = f.num * result.num;
  result.den = f.den * result.den;
}

// Scales the prototype D so that the section D turned over is -amax dB at
// the unit-circle point z0 of the pass edge.
void ScaleChebyshev(CRational &d, std::complex<double> z0, double eps) {
  double L = std::abs(d.Evaluate(z0));
  double M = std::sqrt(eps * eps + 1);
  for (double &v : d.num.c) v /= L / M;
}

CRational Ratio(const CPolynomial &num, const CPolynomial &den) {
  CRational r;
  r.num = num;
  r.den = den;
  return r;
}

CRational TurnedOver(const CRational &d) { return Ratio(d.den, d.num); }

// R = (z − 1) / (w·z + w): the bilinear substitution for s with the
// frequency w mapped to s = j.
CRational Bilinear(double w) { return Ratio(CPolynomial{-1.0, 1.0}, CPolynomial{w, w}); }

}  // namespace

double WarpedFrequency(double f, double rate) { return std::tan(f * kPi / rate); }

double LoHiSelectivity(double rate, double fpass, double fstop) {
  double wp = WarpedFrequency(fpass, rate), ws = WarpedFrequency(fstop, rate);
  return std::max(wp, ws) / std::min(wp, ws);
}

double BandSelectivity(int32_t type, double rate, double fpass1, double fpass2, double fstop1,
                       double fstop2) {
  double wp1 = WarpedFrequency(fpass1, rate), wp2 = WarpedFrequency(fpass2, rate);
  double B = wp2 - wp1, W = wp1 * wp2;
  // The prototype frequency each stop edge maps to; the pass edges map to 1.
  // Edges symmetric about sqrt(W) after warping both give (ws2 − ws1) / B;
  // otherwise the nearer edge decides, so that both meet the attenuation.
  double g = HUGE_VAL;
  for (double f : {fstop1, fstop2}) {
    double ws = WarpedFrequency(f, rate);
    double omega = std::abs(ws * ws - W) / (B * ws);
    g = std::min(g, type == ftBandStop ? 1 / omega : omega);
  }
  return g;
}

int32_t ButterworthOrder(double g, double eps, double A) {
  return OrderFromValue(std::log(LimitRatio(eps, A)) / std::log(g));
}

int32_t ChebyshevOrder(double fLow, double fHigh, double eps, double A) {
  return OrderFromValue(AreaCosh(LimitRatio(eps, A)) / AreaCosh(fHigh / fLow));
}

CRational ButterworthPrototype(int32_t n, const CRational &r) {
  double theta = (kPi / 2) / n;
  CRational result = n % 2 ? r + CRational(1.0) : CRational(1.0);
  for (int32_t k = n % 2 ? 2 : 1; k <= n - 1; k += 2)
    MultiplyQuadratic(result, 2 * std::cos(k * theta), 1.0, r);
  return result;
}

CRational ChebyshevPrototype(int32_t n, const CRational &r, double eps) {
  double theta = (kPi / 2) / n;
  double c = 1 / eps;
  double phi = std::log(std::sqrt(c * c + 1) + c) / n;
  double sh = std::sinh(phi), ch = std::cosh(phi);
  CRational result = n % 2 ? r + CRational(sh) : CRational(1.0);
  for (int32_t k = n % 2 ? 2 : 1; k <= n - 1; k += 2) {
    double o = std::cos(k * theta) * sh;
    double m = std::sin(k * theta) * ch;
    MultiplyQuadratic(result, 2 * o, m * m + o * o, r);
  }
  return result;
}

CRational CLoHiFilter::DesignLoHi(int32_t approximation, int32_t type, double rate, double fpass,
                                  double fstop, double eps, double A) {
  double wp = WarpedFrequency(fpass, rate);
  double g = LoHiSelectivity(rate, fpass, fstop);
  int32_t n = approximation == apChebyshev ? ChebyshevOrder(1, g, eps, A) : ButterworthOrder(g, eps, A);
  CRational r = Bilinear(wp);
  if (type == ftHighPass) r = TurnedOver(r);
  CRational d;
  if (approximation == apChebyshev) {
    d = ChebyshevPrototype(n, r, eps);
    ScaleChebyshev(d, std::complex<double>(1, wp) / std::complex<double>(1, -wp), eps);
  } else {
    r.num = std::pow(eps, 1.0 / n) * r.num;
    d = ButterworthPrototype(n, r);
  }
  return TurnedOver(d);
}

CRational CBandFilter::DesignBand(int32_t type, double rate, double fpass1, double fpass2,
                                  double fstop1, double fstop2, double eps, double A,
                                  int32_t approximation) {
  double wp1 = WarpedFrequency(fpass1, rate), wp2 = WarpedFrequency(fpass2, rate);
  double g = BandSelectivity(type, rate, fpass1, fpass2, fstop1, fstop2);
  int32_t n = approximation == apChebyshev ? ChebyshevOrder(1, g, eps, A) : ButterworthOrder(g, eps, A);
  double B = wp2 - wp1, W = wp1 * wp2;
  if (approximation != apChebyshev) {
    double E = std::pow(eps, 1.0 / n);
    B = type == ftBandStop ? B * E : B / E;
  }
  CPolynomial P{1 + W, 2 * (W - 1), 1 + W}, T{-B, 0.0, B};
  CRational r = type == ftBandStop ? Ratio(T, P) : Ratio(P, T);
  CRational d;
  if (approximation == apChebyshev) {
    d = ChebyshevPrototype(n, r, eps);
    std::complex<double> z0 = std::complex<double>(1 - W, std::sqrt(B * B + 4 * W)) /
                              std::complex<double>(1 + W, -B);
    ScaleChebyshev(d, z0, eps);
  } else {
    d = ButterworthPrototype(n, r);
  }
  return TurnedOver(d);
}

CRational CBellFilter::DesignBellSection(double rate, const CBellBand &band) {
  if (band.gain == 0.0) return CRational(1.0);
  CRational r = Bilinear(WarpedFrequency(band.frequency, rate));
  double m = std::pow(10.0, band.gain / 20);
  double o = m != 1 ? (1 - std::sqrt(1 - m + m * m)) / (1 - m) : 0.5;
  CRational h = Ratio(CPolynomial{1.0, o * (2 - o) / band.Q, 1.0},
                      CPolynomial{1.0, (1 - o * o) / band.Q, 1.0});
  return CRational::Compose(h, r);
}

CRational CNotchFilter::DesignNotchSection(double rate, double frequency, double Q) {
  CRational h = Ratio(CPolynomial{1.0, 0.0, 1.0}, CPolynomial{1.0, 1.0 / Q, 1.0});
  return CRational::Compose(h, Bilinear(WarpedFrequency(frequency, rate)));
}
