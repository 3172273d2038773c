#pragma once
// The abstract audio stream: one frame at a time in or out, with level
// meters and the dither state of the write direction.
//
// Frame contract: ReadFrame fills elements 0..min(count, channels)-1 and sets
// the rest of the caller's frame to 0 without changing its count;
// WriteFrame stores missing channels as 0.0. Stream operations return 1 for
// success and 0 otherwise.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/SampleCoding.h"
#include "framework/core/Meters.h"
#include "framework/core/SampleVector.h"

// Largest frame in a stream's own storage; a format needing more is refused
// at open.
constexpr uint32_t kMaxFrameBytes = 65535;

enum TOpenMode : int32_t {
  omClosed = 0,
  omRead = 1,
  omWrite = 2,
  omDuplex = 3,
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
  virtual void GetInputLevels(TSampleVector &rms, TSampleVector &peak);
  virtual void GetOutputLevels(TSampleVector &rms, TSampleVector &peak);
  // Only while closed; applies from the next open.
  virtual int SetMeters(uint32_t window, uint32_t hold);
  // Buffers a device stream lost since its open; 0 for every other stream.
  virtual uint32_t LostBuffers() const { return 0; }

  // Block transfer for copy loops: `count` whole frames of exactly
  // `channels` interleaved values. Only streams that answer BlockIo() with
  // true implement them, and only while they keep no meters; they count
  // frames like the frame functions. ReadFrames returns the frames
  // delivered (0 at the end), WriteFrames the frames accepted.
  virtual bool BlockIo() const { return false; }
  virtual uint32_t ReadFrames(double *frames, uint32_t count);
  virtual uint32_t WriteFrames(const double *frames, uint32_t count);
  bool Metered() const { return rmsWindow != 0 || peakHold != 0; }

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

  uint32_t sampleRate = 0;
  int16_t bitDepth = 0;
  uint16_t channels = 0;
  uint32_t frameBytes = 0;
  uint32_t fullScale = 1;
  uint32_t channelMask = 0;
  // Read by the VU-meter thread while the owner counts.
  std::atomic<uint64_t> framesRead{0};
  std::atomic<uint64_t> framesWritten{0};
  int32_t openMode = omClosed;
  std::atomic<int32_t> active{0};
  std::string fileName;

  uint32_t rmsWindow = 0;
  uint32_t peakHold = 0;
  TLevelVector rmsIn, rmsOut, peakIn, peakOut;
  TRMSMeter rmsMeterIn, rmsMeterOut;
  TPeakMeter peakMeterIn, peakMeterOut;

  // Set by the creator while the stream is closed; the write-open derives
  // the rest of the dither state from them.
  TDitherType ditherType = dtNone;
  TDitherPdf ditherPdf = dpRect;
  double ditherAmplitude = 0.0;
  double clipMin = 0.0, clipMax = 0.0;
  int32_t shaperRow = 0;
  int32_t shaperLength = 0;
  std::unique_ptr<double[]> errorHistory;
  TNoiseTable noiseTable;
  uint32_t noiseIndex = 0;

protected:
  // Sets the format, counters, mode and name of a successful open, sizes the
  // level vectors and resets the meters of each direction opened, and runs
  // InitDither for a write-open. The caller validated the format and closed
  // any earlier open first.
  void FinishOpen(int32_t mode, uint32_t rate, int16_t depth, uint16_t channelCount,
                  uint32_t bytesPerFrame, uint32_t mask, const char *name);
  // The common end of every Close: meters, dither state, format, counters.
  int BaseClose();

  // Per-frame bookkeeping of the two directions (meters and counters).
  void FrameRead(const TSampleVector &frame) {
    if (rmsWindow) rmsMeterIn.Update(frame, rmsIn);
    if (peakHold) peakMeterIn.Update(frame, peakIn);
    framesRead.store(framesRead.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  void MeterOutput(const TSampleVector &frame) {
    if (rmsWindow) rmsMeterOut.Update(frame, rmsOut);
    if (peakHold) peakMeterOut.Update(frame, peakOut);
  }
  void FrameWritten(uint64_t n = 1) {
    framesWritten.store(framesWritten.load(std::memory_order_relaxed) + n,
                        std::memory_order_release);
  }
  void FramesReadInBlock(uint64_t n) {
    framesRead.store(framesRead.load(std::memory_order_relaxed) + n, std::memory_order_release);
  }
  // Zeroes the elements of the caller's frame from `from` on.
  static void ZeroRest(TSampleVector &frame, uint32_t from) {
    for (uint32_t i = from; i < frame.count; ++i) frame.data[i] = 0.0;
  }
  void SetWriteFailed() { writeFailed = true; }
  void ClearWriteFailed() { writeFailed = false; }
  void SetReadFailed() { readFailed = true; }

private:
  bool writeFailed = false;
  bool readFailed = false;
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

// True when rate, depth and channel count describe a format a stream can
// carry, with frames of `bytesPerSample` per channel (plus `extraBytes`)
// within kMaxFrameBytes.
bool ValidStreamFormat(uint32_t rate, int32_t depth, uint32_t channelCount,
                       uint32_t bytesPerSample, uint32_t extraBytes = 0);
