/*
 * Feeds the rate converters from an interleaved in-memory vector and collects their output, and
 * provides signal helpers for checking the result. TMemoryIo serves reads from `input` at the
 * cursor `next`, through either the one-frame calls or the block calls, and appends every write to
 * `output`. Setting `breakAfterWritten` makes a write set `stopped`, which ends all later reads.
 * Convert runs one mono conversion, and FitSine, PowerSpectrum and ThdPlusNoiseDb measure tone
 * amplitude, phase and distortion on the collected output.
 */
#pragma once
// Plain-buffer frame source and sink for the converters, and measuring
// helpers built on the suite's own FFT.

#include <cmath>
#include <cstdint>
#include <vector>

#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/RateConverter.h"
#include "rateconv/lib/RealFft.h"

class TMemoryIo : public TFrameIo {
public:
  TMemoryIo(uint32_t channels, std::vector<double> interleaved)
      : channels(channels), input(std::move(interleaved)) {}

  int ReadFrame(TSampleVector &frame) override {
    // Returns 0 once stopped or when less than a whole frame remains, so a trailing partial frame
    // is never delivered. Channels of `frame` beyond `channels` are filled with zeros.
    if (stopped || next + channels > input.size()) return 0;
    for (uint32_t c = 0; c < frame.Count(); ++c) frame[c] = c < channels ? input[next + c] : 0.0;
    next += channels;
    ++framesRead;
    return 1;
  }
  void WriteFrame(TSampleVector &frame) override {
    for (uint32_t c = 0; c < channels; ++c) output.push_back(frame.Get(c));
    // Only later reads see the stop; this write is already kept. With 30000, the write that brings
    // the output to at least 30000 frames sets `stopped`.
    if (breakAfterWritten >= 0 && int64_t(output.size() / channels) >= breakAfterWritten) stopped = true;
  }
  // The block path, with reads cut short as a pipe may deliver them.
  bool BlockIo() const override { return blocks; }
  uint32_t ReadFrames(double *frames, uint32_t count) override {
    uint32_t n = 0;
    // Caps each call at 1000 frames however many are asked for, so a request for 4096 returns 1000
    // and the caller must handle short reads.
    for (; n < count && n < 1000 && !stopped && next + channels <= input.size(); ++n) {
      for (uint32_t c = 0; c < channels; ++c) frames[size_t(n) * channels + c] = input[next + c];
      next += channels;
      ++framesRead;
    }
    return n;
  }
  void WriteFrames(const double *frames, uint32_t count) override {
    output.insert(output.end(), frames, frames + size_t(count) * channels);
    if (breakAfterWritten >= 0 && int64_t(output.size() / channels) >= breakAfterWritten) stopped = true;
  }
  int64_t FramesWritten() const { return int64_t(output.size() / channels); }
  // De-interleaves channel `c` of the output into its own vector.
  std::vector<double> Channel(uint32_t c) const {
    std::vector<double> v;
    for (size_t i = c; i < output.size(); i += channels) v.push_back(output[i]);
    return v;
  }

  // Samples per frame for both input and output; it must be nonzero, since the frame counts divide
  // by it.
  uint32_t channels;
  std::vector<double> input;
  std::vector<double> output;
  // Index in `input` of the first sample of the next unread frame; it advances by `channels` per
  // frame.
  size_t next = 0;
  int64_t framesRead = 0;
  // Emulates Ctrl+C: after this many written frames the input ends.
  int64_t breakAfterWritten = -1;
  bool stopped = false;
  bool blocks = false;
};

inline std::vector<double> Sine(double freq, double rate, double amplitude, int64_t frames) {
  std::vector<double> v(static_cast<size_t>(frames));
  for (int64_t k = 0; k < frames; ++k)
    v[size_t(k)] = amplitude * std::sin(2.0 * M_PI * freq * double(k) / rate);
  return v;
}

inline TConvertParams Params(int64_t in, int64_t out, uint32_t channels = 1) {
  TConvertParams p;
  p.inRate = in;
  p.outRate = out;
  p.channels = channels;
  return p;
}

