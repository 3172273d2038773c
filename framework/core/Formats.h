#pragma once
// Limits of the stream formats, shared by every check of a format that comes
// from outside (headers, options, settings).

#include <cstdint>

// Largest channel count a stream accepts: a frame of 64-bit samples must
// still fit the 16-bit block alignment of a WAVE header.
constexpr uint32_t kMaxStreamChannels = 65535 / 8;

// 1..32 integer PCM, -32 float, -64 double.
constexpr bool IsValidBitDepth(int32_t depth) {
  return (depth >= 1 && depth <= 32) || depth == -32 || depth == -64;
}
constexpr bool IsValidChannelCount(int64_t count) {
  return count >= 1 && count <= int64_t(kMaxStreamChannels);
}
