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

namespace {

// H(R) for two quadratics in s and R of degree 1: both compositions share
// the denominator (w·z + w)², which cancels. Left in, rounding would place
// the double pole it carries at z = −1 on or just outside the unit circle.
CRational ComposeQuadratics(const CRational &h, const CRational &r) {
  return Ratio(h.num.Compose(r).num, h.den.Compose(r).num);
}

}  // namespace

CRational CBellFilter::DesignBellSection(double rate, const CBellBand &band) {
  if (band.gain == 0.0) return CRational(1.0);
  CRational r = Bilinear(WarpedFrequency(band.frequency, rate));
  double m = std::pow(10.0, band.gain / 20);
  double o = m != 1 ? (1 - std::sqrt(1 - m + m * m)) / (1 - m) : 0.5;
  CRational h = Ratio(CPolynomial{1.0, o * (2 - o) / band.Q, 1.0},
                      CPolynomial{1.0, (1 - o * o) / band.Q, 1.0});
  return ComposeQuadratics(h, r);
}

CRational CNotchFilter::DesignNotchSection(double rate, double frequency, double Q) {
  CRational h = Ratio(CPolynomial{1.0, 0.0, 1.0}, CPolynomial{1.0, 1.0 / Q, 1.0});
  return ComposeQuadratics(h, Bilinear(WarpedFrequency(frequency, rate)));
}

// ---- The ripple designs as cascades ----
//
// A single section of high order cannot be carried in double precision when
// its poles crowd together (low cut-off frequencies): the rounded
// coefficients move the poles, out of the unit circle at worst. The same
// design as a cascade keeps each conjugate pair of prototype poles in a
// section of its own, mapped to z directly.

namespace {

using Complex = std::complex<double>;

// A prototype pole in the upper half plane, or the real one of an odd order.
struct TPrototypePole {
  Complex s;
  bool real = false;
};

// In the order the one-section prototypes multiply their factors in; with
// the Butterworth scaling E (s = E·R) folded in.
std::vector<TPrototypePole> PrototypePoles(int32_t approximation, int32_t n, double eps) {
  std::vector<TPrototypePole> poles;
  double theta = (kPi / 2) / n;
  if (approximation == apChebyshev) {
    double c = 1 / eps;
    double phi = std::log(std::sqrt(c * c + 1) + c) / n;
    double sh = std::sinh(phi), ch = std::cosh(phi);
    if (n % 2) poles.push_back({Complex(-sh, 0), true});
    for (int32_t k = n % 2 ? 2 : 1; k <= n - 1; k += 2)
      poles.push_back({Complex(-std::cos(k * theta) * sh, std::sin(k * theta) * ch), false});
  } else {
    double E = std::pow(eps, 1.0 / n);
    if (n % 2) poles.push_back({Complex(-1 / E, 0), true});
    for (int32_t k = n % 2 ? 2 : 1; k <= n - 1; k += 2)
      poles.push_back({Complex(-std::cos(k * theta), std::sin(k * theta)) / E, false});
  }
  return poles;
}

// (z − p)(z − p*).
CPolynomial PolePair(Complex p) { return CPolynomial{std::norm(p), -2 * p.real(), 1.0}; }

// c0 + c1·z + c2·z² divided by c2.
CPolynomial Monic(double c0, double c1, double c2) { return CPolynomial{c0 / c2, c1 / c2, 1.0}; }

std::complex<long double> Value(const CRational &s, std::complex<long double> z) {
  auto eval = [&](const CPolynomial &p) {
    std::complex<long double> v = 0;
    for (int32_t k = p.EffectiveDegree(); k >= 0; --k) v = v * z + (long double)p.c[size_t(k)];
    return v;
  };
  return eval(s.num) / eval(s.den);
}

// Every section gets unit gain at the reference point (where the prototype
// is at s = 0); then the magnitude `target` at point `at` is spread evenly
// over the sections, with the sign that makes the reference gain positive.
void SpreadGain(std::vector<CRational> &sections, Complex reference, Complex at, double target) {
  for (CRational &s : sections) s.num = double(1 / std::abs(Value(s, reference))) * s.num;
  std::complex<long double> h = 1, r = 1;
  for (const CRational &s : sections) {
    h *= Value(s, at);
    r *= Value(s, reference);
  }
  double share = double(std::pow((long double)target / std::abs(h), 1.0L / sections.size()));
  for (CRational &s : sections) s.num = share * s.num;
  if (r.real() < 0) sections.front().num = -1.0 * sections.front().num;
}

Complex UnitPoint(double f, double rate) { return std::polar(1.0, 2 * kPi * f / rate); }

}  // namespace

