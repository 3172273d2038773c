#include "rateconv/lib/RealFft.h"

#include <cmath>
#include <utility>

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

// Radix-4 decimation in frequency over nc complex points (interleaved in a),
// kernel e^{sign 2 pi i / L}, output in bit-reversed order. Blocks of
// radix 4 are placed in bit-reversed order (r = 0, 2, 1, 3) so the result
// is a plain bit reversal whatever the mix of radix 4 and 2.
template <int Sign>
void ComplexDif(int nc, double *a, const double *w, int tableLen) {
  int len = nc;
  for (; len >= 4; len >>= 2) {
    const int q = len / 4;
    const int stride = tableLen / len;  // table step for e^{2 pi i j / len}
    for (int base = 0; base < nc; base += len) {
      double *x0 = a + 2 * base;
      double *x1 = x0 + 2 * q;
      double *x2 = x1 + 2 * q;
      double *x3 = x2 + 2 * q;
      // j = 0: all twiddles are 1.
      {
        double t0r = x0[0] + x2[0], t0i = x0[1] + x2[1];
        double t1r = x0[0] - x2[0], t1i = x0[1] - x2[1];
        double t2r = x1[0] + x3[0], t2i = x1[1] + x3[1];
        double dr = x1[0] - x3[0], di = x1[1] - x3[1];
        // t3 = (a1 - a3) * (Sign i)
        double t3r = -Sign * di, t3i = Sign * dr;
        x0[0] = t0r + t2r; x0[1] = t0i + t2i;
        x1[0] = t0r - t2r; x1[1] = t0i - t2i;
        x2[0] = t1r + t3r; x2[1] = t1i + t3i;
        x3[0] = t1r - t3r; x3[1] = t1i - t3i;
      }
      for (int j = 1; j < q; ++j) {
        const double w1r = w[2 * j * stride];
        const double w1i = Sign * w[2 * j * stride + 1];
        const double w2r = w1r * w1r - w1i * w1i, w2i = 2.0 * w1r * w1i;
        const double w3r = w1r * w2r - w1i * w2i, w3i = w1r * w2i + w1i * w2r;
        const int o = 2 * j;
        double a0r = x0[o], a0i = x0[o + 1], a1r = x1[o], a1i = x1[o + 1];
        double a2r = x2[o], a2i = x2[o + 1], a3r = x3[o], a3i = x3[o + 1];
        double t0r = a0r + a2r, t0i = a0i + a2i;
        double t1r = a0r - a2r, t1i = a0i - a2i;
        double t2r = a1r + a3r, t2i = a1i + a3i;
        double dr = a1r - a3r, di = a1i - a3i;
        double t3r = -Sign * di, t3i = Sign * dr;
        x0[o] = t0r + t2r;
        x0[o + 1] = t0i + t2i;
        double yr = t0r - t2r, yi = t0i - t2i;  // r = 2
        x1[o] = yr * w2r - yi * w2i;
        x1[o + 1] = yr * w2i + yi * w2r;
        yr = t1r + t3r; yi = t1i + t3i;  // r = 1
        x2[o] = yr * w1r - yi * w1i;
        x2[o + 1] = yr * w1i + yi * w1r;
        yr = t1r - t3r; yi = t1i - t3i;  // r = 3
        x3[o] = yr * w3r - yi * w3i;
        x3[o + 1] = yr * w3i + yi * w3r;
      }
    }
  }
  if (len == 2) {
    for (int base = 0; base < nc; base += 2) {
      double *x = a + 2 * base;
      double r0 = x[0], i0 = x[1];
      x[0] = r0 + x[2]; x[1] = i0 + x[3];
      x[2] = r0 - x[2]; x[3] = i0 - x[3];
    }
  }
}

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
      ComplexDif<1>(nc, a, w, tableLen);
      BitReverse(nc, a);
    }
    RealPostStep(n, a, w, tableLen);
  } else {
    RealPreStep(n, a, w, tableLen);
    if (nc > 1) {
      ComplexDif<-1>(nc, a, w, tableLen);
      BitReverse(nc, a);
    }
  }
}
