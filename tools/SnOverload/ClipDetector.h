#pragma once
// Runs of frames in which a channel sits at negative or positive full scale
// of the input's depth (beyond +-1.0 for float depths). A run of at least
// the clip length becomes an event once it has ended; events are held back
// while any channel is still at full scale, so overlapping runs come out
// together, by start frame and channel.

#include <cstdint>
#include <string>
#include <vector>

struct TClipEvent {
  uint32_t channel = 0;
  uint64_t start = 0;   // first frame of the run, from 0
  uint64_t length = 0;  // frames
  char sign = '+';
};

class TClipDetector {
public:
  TClipDetector(int16_t depth, uint32_t channels, uint32_t clipLength);

  // One frame as read; true when events are ready (Take them).
  bool Add(const double *frame) {
    for (uint32_t c = 0; c < channels; ++c) {
      const double x = frame[c];
      if (floatDepth ? x < -1.0 : x <= negative) Extend(negativeRun[c]);
      else if (negativeRun[c]) End(c, negativeRun[c], '-');
      if (floatDepth ? x > 1.0 : x >= positive) Extend(positiveRun[c]);
      else if (positiveRun[c]) End(c, positiveRun[c], '+');
    }
    ++index;
    return open == 0 && !events.empty();
  }
  // At the end of the input: ends the open runs; true when events are ready.
  bool Finish();
  // The ready events, by start and channel; the list is emptied.
  std::vector<TClipEvent> Take();

private:
  void Extend(uint64_t &run) {
    ++run;
    ++open;
  }
  void End(uint32_t c, uint64_t &run, char sign) {
    if (run >= clipLength) events.push_back(TClipEvent{c, index - run, run, sign});
    open -= run;
    run = 0;
  }

  bool floatDepth;
  double negative, positive;
  uint32_t channels;
  uint64_t clipLength;
  uint64_t index = 0;  // frames completed
  uint64_t open = 0;   // frames of all open runs
  std::vector<uint64_t> negativeRun, positiveRun;
  std::vector<TClipEvent> events;
};

// The report lines of sorted events: per distinct start frame, the frame,
// its time "hh:mm:ss.mmm" at `rate` and per channel "0" or the sign and
// length of the event that starts there, tab-separated.
std::string ClipReportLines(const std::vector<TClipEvent> &events, uint32_t rate,
                            uint32_t channels);
