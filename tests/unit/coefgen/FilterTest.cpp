/*
 * Tests the coefficient generator's filter classes through the same steps as the program.
 * MakeFilter creates a class for the type and calls Init, Parse feeds command-line words through
 * ParseArg, Check and Design run next, and WrittenSections saves with SaveDft and reads the file
 * back with ReadDftFilter. ResponseDb evaluates the written cascade on the unit circle, so designs
 * are judged by their gain at pass and stop edges rather than by their coefficients. Other tests
 * reach the algebra directly (CRational composition, ProvenStable and the order formulas) and also
 * check band-edge completion, the text of Describe and the messages of Check.
 */
#include "utilities/SnCoefGen/Filter.h"
#include "utilities/common/DftFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const double kPi = 3.141592653589793;

// Low- and high-pass share CLoHiFilter and band-pass and band-stop share CBandFilter, while any
// other type gets CNotchFilter; type is set before Init is called.
std::unique_ptr<CFilter> MakeFilter(int32_t type) {
  std::unique_ptr<CFilter> f;
  switch (type) {
    case ftLowPass:
    case ftHighPass: f = std::make_unique<CLoHiFilter>(); break;
    case ftBandPass:
    case ftBandStop: f = std::make_unique<CBandFilter>(); break;
    case ftBell: f = std::make_unique<CBellFilter>(); break;
    default: f = std::make_unique<CNotchFilter>(); break;
  }
  f->type = type;
  f->Init();
  return f;
}

// Feeds the words as the program does; every word must be taken.
void Parse(CFilter &f, std::vector<std::string> words) {
  // argv starts with the program name and '-type', which the loop skips by starting at index 2.
  std::vector<char *> argv{const_cast<char *>("SnCoefGen"), const_cast<char *>("-type")};
  for (std::string &w : words) argv.push_back(w.data());
  int argc = int(argv.size());
  // A word that ParseArg does not accept fails the test and names the word.
  for (int i = 2; i < argc; ++i) ASSERT_EQ(f.ParseArg(argc, argv.data(), i), 1) << argv[i];
}

// The check's result and the message it wrote.
std::pair<int, std::string> CheckWithMessage(CFilter &f) {
  // Check writes its messages to stderr, so stderr is captured around the call and returned with
  // the result.
  testing::internal::CaptureStderr();
  int result = f.Check();
  return {result, testing::internal::GetCapturedStderr()};
}

// Sections as the filter tool sees them: written to a file and read back.
std::vector<TFilterCoefs> WrittenSections(const CFilter &f) {
  // The file goes into a temporary directory, and SaveDft must return 1 for it.
  TTempDir dir;
  std::string name = dir.path + "/f.dft";
  EXPECT_EQ(f.SaveDft(name), 1);
  std::vector<TFilterCoefs> sections;
  FILE *file = std::fopen(name.c_str(), "r");
  // Sections are read until a call fails or gives na 0, the same end rule as the file reader
  // tests.
  TFilterCoefs c;
  while (ReadDftFilter(file, c) == 1 && c.na > 0) sections.push_back(c);
  std::fclose(file);
  return sections;
}

// Each section's response is the sum of a[i]·z^-i over the sum of b[i]·z^-i, with z^-1 =
// e^(-j2πf/rate). The responses of all sections are multiplied, and 20·log10 of the magnitude is
// returned. Example: at f = rate/4, z^-1 = -j, so a section with a = {1, 1} and b = {1} has
// magnitude √2, about +3.01 dB.
double ResponseDb(const std::vector<TFilterCoefs> &sections, double f, double rate) {
  std::complex<double> zi = std::polar(1.0, -2 * kPi * f / rate), h = 1.0;
  for (const TFilterCoefs &s : sections) {
    std::complex<double> num = 0.0, den = 0.0, p = 1.0;
    // One loop runs to the longer of the two lists, with p holding z^-i for both sums.
    for (int32_t i = 0; i < std::max(s.na, s.nb); ++i, p *= zi) {
      if (i < s.na) num += s.a[i] * p;
      if (i < s.nb) den += s.b[i] * p;
    }
    h *= num / den;
  }
  return 20 * std::log10(std::abs(h));
}

}  // namespace

