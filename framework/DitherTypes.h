#pragma once
// Dither settings an output stream is opened with ("-dither t:p:n").

#include <cstdint>

enum TDitherType : int32_t {
  dtNone = 0,
  dtStandard = 1,
  dtTriangular = 2,
  dtAth = 3,
  dtAthLess = 4,
};

// Distribution of the dither noise.
enum TDitherPdf : int32_t {
  dpRect = 0,
  dpTri = 1,
  dpGauss = 2,
};

// What "-dither" chose for an output; the write-open derives its state.
struct TDitherSettings {
  TDitherType type = dtNone;
  TDitherPdf pdf = dpRect;
  double amplitude = 0.0;
};

// Noise amplitude used when "-dither" names a distribution but no amplitude.
double DefaultDitherAmplitude(TDitherPdf pdf);
