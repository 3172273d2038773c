#pragma once
// Checks on designed sections with their coefficients exactly as they are
// written (the doubles of the file), evaluated in quadruple precision, so
// that what a check sees is the coefficients' rounding and not the
// evaluation's. A check that cannot settle its question with that precision
// fails: the caller then falls back to a form that can be carried.

#include "utilities/SnCoefGen/Polynomial.h"

#include <complex>
#include <vector>

// How far an edge may miss its limit, in dB.
constexpr double kLimitToleranceDb = 0.01;

struct TDesignLimits {
  double rate = 0.0;
  double amax = 0.0;  // the response is -amax dB at every pass edge
  double amin = 0.0;  // and at most -amin dB at every stop edge
  std::vector<double> passEdges, stopEdges;
};

// The response of the cascade of sections at frequency f, in dB, and whether
// it could be evaluated to well within the tolerance.
bool CascadeResponseDb(const std::vector<CRational> &sections, double f, double rate, double &db);

// True when the cascade is -amax dB at every pass edge and at most -amin dB at
// every stop edge, each to within kLimitToleranceDb.
bool MeetsLimits(const std::vector<CRational> &sections, const TDesignLimits &limits);

// True when every root of the polynomial is proven to lie strictly inside
// the unit circle. `guesses` approximate the roots, one per root; without
// them a polynomial of degree 1 or 2 is solved directly and a higher one
// starts from points on a circle.
bool ProvenStable(const CPolynomial &p, std::vector<std::complex<double>> guesses = {});

// The poles of a cascade of first- and second-order sections, solved
// directly: starting points for ProvenStable on the same design in one
// section.
std::vector<std::complex<double>> CascadePoles(const std::vector<CRational> &sections);
