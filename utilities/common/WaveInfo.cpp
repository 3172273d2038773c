#include "utilities/common/WaveInfo.h"

#include "framework/core/Numbers.h"
#include "framework/core/SampleCoding.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <glob.h>
#include <strings.h>
#include <sys/stat.h>

// ---- options ---------------------------------------------------------------

bool IsOptionArgument(const char *arg) { return arg && arg[0] == '-' && arg[1] != 0; }

void TOptionList::CollectOptions(int argc, const char *const *argv) {
  if (!argv) return;
  options.clear();
  for (int k = 1; k < argc; ++k)
    if (IsOptionArgument(argv[k])) options.emplace_back(argv[k] + 1);
}

bool TOptionList::HasOption(const char *name) const {
  if (!name) return false;
  if (*name == '-' || *name == '/') ++name;
  if (!*name) return false;
  for (const std::string &option : options)
    if (strcasecmp(option.c_str(), name) == 0) return true;
  return false;
}

bool TOptionList::GetFpsOption(std::string &text) const {
  for (const std::string &option : options)
    if (option.compare(0, 4, "fps:") == 0) {
      text = option.substr(4, 255);
      return true;
    }
  return false;
}

double TOptionList::SelectFrameRate() const {
  double rate = 0;
  std::string text;
  if (GetFpsOption(text)) rate = SnStrToD(text.c_str());
  if (HasOption("film")) rate = 24000.0 / 1001.0;
  if (HasOption("ntsc")) rate = 30000.0 / 1001.0;
  if (HasOption("pal")) rate = 25;
  else if (!(rate > 0) || !std::isfinite(rate)) rate = 24000.0 / 1001.0;
  return rate;
}

std::vector<std::string> ExpandFilePattern(const std::string &pattern) {
  std::vector<std::string> names;
  struct stat st;
  // A name that exists as given was expanded by the shell already (it may
  // hold characters that glob would take for wildcards).
  if (::stat(pattern.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) names.push_back(pattern);
    return names;
  }
  glob_t found{};
  if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    for (size_t k = 0; k < found.gl_pathc; ++k) {
      const char *name = found.gl_pathv[k];
      if (::stat(name, &st) == 0 && S_ISDIR(st.st_mode)) continue;
      names.emplace_back(name);
    }
  }
  ::globfree(&found);
  return names;
}

