/*
 * Sets the clip detector's full-scale thresholds, flushes its open runs at the end of the input
 * and hands out its events sorted. ClipReportLines turns those sorted events into one
 * tab-separated line per start frame, with the time and one field per channel.
 */
#include "tools/SnOverload/ClipDetector.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Numbers.h"

// A clip length of 0 counts as 1. A depth of 0 or below marks float input, whose thresholds Add
// does not use. For depth 16, negative is -32768 and positive 32767.
TClipDetector::TClipDetector(int16_t depth, uint32_t channelCount, uint32_t clip)
    : floatDepth(depth <= 0), channels(channelCount), clipLength(clip ? clip : 1),
      negativeRun(channelCount), positiveRun(channelCount) {
  // Powers of two in floating point: 2^31 does not fit a 32-bit int.
  const int bits = depth > 0 ? depth : 1;
  negative = -std::ldexp(1.0, bits - 1);
  positive = std::ldexp(1.0, bits - 1) - 1.0;
}

bool TClipDetector::Finish() {
  for (uint32_t c = 0; c < channels; ++c) {
    if (negativeRun[c]) End(c, negativeRun[c], '-');
    if (positiveRun[c]) End(c, positiveRun[c], '+');
  }
  // End drops runs shorter than the clip length, so this stays false when no open run qualified.
  return !events.empty();
}

std::vector<TClipEvent> TClipDetector::Take() {
  std::vector<TClipEvent> out;
  // The swap empties the detector's list for the next batch and hands its contents to the caller.
  out.swap(events);
  // End appends events in the order the runs end, not the order they start, so they are sorted
  // before reporting.
  std::stable_sort(out.begin(), out.end(), [](const TClipEvent &a, const TClipEvent &b) {
    return a.start != b.start ? a.start < b.start : a.channel < b.channel;
  });
  return out;
}

std::string ClipReportLines(const std::vector<TClipEvent> &events, uint32_t rate,
                            uint32_t channels) {
  std::string text;
  // A rate of 0 counts as 1 so that the divisions below stay defined.
  const uint64_t r = rate ? rate : 1;
  for (size_t i = 0; i < events.size();) {
    const uint64_t s = events[i].start;
    // At rate 48000, frame 180024000 gives h = 1, then m = 2 and sec = 30, with 24000 frames left,
    // so ms = 500: "01:02:30.500".
    const uint64_t h = s / (r * 3600);
    uint64_t rest = s - h * r * 3600;
    const uint64_t m = rest / (r * 60);
    rest -= m * r * 60;
    const uint64_t sec = rest / r;
    const uint64_t ms = (rest - sec * r) * 1000 / r;
    text += SnFormat("%llu\t%02llu:%02llu:%02llu.%03llu", (unsigned long long)s,
                     (unsigned long long)h, (unsigned long long)m, (unsigned long long)sec,
                     (unsigned long long)ms);
    for (uint32_t c = 0; c < channels; ++c) {
      // Both signs of one channel cannot start on the same frame, so at most
      // one event of the line belongs to each channel.
      if (i < events.size() && events[i].start == s && events[i].channel == c) {
        text += SnFormat("\t%c%llu", events[i].sign, (unsigned long long)events[i].length);
        ++i;
      } else {
        text += "\t0";
      }
    }
    text += "\n";
  }
  return text;
}
