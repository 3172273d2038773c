#include "rateconv/lib/ConverterCommon.h"

#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/RealFft.h"

std::vector<double> FftFilterTaps(int64_t taps, int64_t size, double cutoff, double rate,
                                  double factor) {
  const double alpha = KaiserAlpha(StopbandAttenuation);
  const double i0Alpha = BesselI0(alpha);
  std::vector<double> h(size_t(size), 0.0);
  const int64_t half = (taps - 1) / 2;
  for (int64_t i = -half; i <= half; ++i)
    h[size_t(i + half)] = KaiserWindow(i, taps, alpha, i0Alpha) * SincTap(i, cutoff, rate) *
                          factor / double(size) * 2.0;
  return h;
}

TOutputCounter::TSlice TOutputCounter::Next(int64_t produced, bool ended, uint64_t read) {
  TSlice s;
  int64_t due;
  if (init) {
    if (produced < delay) {
      delay -= produced;
      return s;
    }
    s.first = delay;
    due = produced - delay;
    init = false;
  } else {
    due = produced;
  }
  // Exact rational compare of due + written - 2 >= read * out / in.
  const __int128 scaled = __int128(read) * out;
  const __int128 total = scaled / in + 2;
  if (ended && (__int128(due) + __int128(written) - 2) * in >= scaled) {
    const __int128 k = total - __int128(written);
    s.count = k > 0 ? int64_t(k) : 0;
    s.finish = true;
  } else {
    s.count = due;
  }
  written += uint64_t(s.count);
  return s;
}

void WritePlanarFrames(TFrameIo &io, const TConvertParams &params, TSampleVector &frame,
                       const std::vector<std::vector<double>> &planes, int64_t first, int64_t count) {
  const uint32_t nch = params.channels;
  for (int64_t k = 0; k < count; ++k) {
    double *v = frame.Data();
    for (uint32_t c = 0; c < nch; ++c) v[c] = planes[c][size_t(first + k)];
    ScaleFrameDepth(params.depthDifference, params.depthFactor, frame);
    io.WriteFrame(frame);
  }
}

int ReadPlanarFrame(TFrameIo &io, const TConvertParams &params, TSampleVector &frame,
                    std::vector<std::vector<double>> &planes, int64_t pos) {
  const uint32_t nch = params.channels;
  if (io.ReadFrame(frame)) {
    frame.Add(params.offset);
    frame.Multiply(params.gain);
    for (uint32_t c = 0; c < nch; ++c) planes[c][size_t(pos)] = frame.Get(c);
    return 1;
  }
  for (uint32_t c = 0; c < nch; ++c) planes[c][size_t(pos)] = 0.0;
  return 0;
}

TFftFilter::TFftFilter(int64_t size, std::vector<double> taps)
    : m(size), spectrum(std::move(taps)), ip(size_t(RealFFTWorkInts(int(size))), 0),
      w(size_t(size / 2), 0.0) {
  spectrum.resize(size_t(m), 0.0);
  RealFFT(int(m), 1, spectrum.data(), ip.data(), w.data());
}

void TFftFilter::Apply(double *b) {
  const int n = int(m);
  RealFFT(n, 1, b, ip.data(), w.data());
  const double *h = spectrum.data();
  b[0] *= h[0];
  b[1] *= h[1];
  for (int k = 2; k < n; k += 2) {
    const double xr = b[k], xi = b[k + 1], hr = h[k], hi = h[k + 1];
    b[k] = hr * xr - hi * xi;
    b[k + 1] = hi * xr + hr * xi;
  }
  RealFFT(n, -1, b, ip.data(), w.data());
}