std::string DisplayName(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- WAVE header -----------------------------------------------------------

uint16_t TWaveFormat::Resolved(uint16_t minExtension) const {
  if (FormatTag() == kWaveFormatExtensible && ExtensionSize() >= minExtension) return SnGetLE16(SubFormat());
  return FormatTag();
}

bool OpenWaveChunks(TRiffFile &file, const std::string &path, TWaveChunks &chunks) {
  chunks = TWaveChunks();
  if (!file.Open(path, rmRead)) return false;
  if (!file.Descend(chunks.riff, nullptr, rfRiff, SnFourCC("WAVE"))) {
    file.Close();
    return false;
  }
  const uint64_t first = file.Tell();
  chunks.hasFmt = file.Descend(chunks.fmt, &chunks.riff, rfChunk, SnFourCC("fmt "));
  file.Seek(first);
  chunks.hasData = file.Descend(chunks.data, &chunks.riff, rfChunk, SnFourCC("data"));
  file.Seek(first);
  return true;
}

namespace {
// The shortest "fmt " chunk read as a format (through the block alignment).
constexpr uint32_t kWaveFormatMinimum = 14;

// Reads min(size of "fmt ", 40) bytes when the chunk has at least `minimum`.
void ReadFormat(TRiffFile &file, const TWaveChunks &chunks, uint32_t minimum, TWaveFormat &format) {
  format = TWaveFormat();
  if (!chunks.hasFmt || chunks.fmt.size < minimum) return;
  file.Seek(chunks.fmt.dataOffset);
  size_t want = std::min<uint32_t>(chunks.fmt.size, sizeof format.bytes);
  ssize_t got = file.Read(format.bytes, want);
  // A file cut inside the chunk keeps zeros for what it lacks.
  if (got < 0) got = 0;
  std::memset(format.bytes + got, 0, sizeof format.bytes - size_t(got));
}

// The bytes of the data chunk: its size, or, when the writer saturated it
// at 0xFFFFFFFF for data beyond 4 GiB, everything up to the end of the file
// (as the stream reader takes it).
uint64_t DataBytes(const TRiffFile &file, const TWaveChunks &chunks) {
  if (!chunks.hasData) return 0;
  const uint64_t size = chunks.data.size;
  const uint64_t fileSize = file.FileSize();
  const uint64_t inFile = fileSize > chunks.data.dataOffset ? fileSize - chunks.data.dataOffset : 0;
  return size == UINT32_MAX && inFile > size ? inFile : size;
}
}

int ReadWaveHeader(const std::string &path, TWaveFormat &format, uint64_t &dataSize) {
  format = TWaveFormat();
  dataSize = 0;
  TRiffFile file;
  TWaveChunks chunks;
  if (!OpenWaveChunks(file, path, chunks)) return 0;
  ReadFormat(file, chunks, kWaveFormatMinimum, format);
  dataSize = DataBytes(file, chunks);
  return 1;
}

// ---- statistics ------------------------------------------------------------

int ComputeWaveStatistics(const std::string &path, TWaveStatistics &stats, const TStatisticsProgress &progress) {
  TRiffFile file;
  TWaveChunks chunks;
  if (!OpenWaveChunks(file, path, chunks)) return 0;
  // The format as the header reader sees it: a "fmt " chunk too short for
  // it has no channels to measure.
  TWaveFormat format;
  ReadFormat(file, chunks, kWaveFormatMinimum, format);
  const uint64_t dataSize = DataBytes(file, chunks);

  const uint16_t resolved = format.Resolved();
  const unsigned bits = format.BitsPerSample();
  int bytes;
  double fullScale;
  if (resolved == kWaveFormatFloat) {
    bytes = bits <= 32 ? 4 : 8;
    fullScale = 1;
  } else if (bits <= 8) {
    bytes = 1, fullScale = 128;
  } else if (bits <= 16) {
    bytes = 2, fullScale = 32768;
  } else if (bits <= 24) {
    bytes = 3, fullScale = 8388608;
  } else if (bits <= 32) {
    bytes = 4, fullScale = 2147483648.0;
  } else {
    bytes = 8, fullScale = 2147483648.0;
  }
  // Integer PCM decodes unshifted in its container; a format that is
  // neither PCM nor float counts as zeros.
  int16_t depth = 0;
  if (resolved == kWaveFormatFloat) depth = bytes == 4 ? -32 : -64;
  else if (resolved == kWaveFormatPcm && bytes <= 4) depth = int16_t(8 * bytes);
  const TSampleCodec codec(depth);
  const unsigned channels = format.Channels();
  stats.count = int(std::min<unsigned>(channels, kMaxStatChannels));
  stats.fullScale = fullScale;
  for (int c = 0; c < stats.count; ++c) {
    stats.channel[c].minimum = DBL_MAX;
    stats.channel[c].maximum = -DBL_MAX;
    stats.channel[c].average = 0;
    stats.channel[c].effective = 0;
  }

  // Whole frames only; a format without channels has no frames to read.
  const uint64_t frameBytes = uint64_t(channels) * unsigned(bytes);
  uint64_t frames = 0;
  if (frameBytes > 0 && chunks.hasData) {
    // At most 1 MiB, and no more than the file holds after the chunk's start.
    const uint64_t fileSize = file.FileSize();
    const uint64_t inFile = fileSize > chunks.data.dataOffset ? fileSize - chunks.data.dataOffset : 0;
    const uint64_t fill = std::min({uint64_t(1) << 20, uint64_t(dataSize), inFile});
    const uint64_t blockBytes = frameBytes * std::max<uint64_t>(1, fill / frameBytes);
    std::vector<uint8_t> block(blockBytes);
    file.Seek(chunks.data.dataOffset);
    uint64_t done = 0;
    int percent = 0;
    while (done < dataSize) {
      size_t want = size_t(std::min<uint64_t>(blockBytes, dataSize - done));
      ssize_t got = file.Read(block.data(), want);
      // The file may end (or fail) before the size its chunk claims.
      if (got <= 0) break;
      if (progress && done * 100 > uint64_t(percent + 5) * dataSize) {
        percent += 5;
        progress(percent);
      }
      done += uint64_t(got);
      const uint64_t whole = uint64_t(got) / frameBytes;
      const uint8_t *p = block.data();
      for (uint64_t f = 0; f < whole; ++f, p += frameBytes) {
        for (unsigned c = 0; c < unsigned(stats.count); ++c) {
          const double v = codec.Decode(p, c);
          TChannelStats &s = stats.channel[c];
          if (v < s.minimum) s.minimum = v;
          if (v > s.maximum) s.maximum = v;
          s.average += v;
          s.effective += v * v;
        }
      }
      frames += whole;
      if (uint64_t(got) < want) break;
    }
  }
  for (int c = 0; c < stats.count; ++c) {
    TChannelStats &s = stats.channel[c];
    if (frames > 0) {
      s.average /= double(frames);
      s.effective = std::sqrt(s.effective / double(frames));
    } else {
      s = TChannelStats();
    }
  }
  return 1;
}

long TruncatedValue(double v) {
  if (!(v == v)) return 0;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  return long(v);
}

// ---- sound length ----------------------------------------------------------

bool WaveSampleCount(const TWaveFormat &format, uint64_t dataSize, double &samples) {
  unsigned bytes = format.BitsPerSample() >> 3;
  if (format.Channels() == 0 || bytes == 0) {
    samples = 0;
    return false;
  }
  samples = double(dataSize) / format.Channels() / bytes;
  return true;
}

TSoundLength WaveSoundLength(const TWaveFormat &format, uint64_t dataSize) {
  TSoundLength length;
  double samples;
  if (!WaveSampleCount(format, dataSize, samples) || format.SamplesPerSec() == 0) return length;
  double l = samples / format.SamplesPerSec();
  length.valid = true;
  length.hours = int(std::trunc(l / 3600));
  l -= 3600.0 * length.hours;
  length.minutes = int(std::trunc(l / 60));
  length.seconds = l - 60.0 * length.minutes;
  return length;
}

std::string FormatSoundLength(const TSoundLength &length) {
  return SnFormat("%02d:%02d:%06.3lf", length.hours, length.minutes, length.seconds);
}

std::string FormatTimeCode(const TSoundLength &length, double rate) {
  int seconds = int(std::trunc(length.seconds));
  double frames = std::trunc((length.seconds - seconds) * rate);
  // A frame rate from the command line may be absurd; the field stays an int.
  if (!(frames >= 0)) frames = 0;
  if (frames > INT_MAX) frames = INT_MAX;
  return SnFormat("%02d:%02d:%02d:%02d", length.hours, length.minutes, seconds, int(frames));
}

std::string TimeCodeLabel(double rate) { return SnFormat("SMPTE %g fps", rate); }
