#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/RateConverter.h"

namespace {

// Rates are refused before any product is formed that could leave 64 bits:
// every rate is below 2^31 and every table size is bounded by the byte limit.
constexpr int64_t kMaxRate = INT32_MAX;
// At 1 Hz the band edge (half the rate in whole hertz) is 0: the sinc taps
// would divide by zero and every output frame would be silence.
constexpr int64_t kMinRate = 2;
// Any count above this cannot fit the byte limit anyway; it keeps the
// length rules away from values that do not fit an int64.
constexpr double kMaxTaps = double(kMaxConverterBytes);
// Passes of a transform over M doubles that the first touch of an array of
// M doubles costs as much as: page faults and zeroing, measured at about
// 10 us per 4 KiB page (512 doubles) on virtual machines, against some
// 0.1 ns per double and pass of the transform.
constexpr double kTouchPasses = 128.0;

bool RatesInRange(int64_t in, int64_t out) {
  return in >= kMinRate && out >= kMinRate && in <= kMaxRate && out <= kMaxRate && in != out;
}

int64_t Bytes(double doubles) { return int64_t(std::min(doubles * 8.0, 9e18)); }

// Blocks of M - length + 1 frames that `work` frames fill.
double Blocks(double work, int64_t m, int64_t length) { return std::ceil(work / double(m - length + 1)); }

// The transform size that converts `work` frames (at the long filter's
// block side) at the least cost: from `full`, the size meant for inputs of
// any length, down to the smallest power of two above the branch's
// `length` taps. A short input fills only a few blocks of the full size;
// smaller ones cost less to transform and, above all, touch less memory.
// The cost counts passes over M doubles: log2 M per transform (the branch
// spectra once, osf + 1 per block and channel) and kTouchPasses per array
// of M doubles first touched.
int64_t FittedSize(int64_t full, int64_t length, int osf, uint32_t channels, double work) {
  int64_t best = full;
  double bestCost = 0.0;
  for (int64_t m = full; m == full || m > length; m /= 2) {
    const double blocks = Blocks(work, m, length);
    const double passes = std::log2(double(m)) * (osf + blocks * channels * (osf + 1)) +
                          kTouchPasses * (3.0 * osf + channels * (osf + 1.0));
    const double cost = passes * double(m);
    if (m == full || cost < bestCost) {
      best = m;
      bestCost = cost;
    }
  }
  return best;
}

void SizeUpsample(TUpsamplePlan &p, int64_t m, int64_t in, uint32_t channels) {
  p.m = m;
  p.t = int64_t(double(p.m / 2) * double(in) / double(p.fs2)) + 1 + p.nx;
  p.rpinc = (p.m / 2) * (in / p.g) / p.osf;
  p.initialLength = (p.n1 / 2) / p.ny + 1;
  // The long filter runs in osf branches of ceil((N2 + osf - 1) / osf)
  // taps, each with a spectrum of two coefficient arrays of M doubles, on
  // blocks of M - (taps per branch) + 1 output frames.
  const double half = double(p.m / 2), md = double(p.m);
  const double branch = double((p.n2 - 1 + p.osf - 1) / p.osf + 1);
  const double frames = md - branch + 1;
  const double perChannel = half                                          // stage-1 samples
                            + p.osf * md + branch                         // branches, overlap
                            + std::max(double(p.t) + 1, half + p.nx) + 4  // input
                            + (std::floor(half / (p.osf * frames)) + 1) * frames;  // output
  const double tables = double(p.ny) * double(p.nx) + 2.0 * double(p.phases)  // P, order, step
                        + p.osf * 2.0 * md + md;                               // branch spectra, twiddles
  p.tableBytes = Bytes(tables);
  p.bytes = Bytes(tables + perChannel * channels);
}

void SizeDownsample(TDownsamplePlan &p, int64_t m, uint32_t channels) {
  p.m = m;
  // The long filter runs in osf branches of ceil(N1 / osf) taps, each with
  // a spectrum of two coefficient arrays of M doubles.
  const double half = double(p.m / 2), md = double(p.m);
  const double branch = double((p.n1 + p.osf - 1) / p.osf);
  const double shared = p.osf * 2.0 * md  // branch spectra
                        + md;             // twiddles
  const double perChannel = md                         // input block
                            + p.osf * (md + branch)    // branch results, overlap
                            + double(p.nx) + 1 + half  // stage-2 signal
                            + half + 2;                // output
  const double tables = double(p.ny) * double(p.nx) + 2.0 * double(p.ny) + shared;
  p.tableBytes = Bytes(tables);
  p.bytes = Bytes(tables + perChannel * channels);
}

}  // namespace

