#pragma once
// Natural logarithm and exponential of whole arrays, two values at a time,
// for loops that need one of each per frame (the compressor's curve). The
// library's functions cost a call and a branchy path per value; these are
// straight-line polynomial forms on pairs of doubles, within about one unit
// in the last place of the library's results.
//
// Every value goes through the same operations wherever it sits in the
// array (the last odd one in a padded pair), so a value gives the same
// result in a block of thousands as on its own.

#include <cstddef>

// y[i] = ln x[i]. Values outside the normal positive range (0, subnormal,
// infinity, negative, NaN) are taken from std::log.
void LogValues(const double *x, double *y, size_t n);

// y[i] = e^x[i]. Arguments whose result would leave the normal range, and
// NaN, are taken from std::exp. `x` and `y` may be the same array.
void ExpValues(const double *x, double *y, size_t n);
