#pragma once
// The abstract audio stream: one frame at a time in or out, with level
// meters and the dither state of the write direction.
//
// Format: set by the open and read-only from outside; Close releases
// everything and leaves the format at 0.
//
// Ending: a stream's resources (descriptors, buffers, library handles) are
// owning members that release themselves. What the end of an open must
// still write (buffered frames, a header's sizes, a closing line, the last
// buffer of a device) is done by the kind's Close. A base destructor cannot
// reach a kind's Close, so a kind with such work is made only as
// TClosingStream<kind> (see below), which closes it at the end of its life:
// no kind writes a destructor, and a stream dropped without Close still
// finishes its file.
//
// Frame contract: ReadFrame fills elements 0..min(count, channels)-1 and sets
// the rest of the caller's frame to 0 without changing its count;
// WriteFrame stores missing channels as 0.0. Stream operations return 1 for
// success and 0 otherwise.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "framework/core/SampleCoding.h"
#include "framework/core/Formats.h"
#include "framework/core/Meters.h"
#include "framework/core/SampleVector.h"
#include "framework/core/StopFlag.h"
#include "framework/core/VuShare.h"

// Largest frame in a stream's own storage; a format needing more is refused
// at open.
constexpr uint32_t kMaxFrameBytes = 65535;

enum TOpenMode : int32_t {
  omClosed = 0,
  omRead = 1,
  omWrite = 2,
  omDuplex = 3,
};

// The level meters of one direction of a stream: RMS over a sliding window
// and peak with hold, each off while its length is 0.
struct TStreamMeters {
  TLevelVector rms, peak;
  TRMSMeter rmsMeter;
  TPeakMeter peakMeter;
  uint32_t window = 0;
  uint32_t hold = 0;

  bool On() const { return window != 0 || hold != 0; }
  // Sized for an open of `channels` at `rate`, all readings 0.
  void Start(uint32_t rate, uint32_t channels) {
    rms.Resize(channels);
    peak.Resize(channels);
    rmsMeter.Reset(rate, window);
    peakMeter.Reset(rate, hold);
  }
  // The readings stay for a window that still shows them.
  void Stop() {
    rmsMeter.Free();
    peakMeter.Clear();
  }
  void Update(const TSampleVector &frame) {
    if (window) rmsMeter.Update(frame, rms);
    if (hold) peakMeter.Update(frame, peak);
  }
  void CopyTo(TSampleVector &rmsOut, TSampleVector &peakOut) const {
    rms.CopyTo(rmsOut);
    peak.CopyTo(peakOut);
  }
};

class TAStream {
public:
  TAStream();
  TAStream(const TAStream &) = delete;
  TAStream &operator=(const TAStream &) = delete;
  virtual ~TAStream();

  // Every subclass releases its own resource, then ends with BaseClose().
  virtual int Close();
  virtual int ReadFrame(TSampleVector &frame);
  virtual int WriteFrame(const TSampleVector &frame);
  void GetInputLevels(TSampleVector &rms, TSampleVector &peak) const { in.CopyTo(rms, peak); }
  void GetOutputLevels(TSampleVector &rms, TSampleVector &peak) const { out.CopyTo(rms, peak); }
  // Only while closed; applies from the next open.
  int SetMeters(uint32_t window, uint32_t hold);
  // Only while closed; the next write-open starts its dither state from it.
  int SetDither(const TDitherSettings &settings);
  // Buffers a device stream lost since its open; 0 for every other stream.
  virtual uint32_t LostBuffers() const { return 0; }
  // Publishes the output's format, frame count, lost buffers and levels into
  // `share` from now on, as frames are written, for a window that reads them
  // on another thread; null ends it. The owner keeps `share` alive until it
  // has ended the publishing.
  void ShareOutput(TVuShare *share);

  // Blocks of frames, for every stream: `count` whole frames of
  // interleaved values, counted like the frame functions. A kind with a
  // block path of its own (BlockIo) moves them whole; the others (devices,
  // the null sink), and any stream while it keeps meters, move them one
  // frame at a time through ReadFrame and WriteFrame, so the meters see
  // every frame. Both ways give the same values.
  // ReadFrames fills `count` frames of Channels() values and returns the
  // frames delivered: 0 at the end, fewer than `count` at the end or, read
  // frame by frame, after the frame at which `stop` (if given) was found set.
  uint32_t ReadFrames(double *frames, uint32_t count, const TStopFlag *stop = nullptr);
  // WriteFrames takes `count` frames of Channels() values (or of `channels`
  // values, stored as WriteFrame stores a frame of that count) and returns
  // the frames accepted; it stops at a failed write.
  uint32_t WriteFrames(const double *frames, uint32_t count);
  uint32_t WriteFrames(const double *frames, uint32_t count, uint32_t channels);
  // True when the kind has a block path of its own.
  virtual bool BlockIo() const { return false; }
  bool Metered() const { return in.On() || out.On(); }