bool PlanUpsample(int64_t in, int64_t out, uint32_t channels, TUpsamplePlan &p, int64_t inputFrames) {
  p = TUpsamplePlan();
  if (!RatesInRange(in, out) || in > out) return false;
  TRatio ratio = RatioRule(in, out);
  p.g = ratio.gcd;
  p.r = ratio.r;
  p.osf = ratio.osf;
  if (p.osf == 0) return false;
  p.fs1 = (in / p.g) * out;
  p.fs2 = out * p.osf;
  p.ny = p.fs1 / in;
  p.q = p.fs1 / p.fs2;
  p.phases = p.ny * p.osf;
  const double taps1 = double(p.fs1) / double(p.fs2 / 2 - in / 2) * KaiserLengthFactor();
  if (taps1 > kMaxTaps || double(p.fs2) > kMaxTaps) {
    p.bytes = p.tableBytes = INT64_MAX;
    return false;
  }
  TPolyphaseLength poly = PolyphaseLength(p.fs2, in, p.fs1);
  p.gap = poly.gap;
  p.fc1 = poly.fc;
  p.n1 = poly.taps;
  p.nx = p.n1 / p.ny + 1;
  TFftLength fft = FftLength(p.fs2);
  p.n2 = fft.taps;
  p.fc2 = double(in / 2);
  p.ds = int64_t(double(p.n2) * 0.5 / p.osf);
  SizeUpsample(p, fft.fftSize, in, channels);
  if (p.tableBytes > kMaxConverterBytes) return false;
  if (inputFrames >= 0) {
    // Output frames the long filter makes: the input's, its delay and the
    // two of the end.
    const double work = std::floor(double(inputFrames) * double(out) / double(in)) + 2.0 + double(p.ds);
    const int64_t length = (p.n2 - 1 + p.osf - 1) / p.osf + 1;
    const int64_t m = FittedSize(p.m, length, p.osf, channels, work);
    if (m != p.m) SizeUpsample(p, m, in, channels);
    p.blocks = int64_t(std::min(Blocks(work, p.m, length), 9e18));
  }
  return true;
}

