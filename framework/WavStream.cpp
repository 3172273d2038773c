#include "framework/WavStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/Errors.h"
#include "platform/Files.h"

namespace {
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// Tail of the KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT GUIDs after the tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
}  // namespace

uint32_t WaveFormatBlock(uint8_t (&fmt)[kWaveFormatMax], int16_t depth, uint32_t rate,
                         uint16_t channelCount, uint32_t mask) {
  const bool isFloat = depth < 0;
  const uint32_t blockAlign = uint32_t(channelCount) * uint32_t(ContainerBytes(depth));
  std::memset(fmt, 0, sizeof fmt);
  uint32_t fmtSize;
  if (mask != 0) {
    fmtSize = 40;
    SnPutLE16(fmt, kTagExtensible);
  } else if (isFloat) {
    fmtSize = 18;
    SnPutLE16(fmt, kTagFloat);
  } else {
    fmtSize = 16;
    SnPutLE16(fmt, kTagPcm);
  }
  const uint16_t bits = uint16_t(isFloat ? -depth : depth);
  SnPutLE16(fmt + 2, channelCount);
  SnPutLE32(fmt + 4, rate);
  SnPutLE32(fmt + 8, blockAlign * rate);
  SnPutLE16(fmt + 12, uint16_t(blockAlign));
  SnPutLE16(fmt + 14, bits);
  if (fmtSize == 40) {
    SnPutLE16(fmt + 16, 22);
    SnPutLE16(fmt + 18, bits);
    SnPutLE32(fmt + 20, mask);
    SnPutLE16(fmt + 24, isFloat ? kTagFloat : kTagPcm);
    std::memcpy(fmt + 26, kGuidTail, sizeof kGuidTail);
  }
  return fmtSize;
}

TWAVStream::~TWAVStream() { Close(); }

void TWAVStream::Release() {
  riff.Close();
  ReleaseBuffer();
}

int TWAVStream::OpenRead(const char *name) {
  if (openMode != omClosed) Close();
  if (!name || !riff.Open(name, rmRead)) return 0;

  uint8_t fmt[40] = {};
  TRiffChunk fmtChunk;
  riffChunk = TRiffChunk();
  if (!riff.Descend(riffChunk, nullptr, rfRiff, SnFourCC("WAVE")) ||
      !riff.Descend(fmtChunk, &riffChunk, rfChunk, SnFourCC("fmt "))) {
    Release();
    return 0;
  }
  const size_t want = fmtChunk.size < 40 ? fmtChunk.size : 40;
  if (want < 16 || riff.Read(fmt, want) != ssize_t(want)) {
    Release();
    return 0;
  }
  uint16_t tag = SnGetLE16(fmt);
  if (tag == kTagExtensible) {
    // Without the extensible fields the sub-format is unknown.
    tag = SnGetLE16(fmt + 16) >= 20 ? SnGetLE16(fmt + 24) : 0;
  }
  const uint16_t channelCount = SnGetLE16(fmt + 2);
  const uint32_t rate = SnGetLE32(fmt + 4);
  const uint16_t blockAlign = SnGetLE16(fmt + 12);
  const uint16_t bits = SnGetLE16(fmt + 14);
  const uint32_t mask = SnGetLE16(fmt) == kTagExtensible ? SnGetLE32(fmt + 20) : 0;
  int16_t depth;
  if (tag == kTagFloat) depth = bits <= 32 ? -32 : -64;
  else if (tag == kTagPcm) depth = int16_t(bits);
  else {
    Release();
    return 0;
  }
  // A header that promises less room per frame than its samples need would
  // make every frame read past the data; refuse it like any bad format.
  const int container = ContainerBytes(depth);
  if (container == 0 || !ValidStreamFormat(rate, depth, channelCount, uint32_t(container)) ||
      blockAlign < uint32_t(channelCount) * uint32_t(container)) {
    Release();
    return 0;
  }

  riff.Ascend(fmtChunk);
  if (!riff.Descend(chunk, &riffChunk, rfChunk, SnFourCC("data"))) {
    Release();
    return 0;
  }
  StartBuffer(WholeFrameBytes(chunk.size < kBufferLimit ? chunk.size : kBufferLimit, blockAlign),
              chunk.size);
  FinishOpen(omRead, rate, depth, channelCount, blockAlign, mask, name);
  return 1;
}

