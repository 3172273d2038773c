#include "tools/SnSquash/SnSquash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/StreamUsage.h"
#include "framework/core/Numbers.h"
#include "framework/core/WideClones.h"
#include "tools/common/LogExp.h"
#include "tools/common/StateLimit.h"
#include "tools/common/ToolHelp.h"

namespace {
// A list that is wholly numbers separated by ':'; "nan:2", "-10:x" or a
// number beyond the range of a double ("-10:1e999") are not lists of levels.
bool WholeList(const char *text, TSampleVector &list) {
  TSampleVector::ParseList(text, ':', list);
  for (uint32_t i = 0; i < list.Count(); ++i)
    if (!std::isfinite(list.data[i])) return false;
  // Re-walk the text: every field must have been a number.
  const char *p = text;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    const char *end = p;
    SnStrToD(p, &end);
    p = end;
    if (i + 1 < list.Count()) {
      if (*p != ':') return false;
      ++p;
    }
  }
  return *p == '\0' && list.Count() > 0;
}

// "-compress list" or "-expand list": the list and the mode together, so
// that the option without its list (the last argument) changes neither.
template <bool compressing>
void TakeLevels(TSnSquash &tool, TOptionCursor &cursor) {
  const char *value = cursor.Next();
  if (!value) return;
  if (!WholeList(value, tool.levels)) {
    cursor.Refuse(std::string("Invalid level list: ") + value);
    return;
  }
  tool.compress = compressing;
}
}  // namespace

double LevelTransferCurve(const TSampleVector &s, double x, const TSampleVector &t) {
  const uint32_t n = t.Count();
  if (n == 0 || x >= 1.0) return x;
  const double level = 20.0 * std::log10(x);
  double sum = 0.0;
  uint32_t i = 0;
  while (i + 1 < n) {
    if (t.data[i] >= level && level > t.data[i + 1]) break;
    sum += (t.data[i + 1] - t.data[i]) * s.data[i];
    ++i;
  }
  return std::pow(10.0, (sum + (level - t.data[i]) * s.data[i]) / 20.0);
}

TLevelCurve::TLevelCurve(const TSampleVector &s, const TSampleVector &t) {
  const uint32_t n = t.Count();
  const double perDb = std::log(10.0) / 20.0;
  double sum = 0.0;  // the output level at threshold i, in dB
  for (uint32_t i = 0; i < n; ++i) {
    if (i > 0) sum += (t.data[i] - t.data[i - 1]) * s.data[i - 1];
    bounds.push_back(t.data[i] * perDb);
    offsets.push_back((sum - t.data[i] * s.data[i]) * perDb);
    powers.push_back(s.data[i] - 1.0);
  }
}

double TLevelCurve::Gain(double x) const {
  double g;
  Gains(&x, &g, 1);
  return g;
}

namespace {
// The exponent of each gain from its level's logarithm in g: the segment of
// a level below 0 is the one after the last threshold at or above it (the
// thresholds fall and the first is 0), found by comparing against every
// threshold instead of a search that branches. At and above the reference
// the exponent is 0, which ExpValues turns into a gain of exactly 1.
SN_WIDE_CLONES void CurveExponents(const double *bounds, const double *offsets,
                                   const double *powers, size_t segments, const double *x,
                                   double *g, size_t count) {
  const TQuad zero = {}, one = zero + 1.0;
  size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    TQuad level, v;
    std::memcpy(&level, g + k, sizeof level);
    std::memcpy(&v, x + k, sizeof v);
    TQuad offset = zero + offsets[0], power = zero + powers[0];
    for (size_t i = 1; i < segments; ++i) {
      const auto below = zero + bounds[i] >= level;
      offset = below ? zero + offsets[i] : offset;
      power = below ? zero + powers[i] : power;
    }
    const TQuad e = v >= one ? zero : offset + power * level;
    std::memcpy(g + k, &e, sizeof e);
  }
  for (; k < count; ++k) {
    double offset = offsets[0], power = powers[0];
    for (size_t i = 1; i < segments; ++i)
      if (bounds[i] >= g[k]) offset = offsets[i], power = powers[i];
    g[k] = x[k] >= 1.0 ? 0.0 : offset + power * g[k];
  }
}
}  // namespace