bool PlanDownsample(int64_t in, int64_t out, uint32_t channels, TDownsamplePlan &p, int64_t inputFrames) {
  p = TDownsamplePlan();
  if (!RatesInRange(in, out) || in < out) return false;
  TRatio ratio = RatioRule(in, out);
  p.g = ratio.gcd;
  p.r = ratio.r;
  p.osf = ratio.osf;
  if (p.osf == 0) return false;
  p.fs1 = in * p.osf;
  p.fs2 = (in / p.g) * out;
  p.u = p.fs2 / out;
  if (double(p.fs1) > kMaxTaps) {
    p.bytes = p.tableBytes = INT64_MAX;
    return false;
  }
  TFftLength fft = FftLength(p.fs1);
  p.n1 = fft.taps;
  p.m = fft.fftSize;
  p.df1 = double(p.fs1) * KaiserLengthFactor() / double(p.n1 - 1);
  p.fc1 = (double(out) - p.df1) / 2.0;
  // The transition band runs from out/2 - df1 up to out/2; below 0 Hz there
  // is no pass band left and the cut-off means nothing.
  if (double(out) < 2.0 * p.df1) return false;
  if (p.osf == 1) {
    p.n2 = 1;
    p.ny = 1;
    p.nx = 1;
  } else {
    const double taps2 = double(p.fs2) / double(p.fs1 / 2 - in / 2) * KaiserLengthFactor();
    if (taps2 > kMaxTaps) {
      p.bytes = p.tableBytes = INT64_MAX;
      return false;
    }
    TPolyphaseLength poly = PolyphaseLength(p.fs1, in, p.fs2);
    p.n2 = poly.taps;
    p.fc2 = poly.fc;
    p.ny = p.fs2 / p.fs1;
    p.nx = p.n2 / p.ny + 1;
  }
  p.ds = int64_t(double(p.n2) * 0.5 / (double(p.fs2) / double(out)) +
                 double(p.n1) * 0.5 / (double(p.fs1) / double(out)));
  SizeDownsample(p, p.m, channels);
  if (p.tableBytes > kMaxConverterBytes) return false;
  if (inputFrames >= 0) {
    // Input frames through the long filter: the input's and those that
    // push the delay and the two frames of the end out.
    const double work = double(inputFrames) + (double(p.ds) + 3.0) * double(in) / double(out);
    const int64_t length = (p.n1 + p.osf - 1) / p.osf;
    const int64_t m = FittedSize(p.m, length, p.osf, channels, work);
    if (m != p.m) SizeDownsample(p, m, channels);
    p.blocks = int64_t(std::min(Blocks(work, p.m, length), 9e18));
  }
  return true;
}

std::string RatePairRefusal(int64_t in, int64_t out, uint32_t channels) {
  if (in == out) return std::string();
  char line1[160], line2[200];
  std::snprintf(line1, sizeof line1, "Resampling from %" PRId64 "Hz to %" PRId64 "Hz is not supported.\n",
                in, out);
  if (in < kMinRate || out < kMinRate || in > kMaxRate || out > kMaxRate) {
    std::snprintf(line2, sizeof line2, "Sample rates must be from %" PRId64 "Hz to %" PRId64 "Hz.\n", kMinRate,
                  kMaxRate);
    return std::string(line1) + line2;
  }
  TRatio ratio = RatioRule(in, out);
  const int64_t num = in < out ? in : out;
  if (ratio.osf == 0) {
    std::snprintf(line2, sizeof line2, "%" PRId64 "/gcd(%" PRId64 ",%" PRId64 ")=%" PRId64
                  " must be divided by 2 or 3.\n", num, in, out, ratio.r);
    return std::string(line1) + line2;
  }
  int64_t bytes;
  bool ok;
  double transition = 0.0;
  if (in < out) {
    TUpsamplePlan p;
    ok = PlanUpsample(in, out, channels, p);
    bytes = p.tableBytes;
  } else {
    TDownsamplePlan p;
    ok = PlanDownsample(in, out, channels, p);
    bytes = p.tableBytes;
    if (!ok && p.df1 > 0.0 && double(out) < 2.0 * p.df1) transition = p.df1;
  }
  if (ok) return std::string();
  if (transition > 0.0)
    std::snprintf(line2, sizeof line2,
                  "The output rate must be at least twice the filter's transition width of %.2fHz.\n",
                  transition);
  else if (bytes == INT64_MAX)
    std::snprintf(line2, sizeof line2, "%" PRId64 "/gcd(%" PRId64 ",%" PRId64 ")=%" PRId64
                  " needs filter tables beyond %" PRId64 "MB.\n", num, in, out, ratio.r,
                  kMaxConverterBytes >> 20);
  else
    std::snprintf(line2, sizeof line2, "%" PRId64 "/gcd(%" PRId64 ",%" PRId64 ")=%" PRId64
                  " needs %" PRId64 "MB of filter tables, more than %" PRId64 "MB.\n", num, in, out,
                  ratio.r, (bytes + (1 << 20) - 1) >> 20, kMaxConverterBytes >> 20);
  return std::string(line1) + line2;
}
