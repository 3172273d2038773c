#include "utilities/SnCoefGen/Filter.h"
#include "utilities/common/DftFile.h"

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
  std::vector<char *> argv{const_cast<char *>("SnCoefGen"), const_cast<char *>("-type")};
  for (std::string &w : words) argv.push_back(w.data());
  int argc = int(argv.size());
  for (int i = 2; i < argc; ++i) ASSERT_EQ(f.ParseArg(argc, argv.data(), i), 1) << argv[i];
}

// The check's result and the message it wrote.
std::pair<int, std::string> CheckWithMessage(CFilter &f) {
  testing::internal::CaptureStderr();
  int result = f.Check();
  return {result, testing::internal::GetCapturedStderr()};
}

class TempDir {
public:
  TempDir() {
    char pattern[] = "/tmp/sn_coefgen_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// Sections as the filter tool sees them: written to a file and read back.
std::vector<TFilterCoefs> WrittenSections(const CFilter &f) {
  TempDir dir;
  std::string name = dir.path + "/f.dft";
  EXPECT_EQ(f.SaveDft(name), 1);
  std::vector<TFilterCoefs> sections;
  FILE *file = std::fopen(name.c_str(), "r");
  TFilterCoefs c;
  while (ReadDftFilter(file, c) == 1 && c.na > 0) sections.push_back(c);
  std::fclose(file);
  return sections;
}

double ResponseDb(const std::vector<TFilterCoefs> &sections, double f, double rate) {
  std::complex<double> zi = std::polar(1.0, -2 * kPi * f / rate), h = 1.0;
  for (const TFilterCoefs &s : sections) {
    std::complex<double> num = 0.0, den = 0.0, p = 1.0;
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
    int coefficients;  // on each side; 0: not checked
    double passEdge;
    std::vector<double> stopEdges;
  };
  const std::vector<std::string> limits = {"-sr", "48000", "-amax", "1", "-amin", "40"};
  const Case cases[] = {
      {"LPF Butterworth", ftLowPass, {"-fpass", "1000", "-fstop", "2000"}, 9, 1000, {2000}},
      {"LPF Chebyshev", ftLowPass, {"-Cheby", "-fpass", "1000", "-fstop", "2000"}, 6, 1000, {2000}},
      {"HPF Butterworth", ftHighPass, {"-fpass", "2000", "-fstop", "1000"}, 9, 2000, {1000}},
      {"HPF Chebyshev", ftHighPass, {"-cheby1", "-fpass", "2000", "-fstop", "1000"}, 6, 2000, {1000}},
      {"BPF Butterworth", ftBandPass, {"-fpass", "1000", "3000", "-fstop", "5000"}, 15, 3000, {600, 5000}},
      {"BPF Chebyshev", ftBandPass, {"-Cheby", "-fpass", "1000", "3000", "-fstop", "5000"}, 11, 3000, {600, 5000}},
      {"BSF Butterworth", ftBandStop, {"-fstop", "1000", "3000", "-fpass", "500"}, 0, 6000, {1000, 3000}},
      {"BSF Chebyshev", ftBandStop, {"-Cheby", "-fstop", "1000", "3000", "-fpass", "500"}, 0, 6000, {1000, 3000}},
      // Edges far from symmetric once warped: the nearer stop edge sets the order.
      {"BPF Butterworth high", ftBandPass, {"-fpass", "4000", "12000", "-fstop", "20000"}, 0, 12000, {2400, 20000}},
      {"BPF Chebyshev high", ftBandPass, {"-Cheby", "-fpass", "4000", "12000", "-fstop", "20000"}, 0, 12000, {2400, 20000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto f = MakeFilter(c.type);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), limits.begin(), limits.end());
    Parse(*f, args);
    ASSERT_EQ(f->Check(), 0);
    f->Design();
    std::vector<TFilterCoefs> s = WrittenSections(*f);
    ASSERT_EQ(s.size(), 1u);
    if (c.coefficients) {
      EXPECT_EQ(s[0].na, c.coefficients);
    }
    EXPECT_EQ(s[0].na, s[0].nb);
    EXPECT_EQ(s[0].b[0], 1.0);
    EXPECT_NEAR(ResponseDb(s, c.passEdge, 48000), -1.0, 5e-4);
    for (double stop : c.stopEdges) EXPECT_LE(ResponseDb(s, stop, 48000), -40.0) << stop;
    bool pass = c.type == ftLowPass || c.type == ftBandStop;
    // The pass band's middle: geometric in the warped frequencies.
    double middle = std::atan(std::sqrt(WarpedFrequency(1000, 48000) * WarpedFrequency(3000, 48000)));
    double flat = c.type == ftBandPass ? middle * 48000 / kPi : (pass ? 0.0 : 24000.0);
    double db = ResponseDb(s, flat, 48000);
    if (c.type == ftBandPass && c.passEdge != 3000) continue;
    if (std::string(c.name).find("Butterworth") != std::string::npos)
      EXPECT_NEAR(db, 0.0, 1e-3);
    else
      EXPECT_GE(db, -1.0 - 1e-9);
  }
}

TEST(Filter, BellAndNotchSections) {
  auto bell = MakeFilter(ftBell);
  Parse(*bell, {"-sr", "48000", "-band", "1000:6:2", "3000:0"});
  ASSERT_EQ(bell->Check(), 0);
  bell->Design();
  std::vector<TFilterCoefs> s = WrittenSections(*bell);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].na, 5);
  EXPECT_EQ(s[0].nb, 5);
  EXPECT_NEAR(ResponseDb({s[0]}, 1000, 48000), 6.0, 5e-5);
  EXPECT_NEAR(ResponseDb({s[0]}, 0, 48000), 0.0, 1e-9);
  EXPECT_NEAR(ResponseDb({s[0]}, 24000, 48000), 0.0, 1e-6);
  EXPECT_EQ(s[1].a, std::vector<double>{1.0});  // gain 0: the unity section
  EXPECT_EQ(s[1].b, std::vector<double>{1.0});

