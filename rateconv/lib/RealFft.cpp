#include "rateconv/lib/RealFft.h"

#include <cmath>
#include <utility>

#include "rateconv/lib/ComplexFft.h"

// w holds e^{2 pi i k / t} for k < t/4 as (cos, sin) pairs, where t = 4 * ip[0]
// is the largest length the table was built for. Twiddles for a smaller
// length n are taken with the stride t/n; the ones beyond a quarter turn are
// formed by complex products, which keeps the table at n/2 doubles.

namespace {

void MakeTable(int n, int *ip, double *w) {
  const int quarter = n / 4;
  ip[0] = quarter;
  ip[1] = quarter;
  const double delta = 2.0 * M_PI / n;
  for (int k = 0; k < quarter; ++k) {
    // Exact values at the octant points keep the small kernels exact.
    double c, s;
    if (k == 0) {
      c = 1.0;
      s = 0.0;
    } else if (8 * k == n) {
      c = s = M_SQRT1_2;
    } else if (8 * k < n) {
      c = std::cos(k * delta);
      s = std::sin(k * delta);
    } else {
      // Mirror around the octant for symmetric rounding.
      double phi = (quarter - k) * delta;
      c = std::sin(phi);
      s = std::cos(phi);
    }
    w[2 * k] = c;
    w[2 * k + 1] = s;
  }
}

// Twiddles of a stage of length len from the quarter-turn table: the
// table step is t/len; the second and third powers are formed by products.
struct TStridedTwiddles {
  const double *w;
  int tableLen;
  auto ForStage(int len) const {
    const double *t = w;
    const int stride = tableLen / len;
    return [t, stride](int j, double *o) {
      const double *p = t + 2 * j * stride;
      const double r = p[0], i = p[1];
      o[0] = r;
      o[1] = i;
      o[2] = r * r - i * i;
      o[3] = 2.0 * r * i;
      o[4] = r * o[2] - i * o[3];
      o[5] = r * o[3] + i * o[2];
    };
  }
};

void BitReverse(int nc, double *a) {
  for (int i = 0, j = 0; i < nc; ++i) {
    if (i < j) {
      std::swap(a[2 * i], a[2 * j]);
      std::swap(a[2 * i + 1], a[2 * j + 1]);
    }
    int m = nc >> 1;
    while (m > 0 && (j & m)) {
      j ^= m;
      m >>= 1;
    }
    j |= m;
  }
}

// X_k = E_k + W^k O_k with Z_k = E_k + i O_k, W = e^{2 pi i/n}.
void RealPostStep(int n, double *a, const double *w, int tableLen) {
  const int nc = n / 2;
  const int stride = tableLen / n;
  for (int k = 1; k < nc / 2; ++k) {
    const int m = nc - k;
    const double zr = a[2 * k], zi = a[2 * k + 1];
    const double cr = a[2 * m], ci = -a[2 * m + 1];  // conj Z_{N-k}
    const double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
    // O = (Z - conj Z') / (2i)
    const double dr = 0.5 * (zr - cr), di = 0.5 * (zi - ci);
    const double orr = di, oi = -dr;
    const double wr = w[2 * k * stride], wi = w[2 * k * stride + 1];
    const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    a[2 * k] = er + tr;
    a[2 * k + 1] = ei + ti;
    a[2 * m] = er - tr;
    a[2 * m + 1] = -(ei - ti);
  }
  const double r0 = a[0], i0 = a[1];
  a[0] = r0 + i0;
  a[1] = r0 - i0;
}

void RealPreStep(int n, double *a, const double *w, int tableLen) {
  const int nc = n / 2;
  const int stride = tableLen / n;
  for (int k = 1; k < nc / 2; ++k) {
    const int m = nc - k;
    const double xr = a[2 * k], xi = a[2 * k + 1];
    const double cr = a[2 * m], ci = -a[2 * m + 1];  // conj X_{N-k}
    const double er = 0.5 * (xr + cr), ei = 0.5 * (xi + ci);
    const double tr = 0.5 * (xr - cr), ti = 0.5 * (xi - ci);  // W^k O_k
    const double wr = w[2 * k * stride], wi = -w[2 * k * stride + 1];
    const double orr = wr * tr - wi * ti, oi = wr * ti + wi * tr;
    // Z_k = E_k + i O_k; Z_{N-k} = conj(E_k) + i conj(O_k)
    a[2 * k] = er - oi;
    a[2 * k + 1] = ei + orr;
    a[2 * m] = er + oi;
    a[2 * m + 1] = -ei + orr;
  }
  const double x0 = a[0], xn = a[1];
  a[0] = 0.5 * (x0 + xn);
  a[1] = 0.5 * (x0 - xn);
}

}  // namespace

int RealFFTWorkInts(int n) { return int(std::sqrt(double(n)) + 2); }

void RealFFT(int n, int isgn, double *a, int *ip, double *w) {
  if (n < 2) return;
  if (n > 4 * ip[0]) MakeTable(n, ip, w);
  const int tableLen = 4 * ip[0];
  const int nc = n / 2;
  if (isgn >= 0) {
    if (nc > 1) {
      const TStridedTwiddles source{w, tableLen};
      complexfft::Dif<1>(nc, a, complexfft::TScalarKernel<TStridedTwiddles>{source});
      BitReverse(nc, a);
    }
    RealPostStep(n, a, w, tableLen);
  } else {
    RealPreStep(n, a, w, tableLen);
    if (nc > 1) {
      const TStridedTwiddles source{w, tableLen};
      complexfft::Dif<-1>(nc, a, complexfft::TScalarKernel<TStridedTwiddles>{source});
      BitReverse(nc, a);
    }
  }
}
