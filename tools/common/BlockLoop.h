#pragma once
// Blocks of the tools' own loops: their size, and runs of silence written a
// block at a time.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/FrameLoop.h"
#include "framework/Stream.h"
#include "framework/core/Levels.h"
#include "framework/core/SampleVector.h"

// Frames in one block: about 8192 values, at least one frame.
inline uint32_t BlockFrames(uint32_t channels) {
  return channels > 0 && channels < 8192 ? 8192 / channels : 1;
}

// Writes `count` zero frames of `channels` values, a block at a time, until
// done, a stop request or a write failure; returns the frames written.
uint64_t WriteSilence(TAStream *output, uint64_t count, uint32_t channels, const TStopFlag &stop);