  // Frames a read-open stream has still to deliver, where its header or its
  // file's size states them before they are read (WAVE, raw and FLAC
  // files); kFramesUnknown where only the end tells (pipes, standard
  // streams, devices) and for a write-open. A damaged file may deliver
  // fewer: a figure for sizing work, never for ending a read.
  static constexpr uint64_t kFramesUnknown = UINT64_MAX;
  virtual uint64_t FramesAhead() const { return kFramesUnknown; }

  // The format of the open stream (all 0 while closed), set only by the open.
  const TStreamFormat &Format() const { return format; }
  uint32_t SampleRate() const { return format.sampleRate; }
  int16_t BitDepth() const { return format.bitDepth; }
  uint16_t Channels() const { return format.channels; }
  uint32_t ChannelMask() const { return format.channelMask; }
  // Bytes of one frame in the stream's own storage.
  uint32_t FrameBytes() const { return frameBytes; }
  // 2^(depth-1) for integer depths, 1 for float.
  uint32_t FullScale() const { return fullScale; }
  int32_t OpenMode() const { return openMode; }
  uint32_t RmsWindow() const { return in.window; }
  uint32_t PeakHold() const { return in.hold; }
  // True when the last write-open fell back from ATH shaping to triangular
  // dither (no shaper for its rate).
  bool DitherFellBack() const { return dither.FellBack(); }

  // True once a write of this stream failed (disk full, reader gone). Kept
  // through Close so the owner can report it; cleared by the next open.
  bool WriteFailed() const { return writeFailed; }
  // True once a read met damaged or cut-off data: the stream ended early,
  // after delivering the frames before the fault. Kept through Close so the
  // owner can report it; cleared by the next open.
  bool ReadFailed() const { return readFailed; }
  bool IsActive() const { return active.load(std::memory_order_acquire) != 0; }
  // Stops the flow: readers report the end at their next ReadFrame.
  void Deactivate() { active.store(0, std::memory_order_release); }
  const char *FileName() const { return fileName.c_str(); }
  // Why the last open failed, in words for the user ("No such file or
  // directory", "not a WAVE file"); empty when it succeeded or the kind
  // could not tell.
  const std::string &OpenFailure() const { return openFailure; }
  // The stop request that ends a wait on an input which delivers nothing (a
  // FIFO or pipe whose writer is silent): a read that a signal breaks while
  // it is set ends the stream as its end would, without an error, keeping
  // the frames that came. Null (the default): such a read waits on.
  void WatchStop(const TStopFlag *flag) { stopFlag = flag; }

  // Read by the VU-meter thread while the owner counts.
  std::atomic<uint64_t> framesRead{0};
  std::atomic<uint64_t> framesWritten{0};

protected:
  // Sets the format, counters, mode and name of a successful open, starts
  // the meters of each direction opened, and the dither state and codec of a
  // write-open. The caller validated the format and closed any earlier open
  // first.
  void FinishOpen(int32_t mode, const TStreamFormat &openFormat, uint32_t bytesPerFrame,
                  const char *name);
  // The common end of every Close: meters, dither state, format, counters.
  int BaseClose();

