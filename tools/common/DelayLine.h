#pragma once
// Delays each channel of a stream of frames by a whole number of frames,
// with its own delay per channel. Used for the look-ahead of the dynamics
// tools, the per-channel delays of the matrix mixer and the lead-in that the
// leading-silence trimmer keeps.
//
// A ring's storage grows with the frames that went in, up to its delay, so
// a delay far longer than the stream it meets (a lead-in of a billion
// frames) costs only the frames actually held. Short delays get their whole
// ring with the first frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/SampleVector.h"

class TDelayLine {
public:
  TDelayLine() = default;
  TDelayLine(const TDelayLine &) = delete;
  TDelayLine &operator=(const TDelayLine &) = delete;

  // Creates the rings for `channels` channels unless they exist; later
  // frames must not carry more channels than this.
  int Allocate(uint16_t channels);
  // One frame: channel i of `in` comes out of `out` delayed by its delay
  // (element min(i, count - 1) of `delays`; an empty list delays nothing).
  // Output channels beyond `out`'s count are computed and dropped.
  int Process(const TSampleVector &in, TSampleVector &out);
  // The same on plain interleaved frames of `channels` values, which must
  // be the channel count the rings were made for; `in` and `out` may be
  // the same array. Allocates the rings on first use.
  void Process(const double *in, double *out, uint16_t channels);
  // One value for every channel (a negative delay means none). Drops the
  // rings: the delayed samples are discarded, the next frame starts again
  // from zeros.
  int SetDelay(int32_t frames);
  // Drops the rings after `delays` was assigned directly (or to free them).
  void Reset() { rings.reset(); ringCount = 0; }

  // Frames that went in and have not come out yet: at most the delay. With
  // several delays, the count of the ring holding most.
  int64_t Held() const;
  // Frame `i` of those held (0 the oldest) into `out`, `channels` values;
  // the channels are aligned at the newest frame, so a channel holding
  // fewer frames gives 0 before its first. Nothing comes out of the line.
  void HeldFrame(int64_t i, double *out, uint16_t channels) const;

  // Delay of each channel in frames; fractions are cut off, values below
  // 1 mean no delay. Assign before the first frame (or call Reset).
  TSampleVector delays;

private:
  struct TRing {
    // The ring of `length` values: until `stored` reaches the length it
    // holds the values in order from index 0, the rest being the zeros of
    // a fresh line; then the newest is at `position` and the oldest after it.
    std::vector<double> buffer;
    int64_t length = 1;
    int64_t stored = 0;
    int64_t position = 0;
    double Step(double x);
    void Grow();
    int64_t Held() const { return stored < length - 1 ? stored : length - 1; }
  };
  std::unique_ptr<TRing[]> rings;
  uint16_t ringCount = 0;
};

// A channel's delay in frames as a ring length minus one: NaN, negative and
// fractional parts cut off, huge values held to the 32-bit range.
int64_t DelayFrames(double delay);
