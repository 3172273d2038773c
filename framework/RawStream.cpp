#include "framework/RawStream.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/Numbers.h"
#include "platform/Files.h"

namespace {
// A directory opens for reading on Linux, and every read of it then fails:
// refuse it at the open like a missing file.
bool IsDirectory(int descriptor) {
  struct stat st;
  return ::fstat(descriptor, &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

// ---- raw ----

int TRAWStreamBase::Open(int32_t mode, const char *name, const TStreamFormat &requested) {
  if (OpenMode() != omClosed) Close();
  TStreamFormat format = requested;
  if (mode == omRead) format.channelMask = 0;
  const int container = ContainerBytes(format.bitDepth);
  if (!name) return 0;
  if (container == 0 || !ValidStreamFormat(format, uint32_t(container)))
    return RefuseOpen(FormatCause(format, uint32_t(container ? container : 1)));
  const int flags = mode == omRead ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  fd.Reset(::open(name, flags | O_CLOEXEC, 0666));
  if (fd < 0) return RefuseOpenErrno();
  if (IsDirectory(fd)) {
    fd.Close();
    return RefuseOpen(std::strerror(EISDIR));
  }
  const uint32_t bytes = uint32_t(format.channels) * uint32_t(container);
  StartBuffer(WholeFrameBytes(kBufferLimit, bytes), kEndUnknown);
  FinishOpen(mode, format, bytes, name);
  return 1;
}

int TRAWStreamBase::OpenRead(const char *name, const TStreamFormat &format) {
  return Open(omRead, name, format);
}

int TRAWStreamBase::OpenWrite(const char *name, const TStreamFormat &format) {
  return Open(omWrite, name, format);
}

void TRAWStreamBase::FlushBuffer(uint64_t bytes) {
  if (!WriteFailed() && !SnWriteAll(fd, buffer.data.get(), bytes)) SetWriteFailed();
}

int TRAWStreamBase::Close() {
  if (OpenMode() == omClosed) return 1;
  if (OpenMode() & omWrite) FlushRest();
  if (!fd.Close() && (OpenMode() & omWrite)) SetWriteFailed();
  ReleaseBuffer();
  return BaseClose();
}

uint64_t TRAWStreamBase::FramesAhead() const {
  const uint64_t known = TBufferedFileStream::FramesAhead();
  if (known != kFramesUnknown || OpenMode() != omRead) return known;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kFramesUnknown;
  const uint64_t size = uint64_t(st.st_size);
  return size > bytePos ? (size - bytePos) / FrameBytes() : 0;
}

int TRAWStreamBase::FillBuffer() {
  if (bytePos >= endPos) return 0;
  // A stop request breaking the wait of a silent FIFO ends the data with the
  // whole frames that came. A read error ends the stream after the frames
  // delivered so far and fails the run; it is not the end of the file.
  const ssize_t got = SnReadAll(fd, buffer.data.get(), buffer.bytes, StopFlag());
  if (got < 0) SetReadFailed();
  const uint64_t n = got > 0 ? uint64_t(got) : 0;
  const uint32_t frameBytes = FrameBytes();
  if (n < buffer.bytes) endPos = bytePos + frameBytes * (n / frameBytes);
  return n >= frameBytes;
}

// ---- tab-separated text ----

int TTABStream::OpenRead(const char *name, const TStreamFormat &requested) {
  if (OpenMode() != omClosed) Close();
  TStreamFormat format = requested;
  format.channelMask = 0;
  // Values are read as they stand, so any depth the frame knows will do;
  // only the channel count and rate must make sense.
  if (!name) return 0;
  if (!ValidStreamFormat(format, 1)) return RefuseOpen(FormatCause(format));
  file.Reset(std::fopen(name, "r"));
  if (!file) return RefuseOpenErrno();
  if (IsDirectory(fileno(file))) {
    file.Close();
    return RefuseOpen(std::strerror(EISDIR));
  }
  const uint32_t channelCount = format.channels;
  AllocateLine(32u * channelCount > 8000u ? 32u * channelCount : 8000u);
  FinishOpen(omRead, format, 0, name);
  return 1;
}

int TTABStream::OpenWrite(const char *name, const TStreamFormat &format) {
  if (OpenMode() != omClosed) Close();
  if (!name) return 0;
  if (!ValidStreamFormat(format, 1)) return RefuseOpen(FormatCause(format));
  file.Reset(std::fopen(name, "w"));
  if (!file) return RefuseOpenErrno();
  // One value is at most 27 characters plus its tab.
  AllocateLine(28u * format.channels + 2);
  FinishOpen(omWrite, format, 0, name);
  return 1;
}

int TTABStream::Close() {
  if (OpenMode() == omClosed) return 1;
  const bool writing = OpenMode() & omWrite;
  if (writing && (std::fflush(file) != 0 || std::ferror(file))) SetWriteFailed();
  if (!file.Close() && writing) SetWriteFailed();
  return ReleaseLine();
}

int TTABStream::ReadFrame(TSampleVector &frame) {
  if (!(OpenMode() & omRead) || !IsActive()) return 0;
  if (!ReadWholeLine()) {
    // A read error is no end of the text: the lines before it stay read. A
    // stop request that broke the wait for the next line ends the text.
    if (std::ferror(file) && errno == EINTR && StopRequested()) Deactivate();
    else if (std::ferror(file)) SetReadFailed();
    return 0;
  }
  const char *p = lineBuffer.get();
  const uint32_t n = frame.count < Channels() ? frame.count : Channels();
  uint32_t c = 0;
  for (; c < n; ++c) {
    const char *end;
    const double v = SnStrToD(p, &end);
    if (end == p) break;
    frame.data[c] = v;
    p = end;
  }
  ZeroRest(frame, c);
  FrameRead(frame);
  return 1;
}

int TTABStream::WriteFrame(const TSampleVector &frame) {
  if (!(OpenMode() & omWrite)) return 0;
  MeterOutput(frame);
  char *const line = lineBuffer.get();
  char *p = line;
  char *const end = line + lineBytes;
  const uint32_t channels = Channels();
  const bool floating = BitDepth() <= 0;
  for (uint32_t c = 0; c < channels; ++c) {
    if (c) *p++ = '\t';
    if (floating) {
      const double v = c < frame.count ? frame.data[c] : 0.0;
      if (v == 0.0 || std::isnan(v)) {
        // Negative zero keeps its sign, as the print format writes it.
        if (v == 0.0 && std::signbit(v)) *p++ = '-';
        *p++ = '0';
      }
      else p = std::to_chars(p, end, v, std::chars_format::general, 20).ptr;
    } else {
      // Clamped before the conversion: a value past the 32-bit range keeps
      // its sign instead of wrapping.
      double y = RoundHalfAway(dither.Quantize(c, c < frame.count ? frame.data[c] : 0.0));
      if (y > 2147483647.0) y = 2147483647.0;
      else if (y < -2147483648.0) y = -2147483648.0;
      p = std::to_chars(p, end, int32_t(y)).ptr;
    }
  }
  *p++ = '\n';
  WriteLine(size_t(p - line));
  FrameWritten();
  return 1;
}
