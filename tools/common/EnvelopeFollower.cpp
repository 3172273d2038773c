/*
 * Parses the w:a:r detector times, derives smoother coefficients and window lengths, and runs the
 * block RMS detector. TBlockRmsDetector::Setup takes its coefficients from a throwaway
 * TEnvelopeFollower::Init and its window from DetectorHalfWindow, so they are derived the same way
 * as the per-frame detector's. Loudest picks a channel-count specialisation of Run. Run reads each
 * window's outgoing frame straight from the caller's array and carries the per-channel sums and
 * envelopes from one block to the next.
 */
#include "tools/common/EnvelopeFollower.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// After time * rate frames a step has closed to 1/e of its gap: 0.01 s at 48000 Hz is 480 frames,
// coefficient exp(-1/480), about 0.99792. A 0 coefficient makes Step copy its input.
double Coefficient(double time, uint32_t rate) {
  if (!(time > 0.0) || rate == 0) return 0.0;
  return std::exp(-1.0 / (time * double(rate)));
}
}  // namespace

void ParseRmsTimes(TDetectorTimes &times, const char *text) {
  TSampleVector v;
  TSampleVector::ParseList(text, ':', v);
  // Milliseconds become seconds: "10:5" sets window 0.01 and attack 0.005 and leaves release as it
  // was.
  if (v.Count() >= 1) times.window = v[0] / 1000.0;
  if (v.Count() >= 2) times.attack = v[1] / 1000.0;
  if (v.Count() >= 3) times.release = v[2] / 1000.0;
}

void ParseAvgTimes(TDetectorTimes &times, const char *text) { ParseRmsTimes(times, text); }

TOption DetectorTimesOption(const char *names, TDetectorTimes &times) {
  return TOption::Custom<TDetectorTimes>(names, times, [](TDetectorTimes &t, TOptionCursor &c) {
    const char *value = c.Next();
    if (!value) return;
    TSampleVector fields;
    TSampleVector::ParseList(value, ':', fields);
    // The first parse only feeds CheckFinite; the times are written only when that check passes,
    // so a refused value changes none of them.
    if (CheckFinite(c, fields, "Invalid detector times", value)) ParseRmsTimes(t, value);
  });
}

std::string RmsDetectorHelp() {
  return "-rms w:a:r        rms-detector parameters:\n"
         "                    w = rms-window   [ms]\n"
         "                    a = attack  time [ms]\n"
         "                    r = release time [ms]";
}

int TEnvelopeFollower::Init(uint32_t sampleRate, double attackTime, double releaseTime) {
  rate = sampleRate;
  attack = attackTime;
  release = releaseTime;
  attackCoef = Coefficient(attack, rate);
  releaseCoef = Coefficient(release, rate);
  return 1;
}

template <bool Signed> int TEnvelopeFollower::Run(const TSampleVector &in, TSampleVector &out) {
  const uint32_t n = in.Count();
  // The state is sized by the first frame that has channels and is never resized after, so a
  // later, wider frame leaves its extra channels of `out` unwritten.
  if (state.Count() == 0 && n > 0) {
    state.Resize(n);
    state.Zero();
  }
  const uint32_t m = n < state.Count() ? n : state.Count();
  for (uint32_t k = 0; k < m; ++k) {
    const double s = Step(k, in.data[k]);
    out[k] = Signed ? s : std::fabs(s);
  }
  return 1;
}

int TEnvelopeFollower::Process(const TSampleVector &in, TSampleVector &out) {
  return Run<false>(in, out);
}

int TEnvelopeFollower::ProcessSigned(const TSampleVector &in, TSampleVector &out) {
  return Run<true>(in, out);
}

int32_t DetectorHalfWindow(uint32_t sampleRate, double window) {
  // Example: 48000 Hz and 0.01 s give 480 frames, half 240; 481 frames also give 240. The cap
  // keeps 2 * half + 1 within INT32_MAX.
  const double frames = double(sampleRate) * window;
  if (!(frames >= 1.0)) return 0;  // also NaN
  if (frames >= double(INT32_MAX)) return INT32_MAX / 2;
  return int32_t(frames) / 2;
}

void TBlockRmsDetector::Setup(uint32_t sampleRate, const TDetectorTimes &times, uint32_t count) {
  channels = count;
  half = uint32_t(DetectorHalfWindow(sampleRate, times.window));
  window = 2 * half + 1;
  // Used only for the coefficients its Init derives.
  TEnvelopeFollower follower;
  follower.Init(sampleRate, times.attack, times.release);
  attackCoef = follower.attackCoef;
  releaseCoef = follower.releaseCoef;
  sums.assign(channels, 0.0);
  envelopes.assign(channels, 0.0);
}

namespace {
// One frame of one channel, or of two side by side, in the block
// detector: TRMSMeter::Square, then TEnvelopeFollower::Step, operation by
// operation, giving the envelope's magnitude. The smoother's two candidates
// are both computed before the choice between them, so that the chain from
// one frame's envelope to the next waits for the compare alone (the
// candidate is the very expression of the chosen coefficient).
struct TRmsStep {
  double length, attack, release, attackRest, releaseRest;
  TRmsStep(uint32_t window, double attackCoef, double releaseCoef)
      : length(double(window)), attack(attackCoef), release(releaseCoef),
        attackRest(1.0 - attackCoef), releaseRest(1.0 - releaseCoef) {}

