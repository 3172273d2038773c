/*
 * Reads the options of the coefficient generator's filter kinds, checks and completes them,
 * describes the design in comment lines, and lists or saves the resulting sections of rational
 * transfer functions. Each kind's Init takes the default sample rate and resets its fields;
 * ParseArg is called per argument and returns 1 when it used it, moving `index` over any value;
 * Check must pass before Design, which appends to `sections`. The ripple designs (low/high-pass
 * and band) first try one high-order section and replace it with a cascade of first- and
 * second-order sections when it does not hold; bell and notch designs give one section per band.
 */
#include "utilities/SnCoefGen/Filter.h"

#include "framework/core/Numbers.h"
#include "framework/core/SampleVector.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "utilities/common/DftFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

// Option names match without regard to case, so "-SR" is "-sr".
bool Is(const char *arg, const char *option) { return strcasecmp(arg, option) == 0; }

// Takes the value after an option: index moves onto it when there is one;
// a missing value leaves the parameter alone.
void TakeValue(int argc, char **argv, int &index, double &value) {
  // The next argument is taken as the value even when it starts with '-'.
  if (index + 1 < argc) value = SnStrToD(argv[++index]);
}

int CompareDoubles(double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); }

}  // namespace

// ---- CFilter ----

void CFilter::Reset() {
  sampleRate = 0.0;
  sections.clear();
}

void CFilter::Init() {
  // The settings file's Default section gives the rate, 44100 when it holds none; "-sr" may
  // override it.
  sampleRate = SnGetProfileInt(SnSettingsPath("Sonitra.ini"), "Default", "SampleRate", 44100);
}

int CFilter::ParseArg(int argc, char **argv, int &index) {
  if (index >= argc) return 0;
  if (Is(argv[index], "-sr")) {
    TakeValue(argc, argv, index, sampleRate);
    return 1;
  }
  return 0;
}

int CFilter::Fail(const char *message) {
  std::fputs(message, stderr);
  return 1;
}

int CFilter::Check() {
  if (type == ftNone) return Fail("*** filter type not specified!\n");
  // An exact 0, from the settings or "-sr 0", counts as missing; the next test catches negative,
  // NaN and infinite rates.
  if (sampleRate == 0.0) return Fail("*** sample rate not specified!\n");
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
    return Fail("*** sample rate must be a positive number!\n");
  return 0;
}

int CFilter::CheckEdge(double f, const char *name) const {
  // Both bounds are open and NaN fails, since the warped frequency tan(f·π/rate) is 0 or unbounded
  // there; at 44100 Hz, 22050 Hz fails.
  if (f > 0.0 && f < sampleRate / 2) return 0;
  std::fprintf(stderr, "*** %s frequency must lie between 0 and half the sample rate!\n", name);
  return 1;
}

void CFilter::Describe(std::string &, const char *) const {}

void CFilter::Design() {}

void CFilter::AppendRateLine(std::string &text, const char *separator) const {
  // The rate is printed without decimals, 9 characters wide.
  text += SnFormat(";sample rate = %9.0f Hz", sampleRate) + separator;
}

void CFilter::ListCoefficients(std::string &text, const char *separator) const {
  const std::string dashes = ";-----------------------------------------------------------";
  auto side = [&](const CPolynomial &p, const char *name) {
    // Only coefficients up to the effective degree are listed, the count first and then from the
    // highest power down; a numerator of degree 2 gives "3", then a[2], a[1], a[0].
    int32_t n = p.EffectiveDegree();
    text += dashes + separator;
    text += SnFormat("%-26d    ; number of %s-coefficient", n + 1, name) + separator;
    for (int32_t k = n; k >= 0; --k)
      text += SnFormatCoefficient(p.c[size_t(k)]) + SnFormat("    ; %s[%d]", name, k) + separator;
  };
  // Numerator ("a") and denominator ("b") of each section in turn, an empty separator between
  // sections and a dash line at the very end.
  for (const CRational &section : sections) {
    side(section.num, "a");
    side(section.den, "b");
    text += separator;
  }
  text += dashes + separator;
}