  auto notch = MakeFilter(ftNotch);
  Parse(*notch, {"-sr", "48000", "-f", "1000"});
  ASSERT_EQ(notch->Check(), 0);
  notch->Design();
  s = WrittenSections(*notch);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].na, 5);
  EXPECT_LT(ResponseDb(s, 1000, 48000), -200.0);
  EXPECT_NEAR(ResponseDb(s, 100, 48000), 0.0, 1e-3);
  // Both sides carry (z + 1)²: they vanish at z = -1 with their slope.
  for (const std::vector<double> *side : {&s[0].a, &s[0].b}) {
    double value = 0, slope = 0;
    for (size_t i = 0; i < side->size(); ++i) {
      double sign = i % 2 ? -1 : 1;
      value += sign * (*side)[i];
      slope += sign * double(i) * (*side)[i];
    }
    EXPECT_NEAR(value, 0.0, 1e-12);
    EXPECT_NEAR(slope, 0.0, 1e-12);
  }
}

TEST(Filter, OrdersOfTheDesigns) {
  double eps = std::sqrt(std::pow(10.0, 0.1) - 1), A = 0.01;
  double wp = WarpedFrequency(1000, 48000), ws = WarpedFrequency(2000, 48000);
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
  EXPECT_DOUBLE_EQ(band.fstop1, 600);
  f->Design();
  std::string text;
  f->Describe(text, "\n");
  EXPECT_NE(text.find(";f-stop 1    =       600 Hz\n"), std::string::npos) << text;

  auto g = MakeFilter(ftBandPass);
  Parse(*g, {"-fpass", "3000", "1000", "-fstop", "100", "5000", "-amax", "1", "-amin", "40"});
  ASSERT_EQ(g->Check(), 0);
  auto &swapped = static_cast<CBandFilter &>(*g);
  EXPECT_EQ(swapped.fpass1, 1000);
  EXPECT_EQ(swapped.fpass2, 3000);
  EXPECT_DOUBLE_EQ(swapped.fstop1, 600);  // recomputed from the upper stop edge
  EXPECT_EQ(swapped.fstop2, 5000);

  auto h = MakeFilter(ftBandPass);
  Parse(*h, {"-fpass", "1000", "-amax", "1"});
  auto &one = static_cast<CBandFilter &>(*h);
  EXPECT_EQ(one.fpass1, 1000);
  EXPECT_EQ(one.fpass2, 0);
  EXPECT_EQ(one.amax, 1);
}

