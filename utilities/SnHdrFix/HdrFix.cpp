#include "utilities/SnHdrFix/HdrFix.h"

#include "framework/core/Errors.h"
#include "platform/Files.h"
#include "platform/Riff.h"
#include "utilities/common/WaveInfo.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t kCopyBlock = 0x40000;

// Writes the standard file into `out`: RIFF "WAVE", "fmt " (16 bytes), "data"
// copied from `in`. False on any read or write failure.
int WriteStandardFile(TRiffFile &in, const TWaveChunks &chunks, const uint8_t *format, TRiffFile &out) {
  TRiffChunk riff, fmt, data;
  if (!out.CreateChunk(riff, rcRiff, SnFourCC("WAVE")) || !out.CreateChunk(fmt, rcChunk, SnFourCC("fmt ")) ||
      !out.Write(format, 16) || !out.Ascend(fmt) || !out.CreateChunk(data, rcChunk, SnFourCC("data")))
    return ecFileWrite;
  std::vector<uint8_t> block(kCopyBlock);
  uint64_t left = chunks.data.size;
  in.Seek(chunks.data.dataOffset);
  while (left > 0) {
    size_t want = size_t(left < kCopyBlock ? left : kCopyBlock);
    ssize_t got = in.Read(block.data(), want);
    // The size was checked against the file; a shorter read means the file
    // changed or failed under us.
    if (got != ssize_t(want)) return ecFileRead;
    if (!out.Write(block.data(), want)) return ecFileWrite;
    left -= want;
  }
  if (!out.Ascend(data) || !out.Ascend(riff) || !out.Ok()) return ecFileWrite;
  return 0;
}
}

int StandardizeHeader(const std::string &givenPath) {
  // A link is followed so that the file it names is standardized and the
  // link itself stays in place.
  char *resolved = ::realpath(givenPath.c_str(), nullptr);
  if (!resolved) return ecCannotOpenFile;
  const std::string path = resolved;
  std::free(resolved);

  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return ecCannotOpenFile;
  if (!S_ISREG(st.st_mode)) return ecCannotOpenFile;

  TRiffFile in;
  TWaveChunks chunks;
  if (!in.Open(path, rmRead)) return ecCannotOpenFile;
  in.Close();
  if (!OpenWaveChunks(in, path, chunks)) return ecIncorrectFileType;
  // A "fmt " shorter than the 16 bytes of PCM would leave channels, rate or
  // alignment unknown; the standard header would then carry zeros.
  if (!chunks.hasFmt || chunks.fmt.size < 16) return ecUnsupportedWave;

  uint8_t format[18] = {};
  const size_t want = chunks.fmt.size < sizeof format ? chunks.fmt.size : sizeof format;
  in.Seek(chunks.fmt.dataOffset);
  if (in.Read(format, want) != ssize_t(want)) return ecFileRead;
  if (SnGetLE16(format) != kWaveFormatPcm) return ecUnsupportedWave;
  if (SnGetLE16(format + 2) == 0 || SnGetLE32(format + 4) == 0 || SnGetLE16(format + 12) == 0)
    return ecUnsupportedWave;

  // Without its data, or with less data than it claims, the file is left
  // exactly as it is: a copy would lose or invent samples.
  if (!chunks.hasData) return ecFileRead;
  if (chunks.data.End() > in.FileSize()) return ecWaveLength;

  // A file the user made read-only is not replaced (a rename would do it
  // regardless of the file's own permissions).
  if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return ecFileWrite;

  TSafeReplace temp;
  if (!temp.Create(path, st.st_mode & 07777, ".%03u.wav", 1, 999)) return ecCannotCreateFile;
  TRiffFile out;
  out.Attach(temp.Fd(), rmCreate);
  int code = WriteStandardFile(in, chunks, format, out);
  if (!out.Close() && code == 0) code = ecFileWrite;
  in.Close();
  if (code != 0) return code;  // the temporary file goes with `temp`
  if (!temp.Commit()) return ecFileWrite;
  return 0;
}

namespace {
const char *ErrorText(int code) {
  if (const char *text = GeneralErrorText(code)) return text;
  if (const char *text = WaveErrorText(code)) return text;
  return "Unexpected error!";
}
}

int RunHdrFix(int argc, char **argv) {
  std::printf("SnHdrFix version 2.1 (build: Mar 29 2016) - WAVE file header standardizer\n\n");
  if (argc < 2) {
    std::printf("SnHdrFix  file(s).wav\n\n");
  } else {
    TOptionList options;  // taken, but no option changes anything
    options.CollectOptions(argc, argv);
    for (int k = 1; k < argc; ++k) {
      if (argv[k][0] == '-') continue;
      for (const std::string &path : ExpandFilePattern(argv[k])) {
        std::printf("%s\n", DisplayName(path).c_str());
        std::fflush(stdout);
        int code = StandardizeHeader(path);
        if (code != 0) std::printf("***  %s\n", ErrorText(code));
      }
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("***  File write error!\n", stderr);
    return 1;
  }
  return 0;
}