namespace {
// The arrays run from the highest effective power down to power 0.
void FillSide(const CPolynomial &p, int32_t &count, std::vector<double> &values) {
  int32_t n = p.EffectiveDegree();
  count = n + 1;
  values.resize(size_t(count));
  // The highest power lands at index 0: for n = 2 the array is c[2], c[1], c[0].
  for (int32_t i = 0; i <= n; ++i) values[size_t(i)] = p.c[size_t(n - i)];
}
}  // namespace

int CFilter::SaveDft(const std::string &fileName) const {
  std::string description;
  Describe(description, "\n");
  std::string text;
  bool first = true;
  for (const CRational &section : sections) {
    TFilterCoefs coefs;
    FillSide(section.num, coefs.na, coefs.a);
    FillSide(section.den, coefs.nb, coefs.b);
    // Only the first section carries the description as its header.
    WriteDftSection(first ? description.c_str() : nullptr, coefs, text);
    first = false;
  }
  text += ";End of file\n";
  // 1 when the file contents were replaced, else 0.
  return SnReplaceFileContents(fileName, text) ? 1 : 0;
}

bool CFilter::SectionsFinite() const {
  // An empty section list counts as finite.
  for (const CRational &section : sections)
    for (const CPolynomial *p : {&section.num, &section.den})
      for (double v : p->c)
        if (!std::isfinite(v)) return false;
  return true;
}

bool CFilter::Holds() const {
  if (!SectionsFinite()) return false;
  // Stability is tested only once every coefficient is known finite; no sections at all hold.
  for (const CRational &section : sections)
    if (!ProvenStable(section.den)) return false;
  return true;
}

// ---- CRippleFilter ----

bool CRippleFilter::Holds() const { return CFilter::Holds() && MeetsLimits(sections, Limits()); }

void CRippleFilter::KeepSingleSectionOr(std::vector<CRational> cascade) {
  // The cheap test first: a single section that misses its limits is
  // usually far off; only one that meets them needs its poles located.
  if (SectionsFinite() && MeetsLimits(sections, Limits()) &&
      ProvenStable(sections.front().den, CascadePoles(cascade)))
    return;
  // Otherwise the cascade replaces the single section that Design pushed just before.
  sections = std::move(cascade);
}

int CRippleFilter::ParseApproximation(const char *arg) {
  if (Is(arg, "-Butter")) {
    approximation = apButterworth;
    return 1;
  }
  if (Is(arg, "-Cheby") || Is(arg, "-Cheby1")) {
    approximation = apChebyshev;
    return 1;
  }
  return 0;
}

int CRippleFilter::CheckLimits() const {
  if (!(amax > 0.0) || !std::isfinite(amax))
    return Fail("*** -amax maximum passband ripples must be a positive number!\n");
  // amin above amax keeps A below the pass-band magnitude, so the limit ratio of the order
  // formulas exceeds 1 and the order is positive.
  if (!(amin > amax) || !std::isfinite(amin))
    return Fail("*** -amin minimum stopband attenuation must be greater than -amax!\n");
  return 0;
}

void CRippleFilter::DeriveEpsA() {
  // Example: amax 1 dB gives a ≈ 0.891 and eps ≈ 0.509; amin 40 dB gives A = 0.01.
  double a = std::pow(10.0, -amax / 20);
  eps = std::sqrt(1 / a / a - 1);
  A = std::pow(10.0, -amin / 20);
}

int32_t CRippleFilter::OrderFor(double g) const {
  // The same values as DeriveEpsA, computed locally so that Check can find the order before Design
  // sets the members.
  double a = std::pow(10.0, -amax / 20);
  double e = std::sqrt(1 / a / a - 1);
  double att = std::pow(10.0, -amin / 20);
  // Example: selectivity 2, amax 1 dB, amin 40 dB give a limit ratio of about 196.5, so
  // Butterworth order ceil(7.62) = 8 and Chebyshev ceil(4.54) = 5.
  return approximation == apChebyshev ? ChebyshevOrder(1.0, g, e, att) : ButterworthOrder(g, e, att);
}

