/*
 * Builds and runs the Hilbert filter in two ways. Design rounds the length, makes antisymmetric
 * Hamming-windowed taps, measures their gain at a quarter of the rate, and transforms the taps
 * beyond the first block into partition spectra. Process calls Step once per frame; Step sums the
 * first block of delays directly from per-parity rings and, after every kBlock frames, lets
 * FinishBlock compute the next block's share of the later delays by partitioned FFT convolution.
 * THilbertBlocks takes a finished design and filters caller-held frames a large block at a time by
 * overlap-save, keeping no state between calls.
 */
#include "tools/common/HilbertTransformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "framework/core/WideClones.h"
#include "rateconv/lib/ConverterCommon.h"
#include "rateconv/lib/RealFft.h"

namespace {
// Two blocks per transform: 512 points and 257 bins for kBlock 256.
constexpr int kFft = 2 * THilbertTransformer::kBlock;
constexpr int kBins = kFft / 2 + 1;

// The two inner loops come in a wide-vector form too (SN_WIDE_CLONES).

// Sixteen running sums in four groups that do not wait for each other (a
// single sum must be added in order).
SN_WIDE_CLONES double Dot(const double *a, const double *b, int64_t n) {
  // Each TQuad holds four doubles (32 bytes), loaded by memcpy with no alignment demand; the
  // grouped sums round differently from a plain in-order loop.
  TQuad s0 = {}, s1 = {}, s2 = {}, s3 = {};
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    TQuad x0, x1, x2, x3, y0, y1, y2, y3;
    std::memcpy(&x0, a + i, 32);
    std::memcpy(&x1, a + i + 4, 32);
    std::memcpy(&x2, a + i + 8, 32);
    std::memcpy(&x3, a + i + 12, 32);
    std::memcpy(&y0, b + i, 32);
    std::memcpy(&y1, b + i + 4, 32);
    std::memcpy(&y2, b + i + 8, 32);
    std::memcpy(&y3, b + i + 12, 32);
    s0 += x0 * y0;
    s1 += x1 * y1;
    s2 += x2 * y2;
    s3 += x3 * y3;
  }
  const TQuad t = (s0 + s1) + (s2 + s3);
  double r = (t[0] + t[1]) + (t[2] + t[3]);
  for (; i < n; ++i) r += a[i] * b[i];
  return r;
}

// RealFFT's layout (R_0, R_n/2, then the pairs) to split parts and back.
void Split(const double *a, double *split) {
  // The DC and Nyquist bins are real, so their imaginary parts are 0; all real parts come first,
  // then all imaginary ones.
  double *re = split, *im = split + kBins;
  re[0] = a[0];
  im[0] = 0.0;
  re[kBins - 1] = a[1];
  im[kBins - 1] = 0.0;
  for (int k = 1; k < kBins - 1; ++k) {
    re[k] = a[2 * k];
    im[k] = a[2 * k + 1];
  }
}
void Join(const double *split, double *a) {
  const double *re = split, *im = split + kBins;
  a[0] = re[0];
  a[1] = re[kBins - 1];
  for (int k = 1; k < kBins - 1; ++k) {
    a[2 * k] = re[k];
    a[2 * k + 1] = im[k];
  }
}

// acc += f * x on split spectra.
SN_WIDE_CLONES void MultiplyAdd(const double *f, const double *x, double *acc) {
  const double *fr = f, *fi = f + kBins, *xr = x, *xi = x + kBins;
  double *ar = acc, *ai = acc + kBins;
  for (int k = 0; k < kBins; ++k) {
    ar[k] += fr[k] * xr[k] - fi[k] * xi[k];
    ai[k] += fr[k] * xi[k] + fi[k] * xr[k];
  }
}
}  // namespace

int THilbertTransformer::Design(int32_t tap) {
  // Rounds down to even in 64 bits: 7 gives 6, while 0, 1 and any negative value give the minimum
  // 2.
  int64_t n = int64_t(tap) - (tap & 1);
  if (n < 2) n = 2;
  taps = int32_t(n);
  coefficients.assign(size_t(taps), 0.0);
  state.reset();
  channels = 0;
  MakeCoefficients();
  ApplyWindow();
  ComputeGain();

  // Delays 0 .. 2N - 2; what lies beyond the first block goes to the FFT.
  const int64_t delays = 2 * int64_t(taps) - 1;
  // Example: 300 taps span delays 0 .. 598; the direct part takes delays 0 .. 255 (128 even ones),
  // and (599 - 256 + 255) / 256 = 2 partitions cover the rest. At 128 taps or fewer every delay
  // fits in one block, and Design allocates no FFT space.
  headDelays = std::min<int64_t>(delays, kBlock);
  headTaps = (headDelays + 1) / 2;
  partitions = (delays - headDelays + kBlock - 1) / kBlock;
  filterSpectra.assign(size_t(partitions * 2 * kBins), 0.0);
  if (partitions > 0) {
    fftInts.assign(size_t(RealFFTWorkInts(kFft)), 0);
    fftTable.assign(kFft / 2, 0.0);
    work.assign(kFft, 0.0);
    sum.assign(2 * kBins, 0.0);
  }
  // The inverse transform multiplies by kFft / 2.
  const double scale = 2.0 / (double(kFft) * gain);
  for (int64_t p = 0; p < partitions; ++p) {
    std::fill(work.begin(), work.end(), 0.0);
    // Only the first half carries taps, and the zero half keeps the product a linear convolution.
    // Odd delays stay 0.
    for (int64_t m = 0; m < kBlock; ++m) {
      const int64_t d = (p + 1) * kBlock + m;
      if (d < delays && d % 2 == 0) work[size_t(m)] = coefficients[size_t(d / 2)] * scale;
    }
    RealFFT(kFft, 1, work.data(), fftInts.data(), fftTable.data());
    Split(work.data(), filterSpectra.data() + p * 2 * kBins);
  }
  return 1;
}