TEST(Filter, RippleDesignsMeetTheirLimits) {
  struct Case {
    const char *name;
    int32_t type;
    std::vector<std::string> args;
    int coefficients;  // of the single section, on each side; 0: not checked
    size_t sections;
    double passEdge;
    std::vector<double> stopEdges;
  };
  // All cases share a 48 kHz rate, a 1 dB loss at the pass edge and at least 40 dB at the stop
  // edges.
  const std::vector<std::string> limits = {"-sr", "48000", "-amax", "1", "-amin", "40"};
  const Case cases[] = {
      {"LPF Butterworth", ftLowPass, {"-fpass", "1000", "-fstop", "2000"}, 9, 1, 1000, {2000}},
      {"LPF Chebyshev", ftLowPass, {"-Cheby", "-fpass", "1000", "-fstop", "2000"}, 6, 1, 1000, {2000}},
      {"HPF Butterworth", ftHighPass, {"-fpass", "2000", "-fstop", "1000"}, 9, 1, 2000, {1000}},
      {"HPF Chebyshev", ftHighPass, {"-cheby1", "-fpass", "2000", "-fstop", "1000"}, 6, 1, 2000, {1000}},
      // Its single section misses -1 dB at the pass edges by 0.013 dB once
      // rounded: written as a cascade.
      {"BPF Butterworth", ftBandPass, {"-fpass", "1000", "3000", "-fstop", "5000"}, 0, 7, 3000, {600, 5000}},
      {"BPF Chebyshev", ftBandPass, {"-Cheby", "-fpass", "1000", "3000", "-fstop", "5000"}, 11, 1, 3000, {600, 5000}},
      {"BSF Butterworth", ftBandStop, {"-fstop", "1000", "3000", "-fpass", "500"}, 0, 1, 6000, {1000, 3000}},
      {"BSF Chebyshev", ftBandStop, {"-Cheby", "-fstop", "1000", "3000", "-fpass", "500"}, 0, 1, 6000, {1000, 3000}},
      // Edges far from symmetric once warped: the nearer stop edge sets the order.
      {"BPF Butterworth high", ftBandPass, {"-fpass", "4000", "12000", "-fstop", "20000"}, 0, 1, 12000, {2400, 20000}},
      {"BPF Chebyshev high", ftBandPass, {"-Cheby", "-fpass", "4000", "12000", "-fstop", "20000"}, 0, 1, 12000, {2400, 20000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto f = MakeFilter(c.type);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), limits.begin(), limits.end());
    Parse(*f, args);
    // Check returns 0 when the parameters are accepted.
    ASSERT_EQ(f->Check(), 0);
    f->Design();
    std::vector<TFilterCoefs> s = WrittenSections(*f);
    // The number of sections shows whether the design was kept as one section or written as a
    // cascade.
    ASSERT_EQ(s.size(), c.sections);
    if (c.coefficients) {
      EXPECT_EQ(s[0].na, c.coefficients);
    }
    for (const TFilterCoefs &section : s) {
      // Every written section has as many a as b values and a b[0] of exactly 1.
      EXPECT_EQ(section.na, section.nb);
      EXPECT_EQ(section.b[0], 1.0);
    }
    // The pass edge must sit at -amax (here -1 dB) within 0.0005 dB, and every stop edge at -40 dB
    // or lower.
    EXPECT_NEAR(ResponseDb(s, c.passEdge, 48000), -1.0, 5e-4);
    for (double stop : c.stopEdges) EXPECT_LE(ResponseDb(s, stop, 48000), -40.0) << stop;
    // pass marks the types whose pass band includes 0 Hz: low-pass and band-stop are measured
    // there and high-pass at 24000 Hz, half the rate.
    bool pass = c.type == ftLowPass || c.type == ftBandStop;
    // The pass band's middle: geometric in the warped frequencies.
    double middle = std::atan(std::sqrt(WarpedFrequency(1000, 48000) * WarpedFrequency(3000, 48000)));
    // For band-pass the middle is the square root of the two warped edges' product, taken back
    // through atan and 48000/π to hertz; it is computed from 1000 and 3000 Hz only.
    double flat = c.type == ftBandPass ? middle * 48000 / kPi : (pass ? 0.0 : 24000.0);
    double db = ResponseDb(s, flat, 48000);
    // The band-pass cases with the 4000–12000 Hz band skip the flatness check, since middle
    // belongs to the 1000–3000 Hz band.
    if (c.type == ftBandPass && c.passEdge != 3000) continue;
    // Butterworth designs must be 0 dB within 0.001 at that point, while Chebyshev designs only
    // need to stay no lower than -1 dB, the ripple limit.
    if (std::string(c.name).find("Butterworth") != std::string::npos)
      EXPECT_NEAR(db, 0.0, 1e-3);
    else
      EXPECT_GE(db, -1.0 - 1e-9);
  }
}

