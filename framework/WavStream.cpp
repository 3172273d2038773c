#include "framework/WavStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "framework/core/Errors.h"
#include "framework/core/Numbers.h"
#include "platform/Files.h"

namespace {
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// Tail of the KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT GUIDs after the tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// What a file that is no RIFF WAVE file is, by its first bytes: the kinds
// a user is likely to hand a WAVE input by mistake get a hint. `dataSize` is
// the size of the file's first "data" chunk, null when it has none.
std::string NotWaveCause(const uint8_t *head, size_t got, const uint32_t *dataSize) {
  if (got == 0) return "an empty file, not a WAVE file";
  if (got >= 4 && std::memcmp(head, "fLaC", 4) == 0) return "a FLAC file: use -i:flac";
  if (got >= 4 && (std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0))
    return "an RF64 file, which the suite does not read";
  if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
    // A RIFF size too small for the form type: the form is never found.
    const uint32_t riffSize = SnGetLE32(head + 4);
    if (riffSize != 0)
      return SnFormat("a WAVE file whose RIFF size (%u) is too small to hold its chunks",
                      unsigned(riffSize));
    if (dataSize && *dataSize == 0)
      return "a WAVE file whose RIFF and data sizes are 0, as an unfinished recording leaves them";
    return "a WAVE file whose RIFF size is 0, as an unfinished recording leaves it";
  }
  if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0)
    return "a RIFF file of form \"" + std::string(reinterpret_cast<const char *>(head + 8), 4) +
           "\", not a WAVE file";
  if (got >= 4 && std::memcmp(head, "#STD", 4) == 0)
    return "a text stream of the suite, not a WAVE file: use -stdin with it on standard input";
  return "not a WAVE file";
}

// The names of the format tags a WAVE file is most often found with.
std::string FormatTagCause(uint16_t tag) {
  const char *name = nullptr;
  switch (tag) {
    case 0: name = "unknown"; break;
    case 2: name = "Microsoft ADPCM"; break;
    case 6: name = "A-law"; break;
    case 7: name = "\u00b5-law"; break;
    case 0x11: name = "IMA ADPCM"; break;
    case 0x31: name = "GSM 6.10"; break;
    case 0x50: name = "MPEG"; break;
    case 0x55: name = "MPEG Layer 3"; break;
    case 0x161: name = "Windows Media Audio"; break;
    case 0xF1AC: name = "FLAC"; break;
  }
  std::string text = SnFormat("format tag %u", unsigned(tag));
  if (name) text += std::string(" (") + name + ")";
  return text + ", which the suite does not read (only PCM and IEEE float)";
}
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

uint32_t BeginWaveFile(TRiffFile &riff, TRiffChunk &form, TRiffChunk &data, int16_t depth,
                       uint32_t rate, uint16_t channelCount, uint32_t mask) {
  uint8_t fmt[kWaveFormatMax];
  const uint32_t fmtSize = WaveFormatBlock(fmt, depth, rate, channelCount, mask);
  TRiffChunk fmtChunk;
  form = TRiffChunk();
  data = TRiffChunk();
  const bool ok = riff.CreateChunk(form, rcRiff, SnFourCC("WAVE")) &&
                  riff.CreateChunk(fmtChunk, rcChunk, SnFourCC("fmt ")) &&
                  riff.Write(fmt, fmtSize) && riff.Ascend(fmtChunk) &&
                  riff.CreateChunk(data, rcChunk, SnFourCC("data"));
  return ok ? fmtSize : 0;
}

bool EndWaveFile(TRiffFile &riff, TRiffChunk &form, TRiffChunk &data, uint32_t blockAlign) {
  if (riff.Ascend(data) && riff.Ascend(form)) return true;
  riff.KeepWholeRecords(form, data, blockAlign);
  return false;
}

void TWAVStreamBase::Release() {
  riff.Close();
  ReleaseBuffer();
}