TEST(Filter, ParsingDefaultsAndBands) {
  auto bell = MakeFilter(ftBell);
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
  ASSERT_EQ(empty->Check(), 0);
  empty->Design();
  EXPECT_TRUE(empty->sections.empty());

  // A value missing at the end leaves the parameter alone.
  auto notch = MakeFilter(ftNotch);
  Parse(*notch, {"-sr", "48000", "-fnotch", "1000", "-Q"});
  auto &n = static_cast<CNotchFilter &>(*notch);
  EXPECT_EQ(n.Q, 100);
  EXPECT_EQ(n.frequency, 1000);
  notch->Design();
  std::string text;
  notch->Describe(text, "\n");
  EXPECT_EQ(text, ";Notch filter\n;sample rate =     48000 Hz\n;f-notch     =      1000 Hz\n"
                  ";Q           =       100\n\n");
}

TEST(Filter, DescriptionsOfTheRippleDesigns) {
  auto f = MakeFilter(ftHighPass);
  Parse(*f, {"-sr", "48000", "-fpass", "2000", "-fstop", "1000", "-amax", "1", "-amin", "40"});
  ASSERT_EQ(f->Check(), 0);
  f->Design();
  std::string text;
  f->Describe(text, "|");
  EXPECT_EQ(text, ";High-pass filter (HPF)|;Butterworth|;sample rate =     48000 Hz|"
                  ";f-stop      =      1000 Hz|;f-pass      =      2000 Hz|"
                  ";a-min       =  40.00000 dB  (A   = 100.0000000)|"
                  ";a-max       =   1.00000 dB  (eps = 0.5088471)||");

  auto bell = MakeFilter(ftBell);
  Parse(*bell, {"-sr", "44100", "-band", "1000:6:2.5"});
  ASSERT_EQ(bell->Check(), 0);
  text.clear();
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
    auto f = MakeFilter(c.type == ftNone ? ftLowPass : c.type);
    f->type = c.type;
    f->sampleRate = 44100;
    Parse(*f, c.args);
    auto [result, message] = CheckWithMessage(*f);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(message, c.message);
  }
}

TEST(Filter, DefaultRateComesFromTheSettingsFile) {
  TempDir home;
  std::string old = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", home.path.c_str(), 1);
  auto f = MakeFilter(ftNotch);
  EXPECT_EQ(f->sampleRate, 44100);
  FILE *ini = std::fopen((home.path + "/Sonitra.ini").c_str(), "w");
  std::fputs("[Default]\r\nSampleRate=96000\r\n", ini);
  std::fclose(ini);
  f = MakeFilter(ftNotch);
  EXPECT_EQ(f->sampleRate, 96000);
  setenv("HOME", old.c_str(), 1);
}

TEST(Filter, SaveDftReportsAFileItCannotWrite) {
  auto f = MakeFilter(ftNotch);
  Parse(*f, {"-f", "1000"});
  f->Design();
  EXPECT_EQ(f->SaveDft("/nonexistent-dir/x.dft"), 0);
  TempDir dir;
  EXPECT_EQ(f->SaveDft(dir.path), 0);  // a directory is no file
}
