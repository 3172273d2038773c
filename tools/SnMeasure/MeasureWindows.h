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

  // `n` frames of `channels` values as read; `line` is called for every
  // window they complete, while Line describes it.
  template <class OnLine>
  void Add(const double *frames, uint64_t n, OnLine &&line) {
    while (n > 0) {
      if (!measuring) {
        // Up to the next boundary nothing is measured.
        if (nextBoundary >= index + n) {
          index += n;
          return;
        }
        const uint64_t skip = nextBoundary - index;
        frames += skip * channels;
        n -= skip;
        index += skip;
      }
      if (index == nextBoundary) {
        measuring = true;
        nextBoundary = repeat ? nextBoundary + repeat : UINT64_MAX;
      }
      if (count == 0) Begin();
      // Frames of this window in the run, and past boundaries inside it.
      uint64_t take = length ? length - count : n;
      if (take > n) take = n;
      Accumulate(frames, take);
      while (nextBoundary < index + take) nextBoundary = repeat ? nextBoundary + repeat : UINT64_MAX;
      frames += take * channels;
      n -= take;
      index += take;
      count += take;
      if (length && count == length) {
        Close();
        line();
      }
    }
  }
  // At the end of the input: true when a window was open (a partial one,
  // now complete).
  bool Finish() { return measuring && Close(); }

  // "rate depth frames channels" and per channel "min max average rms",
  // tab-separated, behind the prefix and a tab when there is one.
  std::string Line(const std::string &prefix, uint32_t rate, int16_t depth) const;

private:
  void Begin();
  void Accumulate(const double *frames, uint64_t n);
  bool Close() {
    closedCount = count;
    count = 0;
    measuring = false;
    return true;
  }

  uint64_t length, repeat;
  uint32_t channels;
  uint64_t index = 0;          // frames seen so far
  uint64_t nextBoundary;       // frame where the next window may begin
  bool measuring = false;
  uint64_t count = 0;          // frames of the open window
  uint64_t closedCount = 0;    // frames of the last completed window
  std::vector<double> minimum, maximum, sum, squares;
};