int TWAVStreamBase::OpenRead(const char *name) {
  if (OpenMode() != omClosed) Close();
  if (!name) return 0;
  if (!riff.Open(name, rmRead)) return RefuseOpenErrno();

  uint8_t fmt[40] = {};
  TRiffChunk fmtChunk;
  riffChunk = TRiffChunk();
  if (!riff.Descend(riffChunk, nullptr, rfRiff, SnFourCC("WAVE"))) {
    uint8_t head[12] = {};
    const ssize_t got = riff.Read(head, sizeof head);
    if (got < 0) {
      // The chunks are found by position: a pipe cannot be read that way.
      const int error = errno;
      Release();
      if (error == ESPIPE)
        return RefuseOpen("a WAVE input must be a file that can be read from its start, not a pipe");
      errno = error;
      return RefuseOpenErrno();
    }
    // An unfinished recording's sizes are told by its data chunk too.
    TRiffChunk data;
    riff.Seek(sizeof head);
    const bool hasData = riff.Descend(data, nullptr, rfChunk, SnFourCC("data"));
    Release();
    return RefuseOpen(NotWaveCause(head, size_t(got), hasData ? &data.size : nullptr));
  }
  if (!riff.Descend(fmtChunk, &riffChunk, rfChunk, SnFourCC("fmt "))) {
    Release();
    return RefuseOpen("a WAVE file without a format chunk");
  }
  const size_t want = fmtChunk.size < 40 ? fmtChunk.size : 40;
  if (want < 16 || riff.Read(fmt, want) != ssize_t(want)) {
    Release();
    return RefuseOpen("a WAVE file whose format chunk is cut short");
  }
  uint16_t tag = SnGetLE16(fmt);
  if (tag == kTagExtensible) {
    // Without the extensible fields the sub-format is unknown.
    const uint16_t extension = want >= 18 ? SnGetLE16(fmt + 16) : 0;
    if (extension < 20 || want < 26) {
      Release();
      const size_t held = std::min<size_t>(extension, want >= 18 ? want - 18 : 0);
      return RefuseOpen(SnFormat("an extensible WAVE format whose extension is cut short: "
                                 "%u of its 22 bytes",
                                 unsigned(held)));
    }
    tag = SnGetLE16(fmt + 24);
  }
  TStreamFormat format;
  format.channels = SnGetLE16(fmt + 2);
  format.sampleRate = SnGetLE32(fmt + 4);
  const uint16_t blockAlign = SnGetLE16(fmt + 12);
  const uint16_t bits = SnGetLE16(fmt + 14);
  format.channelMask = SnGetLE16(fmt) == kTagExtensible ? SnGetLE32(fmt + 20) : 0;
  if (tag == kTagFloat) format.bitDepth = bits <= 32 ? -32 : -64;
  else if (tag == kTagPcm) format.bitDepth = int16_t(bits);
  else {
    Release();
    return RefuseOpen(FormatTagCause(tag));
  }
  // A header that promises less room per frame than its samples need would
  // make every frame read past the data; refuse it like any bad format.
  const int container = ContainerBytes(format.bitDepth);
  if (container == 0 || !ValidStreamFormat(format, uint32_t(container)) ||
      blockAlign < uint32_t(format.channels) * uint32_t(container)) {
    Release();
    return RefuseOpen(SnFormat("a WAVE format the suite does not read: %u channels, %u bits, %u Hz, "
                               "%u bytes per frame",
                               unsigned(format.channels), unsigned(bits), unsigned(format.sampleRate),
                               unsigned(blockAlign)));
  }

  riff.Ascend(fmtChunk);
  if (!riff.Descend(chunk, &riffChunk, rfChunk, SnFourCC("data"))) {
    // The data are read after the format; a data chunk before it is
    // never reached.
    TRiffChunk before;
    riff.Seek(riffChunk.dataOffset + 4);
    const bool dataFirst = riff.Descend(before, &riffChunk, rfChunk, SnFourCC("data"));
    Release();
    return RefuseOpen(dataFirst ? "a WAVE file whose format chunk comes after its data chunk"
                                : "a WAVE file without a data chunk");
  }
  // Data beyond 4 GiB cannot state its size: the writer saturates it at
  // 0xFFFFFFFF, and such data runs to the end of the file.
  const uint64_t fileSize = riff.FileSize();
  const uint64_t inFile = fileSize > chunk.dataOffset ? fileSize - chunk.dataOffset : 0;
  uint64_t dataBytes = chunk.size;
  if (chunk.size == UINT32_MAX && inFile > dataBytes) dataBytes = inFile;
  // The buffer is no larger than what the file holds: a short file that
  // declares a long data chunk reads through a small buffer all the same.
  StartBuffer(WholeFrameBytes(std::min({dataBytes, inFile, kBufferLimit}), blockAlign), dataBytes);
  FinishOpen(omRead, format, blockAlign, name);
  return 1;
}