void THilbertTransformer::MakeCoefficients() {
  const int64_t n = taps;
  // For N = 4, k = 1 and 3 give c = [1/3, 1, -1, -1/3]: each index is written once, and the taps
  // are antisymmetric about the centre.
  for (int64_t k = 1; k < n; k += 2) {
    coefficients[size_t((n + k) / 2)] = -1.0 / double(k);
    coefficients[size_t((n - k) / 2)] = 1.0 / double(k);
  }
}

void THilbertTransformer::ApplyWindow() {
  const int64_t n = taps;
  for (int64_t k = 1; k < n; k += 2) {
    const double w = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * double(n + k) / double(2 * n));
    coefficients[size_t((n + k) / 2)] *= w;
    coefficients[size_t((n - k) / 2)] *= w;
  }
}

void THilbertTransformer::ComputeGain() {
  double s = 0.0;
  // A tap at delay 2j turns by (-1)^j at a quarter of the sample rate, so this alternating sum is
  // the response there, with its sign dropped by fabs. Unwindowed N = 4 gives 4/3.
  for (size_t i = 0; i < coefficients.size(); ++i) s += (i & 1) ? coefficients[i] : -coefficients[i];
  gain = std::fabs(s);
}

void THilbertTransformer::Allocate(uint32_t count) {
  channels = count;
  // Per parity: the direct part's even delays and the in-phase tap (N - 1
  // frames ago, the (N/2 - 1)-th value of the other parity).
  ringLength = std::max<int64_t>(headTaps, taps / 2);
  position[0] = position[1] = 0;
  parity = 0;
  inBlock = 0;
  // Zero-initialised buffers make the output start as if zeros preceded the first frame.
  state.reset(new TChannel[count]);
  for (uint32_t c = 0; c < count; ++c) {
    TChannel &ch = state[c];
    ch.rings.reset(new double[size_t(4 * ringLength)]());
    if (partitions > 0) {
      ch.segment.reset(new double[kFft]());
      ch.spectra.reset(new double[size_t(partitions * 2 * kBins)]());
      ch.tail.reset(new double[kBlock]());
    }
  }
}

void THilbertTransformer::FinishBlock(TChannel &ch) {
  // The spectrum of the last two blocks joins the delay line of spectra.
  std::memcpy(work.data(), ch.segment.get(), sizeof(double) * kFft);
  RealFFT(kFft, 1, work.data(), fftInts.data(), fftTable.data());
  // Advancing the slot before the store overwrites the oldest spectrum.
  ch.newest = ch.newest + 1 == partitions ? 0 : ch.newest + 1;
  Split(work.data(), ch.spectra.get() + ch.newest * 2 * kBins);
  std::memmove(ch.segment.get(), ch.segment.get() + kBlock, sizeof(double) * kBlock);

  // Partition p meets the segment p blocks older than the newest.
  std::fill(sum.begin(), sum.end(), 0.0);
  int64_t slot = ch.newest;
  for (int64_t p = 0; p < partitions; ++p) {
    MultiplyAdd(filterSpectra.data() + p * 2 * kBins, ch.spectra.get() + slot * 2 * kBins,
                sum.data());
    slot = slot == 0 ? partitions - 1 : slot - 1;
  }
  Join(sum.data(), work.data());
  RealFFT(kFft, -1, work.data(), fftInts.data(), fftTable.data());
  // The circular wrap spoils the first half; the second is the next block.
  std::memcpy(ch.tail.get(), work.data() + kBlock, sizeof(double) * kBlock);
}