int CRippleFilter::CheckOrder(double g) const {
  int32_t n = OrderFor(g);
  if (n >= 1 && n <= kMaxFilterOrder) return 0;
  // A non-positive or NaN order formula gives 0 here; one beyond the integer range gives
  // INT32_MAX, reported as too high.
  if (n < 1) return Fail("*** these limits give no usable filter order!\n");
  std::fprintf(stderr, "*** filter order too high (more than %d): move -fpass and -fstop apart "
               "or relax -amax and -amin!\n", kMaxFilterOrder);
  return 1;
}

void CRippleFilter::AppendNames(std::string &text, const char *name, const char *separator) const {
  text += SnFormat(";%s", name) + separator;
  text += SnFormat(";%s", approximation == apChebyshev ? "Chebychev (I)" : "Butterworth") + separator;
  AppendRateLine(text, separator);
}

void CRippleFilter::AppendRippleLine(std::string &text, const char *separator) const {
  text += SnFormat(";a-max       = %9.5f dB  (eps = %9.7f)", amax, eps) + separator;
}

void CRippleFilter::AppendAttenuationLine(std::string &text, const char *separator) const {
  // The attenuation is printed as a ratio, 100 for 40 dB.
  text += SnFormat(";a-min       = %9.5f dB  (A   = %9.7f)", amin, 1 / A) + separator;
}

// ---- CLoHiFilter ----

void CLoHiFilter::Reset() {
  approximation = apButterworth;
  // Zero marks an option as not given, which Check reports; the sample rate is left alone.
  fpass = fstop = amax = amin = eps = A = 0.0;
}

void CLoHiFilter::Init() {
  CFilter::Init();
  Reset();
}

int CLoHiFilter::ParseArg(int argc, char **argv, int &index) {
  if (CFilter::ParseArg(argc, argv, index)) return 1;
  if (index >= argc) return 0;
  const char *arg = argv[index];
  if (ParseApproximation(arg)) return 1;
  // Each of these options takes one value.
  double *target = Is(arg, "-fpass")  ? &fpass
                   : Is(arg, "-fstop") ? &fstop
                   : Is(arg, "-amax")  ? &amax
                   : Is(arg, "-amin")  ? &amin
                                       : nullptr;
  if (!target) return 0;
  TakeValue(argc, argv, index, *target);
  return 1;
}

int CLoHiFilter::Check() {
  if (CFilter::Check()) return 1;
  if (fpass == 0.0) return Fail("*** -fpass cut-off frequency not specified!\n");
  if (fstop == 0.0) return Fail("*** -fstop cut-off frequency not specified!\n");
  if (amax == 0.0) return Fail("*** -amax maximum passband ripples not specified!\n");
  if (amin == 0.0) return Fail("*** -amin minimum stopband attenuation not specified!\n");
  // Equal edges pass here; CheckEdge and the equality test below reject them.
  if (type == ftLowPass && fpass > fstop)
    return Fail("*** invalid combination -fstop and -fpass frequencies!\n");
  if (type == ftHighPass && fpass < fstop)
    return Fail("*** invalid combination -fpass and -fstop frequencies!\n");
  // Inputs for which no finite order exists.
  if (CheckEdge(fpass, "-fpass") || CheckEdge(fstop, "-fstop")) return 1;
  // Equal edges would make the selectivity 1 and the order formula divide by log 1 = 0.
  if (fpass == fstop) return Fail("*** -fpass and -fstop frequencies must differ!\n");
  if (CheckLimits()) return 1;
  return CheckOrder(LoHiSelectivity(sampleRate, fpass, fstop));
}

