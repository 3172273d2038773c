/*
 * Holds the state that every stream kind shares, and routes frames through it. FinishOpen sets the
 * format, codec, counters, meters and dither when a kind opens. BaseClose returns all of that to
 * the closed defaults, and the destructor calls it after the kind's own close. ReadFrames and
 * WriteFrames hand whole blocks to a kind's ReadRun or WriteRun, which by default fall back to
 * copying one frame at a time through ReadFrame and WriteFrame. Meter and dither settings are
 * taken only while closed. ShareOutput publishes the output format, levels and frame count to a
 * shared record.
 */
#include "framework/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/core/Numbers.h"

TAStream::TAStream() = default;

TAStream::~TAStream() {
  // A kind's own end ran before (TClosingStream); what remains is the
  // base's state.
  BaseClose();
}

int TAStream::Close() { return BaseClose(); }

int TAStream::RefuseOpenErrno() { return RefuseOpen(std::strerror(errno)); }

int TAStream::ReadFrame(TSampleVector &) { return 0; }

int TAStream::WriteFrame(const TSampleVector &) { return 0; }

uint32_t TAStream::ReadFrames(double *frames, uint32_t count, const TStopFlag *stop) {
  if (count == 0) return 0;
  // Metered streams and streams with no channels go frame by frame through ReadEach, so every
  // frame passes through ReadFrame; any other stream lets its kind read the whole block at once.
  return Metered() || Channels() == 0 ? ReadEach(frames, count, stop) : ReadRun(frames, count, stop);
}

uint32_t TAStream::WriteFrames(const double *frames, uint32_t count) {
  if (count == 0) return 0;
  return Metered() || Channels() == 0 ? WriteEach(frames, count, Channels()) : WriteRun(frames, count);
}

uint32_t TAStream::WriteFrames(const double *frames, uint32_t count, uint32_t channels) {
  // A caller's width that differs from the open channel count cannot go out as one block:
  // WriteEach passes each frame to WriteFrame at the caller's width.
  if (channels == Channels()) return WriteFrames(frames, count);
  return WriteEach(frames, count, channels);
}

uint32_t TAStream::ReadRun(double *frames, uint32_t count, const TStopFlag *stop) {
  return ReadEach(frames, count, stop);
}

uint32_t TAStream::WriteRun(const double *frames, uint32_t count) {
  return WriteEach(frames, count, Channels());
}

uint32_t TAStream::ReadEach(double *frames, uint32_t count, const TStopFlag *stop) {
  const uint32_t channels = Channels();
  readFrame.Resize(channels);
  uint32_t n = 0;
  // Stops at the first frame ReadFrame does not deliver, or right after a frame once *stop is set,
  // so no frame already read is lost; the result is the number of frames delivered.
  while (n < count && ReadFrame(readFrame)) {
    std::copy(readFrame.data, readFrame.data + channels, frames + size_t(n) * channels);
    ++n;
    if (stop && *stop) break;
  }
  return n;
}

uint32_t TAStream::WriteEach(const double *frames, uint32_t count, uint32_t channels) {
  writeFrame.Resize(channels);
  uint32_t n = 0;
  // Gives up once a write has failed; the result counts frames handed to WriteFrame, not frames it
  // accepted.
  for (; n < count && !writeFailed; ++n) {
    const double *v = frames + size_t(n) * channels;
    std::copy(v, v + channels, writeFrame.data);
    WriteFrame(writeFrame);
  }
  return n;
}

int TAStream::SetMeters(uint32_t window, uint32_t hold) {
  if (openMode != omClosed) return 0;
  in.window = out.window = window;
  in.hold = out.hold = hold;
  return 1;
}

void TAStream::ShareOutput(TVuShare *share) {
  if (share) {
    // The format and levels are stored first and the count last with release order, so a reader
    // that acquires framesWritten sees the values stored before it.
    share->sampleRate.store(format.sampleRate, std::memory_order_relaxed);
    share->bitDepth.store(format.bitDepth, std::memory_order_relaxed);
    share->channels.store(format.channels, std::memory_order_relaxed);
    PublishLevels(*share);
    PublishCount(*share, framesWritten.load(std::memory_order_acquire));
  }
  // Published with release only after the record is filled; a null share stops publishing.
  vuShare.store(share, std::memory_order_release);
}

