#include "rateconv/lib/Polyphase.h"

#include <immintrin.h>

#include "rateconv/lib/FftAvx.h"

namespace {

#define SN_AVX __attribute__((target("avx2,fma")))

// Four running sums of four lanes each; the lanes are added up at the end.
// Vectors > 0 fixes the row length at compile time, so the loop unrolls
// for the usual short rows.
template <int Vectors>
SN_AVX void AvxDot4(const double *const rows[4], const double *const xs[4], int64_t stride,
                    double out[4]) {
  if (Vectors > 0) stride = 4 * Vectors;
  __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  for (int64_t t = 0; t < stride; t += 4) {
    s0 = _mm256_fmadd_pd(_mm256_loadu_pd(rows[0] + t), _mm256_loadu_pd(xs[0] + t), s0);
    s1 = _mm256_fmadd_pd(_mm256_loadu_pd(rows[1] + t), _mm256_loadu_pd(xs[1] + t), s1);
    s2 = _mm256_fmadd_pd(_mm256_loadu_pd(rows[2] + t), _mm256_loadu_pd(xs[2] + t), s2);
    s3 = _mm256_fmadd_pd(_mm256_loadu_pd(rows[3] + t), _mm256_loadu_pd(xs[3] + t), s3);
  }
  const __m256d h01 = _mm256_hadd_pd(s0, s1);  // [s0 01, s1 01, s0 23, s1 23]
  const __m256d h23 = _mm256_hadd_pd(s2, s3);
  const __m256d lo = _mm256_permute2f128_pd(h01, h23, 0x20);
  const __m256d hi = _mm256_permute2f128_pd(h01, h23, 0x31);
  _mm256_storeu_pd(out, _mm256_add_pd(lo, hi));
}

SN_AVX double AvxDot(const double *row, const double *x, int64_t stride) {
  __m256d s = _mm256_setzero_pd();
  for (int64_t t = 0; t < stride; t += 4)
    s = _mm256_fmadd_pd(_mm256_loadu_pd(row + t), _mm256_loadu_pd(x + t), s);
  const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
  return _mm_cvtsd_f64(_mm_add_sd(h, _mm_unpackhi_pd(h, h)));
}

}  // namespace

TPolyphaseTable::TPolyphaseTable(int64_t rows, int64_t taps, bool allowAvx)
    : taps(taps), stride((taps + 3) / 4 * 4), avx(allowAvx && FftAvxAvailable()) {
  table.assign(size_t(rows * stride), 0.0);
  switch (stride / 4) {
    case 1: dot4 = AvxDot4<1>; break;
    case 2: dot4 = AvxDot4<2>; break;
    case 3: dot4 = AvxDot4<3>; break;
    case 4: dot4 = AvxDot4<4>; break;
    case 5: dot4 = AvxDot4<5>; break;
    case 6: dot4 = AvxDot4<6>; break;
    case 7: dot4 = AvxDot4<7>; break;
    case 8: dot4 = AvxDot4<8>; break;
    case 9: dot4 = AvxDot4<9>; break;
    case 10: dot4 = AvxDot4<10>; break;
    default: dot4 = AvxDot4<0>; break;
  }
}

void TPolyphaseTable::Dot4(const double *const rows[4], const double *const xs[4],
                           double out[4]) const {
  if (avx) return dot4(rows, xs, stride, out);
  // Four independent chains keep the adder busy; each sums t upwards.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  for (int64_t t = 0; t < taps; ++t) {
    s0 += rows[0][t] * xs[0][t];
    s1 += rows[1][t] * xs[1][t];
    s2 += rows[2][t] * xs[2][t];
    s3 += rows[3][t] * xs[3][t];
  }
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  out[3] = s3;
}

double TPolyphaseTable::Dot(const double *row, const double *x) const {
  if (avx) return AvxDot(row, x, stride);
  double s = 0.0;
  for (int64_t t = 0; t < taps; ++t) s += row[t] * x[t];
  return s;
}