void CLoHiFilter::Describe(std::string &text, const char *separator) const {
  AppendNames(text, type == ftHighPass ? "High-pass filter (HPF)" : "Low-pass filter (LPF)", separator);
  std::string passLine = SnFormat(";f-pass      = %9.0f Hz", fpass) + separator;
  std::string stopLine = SnFormat(";f-stop      = %9.0f Hz", fstop) + separator;
  // A high-pass lists its stop edge first, so the lines run from low to high frequency.
  if (type == ftHighPass) {
    text += stopLine + passLine;
    AppendAttenuationLine(text, separator);
    AppendRippleLine(text, separator);
  } else {
    text += passLine + stopLine;
    AppendRippleLine(text, separator);
    AppendAttenuationLine(text, separator);
  }
  text += separator;
}

void CLoHiFilter::Design() {
  // eps and A are set only here, so Design relies on Check having accepted amax and amin.
  DeriveEpsA();
  CRational section = DesignLoHi(approximation, type, sampleRate, fpass, fstop, eps, A);
  // The single section is normalized before KeepSingleSectionOr tests it.
  section.Normalize();
  sections.push_back(section);
  KeepSingleSectionOr(CascadeLoHi(approximation, type, sampleRate, fpass, fstop, eps, A));
}

TDesignLimits CLoHiFilter::Limits() const {
  return {sampleRate, amax, amin, {fpass}, {fstop}};
}

// ---- CBandFilter ----

void CBandFilter::Reset() {
  approximation = apButterworth;
  fpass1 = fpass2 = fstop1 = fstop2 = amax = amin = eps = A = 0.0;
}

void CBandFilter::Init() {
  CFilter::Init();
  Reset();
}

int CBandFilter::ParseArg(int argc, char **argv, int &index) {
  if (CFilter::ParseArg(argc, argv, index)) return 1;
  if (index >= argc) return 0;
  const char *arg = argv[index];
  if (ParseApproximation(arg)) return 1;
  double *first = nullptr, *second = nullptr;
  if (Is(arg, "-fpass")) {
    first = &fpass1;
    second = &fpass2;
  } else if (Is(arg, "-fstop")) {
    first = &fstop1;
    second = &fstop2;
  } else if (Is(arg, "-amax")) {
    first = &amax;
  } else if (Is(arg, "-amin")) {
    first = &amin;
  } else {
    return 0;
  }
  TakeValue(argc, argv, index, *first);
  // A second value is taken only when the next argument does not start with '-': "-fpass 1000
  // 2000" sets both edges, "-fpass 1000 -amax 1" only the first.
  if (second && index + 1 < argc && argv[index + 1][0] != '-') *second = SnStrToD(argv[++index]);
  return 1;
}

