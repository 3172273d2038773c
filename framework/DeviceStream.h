#pragma once
// Audio-device streams over PortAudio, and the null sink.
//
// A device stream and PortAudio's callback thread share two rings of four
// buffers, one for playing (the tool produces, the callback consumes) and
// one for recording (the callback produces, the tool consumes). Each buffer
// carries a state word that one side sets and the other polls; every word
// the two threads share is an atomic with acquire/release ordering, and the
// callback never allocates, locks or waits.

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/CallbackGate.h"
#include "framework/Stream.h"

enum TBufferState : uint32_t {
  bsFilling = 0, // the recording callback is filling it
  bsReady = 1,   // full, or the final partial buffer, ready for the consumer
  bsFree = 2,    // consumed; free for the producer
};

struct TAudioBuffer {
  // Frames put in by the producer; only the producer uses it.
  std::atomic<uint32_t> produced{0};
  // Frames taken out by the consumer; only the consumer uses it.
  std::atomic<uint32_t> consumed{0};
  // Frames the consumer may take; published with the state.
  std::atomic<uint32_t> valid{0};
  std::unique_ptr<uint8_t[]> data;
  std::atomic<uint32_t> state{bsFree};
};

struct TAudioRing {
  static constexpr uint32_t kBuffers = 4;

  std::atomic<uint32_t> producer{0};
  std::atomic<uint32_t> consumer{0};
  uint32_t bufferBytes = 0;
  TAudioBuffer buffers[kBuffers];
  std::atomic<uint32_t> lostBuffers{0};

  // Sizes every buffer to `frames` frames of `frameBytes` bytes, all free
  // and empty; never called while a callback runs.
  void Allocate(uint32_t frameBytes, uint32_t frames);
  void Free();
  // The producer hands buffer p over as ready and moves on to the next one.
  void HandOver(uint32_t p);
  // The consumer gives buffer c back as free and moves on to the next one.
  void Release(uint32_t c);
  static uint32_t Next(uint32_t i) { return (i + 1) % kBuffers; }
};

// PortAudio sample format of a bit depth (0: none), and its size in bytes.
unsigned long BitsToSampleFormat(int depth);
int SampleFormatSize(unsigned long format);

// What the library's callbacks reach the stream through: a stream whose
// device stopped calling back retires it and leaves it to the library.
class TASIOStreamBase;
using TCallbackGate = TCallbackGateOf<TASIOStreamBase>;

class TASIOStreamBase : public TAStream {
public:
  // bufferMs: length of one ring buffer, at most 1000; 0 means one second.
  explicit TASIOStreamBase(uint32_t bufferMs = 0);

  // Device numbers are PortAudio's 0-based indices. Each returns 1, or 0
  // with the PortAudio code in lastError.
  int OpenRead(int device, const TStreamFormat &format);
  int OpenWrite(int device, const TStreamFormat &format);
  int OpenDuplex(int device, const TStreamFormat &format);

  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  int WriteFrame(const TSampleVector &frame) override;
  // Recording buffers overwritten before the tool read them (also duplex);
  // for a stream that only plays, the underruns after playing had begun.
  uint32_t LostBuffers() const override;
  uint32_t GetLostBuffers() const { return LostBuffers(); }
  // Hands over the partial play buffer and, while active, waits until
  // everything written has been played. Recording goes on.
  void FinishPlaying();

  TAudioRing playRing;
  TAudioRing recordRing;
  uint32_t framesPerBuffer = 0;
  uint32_t bufferMs = 0;
  void *paStream = nullptr;
  int lastError = 0;
  TSampleVector workFrame;

  // The callbacks' work; public so that tests can drive the rings without
  // an audio server. Each returns paContinue, paComplete or paAbort.
  int OnRecordBuffer(unsigned long frameCount, const void *input);
  int OnPlayBuffer(unsigned long frameCount, void *output);

protected:
  // How long a wait for the other side may last before the device counts as
  // stalled (it stopped calling back): one buffer plus a generous margin.
  uint32_t StallLimitMs() const;
  // True when the library has stopped the running stream by itself: its
  // device or audio server went away. A wait then ends at once.
  bool DeviceGone() const;
  // A wait of the `direction` (omRead, omWrite or both) failed: the device
  // stalled or went away. That direction fails (a read error when recording,
  // a write error when playing; each flag is set only by the thread of its
  // direction), later waits return at once, and Close leaves the library
  // stream alone.
  void SetStalled(int32_t direction);
  // Prepares the rings, meters and work frame of an open whose format is
  // set, before the callbacks start.
  void PrepareBuffers(int32_t mode);
  void FailOpen(int error);
  // Closing plays out what was written and stops the device before the
  // rings the callback uses go away.
  void ClosesAtEnd() override = 0;

private:
  int Open(int32_t mode, int device, const TStreamFormat &format);
  void StopDevice();
  // Once no callback runs inside the stream, none enters it any more.
  void RetireGate();
  // The device stopped calling back: shuts the callbacks out for good and
  // hands the buffer they were filling to the reader as its last one. Runs
  // once, on the reading thread.
  void TakeOverRecording();

  TCallbackGate *gate = nullptr;

  // Callback-side state: the recording callback has handed over a full
  // buffer and not yet taken the next one (the tool has not freed it), and
  // the frames still to be dropped as the current lost buffer.
  bool recordWaiting = false;
  uint32_t recordDropping = 0;
  // The reader took the recording ring over from a stopped device.
  bool recordTakenOver = false;
  // Playing has begun (an underrun before that is the start-up silence).
  bool playStarted = false;
  bool playStarved = false;
  // Set by Close before it hands over the last buffer: silence from then
  // on is the end of the stream, not an underrun.
  std::atomic<bool> draining{false};
  // A wait on the other side failed (SetStalled); later waits return at
  // once. On a duplex stream the reader and the writer may be two threads.
  std::atomic<bool> stalled{false};
};

using TASIOStream = TClosingStream<TASIOStreamBase>;

// The null sink: takes frames, meters them and discards them. It needs no
// device and no audio library.
class TNULLStream : public TAStream {
public:
  // A depth <= 0 other than -64 is taken as 32-bit float.
  int OpenWrite(const TStreamFormat &format);
  int WriteFrame(const TSampleVector &frame) override;
};