int TWAVStreamBase::OpenWrite(const char *name, const TStreamFormat &requested) {
  if (OpenMode() != omClosed) Close();
  TStreamFormat format = requested;
  if (format.bitDepth <= 0 && format.bitDepth != -64) format.bitDepth = -32;
  const int16_t depth = format.bitDepth;
  const uint16_t channelCount = format.channels;
  const uint32_t rate = format.sampleRate;
  const uint32_t mask = format.channelMask;
  const int container = ContainerBytes(depth);
  if (!name) return 0;
  const uint32_t blockAlign = uint32_t(channelCount) * uint32_t(container);
  if (container == 0 || !ValidStreamFormat(format, uint32_t(container)) ||
      uint64_t(blockAlign) * rate > UINT32_MAX)
    return RefuseOpen(FormatCause(format, uint32_t(container ? container : 1)));

  if (!riff.Open(name, rmCreate)) return RefuseOpenErrno();
  if (!BeginWaveFile(riff, riffChunk, chunk, depth, rate, channelCount, mask)) {
    errno = riff.Error() ? riff.Error() : EIO;
    RefuseOpenErrno();
    Release();
    return 0;
  }
  StartBuffer(WholeFrameBytes(kBufferLimit, blockAlign), 0);
  FinishOpen(omWrite, format, blockAlign, name);
  return 1;
}

void TWAVStreamBase::FlushBuffer(uint64_t bytes) {
  if (!WriteFailed() && !riff.Write(buffer.data.get(), bytes)) SetWriteFailed();
}

int TWAVStreamBase::Close() {
  if (OpenMode() == omClosed) return 1;
  const bool writing = OpenMode() & omWrite;
  bool repair = false;
  std::string name;
  if (writing) {
    FlushRest();
    // The run fails, but the frames on disk stay readable.
    if (!EndWaveFile(riff, riffChunk, chunk, FrameBytes())) SetWriteFailed();
    repair = framesWritten.load() > kWaveSizeRepairLimit / FrameBytes();
    name = FileName();
  }
  if (!riff.Close() && writing) SetWriteFailed();
  if (repair && !WriteFailed()) FixWaveSizes(name.c_str());
  Release();
  return BaseClose();
}

int TWAVStreamBase::FillBuffer() {
  if (bytePos >= endPos) return 0;
  const uint64_t want = endPos - bytePos < buffer.bytes ? endPos - bytePos : buffer.bytes;
  const ssize_t got = riff.Read(buffer.data.get(), want);
  if (got <= 0) return 0;
  const uint32_t frameBytes = FrameBytes();
  if (uint64_t(got) < want) endPos = bytePos + frameBytes * (uint64_t(got) / frameBytes);
  return bytePos + frameBytes <= endPos;
}

int FixWaveSizes(const char *name) {
  TRiffFile riff;
  if (!name || !riff.Open(name, rmReadWrite)) return ecCannotOpenFile;
  const uint64_t fileSize = riff.FileSize();
  uint8_t header[12];
  if (fileSize >= (uint64_t(1) << 32)) return ecFileError;
  const ssize_t got = riff.Read(header, 12);
  if (got < 8) return ecFileRead;
  if (SnGetLE32(header) != kRiffId) return ecIncorrectFileType;
  // The RIFF size goes first: the chunk walk below stays inside it.
  SnPutLE32(header + 4, uint32_t(fileSize - 8));
  riff.Seek(4);
  if (!riff.Write(header + 4, 4)) return ecFileWrite;
  if (got < 12) return ecFileRead;
  if (SnGetLE32(header + 8) != SnFourCC("WAVE")) return ecIncorrectFileType;
  riff.Seek(0);
  TRiffChunk form, data;
  if (!riff.Descend(form, nullptr, rfRiff, SnFourCC("WAVE"))) return ecFileRead;
  // The walker steps over the pad byte of every odd-sized chunk.
  if (!riff.Descend(data, &form, rfChunk, SnFourCC("data"))) return ecFileRead;
  // A size that already ends at the file's end (with its pad byte) stays,
  // so an odd-sized chunk does not take in its pad.
  const uint64_t rest = fileSize - data.dataOffset;
  const uint64_t stated = data.size;
  if (stated + (stated & 1u) != rest) {
    SnPutLE32(header, uint32_t(rest));
    riff.Seek(data.dataOffset - 4);
    if (!riff.Write(header, 4)) return ecFileWrite;
  }
  return riff.Close() ? ecNone : ecFileWrite;
}