void TLevelCurve::Gains(const double *x, double *g, size_t count) const {
  if (bounds.empty()) {
    std::fill(g, g + count, 1.0);
    return;
  }
  LogValues(x, g, count);
  CurveExponents(bounds.data(), offsets.data(), powers.data(), bounds.size(), x, g, count);
  ExpValues(g, g, count);
}

TSnSquash::TSnSquash() {
  name = "SnSquash";
  version = "3.4";
  description = "WAVE compressor";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnSquash::UsageText() {
  std::string usage;
  usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll,
                            {"[options]", "-compress|expand  level1:slope1[:level2:slope2 ...]"});
  usage += "\n";
  usage += OffsetGainUsage();
  usage += "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine()});
  usage += LoudnessDetectorDefaults();
  usage += "\n";
  usage += "  ref. level       is 0.707  (= -3 dB)\n";
  usage += "  threshold 1      is -10 dB\n";
  usage += "  slope     1      is   2\n";
  usage += "  threshold 2      is -50 dB\n";
  usage += "  slope     2      is   1\n";
  usage += "\n";
  usage += "Compress operation:\n";
  usage += "  above each threshold [in dB, considered as negative value]\n";
  usage += "  dynamic gain is compressed [in dB] by corresponding slope.\n";
  usage += "\n";
  return usage;
}

void TSnSquash::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  times = kLoudnessDetectorTimes;
  compress = true;
  refLevel = 1.0 / Sqrt2;
  TSampleVector::ParseList("-10:2:-50:1", ':', levels);
}

std::vector<TOption> TSnSquash::ToolOptions() {
  const std::string curve = "-compress|expand  use compressor/expander\n"
                            "                    with threshold level 1 [dB] and slope 1\n"
                            "                    with threshold level 2 [dB] and slope 2\n"
                            "                    ...";
  return {
      DetectorTimesOption("-rms", times).Help(RmsDetectorHelp()),
      TOption::Level("-reflevel", refLevel, AnyReal, "Invalid reference level")
          .Help(ReferenceLevelHelp("compressor/expander")),
      TOption::Custom("-compress", *this, TakeLevels<true>).Help(curve),
      TOption::Custom("-expand", *this, TakeLevels<false>).Help(curve),
  };
}

int TSnSquash::CheckToolOptions() {
  const uint32_t n = levels.Count();
  thresholds.Resize(0);
  slopes.Resize(0);
  if (n == 0) return 0;
  // A first threshold below 0 dB gets a leading segment of slope 1 from the
  // reference level down to it.
  const uint32_t lead = levels.data[0] != 0.0 ? 1 : 0;
  const uint32_t m = (n + 1) / 2 + lead;
  thresholds.Resize(m);
  slopes.Resize(m);
  if (lead) {
    thresholds.data[0] = 0.0;
    slopes.data[0] = 1.0;
  }
  for (uint32_t j = 0, i = lead; j < n; j += 2, ++i) {
    thresholds.data[i] = -std::fabs(levels.data[j]);
    slopes.data[i] = j + 1 < n ? std::fabs(levels.data[j + 1]) : 1.0;
  }
  for (uint32_t k = 1; k < thresholds.Count(); ++k) {
    if (thresholds.data[k - 1] < thresholds.data[k]) {
      AddError("Incorrect threshold levels - must be increasing sequence!", nullptr, 1, 0);
      return 1;
    }
  }
  for (uint32_t i = 0; i < slopes.Count(); ++i) {
    if (!(slopes.data[i] > 0.0)) {
      AddError("Incorrect slope value - must be positive!", nullptr, 1, 0);
      return 1;
    }
    if (compress) slopes.data[i] = 1.0 / slopes.data[i];
  }
  return 0;
}

int TSnSquash::CheckInput(const TAStream &input) {
  return CheckDetectorSize(*this, input, times, "-rms");
}

int TSnSquash::Process() {
  TSquashParams params;
  params.offset = offset;
  params.gain = gain;
  params.times = times;
  params.refLevel = refLevel;
  params.thresholds = thresholds;
  params.slopes = slopes;
  return ProcessStreams(ProcessFrames, &params);
}

int TSnSquash::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *base) {
  const TSquashParams &p = *static_cast<TSquashParams *>(base);
  // Digital silence is measured as half a step, so the curve sees a level.
  const TLevelCurve curve(p.slopes, p.thresholds);
  return RunLoudnessLoop(input, output, p, 0.5,
                         [&curve](const double *levels, double *gains, uint32_t n) {
                           curve.Gains(levels, gains, n);
                         });
}
