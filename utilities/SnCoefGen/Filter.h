#pragma once
// The filters the designer knows, one class per kind. The program drives an
// object through Init, ParseArg for every argument, Check, Design and
// Describe, then lists and saves its sections.

#include "utilities/SnCoefGen/Polynomial.h"
#include "utilities/SnCoefGen/SectionCheck.h"

#include <cstdint>
#include <string>
#include <vector>

// Orders above this are refused: the single section of such a design cannot
// be carried in double precision anyway, and the algebra would run long.
constexpr int32_t kMaxFilterOrder = 200;

class CFilter {
public:
  virtual ~CFilter() = default;

  virtual void Reset();
  // The default sample rate from the settings file, then Reset.
  virtual void Init();
  // Looks at argv[index]; returns 1 when the option was taken, index then on
  // the last argument it consumed, else 0.
  virtual int ParseArg(int argc, char **argv, int &index);
  // 0 when the parameters are complete and usable; otherwise writes one
  // "*** ..." message to standard error and returns 1.
  virtual int Check();
  virtual void Describe(std::string &text, const char *separator) const;
  virtual void Design();

  void ListCoefficients(std::string &text, const char *separator) const;
  // Writes the sections as a ".dft" file, replacing any old file only once
  // the new one is complete. 1 on success, 0 when it cannot be written.
  int SaveDft(const std::string &fileName) const;
  // False when a designed coefficient is not a finite number.
  bool SectionsFinite() const;
  // True when the sections, as written, are what the design promises: every
  // pole proven inside the unit circle, and for the ripple designs their
  // limits met at the edges.
  virtual bool Holds() const;

  int32_t type = 0;
  double sampleRate = 0.0;
  std::vector<CRational> sections;

protected:
  // Writes the message and returns 1, for the checks.
  static int Fail(const char *message);
  // 0 or the "*** ..." complaint about an edge that is not strictly between
  // 0 and half the sample rate.
  int CheckEdge(double f, const char *name) const;
  void AppendRateLine(std::string &text, const char *separator) const;
};

enum TApproximation { apButterworth = 0, apChebyshev = 1 };

// Shared by the low-/high-pass and the band filters.
class CRippleFilter : public CFilter {
public:
  int32_t approximation = apButterworth;
  double amax = 0.0, amin = 0.0;
  double eps = 0.0, A = 0.0;

  bool Holds() const override;

protected:
  // The edges and limits the design must meet.
  virtual TDesignLimits Limits() const = 0;
  // Replaces the single section by `cascade` unless the single section,
  // as written, holds.
  void KeepSingleSectionOr(std::vector<CRational> cascade);
  int ParseApproximation(const char *arg);
  // 1 when the ripple and attenuation limits cannot make a filter.
  int CheckLimits() const;
  // The order the design will have for the selectivity ratio g (> 1).
  int32_t OrderFor(double g) const;
  int CheckOrder(double g) const;
  void DeriveEpsA();
  void AppendRippleLine(std::string &text, const char *separator) const;
  void AppendAttenuationLine(std::string &text, const char *separator) const;
  void AppendNames(std::string &text, const char *name, const char *separator) const;
};

class CLoHiFilter : public CRippleFilter {
public:
  void Reset() override;
  void Init() override;
  int ParseArg(int argc, char **argv, int &index) override;
  int Check() override;
  void Describe(std::string &text, const char *separator) const override;
  void Design() override;

  static CRational DesignLoHi(int32_t approximation, int32_t type, double rate, double fpass,
                              double fstop, double eps, double A);
  // The same design as a cascade: one second-order section per conjugate
  // pair of prototype poles, a first-order one for the real pole of an odd
  // order, each with unit gain at the pass band's reference frequency and
  // the design's overall gain spread evenly.
  static std::vector<CRational> CascadeLoHi(int32_t approximation, int32_t type, double rate,
                                            double fpass, double fstop, double eps, double A);

  double fpass = 0.0, fstop = 0.0;

protected:
  TDesignLimits Limits() const override;
};

class CBandFilter : public CRippleFilter {
public:
  void Reset() override;
  void Init() override;
  int ParseArg(int argc, char **argv, int &index) override;
  int Check() override;
  void Describe(std::string &text, const char *separator) const override;
  void Design() override;

  static CRational DesignBand(int32_t type, double rate, double fpass1, double fpass2,
                              double fstop1, double fstop2, double eps, double A,
                              int32_t approximation);
  // The same design as a cascade of second-order sections: a conjugate pair
  // of prototype poles gives two (the substitution doubles the order), the
  // real pole of an odd order one; gains as in CLoHiFilter::CascadeLoHi.
  static std::vector<CRational> CascadeBand(int32_t type, double rate, double fpass1,
                                            double fpass2, double fstop1, double fstop2,
                                            double eps, double A, int32_t approximation);

  double fpass1 = 0.0, fpass2 = 0.0, fstop1 = 0.0, fstop2 = 0.0;

protected:
  TDesignLimits Limits() const override;
};

struct CBellBand {
  double frequency = 0.0;
  double gain = 0.0;
  double Q = 0.0;
};

class CBellFilter : public CFilter {
public:
  void Reset() override;
  void Init() override;
  int ParseArg(int argc, char **argv, int &index) override;
  int Check() override;
  void Describe(std::string &text, const char *separator) const override;
  void Design() override;

  static CRational DesignBellSection(double rate, const CBellBand &band);

  std::vector<CBellBand> bands;
};

class CNotchFilter : public CFilter {
public:
  void Reset() override;
  void Init() override;
  int ParseArg(int argc, char **argv, int &index) override;
  int Check() override;
  void Describe(std::string &text, const char *separator) const override;
  void Design() override;

  static CRational DesignNotchSection(double rate, double frequency, double Q);

  double frequency = 0.0;
  double Q = 0.0;
};

// Type codes.
enum TFilterType { ftNone = 0, ftLowPass = 1, ftHighPass = 2, ftBandPass = 3, ftBandStop = 4,
                   ftBell = 50, ftNotch = 51 };

// Design algorithms shared by the classes.
CRational ButterworthPrototype(int32_t n, const CRational &r);
CRational ChebyshevPrototype(int32_t n, const CRational &r, double eps);
int32_t ButterworthOrder(double g, double eps, double A);
int32_t ChebyshevOrder(double fLow, double fHigh, double eps, double A);
// tan(f·π / rate), the pre-warped frequency of an edge.
double WarpedFrequency(double f, double rate);
// The selectivity ratio g (> 1) the order is computed from.
double LoHiSelectivity(double rate, double fpass, double fstop);
double BandSelectivity(int32_t type, double rate, double fpass1, double fpass2, double fstop1,
                       double fstop2);