void TAStream::PublishLevels(TVuShare &share) const {
  // At most kVuShareChannels channels are published; any further meter channels are left out.
  const uint32_t n = std::min(out.rms.Count(), kVuShareChannels);
  for (uint32_t i = 0; i < n; ++i) {
    share.rms[i].store(out.rms.Get(i), std::memory_order_relaxed);
    share.peak[i].store(out.peak.Get(i), std::memory_order_relaxed);
  }
}

void TAStream::PublishCount(TVuShare &share, uint64_t written) const {
  share.lostBuffers.store(LostBuffers(), std::memory_order_relaxed);
  share.framesWritten.store(written, std::memory_order_release);
}

int TAStream::SetDither(const TDitherSettings &settings) {
  if (openMode != omClosed) return 0;
  ditherSettings = settings;
  return 1;
}

void TAStream::FinishOpen(int32_t mode, const TStreamFormat &openFormat, uint32_t bytesPerFrame,
                          const char *name) {
  format = openFormat;
  const int16_t depth = format.bitDepth;
  frameBytes = bytesPerFrame;
  // Two to the power depth - 1: 16 bits gives 32768 and 24 bits gives 8388608; a depth outside
  // 1..32 gives 1.
  fullScale = (depth > 0 && depth <= 32) ? uint32_t(1) << (depth - 1) : 1;
  codec = TSampleCodec(depth);
  framesRead.store(0, std::memory_order_release);
  framesWritten.store(0, std::memory_order_release);
  openMode = mode;
  active.store(1, std::memory_order_release);
  fileName = name ? name : "";
  openFailure.clear();
  writeFailed = false;
  readFailed = false;
  if (mode & omRead) {
    in.Start(format.sampleRate, format.channels);
    readFrame.Resize(format.channels);
  }
  if (mode & omWrite) {
    writeFrame.Resize(format.channels);
    out.Start(format.sampleRate, format.channels);
    dither.Start(ditherSettings, format);
  }
}

int TAStream::BaseClose() {
  if (openMode & omRead) in.Stop();
  if (openMode & omWrite) out.Stop();
  dither.Reset();
  ditherSettings = TDitherSettings();
  format = TStreamFormat();
  codec = TSampleCodec();
  frameBytes = 0;
  openMode = omClosed;
  active.store(0, std::memory_order_release);
  framesRead.store(0, std::memory_order_release);
  framesWritten.store(0, std::memory_order_release);
  fullScale = 1;
  fileName.clear();
  fileName.shrink_to_fit();
  return 1;
}

bool ValidStreamFormat(const TStreamFormat &f, uint32_t bytesPerSample, uint32_t extraBytes) {
  if (f.sampleRate == 0 || !IsValidBitDepth(f.bitDepth) || !IsValidChannelCount(f.channels))
    return false;
  // For the text stream, callers pass 18 bytes per channel plus 1, so 2 channels need 37 bytes
  // against the limit.
  return uint64_t(f.channels) * bytesPerSample + extraBytes <= kMaxFrameBytes;
}

std::string FormatCause(const TStreamFormat &f, uint32_t bytesPerSample, uint32_t extraBytes) {
  std::string why;
  // Names the first check that ValidStreamFormat fails, in the same order; the final branch
  // describes a format that it accepts.
  if (f.sampleRate == 0) why = "a sample rate of 0";
  else if (!IsValidBitDepth(f.bitDepth)) why = SnFormat("a bit depth of %d", int(f.bitDepth));
  else if (!IsValidChannelCount(f.channels))
    why = SnFormat("%u channels (1 to %u are carried)", unsigned(f.channels), unsigned(kMaxStreamChannels));
  else if (uint64_t(f.channels) * bytesPerSample + extraBytes > kMaxFrameBytes)
    why = SnFormat("%u channels, more than a frame of this stream holds", unsigned(f.channels));
  else
    why = SnFormat("%u Hz, bit depth %d, %u channels", unsigned(f.sampleRate), int(f.bitDepth),
                   unsigned(f.channels));
  return "a format the stream cannot carry: " + why;
}
