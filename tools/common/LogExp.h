#pragma once
// Natural logarithm and exponential of whole arrays, four values at a time,
// for loops that need one of each per frame (the compressor's curve). The
// library's functions cost a call and a branchy path per value; these are
// straight-line polynomial forms on vectors of doubles, within one unit in
// the last place of the library's results.
//
// Every value goes through the same operations wherever it sits in the
// array (the tail in a padded vector), and the wide-vector form does the
// operations of the plain one, so a value gives the same result in a block
// of thousands as on its own, on any processor. `x` and `y` may be the
// same array.

#include <cstddef>

// y[i] = ln x[i]. Values outside the normal positive range (0, subnormal,
// infinity, negative, NaN) are taken from std::log.
void LogValues(const double *x, double *y, size_t n);

// y[i] = e^x[i]. Arguments whose result would leave the normal range, and
// NaN, are taken from std::exp.
void ExpValues(const double *x, double *y, size_t n);