// Jury's conditions for z² + b1·z + b2 (b = {1, b1, b2}): both poles
// strictly inside the unit circle.
bool SecondOrderStable(const TFilterCoefs &s) {
  // Example: b = {1, -1.9, 0.95} passes, since |0.95| < 1 and 1.9 < 1.95.
  return s.nb == 3 && std::abs(s.b[2]) < 1 && std::abs(s.b[1]) < 1 + s.b[2];
}

TEST(Filter, BellAndNotchSections) {
  auto bell = MakeFilter(ftBell);
  // Bands are frequency:gain:Q, and the 3000:0 band omits its Q.
  Parse(*bell, {"-sr", "48000", "-band", "1000:6:2", "3000:0", "12000:-40:8", "40:12:0.5"});
  ASSERT_EQ(bell->Check(), 0);
  bell->Design();
  std::vector<TFilterCoefs> s = WrittenSections(*bell);
  // Sections come out in frequency order, not argument order: s[0] is the 40 Hz band, then 1000,
  // 3000 and 12000 Hz.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1].na, 3);
  EXPECT_EQ(s[1].nb, 3);
  // A bell section has its band's gain at the centre frequency and 0 dB at 0 Hz and at half the
  // rate.
  EXPECT_NEAR(ResponseDb({s[1]}, 1000, 48000), 6.0, 5e-5);
  EXPECT_NEAR(ResponseDb({s[1]}, 0, 48000), 0.0, 1e-9);
  EXPECT_NEAR(ResponseDb({s[1]}, 24000, 48000), 0.0, 1e-6);
  EXPECT_EQ(s[2].a, std::vector<double>{1.0});  // gain 0: the unity section
  EXPECT_EQ(s[2].b, std::vector<double>{1.0});
  EXPECT_NEAR(ResponseDb({s[3]}, 12000, 48000), -40.0, 1e-4);
  EXPECT_NEAR(ResponseDb({s[0]}, 40, 48000), 12.0, 1e-4);
  // The unity section has nb 1 and is left out of the second-order check.
  for (size_t i : {0u, 1u, 3u}) EXPECT_TRUE(SecondOrderStable(s[i])) << i;

  // Notches low and high; at 1 kHz the uncancelled form put a pole at
  // |z| = 1.00000002.
  for (double f : {20.0, 1000.0, 10000.0, 23000.0}) {
    SCOPED_TRACE(f);
    auto notch = MakeFilter(ftNotch);
    // Only the frequency is given, so the default Q applies.
    Parse(*notch, {"-sr", "48000", "-f", std::to_string(f)});
    ASSERT_EQ(notch->Check(), 0);
    notch->Design();
    s = WrittenSections(*notch);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].na, 3);
    EXPECT_TRUE(SecondOrderStable(s[0]));
    // The notch frequency must be cut by over 150 dB (over 200 dB at 1 kHz), and half that
    // frequency must pass within 0.001 dB.
    EXPECT_LT(ResponseDb(s, f, 48000), f == 1000.0 ? -200.0 : -150.0);
    EXPECT_NEAR(ResponseDb(s, f / 2, 48000), 0.0, 1e-3);
  }
}

