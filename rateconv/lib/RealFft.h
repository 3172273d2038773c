#pragma once
// In-place real FFT of power-of-two length n.
//
// Spectrum layout (forward output, inverse input), 0 < k < n/2:
//   a[0] = R_0, a[1] = R_{n/2}, a[2k] = R_k, a[2k+1] = I_k
// with R_k + i I_k = sum_j x_j e^{+2 pi i jk/n}.  The inverse is
// unnormalised: inverse(forward(x)) = (n/2) x.  The element-wise product of
// two spectra (a[0], a[1] as reals, the pairs as complex numbers) is the
// spectrum of the circular convolution.
//
// The caller owns the work arrays: ip of at least 2 + sqrt(n/2) ints and w of
// n/2 doubles. Set ip[0] = 0 before the first call; the tables in w are
// built then and reused by every later call of the same (or a smaller) n.

#include <cstdint>

void RealFFT(int n, int isgn, double *a, int *ip, double *w);

// Size of the ip array the converters allocate for length n.
int RealFFTWorkInts(int n);