template <class Get, class Put> void THilbertTransformer::Step(Get get, Put put) {
  const int q = parity;
  parity ^= 1;
  // Each ring runs backward: j places after the newest value lies the value 2j frames ago, the one
  // that coefficient j multiplies.
  position[q] = position[q] == 0 ? ringLength - 1 : position[q] - 1;
  // The other parity's newest value came one frame ago, so taps / 2 - 1 places further is 1 + 2
  // (N/2 - 1) = N - 1 frames back; this index may reach into the second copy.
  const int64_t p = position[q], older = position[q ^ 1] + taps / 2 - 1;
  const double *c = coefficients.data();
  for (uint32_t k = 0; k < channels; ++k) {
    TChannel &ch = state[k];
    const double x = get(k);
    double *ring = ch.rings.get() + q * 2 * ringLength;
    ring[p] = x;
    // The second copy lets Dot read headTaps values from ring + p without wrapping, since headTaps
    // never exceeds ringLength.
    ring[p + ringLength] = x;
    // The FFT part was divided by the gain in Design, so both parts add up at unit gain.
    const double direct = Dot(c, ring + p, headTaps) / gain;
    const double inPhase = ch.rings[size_t((q ^ 1) * 2 * ringLength + older)];
    if (partitions == 0) {
      put(k, inPhase, direct);
    } else {
      // tail[inBlock] was computed when the previous block finished.
      ch.segment[kBlock + inBlock] = x;
      put(k, inPhase, direct + ch.tail[inBlock]);
    }
  }
  if (partitions > 0 && ++inBlock == kBlock) {
    inBlock = 0;
    for (uint32_t k = 0; k < channels; ++k) FinishBlock(state[k]);
  }
}


void THilbertTransformer::Process(const double *in, uint32_t count, double *inPhase,
                                  double *quadrature) {
  if (taps == 0) Design(0);
  if (!state) Allocate(count);
  // A frame with another count reads 0 for the channels it lacks and writes none of their outputs;
  // its channels beyond the first count are not read.
  if (count == channels) {
    Step([in](uint32_t c) { return in[c]; },
         [inPhase, quadrature](uint32_t c, double i, double q) {
           inPhase[c] = i;
           quadrature[c] = q;
         });
  } else {
    Step([in, count](uint32_t c) { return c < count ? in[c] : 0.0; },
         [inPhase, quadrature, count](uint32_t c, double i, double q) {
           if (c >= count) return;
           inPhase[c] = i;
           quadrature[c] = q;
         });
  }
}

int THilbertTransformer::Process(const TSampleVector &in, TSampleVector &inPhase,
                                 TSampleVector &quadrature) {
  if (taps == 0) Design(0);
  if (!state) Allocate(in.Count());
  Step([&in](uint32_t c) { return in.Get(c); },
       [&inPhase, &quadrature](uint32_t c, double i, double q) {
         inPhase[c] = i;
         quadrature[c] = q;
       });
  return 1;
}

THilbertBlocks::THilbertBlocks() = default;
THilbertBlocks::~THilbertBlocks() = default;

void THilbertBlocks::Design(const THilbertTransformer &design, uint32_t count) {
  taps = design.Taps();
  channels = count;
  // Example: 300 taps give span 599; the smallest power of two from 1024 up that reaches 4 × 599 =
  // 2396 is 4096, and each transform yields 4096 - 599 + 1 = 3498 frames.
  span = 2 * int64_t(taps) - 1;
  int64_t m = 1024;
  while (m < 4 * span) m *= 2;
  fft = int(m);
  blockFrames = uint32_t(m - span + 1);
  // The filter's taps at the even delays, divided by the gain; the inverse
  // transform multiplies by fft / 2.
  std::vector<double> taps0(size_t(fft), 0.0);
  const double scale = 2.0 / (double(fft) * design.Gain());
  for (int32_t j = 0; j < taps; ++j) taps0[size_t(2 * j)] = design.Coefficients()[size_t(j)] * scale;
  double *bank[] = {taps0.data()};
  filter = std::make_unique<const TFftFilter>(m, bank, 1);
}

void THilbertBlocks::Filter(const double *in, uint32_t frames, double *out, uint32_t outChannels,
                            double *a) const {
  const int64_t kept = span - 1;
  for (uint32_t done = 0; done < frames; done += blockFrames) {
    const uint32_t n = std::min(blockFrames, frames - done);
    const double *x = in + size_t(done) * channels;
    double *y = out + size_t(done) * outChannels;
    // The in-phase output is the input taps - 1 frames ago.
    const double *delayed = x - size_t(taps - 1) * channels;
    for (uint32_t c = 0; c < channels && c < outChannels; ++c) {
      for (uint32_t f = 0; f < n; ++f) y[size_t(f) * outChannels + c] = delayed[size_t(f) * channels + c];
      // The output frame has no room for this channel's quadrature value.
      if (channels + c >= outChannels) continue;
      // The channel's last span - 1 values, then the block, then zeros: the
      // circular wrap spoils only the outputs before the block.
      const double *from = x - kept * int64_t(channels) + c;
      // kept + n never exceeds fft, since blockFrames = fft - kept.
      for (int64_t i = 0; i < kept + n; ++i) a[i] = from[i * channels];
      std::fill(a + kept + n, a + fft, 0.0);
      filter->Split(&a, 1, &a);
      for (uint32_t f = 0; f < n; ++f) y[size_t(f) * outChannels + channels + c] = a[kept + f];
    }
    if (outChannels > 2 * channels)
      for (uint32_t f = 0; f < n; ++f)
        for (uint32_t c = 2 * channels; c < outChannels; ++c) y[size_t(f) * outChannels + c] = 0.0;
  }
}