  // Per-frame bookkeeping of the two directions (meters and counters).
  void FrameRead(const TSampleVector &frame) {
    in.Update(frame);
    framesRead.store(framesRead.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  void MeterOutput(const TSampleVector &frame) {
    out.Update(frame);
    if (TVuShare *share = vuShare.load(std::memory_order_acquire)) PublishLevels(*share);
  }
  void FrameWritten(uint64_t n = 1) {
    const uint64_t written = framesWritten.load(std::memory_order_relaxed) + n;
    framesWritten.store(written, std::memory_order_release);
    if (TVuShare *share = vuShare.load(std::memory_order_acquire)) PublishCount(*share, written);
  }
  void FramesReadInBlock(uint64_t n) {
    framesRead.store(framesRead.load(std::memory_order_relaxed) + n, std::memory_order_release);
  }
  // Zeroes the elements of the caller's frame from `from` on.
  static void ZeroRest(TSampleVector &frame, uint32_t from) {
    for (uint32_t i = from; i < frame.count; ++i) frame.data[i] = 0.0;
  }
  // Notes why the open under way fails; returns 0, the open's result.
  int RefuseOpen(std::string why) {
    openFailure = std::move(why);
    return 0;
  }
  // The system's reason for the last failed call (errno), as a cause.
  int RefuseOpenErrno();
  void SetWriteFailed() { writeFailed = true; }
  void ClearWriteFailed() { writeFailed = false; }
  void SetReadFailed() { readFailed = true; }
  const TStopFlag *StopFlag() const { return stopFlag; }
  bool StopRequested() const { return stopFlag && *stopFlag; }
  // The block path of a kind that has one (unmetered, whole frames of
  // Channels() values); by default frame by frame.
  virtual uint32_t ReadRun(double *frames, uint32_t count, const TStopFlag *stop);
  virtual uint32_t WriteRun(const double *frames, uint32_t count);
  // Implemented by TClosingStream only; a kind whose Close writes or stops
  // something declares it pure (`void ClosesAtEnd() override = 0;`).
  virtual void ClosesAtEnd() {}

  // Meters of the input and output direction, and the coding of the
  // stream's stored samples with the rounding state of its output.
  TStreamMeters in, out;
  TSampleCodec codec;
  TDither dither;

private:
  TStreamFormat format;
  uint32_t frameBytes = 0;
  uint32_t fullScale = 1;
  int32_t openMode = omClosed;
  std::atomic<int32_t> active{0};
  std::string fileName;
  std::string openFailure;
  TDitherSettings ditherSettings;
  bool writeFailed = false;
  bool readFailed = false;
  const TStopFlag *stopFlag = nullptr;
  // Device streams meter their output on the audio thread.
  std::atomic<TVuShare *> vuShare{nullptr};
  // The frames of the frame-by-frame block path, one per direction (a
  // duplex device is read and written on two threads).
  TSampleVector readFrame, writeFrame;

  uint32_t ReadEach(double *frames, uint32_t count, const TStopFlag *stop);
  uint32_t WriteEach(const double *frames, uint32_t count, uint32_t channels);

  void PublishLevels(TVuShare &share) const;
  void PublishCount(TVuShare &share, uint64_t written) const;
};

// A stream kind as it is made: its Close runs when the stream goes, unless
// the owner closed it before (a second Close does nothing). Kinds whose
// Close has work to do declare ClosesAtEnd() pure again, so they cannot be
// made without this.
template <class Kind> class TClosingStream : public Kind {
public:
  using Kind::Kind;
  ~TClosingStream() override { this->Close(); }

protected:
  void ClosesAtEnd() final {}
};

// The owner of one stream: the factory hands streams out in it, and the
// stream is closed when its owner goes.
using TStreamPtr = std::unique_ptr<TAStream>;

// One end of a run (an input or an output) and the stream it uses: either
// the stream's owner, or a view of the duplex stream another end owns (a
// device that is both the run's input and its output). A view never closes
// the stream, so the duplex stream is closed once, by its owner.
template <class Kind = TAStream> class TStreamEnd {
public:
  TStreamEnd() = default;
  TStreamEnd(std::unique_ptr<Kind> stream) : owned(std::move(stream)) {}
  TStreamEnd(TStreamEnd &&) = default;
  TStreamEnd &operator=(TStreamEnd &&) = default;

  // A view of the stream `owner` uses.
  static TStreamEnd ViewOf(const TStreamEnd &owner) {
    TStreamEnd end;
    end.view = owner.get();
    return end;
  }
  Kind *get() const { return owned ? owned.get() : view; }
  Kind *operator->() const { return get(); }
  Kind &operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool Owns() const { return owned != nullptr; }
  // The owning slot, for the factory's by-reference call; drops a view.
  std::unique_ptr<Kind> &Owner() {
    view = nullptr;
    return owned;
  }
  // Closes and destroys an owned stream now (a view is only dropped); true
  // unless the stream was written and a write of it failed.
  bool Finish() {
    view = nullptr;
    if (!owned) return true;
    owned->Close();
    const bool ok = !owned->WriteFailed();
    owned.reset();
    return ok;
  }

private:
  std::unique_ptr<Kind> owned;
  Kind *view = nullptr;
};

// A buffer of whole frames between a stream and its storage, with the
// position of the next frame inside it kept apart from the 64-bit stream
// position (no division per frame).
struct TFrameBuffer {
  std::unique_ptr<uint8_t[]> data;
  uint64_t bytes = 0;  // a multiple of the frame size
  uint64_t pos = 0;    // next frame inside the buffer

  void Allocate(uint64_t size) {
    data.reset(new uint8_t[size]);
    bytes = size;
    pos = 0;
  }
  void Free() {
    data.reset();
    bytes = pos = 0;
  }
  uint8_t *Frame() { return data.get() + pos; }
  // Moves past one frame; true when that filled or used up the buffer.
  bool Step(uint32_t frameBytes) {
    pos += frameBytes;
    if (pos < bytes) return false;
    pos = 0;
    return true;
  }
};

// True when the format is one a stream can carry: a rate, a known depth, a
// channel count within kMaxStreamChannels, and frames of `bytesPerSample`
// per channel (plus `extraBytes`) within kMaxFrameBytes.
bool ValidStreamFormat(const TStreamFormat &format, uint32_t bytesPerSample,
                       uint32_t extraBytes = 0);
// The cause of a refused format, for OpenFailure: which of the checks of
// ValidStreamFormat it fails (with the same sizes).
std::string FormatCause(const TStreamFormat &format, uint32_t bytesPerSample = 1,
                        uint32_t extraBytes = 0);