int CBandFilter::Check() {
  if (CFilter::Check()) return 1;
  if (type == ftBandPass) {
    if (fpass1 == 0.0) return Fail("*** -fpass 1 cut-off frequency not specified!\n");
    if (fpass2 == 0.0) return Fail("*** -fpass 2 cut-off frequency not specified!\n");
    // One stop edge is enough; the other follows from the symmetry below.
    if (fstop1 == 0.0 && fstop2 == 0.0)
      return Fail("*** at least one -fstop cut-off frequency must be specified!\n");
  } else {
    if (fstop1 == 0.0) return Fail("*** -fstop 1 cut-off frequency not specified!\n");
    if (fstop2 == 0.0) return Fail("*** -fstop 2 cut-off frequency not specified!\n");
    if (fpass1 == 0.0 && fpass2 == 0.0)
      return Fail("*** at least one -fpass cut-off frequency must be !\n");
  }
  if (amax == 0.0) return Fail("*** -amax maximum passband ripples not specified!\n");
  if (amin == 0.0) return Fail("*** -amin minimum stopband attenuation not specified!\n");

  // Complete the edges to a geometrically symmetric band.
  if (type == ftBandPass) {
    // The stop edges are made to satisfy fstop1·fstop2 = fpass1·fpass2; with a given fstop2 the
    // fstop1 is always recomputed. Example: fpass 1000 and 2000 Hz with fstop2 4000 Hz give fstop1
    // 500 Hz.
    double p = fpass1 * fpass2;
    if (fstop2 != 0.0) fstop1 = p / fstop2;
    else fstop2 = p / fstop1;
  } else {
    // Band-stop: the pass edges are completed the same way from the product of the stop edges.
    double p = fstop2 * fstop1;
    if (fpass2 != 0.0) fpass1 = p / fpass2;
    else fpass2 = p / fpass1;
  }
  // Edges may be given in either order; from here on each pair ascends.
  if (fstop1 > fstop2) std::swap(fstop1, fstop2);
  if (fpass1 > fpass2) std::swap(fpass1, fpass2);
  // Given symmetry, a lower stop edge below the lower pass edge puts the upper one above as well.
  if (type == ftBandPass && fstop1 > fpass1)
    return Fail("*** invalid combination -fstop and -fpass frequencies!\n");
  if (type == ftBandStop && fstop1 < fpass1)
    return Fail("*** invalid combination -fpass and -fstop frequencies!\n");

  // Inputs for which no finite order exists.
  if (CheckEdge(fpass1, "-fpass 1") || CheckEdge(fpass2, "-fpass 2") ||
      CheckEdge(fstop1, "-fstop 1") || CheckEdge(fstop2, "-fstop 2"))
    return 1;
  if (type == ftBandPass && fpass1 == fpass2)
    return Fail("*** -fpass 1 and -fpass 2 frequencies must differ!\n");
  if (type == ftBandStop && fstop1 == fstop2)
    return Fail("*** -fstop 1 and -fstop 2 frequencies must differ!\n");
  // Coinciding edges give no finite order, as for low- and high-pass.
  if (fpass1 == fstop1 || fpass2 == fstop2)
    return Fail("*** -fpass and -fstop frequencies must differ!\n");
  if (CheckLimits()) return 1;
  return CheckOrder(BandSelectivity(type, sampleRate, fpass1, fpass2, fstop1, fstop2));
}

void CBandFilter::Describe(std::string &text, const char *separator) const {
  AppendNames(text, type == ftBandStop ? "Band-stop filter (BSF)" : "Band-pass filter (BPF)", separator);
  auto edge = [&](const char *name, double f) {
    text += SnFormat(";%s    = %9.0f Hz", name, f) + separator;
  };
  // Both layouts list the edges in ascending frequency.
  if (type == ftBandStop) {
    edge("f-pass 1", fpass1);
    edge("f-stop 1", fstop1);
    edge("f-stop 2", fstop2);
    edge("f-pass 2", fpass2);
    AppendRippleLine(text, separator);
    AppendAttenuationLine(text, separator);
  } else {
    edge("f-stop 1", fstop1);
    edge("f-pass 1", fpass1);
    edge("f-pass 2", fpass2);
    edge("f-stop 2", fstop2);
    AppendAttenuationLine(text, separator);
    AppendRippleLine(text, separator);
  }
  text += separator;
}

void CBandFilter::Design() {
  DeriveEpsA();
  CRational section =
      DesignBand(type, sampleRate, fpass1, fpass2, fstop1, fstop2, eps, A, approximation);
  section.Normalize();
  sections.push_back(section);
  // The cascade is built from the same completed edges and derived eps and A.
  KeepSingleSectionOr(
      CascadeBand(type, sampleRate, fpass1, fpass2, fstop1, fstop2, eps, A, approximation));
}

TDesignLimits CBandFilter::Limits() const {
  // Both edge pairs go to MeetsLimits in ascending order.
  return {sampleRate, amax, amin, {fpass1, fpass2}, {fstop1, fstop2}};
}

// ---- CBellFilter ----

void CBellFilter::Reset() { bands.clear(); }

void CBellFilter::Init() {
  CFilter::Init();
  Reset();
}

