#include "rateconv/lib/Polyphase.h"

#include <immintrin.h>

#include "rateconv/lib/FftAvx.h"

namespace {

#define SN_AVX __attribute__((target("avx2,fma"))) inline

// Four outputs side by side, each a running sum of four lanes that are
// added up at the end. Vectors > 0 fixes the row length at compile time,
// so the loop unrolls for the usual short rows.
template <int Vectors>
SN_AVX __m256d AvxDot4(const double *const r[4], const double *const x[4], int64_t stride) {
  if (Vectors > 0) stride = 4 * Vectors;
  __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
#pragma GCC unroll 10
  for (int64_t t = 0; t < stride; t += 4) {
    s0 = _mm256_fmadd_pd(_mm256_loadu_pd(r[0] + t), _mm256_loadu_pd(x[0] + t), s0);
    s1 = _mm256_fmadd_pd(_mm256_loadu_pd(r[1] + t), _mm256_loadu_pd(x[1] + t), s1);
    s2 = _mm256_fmadd_pd(_mm256_loadu_pd(r[2] + t), _mm256_loadu_pd(x[2] + t), s2);
    s3 = _mm256_fmadd_pd(_mm256_loadu_pd(r[3] + t), _mm256_loadu_pd(x[3] + t), s3);
  }
  const __m256d h01 = _mm256_hadd_pd(s0, s1);  // [s0 01, s1 01, s0 23, s1 23]
  const __m256d h23 = _mm256_hadd_pd(s2, s3);
  return _mm256_add_pd(_mm256_permute2f128_pd(h01, h23, 0x20), _mm256_permute2f128_pd(h01, h23, 0x31));
}

SN_AVX double AvxDot(const double *r, const double *x, int64_t stride) {
  __m256d s = _mm256_setzero_pd();
  for (int64_t t = 0; t < stride; t += 4)
    s = _mm256_fmadd_pd(_mm256_loadu_pd(r + t), _mm256_loadu_pd(x + t), s);
  const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
  return _mm_cvtsd_f64(_mm_add_sd(h, _mm_unpackhi_pd(h, h)));
}

// Hands out the row and the signal window of the next output. Holds the
// position by value (written back by the caller): through a reference the
// compiler would store it after every output, as `out` might alias it.
struct TCycleState {
  const TPhaseCycle cycle;
  const double *rows, *x;
  int64_t pos, ph;
  void Next(const double *&row, const double *&window) {
    row = rows + cycle.rowOffset[ph];
    window = x + pos;
    pos += cycle.step[ph];
    if (++ph == cycle.phases) ph = 0;
  }
  // Four outputs fit while the fourth window still starts below limit.
  bool FourFit(int64_t i, int64_t count, int64_t limit) const {
    return i + 4 <= count && pos + 3 * cycle.maxStep < limit;
  }
};

template <int Vectors>
__attribute__((target("avx2,fma"))) int64_t AvxRun(const TPhaseCycle &cycle, const double *rows,
                                                   int64_t stride, const double *x, int64_t &pos,
                                                   int64_t &ph, int64_t limit, int64_t count, double *out) {
  TCycleState st{cycle, rows, x, pos, ph};
  int64_t i = 0;
  for (; st.FourFit(i, count, limit); i += 4) {
    const double *r[4], *w[4];
    for (int k = 0; k < 4; ++k) st.Next(r[k], w[k]);
    _mm256_storeu_pd(out + i, AvxDot4<Vectors>(r, w, stride));
  }
  for (; i < count && st.pos < limit; ++i) {
    const double *r, *w;
    st.Next(r, w);
    out[i] = AvxDot(r, w, stride);
  }
  pos = st.pos;
  ph = st.ph;
  return i;
}

}  // namespace

TPolyphaseTable::TPolyphaseTable(int64_t rows, int64_t taps, bool allowAvx)
    : taps(taps), stride((taps + 3) / 4 * 4), avx(allowAvx && FftAvxAvailable()) {
  table.assign(size_t(rows * stride), 0.0);
  switch (stride / 4) {
    case 1: avxRun = AvxRun<1>; break;
    case 2: avxRun = AvxRun<2>; break;
    case 3: avxRun = AvxRun<3>; break;
    case 4: avxRun = AvxRun<4>; break;
    case 5: avxRun = AvxRun<5>; break;
    case 6: avxRun = AvxRun<6>; break;
    case 7: avxRun = AvxRun<7>; break;
    case 8: avxRun = AvxRun<8>; break;
    case 9: avxRun = AvxRun<9>; break;
    case 10: avxRun = AvxRun<10>; break;
    default: avxRun = AvxRun<0>; break;
  }
}

int64_t TPolyphaseTable::Run(const TPhaseCycle &cycle, const double *x, int64_t &pos, int64_t &ph,
                             int64_t limit, int64_t count, double *out) const {
  if (avx) return avxRun(cycle, table.data(), stride, x, pos, ph, limit, count, out);
  // Four independent chains keep the adder busy; each sums t upwards.
  TCycleState st{cycle, table.data(), x, pos, ph};
  int64_t i = 0;
  for (; st.FourFit(i, count, limit); i += 4) {
    const double *r[4], *w[4];
    for (int k = 0; k < 4; ++k) st.Next(r[k], w[k]);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int64_t t = 0; t < taps; ++t) {
      s0 += r[0][t] * w[0][t];
      s1 += r[1][t] * w[1][t];
      s2 += r[2][t] * w[2][t];
      s3 += r[3][t] * w[3][t];
    }
    out[i] = s0;
    out[i + 1] = s1;
    out[i + 2] = s2;
    out[i + 3] = s3;
  }
  for (; i < count && st.pos < limit; ++i) {
    const double *r, *w;
    st.Next(r, w);
    double s = 0.0;
    for (int64_t t = 0; t < taps; ++t) s += r[t] * w[t];
    out[i] = s;
  }
  pos = st.pos;
  ph = st.ph;
  return i;
}