std::vector<CRational> CLoHiFilter::CascadeLoHi(int32_t approximation, int32_t type, double rate,
                                                double fpass, double fstop, double eps,
                                                double A) {
  double wp = WarpedFrequency(fpass, rate);
  double g = LoHiSelectivity(rate, fpass, fstop);
  int32_t n = approximation == apChebyshev ? ChebyshevOrder(1, g, eps, A) : ButterworthOrder(g, eps, A);
  const bool high = type == ftHighPass;
  // R(z) = s solved for z: low-pass R = (z − 1)/(wp·z + wp), high-pass its inverse.
  auto pole = [&](Complex s) { return high ? (s + wp) / (s - wp) : (1.0 + s * wp) / (1.0 - s * wp); };
  const double zero = high ? 1.0 : -1.0;
  std::vector<CRational> sections;
  for (const TPrototypePole &p : PrototypePoles(approximation, n, eps)) {
    Complex z = pole(p.s);
    if (p.real)
      sections.push_back(Ratio(CPolynomial{-zero, 1.0}, CPolynomial{-z.real(), 1.0}));
    else
      sections.push_back(Ratio(CPolynomial{zero * zero, -2 * zero, 1.0}, PolePair(z)));
  }
  Complex reference = high ? -1.0 : 1.0;
  if (approximation == apChebyshev)
    SpreadGain(sections, reference, UnitPoint(fpass, rate), 1 / std::sqrt(eps * eps + 1));
  else
    SpreadGain(sections, reference, reference, 1.0);
  return sections;
}

std::vector<CRational> CBandFilter::CascadeBand(int32_t type, double rate, double fpass1,
                                                double fpass2, double fstop1, double fstop2,
                                                double eps, double A, int32_t approximation) {
  double wp1 = WarpedFrequency(fpass1, rate), wp2 = WarpedFrequency(fpass2, rate);
  double g = BandSelectivity(type, rate, fpass1, fpass2, fstop1, fstop2);
  int32_t n = approximation == apChebyshev ? ChebyshevOrder(1, g, eps, A) : ButterworthOrder(g, eps, A);
  const double B = wp2 - wp1, W = wp1 * wp2;
  const bool stop = type == ftBandStop;
  // Band-pass: P(z) = s·T(z), band-stop: T(z) = s·P(z); each a quadratic in z.
  CPolynomial zeros = stop ? Monic(1 + W, 2 * (W - 1), 1 + W) : CPolynomial{-1.0, 0.0, 1.0};
  std::vector<CRational> sections;
  for (const TPrototypePole &p : PrototypePoles(approximation, n, eps)) {
    Complex s = p.s;
    if (p.real) {
      double r = s.real();
      CPolynomial den = stop ? Monic(-(B + r * (1 + W)), -2 * r * (W - 1), B - r * (1 + W))
                             : Monic(1 + W + r * B, 2 * (W - 1), 1 + W - r * B);
      sections.push_back(Ratio(zeros, den));
      continue;
    }
    // Both roots, with the discriminant in a form free of cancellation.
    Complex root = stop ? std::sqrt(B * B - 4 * W * s * s) : std::sqrt(s * s * B * B - 4 * W);
    Complex lead = stop ? B - s * (1 + W) : 1 + W - s * B;
    Complex middle = stop ? s * (W - 1) : Complex(1 - W);
    for (Complex z : {(middle + root) / lead, (middle - root) / lead})
      sections.push_back(Ratio(zeros, PolePair(z)));
  }
  // The pass band's middle, where the prototype is at s = 0.
  Complex reference = stop ? Complex(1.0) : Complex(1 - W, 2 * std::sqrt(W)) / (1 + W);
  if (approximation == apChebyshev)
    SpreadGain(sections, reference, UnitPoint(fpass2, rate), 1 / std::sqrt(eps * eps + 1));
  else
    SpreadGain(sections, reference, reference, 1.0);
  return sections;
}
