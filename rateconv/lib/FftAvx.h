#pragma once
// AVX2/FMA forms of the block convolution's radix-4 stages, two butterflies
// per instruction. Used only when the processor has them. The twiddle table
// of a stage of length len holds w^j, w^2j, w^3j (w = e^{2 pi i/len}) as
// three arrays of len/4 complex values.

bool FftAvxAvailable();
// One Dif<+1> stage (len >= 4) over all blocks of length len in a[0 .. nc).
void AvxDifStage(int nc, double *a, int len, const double *twiddles);
// One Dit<-1> stage (len >= 4), conjugate twiddles.
void AvxDitStage(int nc, double *a, int len, const double *twiddles);
// The filter product of the block convolution for the positions
// from <= p < to (even, inside [bs, 1.5 bs), bs >= 4) of the bit-reversed
// spectrum: Z_p' = A_p Z_p + B_p conj(Z_q) and the same for q = 3 bs - 1 - p;
// A and B are complex arrays indexed by position. The result goes to `out`,
// which may be the spectrum itself.
void AvxSpectralPairs(const double *spectrum, double *out, const double *a, const double *b, int bs,
                      int from, int to);
