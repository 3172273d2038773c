#pragma once
// Helpers the WAVE utilities and the information viewer share: the option
// list, the frame rate of time codes, the header reader, the statistics pass
// over the data chunk and the sound length with its SMPTE time code.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Riff.h"

// ---- options ---------------------------------------------------------------

// The options of a command line, without their "-". On Linux only "-" begins
// an option; "/" begins an absolute path.
class TOptionList {
public:
  // Takes every argument of argv[1..argc-1] that begins with "-" and has at
  // least one character after it.
  void CollectOptions(int argc, const char *const *argv);
  // True when the list holds `name` (compared without regard to case; a "-"
  // or "/" in front of the name is ignored). A null or empty name: false.
  bool HasOption(const char *name) const;
  // The text after "fps:" (compared with regard to case) of the first entry
  // that begins with it, at most 255 characters; false without one.
  bool GetFpsOption(std::string &text) const;
  // "pal" over "ntsc" over "film" over "fps:N"; 24000/1001 by default.
  double SelectFrameRate() const;

private:
  std::vector<std::string> options;
};

// True when `arg` is an option on this platform ("-" and one character more).
bool IsOptionArgument(const char *arg);

// Expands a file pattern: the matching names, directories left out, in sorted
// order. A name without wildcard characters stands for itself when it exists
// (or when the shell already expanded it); no match gives an empty list.
std::vector<std::string> ExpandFilePattern(const std::string &pattern);
// The part of a path after its last "/".
std::string DisplayName(const std::string &path);

// ---- WAVE format block -----------------------------------------------------

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// The first 40 bytes of a "fmt " chunk, zero where the chunk is shorter.
struct TWaveFormat {
  uint8_t bytes[40] = {};

  uint16_t FormatTag() const { return SnGetLE16(bytes + 0); }
  uint16_t Channels() const { return SnGetLE16(bytes + 2); }
  uint32_t SamplesPerSec() const { return SnGetLE32(bytes + 4); }
  uint32_t AvgBytesPerSec() const { return SnGetLE32(bytes + 8); }
  uint16_t BlockAlign() const { return SnGetLE16(bytes + 12); }
  uint16_t BitsPerSample() const { return SnGetLE16(bytes + 14); }
  uint16_t ExtensionSize() const { return SnGetLE16(bytes + 16); }
  // Valid bits per sample (samples per block for compressed formats).
  uint16_t ValidBits() const { return SnGetLE16(bytes + 18); }
  uint32_t ChannelMask() const { return SnGetLE32(bytes + 20); }
  const uint8_t *SubFormat() const { return bytes + 24; }
  // The format tag, or for the extensible tag with an extension of at least
  // `minExtension` bytes the first word of the sub-format.
  uint16_t Resolved(uint16_t minExtension = 20) const;
};

// The chunks of an opened RIFF WAVE file.
struct TWaveChunks {
  TRiffChunk riff, fmt, data;
  bool hasFmt = false;
  bool hasData = false;
};

// Opens `path` for reading and finds its "RIFF" "WAVE" form and in it the
// "fmt " and "data" chunks (in any order). False when the file cannot be
// opened or holds no "WAVE" form.
bool OpenWaveChunks(TRiffFile &file, const std::string &path, TWaveChunks &chunks);

// 1 when the file is a RIFF WAVE file (format block: the first 40 bytes of a
// "fmt " chunk of at least 14 bytes, else zeros; data size: that of the
// "data" chunk, 0 without one, and for a chunk whose size is saturated at
// 0xFFFFFFFF (data beyond 4 GiB) what the file holds after its start),
// 0 otherwise.
int ReadWaveHeader(const std::string &path, TWaveFormat &format, uint64_t &dataSize);

// ---- statistics ------------------------------------------------------------

struct TChannelStats {
  double minimum = 0;
  double maximum = 0;
  double average = 0;    // the sum during the pass
  double effective = 0;  // the sum of squares during the pass
};

constexpr int kMaxStatChannels = 64;

struct TWaveStatistics {
  int count = 0;  // channels measured, at most kMaxStatChannels
  double fullScale = 0;
  TChannelStats channel[kMaxStatChannels];
};

// Told the percentage (in steps of 5) while a pass runs.
using TStatisticsProgress = std::function<void(int percent)>;

// Minimum, maximum, average and RMS of every channel (the first 64) over the
// whole data chunk, on the integer scale of the format (float: full scale
// 1). 1 after a pass, 0 when the file cannot be opened as RIFF WAVE. Reads
// one block of at most 1 MiB at a time; safe to call from several threads.
int ComputeWaveStatistics(const std::string &path, TWaveStatistics &stats,
                          const TStatisticsProgress &progress = nullptr);

// A statistics value as the integer columns show it: truncated toward zero
// and kept within the 32-bit range of the Windows long (not a number: 0).
long TruncatedValue(double v);

// ---- sound length and time code --------------------------------------------

struct TSoundLength {
  bool valid = false;  // false when channels, rate or bytes per sample is 0
  int hours = 0, minutes = 0;
  double seconds = 0;  // with fraction
};

// Number of samples per channel: data size / channels / (bits >> 3); false
// when a divisor is 0.
bool WaveSampleCount(const TWaveFormat &format, uint64_t dataSize, double &samples);
TSoundLength WaveSoundLength(const TWaveFormat &format, uint64_t dataSize);
// "%02d:%02d:%06.3lf"
std::string FormatSoundLength(const TSoundLength &length);
// "%02d:%02d:%02d:%02d" at `rate` frames per second.
std::string FormatTimeCode(const TSoundLength &length, double rate);
// "SMPTE %g fps"
std::string TimeCodeLabel(double rate);