TEST(Filter, CancellingTheCommonFactorKeepsTheResponse) {
  // The composition as the algebra forms it, (w·z + w)² left on both sides.
  double rate = 44100, w = WarpedFrequency(3000, rate);
  // Coefficients are in ascending powers: r is (z − 1)/(w·z + w), and h is (s² + 1)/(s² + s/5 +
  // 1).
  CRational r;
  r.num = CPolynomial{-1.0, 1.0};
  r.den = CPolynomial{w, w};
  CRational h;
  h.num = CPolynomial{1.0, 0.0, 1.0};
  h.den = CPolynomial{1.0, 1.0 / 5, 1.0};
  CRational full = CRational::Compose(h, r);
  // Composing without cancelling leaves degree 4. DesignNotchSection must reach degree 2 and still
  // match the uncancelled response at every tested frequency, within 1e-10 relative.
  ASSERT_EQ(full.num.EffectiveDegree(), 4);
  CRational notch = CNotchFilter::DesignNotchSection(rate, 3000, 5);
  ASSERT_EQ(notch.num.EffectiveDegree(), 2);
  for (double f : {0.0, 500.0, 2900.0, 3100.0, 15000.0, 22000.0}) {
    std::complex<double> z = std::polar(1.0, 2 * kPi * f / rate);
    std::complex<double> a = full.Evaluate(z), b = notch.Evaluate(z);
    EXPECT_NEAR(std::abs(a - b), 0.0, 1e-10 * std::max(1.0, std::abs(a))) << f;
  }
}

