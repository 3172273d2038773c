// The WAVE helpers of the lister and the information viewer: header, the
// statistics pass over the data chunk, the listing and table texts.
//
// Invariants: at most 64 channels measured; for every measured channel of
// integer PCM, minimum <= average <= maximum within the container's scale
// and the RMS no larger than the largest magnitude; a sound length, when
// there is one, is split into hours, minutes below 60 and seconds below 60.

#include <cmath>

#include "utilities/SnList/List.h"
#include "utilities/common/WaveInfo.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  TWaveFormat format;
  uint64_t dataSize = 0;
  const bool isWave = ReadWaveHeader(file.Name(), format, dataSize) == 1;
  static TWaveStatistics stats;
  const TWaveStatistics *measured = nullptr;
  if (isWave && ComputeWaveStatistics(file.Name(), stats) == 1) {
    measured = &stats;
    SN_FUZZ_CHECK(stats.count >= 0 && stats.count <= kMaxStatChannels);
    SN_FUZZ_CHECK(stats.count == std::min<int>(format.Channels(), kMaxStatChannels));
    const bool integer = format.Resolved() != kWaveFormatFloat;
    for (int c = 0; c < stats.count && integer; ++c) {
      const TChannelStats &s = stats.channel[c];
      const double scale = 2147483648.0;
      SN_FUZZ_CHECK(s.minimum >= -scale && s.maximum <= scale);
      SN_FUZZ_CHECK(s.minimum <= s.maximum || (s.minimum == 0 && s.maximum == 0));
      SN_FUZZ_CHECK(s.average >= s.minimum - 1e-6 * scale && s.average <= s.maximum + 1e-6 * scale);
      const double peak = std::max(std::fabs(s.minimum), std::fabs(s.maximum));
      SN_FUZZ_CHECK(s.effective >= 0 && s.effective <= peak * (1 + 1e-9) + 1e-9);
    }
  }
  const TWaveFormat *block = isWave ? &format : nullptr;
  const std::string listing = PrintListFormat("f.wav", measured, dataSize, 25.0, block);
  const std::string row = PrintTableFormat(measured, dataSize, true, 30000.0 / 1001, "f.wav", block);
  SN_FUZZ_CHECK(!listing.empty() && !row.empty() && row.back() == '\n');

  const TSoundLength length = WaveSoundLength(format, dataSize);
  if (length.valid) {
    SN_FUZZ_CHECK(length.hours >= 0 && length.minutes >= 0 && length.minutes < 60);
    SN_FUZZ_CHECK(length.seconds >= 0 && length.seconds < 60);
    SN_FUZZ_CHECK(FormatTimeCode(length, 24000.0 / 1001).size() >= 11);
  }
  return 0;
}
