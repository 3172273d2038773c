#pragma once
// The per-run callback that copies one range of frames from the input to the
// output with offset, gain and depth scaling (normalizer, trimmer,
// concatenator).

#include <cstdint>

#include "framework/StreamCmdApp.h"

struct TCopyRangeParams : TProcessParams {
  int64_t start = 0;   // input frames dropped first; 0 or less drops none
  int64_t length = 0;  // frames written at most; 0 or less: to the input's end
};

// `params` points to a TCopyRangeParams. Reads no frame past the range.
// Ctrl+C ends the copy after the frames in hand are written. Returns 0.
int CopyStreamRange(TAStream *input, TAStream *output, TProcessParams *params);
