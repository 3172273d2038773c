#pragma once
// Minimum, maximum, sum and sum of squares per channel over measuring
// windows: a window of `length` frames (0: to the end) begins at frame
// `start` and again at every `repeat` frames after it (0: once); a boundary
// inside a running window changes nothing. No window begins before `start`.

#include <cstdint>
#include <string>
#include <vector>

class TMeasureWindows {
public:
  TMeasureWindows(uint64_t start, uint64_t length, uint64_t repeat, uint32_t channels);

  // One frame of `channels` values as read; true when it completed a
  // window, which Line then describes.
  bool Add(const double *frame) {
    if (index++ == nextBoundary) {
      measuring = true;
      nextBoundary = repeat ? nextBoundary + repeat : UINT64_MAX;
    }
    if (!measuring) return false;
    if (count == 0) Begin();
    for (uint32_t c = 0; c < channels; ++c) {
      const double x = frame[c];
      if (x < minimum[c]) minimum[c] = x;
      if (x > maximum[c]) maximum[c] = x;
      sum[c] += x;
      squares[c] += x * x;
    }
    return ++count == length && Close();
  }
  // At the end of the input: true when a window was open (a partial one,
  // now complete).
  bool Finish() { return measuring && Close(); }

  // "rate depth frames channels" and per channel "min max average rms",
  // tab-separated, behind the prefix and a tab when there is one.
  std::string Line(const std::string &prefix, uint32_t rate, int16_t depth) const;

private:
  void Begin();
  bool Close() {
    closedCount = count;
    count = 0;
    measuring = false;
    return true;
  }

  uint64_t length, repeat;
  uint32_t channels;
  uint64_t index = 0;          // frames seen before the current one
  uint64_t nextBoundary;       // frame where the next window may begin
  bool measuring = false;
  uint64_t count = 0;          // frames of the open window
  uint64_t closedCount = 0;    // frames of the last completed window
  std::vector<double> minimum, maximum, sum, squares;
};
