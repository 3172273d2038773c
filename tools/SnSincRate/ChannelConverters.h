#pragma once
// The resampler's channels converted side by side: the channels in pairs
// (the last alone when their count is odd), one libsamplerate state per
// pair, the pairs spread over worker threads; one or two channels keep one
// state. The library's converters sum each channel on its own, and a
// state's steps (input taken, output made) depend on the frame counts
// alone, so a pair's state fed that pair's samples makes the very values
// that one state for all the channels makes for them. Pairs, not single
// channels: the sinc converters' cost per output frame is mostly the
// interpolation of the filter's coefficients, which a state shares between
// its channels, so a state of one channel costs nearly what one of two
// does.
//
// Only the end differs: the sinc converters stop their output at the end
// of the input by a rule that counts samples of all channels, so a state of
// N channels gives a few frames more than states of fewer. Those frames are
// the filter's output over the zeros past the end; the pairs' states get
// enough zeros past the end to make them, and a state of N channels of the
// fastest sinc converter (whose output count is that of every sinc
// converter), fed zeros in the same blocks, tells how many there are.
//
// A block goes in whole and every pair runs the library on it until it
// needs the next block (or, after the last one, until it has given all its
// output). Two output slots take turns, so that the caller writes the
// output of one block while the workers convert the next.

#include <samplerate.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/common/ChannelWorkers.h"

class TChannelConverters {
public:
  // The states of converter `type` at `ratio` for `channels` channels;
  // Error() tells when the library refused one.
  TChannelConverters(uint32_t channels, int type, double ratio);
  ~TChannelConverters();
  TChannelConverters(const TChannelConverters &) = delete;
  TChannelConverters &operator=(const TChannelConverters &) = delete;

  // The first library error (0: none).
  int Error() const { return error; }

  // Starts converting `frames` interleaved frames (16384 at most) into
  // output slot `slot` (0 or 1); `last` marks the end of the input. The
  // block must stay unchanged until Wait returns.
  void Start(const double *block, uint32_t frames, bool last, int slot);
  // Waits for the block of the last Start.
  void Wait();

  // Frames in an output slot (from its last conversion; 0 before any).
  uint32_t Frames(int slot) const { return frames[slot]; }
  // An output slot's frames interleaved into `out`.
  void Interleave(int slot, std::vector<float> &out) const;

private:
  struct TGroup {
    uint32_t first = 0, width = 0;  // its channels in the block
    SRC_STATE *state = nullptr;
    SRC_DATA data{};
    std::vector<float> in;
    std::vector<float> out[2];
    size_t made[2] = {0, 0};
    int error = 0;
  };
  void Convert(uint32_t g);
  void Count();

  uint32_t count = 0;  // channels
  std::vector<TGroup> groups;
  int error = 0;
  uint32_t frames[2] = {0, 0};
  // The counting state (none for one group and for the converters whose
  // end does not depend on the channel count), its zero input and output
  // room, the frames it made in all and the frames handed out so far.
  SRC_STATE *counter = nullptr;
  SRC_DATA counterData{};
  std::vector<float> zeros, scratch;
  uint64_t counted = 0, handed = 0;
  // Zero frames the groups' states get past the end of the input.
  uint32_t padding = 0;

  // The block in hand.
  const double *block = nullptr;
  uint32_t blockFrames = 0;
  bool last = false;
  int slot = 0;

  // Job g < groups.size() converts group g, the job after (if any) counts.
  std::unique_ptr<TChannelWorkers> workers;
};
