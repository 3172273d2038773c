#pragma once
// Sample-value histogram per channel: samples at or beyond negative and
// positive full scale, and for integer depths 256 bins by the top eight bits
// of the depth (the value cut toward zero) or, in low-byte mode, by the
// least significant byte. Values beyond the depth's range (text and pipe
// inputs can carry them) count in the first or last bin.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class THistogram {
public:
  THistogram(int16_t depth, uint32_t channels, bool lowByte);

  void Add(const double *frame) {
    for (uint32_t c = 0; c < channels; ++c) {
      const double x = frame[c];
      TCounters &k = counters[c];
      if (floatDepth ? x < -1.0 : x <= negative) ++k.min;
      if (floatDepth ? x > 1.0 : x >= positive) ++k.max;
      if (!floatDepth) ++k.bins[Bin(x)];
    }
  }
  // The table: normal mode "min", for integer depths the rows -128 to 127,
  // "max"; low-byte mode the rows 0x00 to 0xFF for integer depths only.
  // One count per channel on every row, tab-separated.
  std::string Table() const;

  int Bin(double x) const;

private:
  struct TCounters {
    uint64_t min = 0, max = 0;
    std::array<uint64_t, 256> bins{};
  };

  bool floatDepth;
  bool lowByte;
  double negative, positive;
  double scale;  // 2^-s: the top eight bits of the depth's range
  uint32_t channels;
  std::vector<TCounters> counters;
};