TEST(Filter, LowCutOffDesignsAreWrittenAsCascades) {
  struct Case {
    const char *name;
    int32_t type;
    std::vector<std::string> args;
    int32_t poles;  // over all sections
    std::vector<double> passEdges, stopEdges;
  };
  // The single sections of these are unstable or miss their limits once
  // rounded (8th-order Butterworth at 50 Hz, 500-1500 Hz band-pass).
  const Case cases[] = {
      {"LPF Butterworth 50 Hz", ftLowPass, {"-fpass", "50", "-fstop", "100"}, 8, {50}, {100}},
      {"LPF Chebyshev odd", ftLowPass, {"-Cheby", "-fpass", "30", "-fstop", "60"}, 5, {30}, {60}},
      {"HPF Butterworth odd", ftHighPass, {"-fpass", "40", "-fstop", "22"}, 9, {40}, {22}},
      {"HPF Chebyshev even", ftHighPass, {"-Cheby", "-fpass", "120", "-fstop", "100", "-amax", "0.5", "-amin", "80"}, 18, {120}, {100}},
      {"BPF Butterworth", ftBandPass, {"-fpass", "500", "1500", "-fstop", "2500"}, 14, {500, 1500}, {300, 2500}},
      {"BPF Chebyshev", ftBandPass, {"-Cheby", "-fpass", "100", "300", "-fstop", "500"}, 10, {100, 300}, {60, 500}},
      {"BSF Butterworth", ftBandStop, {"-fstop", "50", "150", "-fpass", "25"}, 12, {25, 300}, {50, 150}},
      {"BSF Chebyshev", ftBandStop, {"-Cheby", "-fstop", "20", "60", "-fpass", "10"}, 8, {10, 120}, {20, 60}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto f = MakeFilter(c.type);
    std::vector<std::string> args = {"-sr", "48000", "-amax", "1", "-amin", "40"};
    args.insert(args.end(), c.args.begin(), c.args.end());  // a later -amin wins
    Parse(*f, args);
    ASSERT_EQ(f->Check(), 0);
    f->Design();
    // Holds() must report true after Design for every case here.
    EXPECT_TRUE(f->Holds());
    std::vector<TFilterCoefs> s = WrittenSections(*f);
    // Each design must come out as more than one section. Each section is first or second order
    // with b[0] = 1; second-order ones pass Jury's test, and first-order ones need |b[1]| < 1, so
    // the pole lies inside the unit circle.
    ASSERT_GT(s.size(), 1u);
    int32_t poles = 0;
    for (const TFilterCoefs &section : s) {
      ASSERT_EQ(section.na, section.nb);
      ASSERT_LE(section.nb, 3);
      EXPECT_EQ(section.b[0], 1.0);
      if (section.nb == 3) EXPECT_TRUE(SecondOrderStable(section));
      else EXPECT_LT(std::abs(section.b[1]), 1.0);
      // Each section adds nb − 1 poles, so the sum is the order of the whole design, for example 8
      // for the 50 Hz Butterworth.
      poles += section.nb - 1;
    }
    EXPECT_EQ(poles, c.poles);
    // amax and amin are read back as parsed, so the high-pass Chebyshev case is held to its own
    // 0.5 dB and 80 dB.
    const auto &ripple = static_cast<CRippleFilter &>(*f);
    const double amax = ripple.amax, amin = ripple.amin;
    for (double edge : c.passEdges) EXPECT_NEAR(ResponseDb(s, edge, 48000), -amax, 0.01) << edge;
    for (double edge : c.stopEdges) EXPECT_LE(ResponseDb(s, edge, 48000), -amin + 0.01) << edge;
    // The middle of the pass band is flat or within the ripple.
    double flat = c.type == ftHighPass ? 24000 : c.type == ftBandPass ? c.passEdges[0] * 1.7 : 0.0;
    EXPECT_GE(ResponseDb(s, flat, 48000), -amax - 1e-6);
    EXPECT_LE(ResponseDb(s, flat, 48000), 1e-6);
  }
}

TEST(Filter, StabilityProof) {
  // (z − r1)(z − r2)...: roots as given.
  auto poly = [](std::vector<std::complex<double>> roots) {
    CPolynomial p{1.0};
    for (std::complex<double> r : roots) {
      if (r.imag() == 0) p = CPolynomial{-r.real(), 1.0} * p;
      else if (r.imag() > 0) p = CPolynomial{std::norm(r), -2 * r.real(), 1.0} * p;
    }
    return p;
  };
  using C = std::complex<double>;
  // {0.5, 1.0} is z + 0.5, a single pole at −0.5.
  EXPECT_TRUE(ProvenStable(CPolynomial{0.5, 1.0}));
  EXPECT_FALSE(ProvenStable(CPolynomial{-1.0, 1.0}));  // a pole on the circle
  EXPECT_TRUE(ProvenStable(poly({C(0.9, 0.3), C(0.9, -0.3)})));
  EXPECT_FALSE(ProvenStable(CPolynomial{1.0, 0.5, 1.0}));  // |z| = 1 exactly
  // For z² − 1.9·z + c the two poles are a conjugate pair with |z|² = c. So 0.9999999 puts them
  // just inside the circle and 1.0000001 just outside, a margin of 1e-7 that the proof must
  // resolve.
  EXPECT_TRUE(ProvenStable(CPolynomial{0.9999999, -1.9, 1.0}));
  EXPECT_FALSE(ProvenStable(CPolynomial{1.0000001, -1.9, 1.0}));
  // Ten poles, and the same with one pair just outside.
  std::vector<C> crowd;
  for (int k = 1; k <= 5; ++k) {
    C p = std::polar(0.95 - 0.01 * k, 0.2 * k);
    crowd.push_back(p);
    crowd.push_back(std::conj(p));
  }
  EXPECT_TRUE(ProvenStable(poly(crowd)));
  // Passing the roots as well must give the same answer.
  EXPECT_TRUE(ProvenStable(poly(crowd), crowd));
  // Moving one pair out to radius 1.001 must be caught among ten poles.
  crowd[0] = std::polar(1.001, 0.2);
  crowd[1] = std::conj(crowd[0]);
  EXPECT_FALSE(ProvenStable(poly(crowd)));
  // A scale of the whole polynomial changes nothing.
  EXPECT_TRUE(ProvenStable(3.0 * CPolynomial{0.25, 0.0, 1.0}));
}

TEST(Filter, OrdersOfTheDesigns) {
  // eps = √(10^0.1 − 1) ≈ 0.5088 belongs to a 1 dB amax, the same value Describe prints, and A =
  // 0.01 matches 40 dB as an amplitude ratio.
  double eps = std::sqrt(std::pow(10.0, 0.1) - 1), A = 0.01;
  double wp = WarpedFrequency(1000, 48000), ws = WarpedFrequency(2000, 48000);
  // The same 1000/2000 Hz specification needs order 8 as Butterworth and 5 as Chebyshev. This
  // matches the 9 and 6 coefficients in the ripple test, and the high-pass design with swapped
  // edges gives the same orders.
  EXPECT_EQ(ButterworthOrder(ws / wp, eps, A), 8);
  EXPECT_EQ(ChebyshevOrder(wp, ws, eps, A), 5);
  EXPECT_EQ(CLoHiFilter::DesignLoHi(apButterworth, ftHighPass, 48000, 2000, 1000, eps, A)
                .num.EffectiveDegree(),
            8);
  EXPECT_EQ(CLoHiFilter::DesignLoHi(apChebyshev, ftHighPass, 48000, 2000, 1000, eps, A)
                .den.EffectiveDegree(),
            5);
}

TEST(Filter, BandEdgesAreCompletedAndSorted) {
  auto f = MakeFilter(ftBandPass);
  Parse(*f, {"-sr", "48000", "-fpass", "1000", "3000", "-fstop", "5000", "-amax", "1", "-amin", "40"});
  ASSERT_EQ(f->Check(), 0);
  auto &band = static_cast<CBandFilter &>(*f);
  // With only the upper stop edge given, the lower is completed as 600 Hz, which equals
  // 1000·3000/5000, and Describe prints it.
  EXPECT_DOUBLE_EQ(band.fstop1, 600);
  f->Design();
  std::string text;
  f->Describe(text, "\n");
  EXPECT_NE(text.find(";f-stop 1    =       600 Hz\n"), std::string::npos) << text;

  auto g = MakeFilter(ftBandPass);
  // Both pairs are given in descending order and are sorted by Check, and the given lower stop
  // edge of 100 Hz does not survive.
  Parse(*g, {"-fpass", "3000", "1000", "-fstop", "100", "5000", "-amax", "1", "-amin", "40"});
  ASSERT_EQ(g->Check(), 0);
  auto &swapped = static_cast<CBandFilter &>(*g);
  EXPECT_EQ(swapped.fpass1, 1000);
  EXPECT_EQ(swapped.fpass2, 3000);
  EXPECT_DOUBLE_EQ(swapped.fstop1, 600);  // recomputed from the upper stop edge
  EXPECT_EQ(swapped.fstop2, 5000);

  auto h = MakeFilter(ftBandPass);
  // With parsing alone, one -fpass value fills fpass1 and leaves fpass2 at 0, and the following
  // -amax is still taken.
  Parse(*h, {"-fpass", "1000", "-amax", "1"});
  auto &one = static_cast<CBandFilter &>(*h);
  EXPECT_EQ(one.fpass1, 1000);
  EXPECT_EQ(one.fpass2, 0);
  EXPECT_EQ(one.amax, 1);
}

TEST(Filter, ParsingDefaultsAndBands) {
  auto bell = MakeFilter(ftBell);
  // A band may omit Q (default 1), or gain and Q (gain 0); after Check the bands are in frequency
  // order.
  Parse(*bell, {"-band", "1000:6", "200:-3:2", "5000"});
  ASSERT_EQ(bell->Check(), 0);
  const auto &bands = static_cast<CBellFilter &>(*bell).bands;
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].frequency, 200);
  EXPECT_EQ(bands[0].gain, -3);
  EXPECT_EQ(bands[0].Q, 2);
  EXPECT_EQ(bands[1].frequency, 1000);
  EXPECT_EQ(bands[1].Q, 1);
  EXPECT_EQ(bands[2].gain, 0);

  auto empty = MakeFilter(ftBell);
  // A bell filter with no bands passes Check and designs no sections.
  ASSERT_EQ(empty->Check(), 0);
  empty->Design();
  EXPECT_TRUE(empty->sections.empty());

  // A value missing at the end leaves the parameter alone.
  auto notch = MakeFilter(ftNotch);
  // -fnotch is accepted like -f.
  Parse(*notch, {"-sr", "48000", "-fnotch", "1000", "-Q"});
  auto &n = static_cast<CNotchFilter &>(*notch);
  EXPECT_EQ(n.Q, 100);
  EXPECT_EQ(n.frequency, 1000);
  notch->Design();
  std::string text;
  notch->Describe(text, "\n");
  // Each line starts with ';' and ends with the given separator, values are right-aligned in ten
  // columns, and an empty line closes the text.
  EXPECT_EQ(text, ";Notch filter\n;sample rate =     48000 Hz\n;f-notch     =      1000 Hz\n"
                  ";Q           =       100\n\n");
}

