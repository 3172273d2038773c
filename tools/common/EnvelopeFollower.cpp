#include "tools/common/EnvelopeFollower.h"

#include <cstdint>

namespace {
double Coefficient(double time, uint32_t rate) {
  if (!(time > 0.0) || rate == 0) return 0.0;
  return std::exp(-1.0 / (time * double(rate)));
}
}  // namespace

void ParseRmsTimes(TDetectorTimes &times, const char *text) {
  TSampleVector v;
  TSampleVector::ParseList(text, ':', v);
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
  const double frames = double(sampleRate) * window;
  if (!(frames >= 1.0)) return 0;  // also NaN
  if (frames >= double(INT32_MAX)) return INT32_MAX / 2;
  return int32_t(frames) / 2;
}
