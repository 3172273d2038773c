#pragma once
// Delays each channel of a stream of frames by a whole number of frames,
// with its own delay per channel. Used for the look-ahead of the dynamics
// tools and the per-channel delays of the matrix mixer.

#include <cstdint>
#include <memory>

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
  // Drops the rings after `delays` was assigned directly.
  void Reset() { rings.reset(); ringCount = 0; }

  // Delay of each channel in frames; fractions are cut off, values below
  // 1 mean no delay. Assign before the first frame (or call Reset).
  TSampleVector delays;

private:
  struct TRing {
    std::unique_ptr<double[]> buffer;
    int64_t length = 1;
    int64_t position = 0;  // the newest sample
    double Step(double x);
  };
  std::unique_ptr<TRing[]> rings;
  uint16_t ringCount = 0;
};

// A channel's delay in frames as a ring length minus one: NaN, negative and
// fractional parts cut off, huge values held to the 32-bit range.
int64_t DelayFrames(double delay);