TEST(Filter, DescriptionsOfTheRippleDesigns) {
  auto f = MakeFilter(ftHighPass);
  Parse(*f, {"-sr", "48000", "-fpass", "2000", "-fstop", "1000", "-amax", "1", "-amin", "40"});
  ASSERT_EQ(f->Check(), 0);
  f->Design();
  std::string text;
  // With '|' as separator the layout shows: type, approximation, rate, both edges, amin with A and
  // amax with eps, then the empty closing line.
  f->Describe(text, "|");
  EXPECT_EQ(text, ";High-pass filter (HPF)|;Butterworth|;sample rate =     48000 Hz|"
                  ";f-stop      =      1000 Hz|;f-pass      =      2000 Hz|"
                  ";a-min       =  40.00000 dB  (A   = 100.0000000)|"
                  ";a-max       =   1.00000 dB  (eps = 0.5088471)||");

  auto bell = MakeFilter(ftBell);
  Parse(*bell, {"-sr", "44100", "-band", "1000:6:2.5"});
  ASSERT_EQ(bell->Check(), 0);
  text.clear();
  // Describe lists each band with a signed gain and its Q, and works here after Check without
  // Design.
  bell->Describe(text, "\n");
  EXPECT_EQ(text, ";Bell filter\n;sample rate =     44100 Hz\n;bands:\n;          1000 Hz  +6 dB (Q= 2.5)\n\n");
}

