#include "tools/SnSynth/Synthesis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "framework/core/Random.h"

int LowestSetBit(uint32_t value) { return value ? std::countr_zero(value) : 0; }

float TNoiseState::Draw() {
  seed = seed * 196314165u + 907633515u;
  // The top 23 bits as the mantissa of a float in [2, 4): exactly
  // (seed >> 9) * 2^-22 - 1 after taking 3 away.
  conversion = 0x40000000u | (seed >> 9);
  float f;
  std::memcpy(&f, &conversion, sizeof f);
  return f - 3.0f;
}

float TNoiseState::NextPink() {
  const int k = LowestSetBit(counter) % 16;
  const float old = rows[k];
  for (;;) {
    const float r = Draw() / 2.0f;
    rows[k] = r;
    const float d = r - old;
    pinkSum = pinkSum + d;
    if (pinkSum >= -4.0f && pinkSum <= 4.0f) break;
    pinkSum = pinkSum - d;  // the row takes the next draw instead
  }
  ++counter;
  const float w = Draw() / 2.0f;
  return (pinkSum + w) * 0.25f;
}

float TNoiseState::NextBrown() {
  for (;;) {
    const float r = Draw() / 2.0f;
    brownSum = brownSum + r;
    if (brownSum >= -8.0f && brownSum <= 8.0f) break;
    brownSum = brownSum - r;
  }
  return brownSum * 0.125f;
}

void TNoiseStates::Seed(uint32_t count, uint32_t seedBase) {
  while (states.size() < count) states.emplace_back(seedBase + uint32_t(SnRand()));
}

TSignalSegment::TSignalSegment(const TGenParams &p, uint32_t sampleRate, int16_t bits,
                               uint16_t channelCount, TNoiseStates *noiseStates,
                               uint32_t noiseSeedBase, const volatile std::sig_atomic_t *stopFlag)
    : params(p), rate(sampleRate), channels(channelCount), noise(noiseStates), stop(stopFlag),
      impulse(IsImpulseType(p.type)) {
  A = bits > 0 ? std::ldexp(1.0, bits - 1) - 1.0 : 1.0;
  Q = bits > 0 ? A : bits == -32 ? 8388607.0 : bits == -64 ? 2147483647.0 : 1.0;
  N = FramesOf(p.length, p.lengthInSamples, rate);
  if (impulse) return;
  P = rate / 10;
  F = rate / 20;
  G = int64_t(N) - int64_t(2 * P);
  stageLeft = P;
  if (IsNoiseType(p.type) && noise) noise->Seed(channels, noiseSeedBase);
  // Equal ends are a constant tone even at 0 Hz; the tool refuses sweeps
  // to or from 0 Hz, whose law has no logarithm.
  sweep = p.startFrequency != p.endFrequency && p.startFrequency > 0 && p.endFrequency > 0;
  if (sweep) logRatio = std::log(p.endFrequency) - std::log(p.startFrequency);
}

uint32_t TSignalSegment::Fill(double *frames, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    double *f = frames + size_t(done) * channels;
    if (impulse) {
      if (pos >= N) break;
      const uint64_t half = N / 2;
      const bool on = params.type == stDirac    ? pos == half
                      : params.type == stStepUp ? pos >= half
                                                : pos < half;
      for (uint32_t c = 0; c < channels; ++c)
        f[c] = on ? (params.gain.Count() ? A * params.gain.Repeated(c) : A) : 0.0;
      ++pos;
      ++done;
      continue;
    }
    if (stage == kLeadIn || stage == kLeadOut) {
      if (stageLeft == 0) {
        stage = stage == kLeadIn ? kBody : kDone;
        continue;
      }
      std::fill(f, f + channels, 0.0);
      --stageLeft;
      ++done;
    } else if (stage == kBody) {
      if (n >= G) {
        stage = kLeadOut;
        stageLeft = P;
        continue;
      }
      BodyFrame(f);
      ++done;
    } else {
      break;
    }
  }
  return done;
}

double TSignalSegment::ToneValue() {
  const double f0 = params.startFrequency;
  double x0;  // phase in half periods
  double f = f0;
  if (sweep) {
    // The phase is the sum of the frequency over the frames so far, so the
    // sweep runs from its start to its end frequency. Whole periods are
    // taken off; they change neither the sign nor the part of the period.
    f = f0 * std::exp((t / double(G)) * logRatio);
    x0 = x;
    x += 2.0 * f / rate;
    if (x >= 2.0) x -= 2.0;
  } else {
    x0 = 2.0 * f * t / rate;
  }
  const double m = std::sin(M_PI * x0);
  auto sign = [](double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; };
  double v;
  switch (params.type) {
  case stSquare:
    v = std::fabs(m) * Q >= 0.5 && m != 0.0 ? sign(m) : sign(prev);
    if (params.wrel > 0.0 && params.wrel < 1.0 && x0 - std::floor(x0) > params.wrel) v = 0.0;
    break;
  case stTriangle: {
    double w = 2.0 * (x0 - std::floor(x0));
    if (w > 1.0) w = 2.0 - w;
    v = w * sign(m);
    break;
  }
  default:
    v = m;
    break;
  }
  prev = v;
  return v;
}

void TSignalSegment::BodyFrame(double *f) {
  switch (params.type) {
  case stWhite:
    for (uint32_t c = 0; c < channels; ++c) f[c] = (*noise)[c].NextWhite();
    break;
  case stPink:
    for (uint32_t c = 0; c < channels; ++c) f[c] = (*noise)[c].NextPink();
    break;
  case stBrown:
    for (uint32_t c = 0; c < channels; ++c) f[c] = (*noise)[c].NextBrown();
    break;
  default:
    std::fill(f, f + channels, ToneValue());
    break;
  }
  for (uint32_t c = 0; c < channels; ++c) f[c] *= A;
  if (n < F)
    for (uint32_t c = 0; c < channels; ++c) f[c] *= double(n) / double(F);
  if (n >= G - F)
    for (uint32_t c = 0; c < channels; ++c) f[c] *= 1.0 - double(n - (G - F)) / double(F);
  if (params.gain.Count())
    for (uint32_t c = 0; c < channels; ++c) f[c] *= params.gain.Repeated(c);
  t += 1.0;
  // A stop fades out from the level reached: in the fade-in, to the frame
  // of the fade-out with the same factor; later, to the fade-out's start.
  // Taken once and never backwards, so a body shorter than its two fades
  // ends no later than it would have without the stop.
  if (!stopped && stop && *stop) {
    stopped = true;
    n = std::max(n, n < F ? G - n : G - F);
  }
  ++n;
}
