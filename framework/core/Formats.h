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

// The format of a stream: what every open takes and every open stream
// reports. Built with designated initializers
// ({.sampleRate = 48000, .bitDepth = 24, .channels = 2}) so that no two
// values can be swapped unnoticed.
struct TStreamFormat {
  uint32_t sampleRate = 0;
  int16_t bitDepth = 0;
  uint16_t channels = 0;
  uint32_t channelMask = 0;

  friend bool operator==(const TStreamFormat &, const TStreamFormat &) = default;
};
