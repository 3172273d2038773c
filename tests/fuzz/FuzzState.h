#pragma once
// What the targets of the filter and matrix files share once they go on from
// parsing to a tool's run state: an input that is only a format, for the
// tool's check of its state against the input, and the bytes the allocator
// holds, to see that a state built takes no more than the check counted.
// The fuzz build always has AddressSanitizer, whose allocator counts.

#include <cstddef>
#include <cstdint>
#include <sanitizer/allocator_interface.h>

#include "framework/Stream.h"

// An opened input stream that delivers nothing: its rate and channel count
// are what a tool's CheckInput looks at.
class TFuzzInputFormat : public TAStream {
public:
  TFuzzInputFormat(uint32_t rate, uint16_t channels) {
    FinishOpen(omRead, {.sampleRate = rate, .bitDepth = 16, .channels = channels}, 2u * channels,
               "fuzz");
  }
  ~TFuzzInputFormat() override { Close(); }
};

// The formats a run is checked against, chosen by the input's length so that
// the file's bytes keep their meaning: mono to a wide stream, low to high
// rates.
struct TFuzzFormat {
  uint32_t rate;
  uint16_t channels;
};
inline TFuzzFormat FuzzFormatFor(size_t size) {
  static constexpr TFuzzFormat kFormats[] = {{44100, 2}, {8000, 1}, {48000, 6}, {192000, 64}};
  return kFormats[size % (sizeof kFormats / sizeof kFormats[0])];
}

inline size_t FuzzAllocatedBytes() { return __sanitizer_get_current_allocated_bytes(); }

// States up to this many values (1 MiB) are built: their bound holds
// whatever the size, and larger ones take long to clear.
inline constexpr double kFuzzBuiltStateValues = 1 << 17;
// Bytes of bookkeeping a state may hold beside its counted values.
inline constexpr size_t kFuzzStateSlack = 64 * 1024;