  double One(double x, double o, double &sum, double &envelope) const {
    // Rounding can leave the running sum at or below 0 once loud frames have left the window,
    // hence the clamp to 0 before the root.
    double s = sum - o * o;
    s += x * x;
    sum = s;
    const double level = std::sqrt(s > 0.0 ? s / length : 0.0);
    double e = envelope;
    // A level that is not finite keeps the envelope, as Step keeps its state, and the old
    // magnitude is returned.
    if (std::isfinite(level)) {
      const double up = e * attack + attackRest * level;
      const double down = e * release + releaseRest * level;
      e = std::fabs(level) >= std::fabs(e) ? up : down;
      envelope = e;
    }
    return std::fabs(e);
  }

#if defined(__SSE2__)
  // The same on a pair of channels in one register; the larger magnitude.
  double Two(__m128d x, __m128d o, __m128d &sum, __m128d &envelope) const {
    // `magnitude` has every bit set but the sign, so and-ing with it gives absolute values.
    const __m128d zero = _mm_setzero_pd(), magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    const __m128d s = _mm_add_pd(_mm_sub_pd(sum, _mm_mul_pd(o, o)), _mm_mul_pd(x, x));
    sum = s;
    // 0 where the sum is not above 0, as the scalar choice gives it.
    const __m128d level =
        _mm_sqrt_pd(_mm_and_pd(_mm_cmpgt_pd(s, zero), _mm_div_pd(s, _mm_set1_pd(length))));
    const __m128d e = envelope;
    const __m128d up = _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(attack)),
                                  _mm_mul_pd(_mm_set1_pd(attackRest), level));
    const __m128d down = _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(release)),
                                    _mm_mul_pd(_mm_set1_pd(releaseRest), level));
    const __m128d rising = _mm_cmpge_pd(_mm_and_pd(level, magnitude), _mm_and_pd(e, magnitude));
    // The all-ones lanes of `rising` select up, the others down, without a branch.
    const __m128d next = _mm_or_pd(_mm_and_pd(rising, up), _mm_andnot_pd(rising, down));
    // The level is not negative: at most the largest double means finite.
    const __m128d finite = _mm_cmple_pd(level, _mm_set1_pd(DBL_MAX));
    // NaN and infinity both fail this compare, so such a lane keeps its envelope.
    envelope = _mm_or_pd(_mm_and_pd(finite, next), _mm_andnot_pd(finite, e));
    const __m128d m = _mm_and_pd(envelope, magnitude);
    return _mm_cvtsd_f64(_mm_max_sd(m, _mm_unpackhi_pd(m, m)));
  }
#endif
};
}  // namespace

// `Fixed` channels known at compile time (0: `channels`), so that mono and
// stereo keep their sums and envelopes in registers for the whole block.
template <uint32_t Fixed>
void TBlockRmsDetector::Run(const double *in, uint32_t frames, double *loudest) {
  const uint32_t n = Fixed ? Fixed : channels;
  const TRmsStep step(window, attackCoef, releaseCoef);
  // The frame leaving the window lies `window` frames before the arriving one, hence the History()
  // frames required before `in`: with window 481 in stereo, 962 values back.
  const double *oldest = in - size_t(window) * n;
  double *sum = sums.data(), *envelope = envelopes.data();
  if constexpr (Fixed == 1) {
    double s = sum[0], e = envelope[0];
    for (uint32_t f = 0; f < frames; ++f) loudest[f] = step.One(in[f], oldest[f], s, e);
    sum[0] = s;
    envelope[0] = e;
    return;
  }
#if defined(__SSE2__)
  if constexpr (Fixed == 2) {
    __m128d s = _mm_loadu_pd(sum), e = _mm_loadu_pd(envelope);
    for (uint32_t f = 0; f < frames; ++f, in += 2, oldest += 2)
      loudest[f] = step.Two(_mm_loadu_pd(in), _mm_loadu_pd(oldest), s, e);
    _mm_storeu_pd(sum, s);
    _mm_storeu_pd(envelope, e);
    return;
  }
#endif
  for (uint32_t f = 0; f < frames; ++f, in += n, oldest += n) {
    double top = 0.0;
    uint32_t c = 0;
#if defined(__SSE2__)
    // Pairs of channels go through Two and an odd last channel through One; each pair's state is
    // loaded and stored around its step.
    for (; c + 2 <= n; c += 2) {
      __m128d s = _mm_loadu_pd(sum + c), e = _mm_loadu_pd(envelope + c);
      const double m = step.Two(_mm_loadu_pd(in + c), _mm_loadu_pd(oldest + c), s, e);
      _mm_storeu_pd(sum + c, s);
      _mm_storeu_pd(envelope + c, e);
      // The first channel seeds `top`.
      if (c == 0 || top < m) top = m;
    }
#endif
    for (; c < n; ++c) {
      const double m = step.One(in[c], oldest[c], sum[c], envelope[c]);
      if (c == 0 || top < m) top = m;
    }
    loudest[f] = top;
  }
}

void TBlockRmsDetector::Loudest(const double *in, uint32_t frames, double *loudest) {
  // Any other count, 0 included, takes the general loop.
  if (channels == 1) Run<1>(in, frames, loudest);
  else if (channels == 2) Run<2>(in, frames, loudest);
  else Run<0>(in, frames, loudest);
}