TEST(Filter, ChecksAndTheirMessages) {
  struct Case {
    int32_t type;
    std::vector<std::string> args;
    const char *message;
  };
  const std::vector<std::string> lim = {"-amax", "1", "-amin", "40"};
  auto with = [&](std::vector<std::string> a) {
    a.insert(a.end(), lim.begin(), lim.end());
    return a;
  };
  // Each case supplies just enough to pass the earlier checks and fail the one whose message it
  // expects, up to the ranges that would give no finite design.
  const Case cases[] = {
      {ftNone, {}, "*** filter type not specified!\n"},
      {ftNotch, {"-sr", "0"}, "*** sample rate not specified!\n"},
      {ftNotch, {"-sr", "-8000", "-f", "100"}, "*** sample rate must be a positive number!\n"},
      {ftLowPass, {}, "*** -fpass cut-off frequency not specified!\n"},
      {ftLowPass, {"-fpass", "1000"}, "*** -fstop cut-off frequency not specified!\n"},
      {ftLowPass, {"-fpass", "1000", "-fstop", "2000"}, "*** -amax maximum passband ripples not specified!\n"},
      {ftLowPass, {"-fpass", "1000", "-fstop", "2000", "-amax", "1"}, "*** -amin minimum stopband attenuation not specified!\n"},
      {ftLowPass, with({"-fpass", "2000", "-fstop", "1000"}), "*** invalid combination -fstop and -fpass frequencies!\n"},
      {ftHighPass, with({"-fpass", "1000", "-fstop", "2000"}), "*** invalid combination -fpass and -fstop frequencies!\n"},
      {ftBandPass, {}, "*** -fpass 1 cut-off frequency not specified!\n"},
      {ftBandPass, {"-fpass", "1000"}, "*** -fpass 2 cut-off frequency not specified!\n"},
      {ftBandPass, {"-fpass", "1000", "2000"}, "*** at least one -fstop cut-off frequency must be specified!\n"},
      {ftBandStop, {}, "*** -fstop 1 cut-off frequency not specified!\n"},
      {ftBandStop, {"-fstop", "1000"}, "*** -fstop 2 cut-off frequency not specified!\n"},
      {ftBandStop, {"-fstop", "1000", "2000"}, "*** at least one -fpass cut-off frequency must be !\n"},
      {ftBandStop, {"-fstop", "1000", "2000", "-fpass", "500"}, "*** -amax maximum passband ripples not specified!\n"},
      {ftBandPass, with({"-fpass", "1000", "2000", "-fstop", "1500"}), "*** invalid combination -fstop and -fpass frequencies!\n"},
      {ftBandStop, with({"-fstop", "1000", "2000", "-fpass", "1500"}), "*** invalid combination -fpass and -fstop frequencies!\n"},
      {ftNotch, {"-f", "0"}, "*** -f notch frequency not specified!\n"},
      {ftNotch, {"-f", "1000", "-Q", "0"}, "*** -Q Q-factor not specified!\n"},
      // Inputs that would give no finite design.
      {ftLowPass, with({"-fpass", "1000", "-fstop", "1000"}), "*** -fpass and -fstop frequencies must differ!\n"},
      {ftLowPass, with({"-fpass", "1000", "-fstop", "22050"}), "*** -fstop frequency must lie between 0 and half the sample rate!\n"},
      {ftHighPass, with({"-fpass", "30000", "-fstop", "1000"}), "*** -fpass frequency must lie between 0 and half the sample rate!\n"},
      {ftLowPass, {"-fpass", "1000", "-fstop", "2000", "-amax", "-1", "-amin", "40"}, "*** -amax maximum passband ripples must be a positive number!\n"},
      {ftLowPass, {"-fpass", "1000", "-fstop", "2000", "-amax", "3", "-amin", "3"}, "*** -amin minimum stopband attenuation must be greater than -amax!\n"},
      {ftLowPass, with({"-fpass", "1000", "-fstop", "1001"}), "*** filter order too high (more than 200): move -fpass and -fstop apart or relax -amax and -amin!\n"},
      {ftBandPass, with({"-fpass", "1000", "3000", "-fstop", "30000"}), "*** -fstop 2 frequency must lie between 0 and half the sample rate!\n"},
      {ftBandPass, with({"-fpass", "1000", "1000", "-fstop", "2000"}), "*** -fpass 1 and -fpass 2 frequencies must differ!\n"},
      {ftBandPass, with({"-fpass", "1000", "3000", "-fstop", "3000"}), "*** -fpass and -fstop frequencies must differ!\n"},
      {ftBell, {"-band", "30000:3"}, "*** -band frequency must lie between 0 and half the sample rate!\n"},
      {ftBell, {"-band", "1000:3:-2"}, "*** -band Q-factor must be a positive number!\n"},
      {ftNotch, {"-f", "1000", "-Q", "-5"}, "*** -Q Q-factor must be a positive number!\n"},
      {ftNotch, {"-f", "22050"}, "*** -f notch frequency must lie between 0 and half the sample rate!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // The type is set after creation so ftNone can be checked on a low-pass object. The rate is
    // fixed at 44100 before parsing, so an '-sr' word still overrides it.
    auto f = MakeFilter(c.type == ftNone ? ftLowPass : c.type);
    f->type = c.type;
    f->sampleRate = 44100;
    Parse(*f, c.args);
    auto [result, message] = CheckWithMessage(*f);
    // A refusal returns 1 and writes exactly the expected message.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(message, c.message);
  }
}

TEST(Filter, DefaultRateComesFromTheSettingsFile) {
  // In a fresh TTempHome the rate is 44100; once Sonitra.ini sets SampleRate under [Default] with
  // CR/LF lines, a new filter starts at 96000.
  TTempHome home;
  auto f = MakeFilter(ftNotch);
  EXPECT_EQ(f->sampleRate, 44100);
  FILE *ini = std::fopen((home.path + "/Sonitra.ini").c_str(), "w");
  std::fputs("[Default]\r\nSampleRate=96000\r\n", ini);
  std::fclose(ini);
  f = MakeFilter(ftNotch);
  EXPECT_EQ(f->sampleRate, 96000);
}

TEST(Filter, SaveDftReportsAFileItCannotWrite) {
  auto f = MakeFilter(ftNotch);
  Parse(*f, {"-f", "1000"});
  f->Design();
  // SaveDft returns 0 when the path cannot be written, here a missing directory and then a
  // directory itself.
  EXPECT_EQ(f->SaveDft("/nonexistent-dir/x.dft"), 0);
  TTempDir dir;
  EXPECT_EQ(f->SaveDft(dir.path), 0);  // a directory is no file
}