int TWAVStream::OpenWrite(int16_t depth, const char *name, uint32_t rate, uint16_t channelCount,
                          uint32_t mask) {
  if (openMode != omClosed) Close();
  if (depth <= 0 && depth != -64) depth = -32;
  const int container = ContainerBytes(depth);
  if (container == 0 || !name || !ValidStreamFormat(rate, depth, channelCount, uint32_t(container)))
    return 0;
  const uint32_t blockAlign = uint32_t(channelCount) * uint32_t(container);
  if (uint64_t(blockAlign) * rate > UINT32_MAX) return 0;

  uint8_t fmt[kWaveFormatMax];
  const uint32_t fmtSize = WaveFormatBlock(fmt, depth, rate, channelCount, mask);

  if (!riff.Open(name, rmCreate)) return 0;
  TRiffChunk fmtChunk;
  riffChunk = TRiffChunk();
  if (!riff.CreateChunk(riffChunk, rcRiff, SnFourCC("WAVE")) ||
      !riff.CreateChunk(fmtChunk, rcChunk, SnFourCC("fmt ")) || !riff.Write(fmt, fmtSize) ||
      !riff.Ascend(fmtChunk) || !riff.CreateChunk(chunk, rcChunk, SnFourCC("data"))) {
    Release();
    return 0;
  }
  StartBuffer(WholeFrameBytes(kBufferLimit, blockAlign), 0);
  FinishOpen(omWrite, rate, depth, channelCount, blockAlign, mask, name);
  return 1;
}

void TWAVStream::FlushBuffer(uint64_t bytes) {
  if (!WriteFailed() && !riff.Write(buffer.data.get(), bytes)) SetWriteFailed();
}

int TWAVStream::Close() {
  if (openMode == omClosed) return 1;
  const bool writing = openMode & omWrite;
  bool repair = false;
  std::string name;
  if (writing) {
    FlushRest();
    if (!riff.Ascend(chunk) || !riff.Ascend(riffChunk)) SetWriteFailed();
    repair = framesWritten.load() > kWaveSizeRepairLimit / frameBytes;
    name = fileName;
  }
  if (!riff.Close() && writing) SetWriteFailed();
  if (repair && !WriteFailed()) FixWaveSizes(name.c_str());
  Release();
  return BaseClose();
}

int TWAVStream::FillBuffer() {
  if (bytePos >= endPos) return 0;
  const uint64_t want = endPos - bytePos < buffer.bytes ? endPos - bytePos : buffer.bytes;
  const ssize_t got = riff.Read(buffer.data.get(), want);
  if (got <= 0) return 0;
  if (uint64_t(got) < want) endPos = bytePos + frameBytes * (uint64_t(got) / frameBytes);
  return bytePos + frameBytes <= endPos;
}

int FixWaveSizes(const char *name) {
  const int fd = ::open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0) return ecCannotOpenFile;
  int rc = ecNone;
  struct stat st;
  uint8_t header[8];
  if (fstat(fd, &st) != 0 || uint64_t(st.st_size) >= (uint64_t(1) << 32)) {
    rc = ecFileError;
  } else if (SnReadAll(fd, header, 8) != 8) {
    rc = ecFileRead;
  } else if (SnGetLE32(header) != kRiffId) {
    rc = ecIncorrectFileType;
  } else {
    const uint64_t fileSize = uint64_t(st.st_size);
    SnPutLE32(header + 4, uint32_t(fileSize - 8));
    if (!SnPWriteAll(fd, header, 8, 0)) {
      rc = ecFileWrite;
    } else if (::pread(fd, header, 4, 8) != 4) {
      rc = ecFileRead;
    } else if (SnGetLE32(header) != SnFourCC("WAVE")) {
      rc = ecIncorrectFileType;
    } else {
      uint64_t at = 12;
      rc = ecFileRead;
      // Every step moves on by at least the header, so any sizes end the walk.
      while (at + 8 <= fileSize) {
        if (::pread(fd, header, 8, off_t(at)) != 8) break;
        if (SnGetLE32(header) == SnFourCC("data")) {
          // A size that already ends at the file's end (with its pad byte)
          // stays, so an odd-sized chunk does not take in its pad.
          const uint64_t rest = fileSize - at - 8;
          const uint64_t stated = SnGetLE32(header + 4);
          if (stated + (stated & 1u) != rest) SnPutLE32(header + 4, uint32_t(rest));
          rc = SnPWriteAll(fd, header, 8, off_t(at)) ? ecNone : ecFileWrite;
          break;
        }
        at += 8 + uint64_t(SnGetLE32(header + 4));
      }
    }
  }
  if (::close(fd) != 0 && rc == ecNone) rc = ecFileWrite;
  return rc;
}