// Runs the converter that fits the pair on a mono signal.
inline std::vector<double> Convert(int64_t in, int64_t out, std::vector<double> signal) {
  TMemoryIo io(1, std::move(signal));
  TConvertParams p = Params(in, out);
  // Equal rates take the Downsample branch.
  if (in < out)
    Upsample(io, p);
  else
    Downsample(io, p);
  return io.output;
}

// Least-squares fit of a sin(wk) + b cos(wk) + c over [first, first + count).
struct TSineFit {
  double amplitude = 0;
  double phase = 0;      // radians: y = amplitude * sin(w k + phase)
  double worstResidual = 0;
  double rmsResidual = 0;
};

inline TSineFit FitSine(const std::vector<double> &y, double freq, double rate, size_t first, size_t count) {
  // Angular step per sample in radians.
  const long double w = 2.0L * 3.14159265358979323846L * freq / rate;
  // Augmented 3x4 normal-equation matrix for the basis sin, cos and 1; column 3 accumulates the
  // basis times y.
  long double m[3][4] = {};
  for (size_t k = first; k < first + count; ++k) {
    const long double b[3] = {std::sin(w * k), std::cos(w * k), 1.0L};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += b[i] * b[j];
      m[i][3] += b[i] * y[k];
    }
  }
  // Gauss-Jordan elimination without pivoting leaves m diagonal, so each coefficient is its
  // right-hand entry over its diagonal entry.
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 3; ++r)
      if (r != i) {
        const long double f = m[r][i] / m[i][i];
        for (int j = 0; j < 4; ++j) m[r][j] -= f * m[i][j];
      }
  const long double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
  TSineFit fit;
  fit.amplitude = double(std::sqrt(a * a + b * b));
  // a sin + b cos equals amplitude times sin(wk + phase), where phase = atan2(b, a).
  fit.phase = double(std::atan2(b, a));
  long double sum = 0;
  for (size_t k = first; k < first + count; ++k) {
    const long double r = y[k] - (a * std::sin(w * k) + b * std::cos(w * k) + c);
    fit.worstResidual = std::max(fit.worstResidual, double(std::fabs(r)));
    sum += r * r;
  }
  // `count` must be positive.
  fit.rmsResidual = double(std::sqrt(sum / count));
  return fit;
}

// Power spectrum (|X_k|^2, k = 0 .. n/2) of y[first .. first + n) under a
// Kaiser window whose side lobes lie near -226 dB.
inline std::vector<double> PowerSpectrum(const std::vector<double> &y, size_t first, int n) {
  const double beta = 24.0, i0 = BesselI0(beta);
  std::vector<double> a(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    // Maps j = 0 .. n-1 onto [-1, 1], so the window is 1 at the centre and I0(0)/I0(beta) at both
    // ends; n must exceed 1.
    const double x = 2.0 * j / (n - 1) - 1.0;
    a[size_t(j)] = y[first + size_t(j)] * BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - x * x))) / i0;
  }
  std::vector<int> ip(size_t(RealFFTWorkInts(n)), 0);
  std::vector<double> w(size_t(n / 2));
  // The packed result holds DC in a[0], the Nyquist term in a[1], and then real and imaginary
  // pairs for bins 1 .. n/2-1.
  RealFFT(n, 1, a.data(), ip.data(), w.data());
  std::vector<double> p(size_t(n / 2 + 1));
  p[0] = a[0] * a[0];
  p[size_t(n / 2)] = a[1] * a[1];
  for (int k = 1; k < n / 2; ++k) p[size_t(k)] = a[size_t(2 * k)] * a[size_t(2 * k)] + a[size_t(2 * k + 1)] * a[size_t(2 * k + 1)];
  return p;
}

// THD+N in dB: everything outside the tone's main lobe against the tone.
inline double ThdPlusNoiseDb(const std::vector<double> &y, double freq, double rate, size_t first, int n) {
  const std::vector<double> p = PowerSpectrum(y, first, n);
  // For 1000 Hz at 48000 Hz with n = 65536, centre is 1365.33, so bins 1350 through 1381 count as
  // the tone.
  const double centre = freq * n / rate;
  double tone = 0, rest = 0;
  for (size_t k = 0; k < p.size(); ++k)
    (std::fabs(double(k) - centre) <= 16 ? tone : rest) += p[k];
  return 10.0 * std::log10(rest / tone);
}