int CBellFilter::ParseArg(int argc, char **argv, int &index) {
  if (CFilter::ParseArg(argc, argv, index)) return 1;
  // "-band" takes one or more frequency:gain:Q lists, up to the next argument starting with '-';
  // repeated "-band" options add to the same list.
  if (index >= argc || !Is(argv[index], "-band")) return 0;
  while (index + 1 < argc && argv[index + 1][0] != '-') {
    TSampleVector v;
    TSampleVector::ParseList(argv[++index], ':', v);
    CBellBand band;
    band.frequency = v.Get(0);
    band.gain = v.Get(1);
    // A Q of 0 becomes 1; "1000:6:2" is 1000 Hz, +6 dB, Q 2.
    band.Q = v.Get(2) != 0.0 ? v.Get(2) : 1.0;
    bands.push_back(band);
  }
  return 1;
}

int CBellFilter::Check() {
  if (CFilter::Check()) return 1;
  // Stable sort by ascending frequency, so bands of equal frequency keep their given order.
  std::stable_sort(bands.begin(), bands.end(), [](const CBellBand &x, const CBellBand &y) {
    return CompareDoubles(x.frequency, y.frequency) < 0;
  });
  // An empty band list passes, and Design then produces no sections.
  for (const CBellBand &band : bands) {
    if (CheckEdge(band.frequency, "-band")) return 1;
    if (!std::isfinite(band.gain)) return Fail("*** -band gain must be a finite number!\n");
    if (!(band.Q > 0.0) || !std::isfinite(band.Q))
      return Fail("*** -band Q-factor must be a positive number!\n");
  }
  return 0;
}

void CBellFilter::Describe(std::string &text, const char *separator) const {
  text += std::string(";Bell filter") + separator;
  AppendRateLine(text, separator);
  text += std::string(";bands:") + separator;
  for (const CBellBand &band : bands)
    text += SnFormat(";      %8g Hz %+3g dB (Q=%4g)", band.frequency, band.gain, band.Q) + separator;
  text += separator;
}

void CBellFilter::Design() {
  for (const CBellBand &band : bands) {
    // A band of 0 dB gain yields the constant section 1.
    CRational section = DesignBellSection(sampleRate, band);
    section.Normalize();
    sections.push_back(section);
  }
}

// ---- CNotchFilter ----

void CNotchFilter::Reset() { frequency = Q = 0.0; }

void CNotchFilter::Init() {
  CFilter::Init();
  Reset();
  // Q defaults to 100 after Reset cleared it, so Check reports a missing Q only after "-Q 0".
  Q = 100;
}

int CNotchFilter::ParseArg(int argc, char **argv, int &index) {
  if (CFilter::ParseArg(argc, argv, index)) return 1;
  if (index >= argc) return 0;
  const char *arg = argv[index];
  // "-f" and "-fnotch" both set the notch frequency.
  double *target = Is(arg, "-f") || Is(arg, "-fnotch") ? &frequency : Is(arg, "-Q") ? &Q : nullptr;
  if (!target) return 0;
  TakeValue(argc, argv, index, *target);
  return 1;
}

int CNotchFilter::Check() {
  if (CFilter::Check()) return 1;
  if (frequency == 0.0) return Fail("*** -f notch frequency not specified!\n");
  if (Q == 0.0) return Fail("*** -Q Q-factor not specified!\n");
  if (CheckEdge(frequency, "-f notch")) return 1;
  if (!(Q > 0.0) || !std::isfinite(Q)) return Fail("*** -Q Q-factor must be a positive number!\n");
  return 0;
}

void CNotchFilter::Describe(std::string &text, const char *separator) const {
  text += std::string(";Notch filter") + separator;
  AppendRateLine(text, separator);
  text += SnFormat(";f-notch     = %9.0f Hz", frequency) + separator;
  // Q is printed without decimals, so Q 0.7 shows as 1.
  text += SnFormat(";Q           = %9.0f", Q) + separator;
  text += separator;
}

void CNotchFilter::Design() {
  CRational section = DesignNotchSection(sampleRate, frequency, Q);
  section.Normalize();
  // Unlike the ripple designs, the notch section is kept without any holding test.
  sections.push_back(section);
}
