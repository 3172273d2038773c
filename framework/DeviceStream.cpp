#include "framework/DeviceStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <portaudio.h>
#include <thread>

#include "framework/AudioDevices.h"
#include "framework/PortAudioLib.h"

namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr uint32_t kStallMarginMs = 5000;

// Waits in 10 ms steps until `done` holds; false when `limitMs` passed first
// or `gone` holds (the other side will never move again) and a last look
// finds `done` still false.
template <class F, class G> bool PollUntil(F done, G gone, uint32_t limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (gone()) return done();
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

// Runs `work` on the gate's stream, or aborts once the stream retired the
// gate.
template <class F> int ThroughGate(void *user, F work) {
  return static_cast<TCallbackGate *>(user)->Through(work, paAbort);
}

int RecordCallback(const void *input, void *, unsigned long frameCount,
                   const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user) {
  return ThroughGate(user, [&](TASIOStreamBase &s) { return s.OnRecordBuffer(frameCount, input); });
}

int PlayCallback(const void *, void *output, unsigned long frameCount,
                 const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user) {
  return ThroughGate(user, [&](TASIOStreamBase &s) { return s.OnPlayBuffer(frameCount, output); });
}

int DuplexCallback(const void *input, void *output, unsigned long frameCount,
                   const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user) {
  return ThroughGate(user, [&](TASIOStreamBase &s) {
    const int r = s.OnRecordBuffer(frameCount, input);
    if (r == paContinue || r == paComplete) return s.OnPlayBuffer(frameCount, output);
    return r;
  });
}

} // namespace

unsigned long BitsToSampleFormat(int depth) {
  if (depth == -32) return paFloat32;
  if (depth >= 1 && depth <= 8) return paUInt8;
  if (depth >= 9 && depth <= 16) return paInt16;
  if (depth >= 17 && depth <= 24) return paInt24;
  if (depth >= 25 && depth <= 32) return paInt32;
  return 0;
}

int SampleFormatSize(unsigned long format) {
  switch (format) {
    case paFloat32: return 4;
    case paInt32: return 4;
    case paInt24: return 3;
    case paInt16: return 2;
    case paInt8: return 1;
    case paUInt8: return 1;
    default: return 0;
  }
}

void TAudioRing::Allocate(uint32_t frameBytes, uint32_t frames) {
  bufferBytes = frameBytes * frames;
  for (TAudioBuffer &b : buffers) {
    b.produced.store(0, std::memory_order_relaxed);
    b.consumed.store(0, std::memory_order_relaxed);
    b.valid.store(0, std::memory_order_relaxed);
    b.data.reset(new uint8_t[bufferBytes]());
    b.state.store(bsFree, std::memory_order_release);
  }
  lostBuffers.store(0, std::memory_order_relaxed);
  producer.store(0, std::memory_order_relaxed);
  consumer.store(0, std::memory_order_release);
}

void TAudioRing::Free() {
  for (TAudioBuffer &b : buffers) b.data.reset();
  bufferBytes = 0;
}

void TAudioRing::HandOver(uint32_t p) {
  const uint32_t next = Next(p);
  // Only the producer's own count of the next buffer is reset here; the
  // rest of it belongs to the consumer until it is free again.
  buffers[next].produced.store(0, std::memory_order_relaxed);
  producer.store(next, std::memory_order_relaxed);
  buffers[p].state.store(bsReady, std::memory_order_release);
}

void TAudioRing::Release(uint32_t c) {
  const uint32_t next = Next(c);
  buffers[next].consumed.store(0, std::memory_order_relaxed);
  consumer.store(next, std::memory_order_relaxed);
  buffers[c].state.store(bsFree, std::memory_order_release);
}

TASIOStreamBase::TASIOStreamBase(uint32_t ms) : bufferMs(std::min<uint32_t>(ms, 1000)) {}

uint32_t TASIOStreamBase::StallLimitMs() const {
  return (bufferMs ? bufferMs : 1000) + kStallMarginMs;
}

bool TASIOStreamBase::DeviceGone() const {
  // The library stops a stream by itself only when its device or audio
  // server went away, or after the callback completed (which hands over
  // what the waits are for first).
  return paStream && AudioLibraryReady() &&
         PortAudio()->IsStreamActive(static_cast<PaStream *>(paStream)) == 0;
}

void TASIOStreamBase::SetStalled(int32_t direction) {
  stalled = true;
  direction &= OpenMode();
  if (direction & omRead) SetReadFailed();
  if (direction & omWrite) SetWriteFailed();
}

void TASIOStreamBase::PrepareBuffers(int32_t mode) {
  workFrame.Resize(Channels());
  workFrame.Zero();
  // The meters build their per-channel state on their first update; one
  // update with silence here (which leaves the readings at 0) keeps that
  // allocation out of the audio callback.
  if (mode & omRead) in.Update(workFrame);
  if (mode & omWrite) out.Update(workFrame);
  const uint32_t frameBytes = FrameBytes();
  if (mode & omRead) {
    recordRing.Allocate(frameBytes, framesPerBuffer);
    // The callback fills buffer 0 first.
    recordRing.buffers[0].state.store(bsFilling, std::memory_order_release);
  }
  if (mode & omWrite) playRing.Allocate(frameBytes, framesPerBuffer);
  recordWaiting = false;
  recordDropping = 0;
  recordTakenOver = false;
  playStarted = false;
  playStarved = false;
  draining.store(false, std::memory_order_release);
  stalled = false;
}

void TASIOStreamBase::FailOpen(int error) {
  lastError = error;
  BaseClose();
}

int TASIOStreamBase::Open(int32_t mode, int device, const TStreamFormat &format) {
  if (OpenMode() != omClosed) Close();
  const uint32_t rate = format.sampleRate;
  const uint16_t channelCount = format.channels;
  const PaDeviceInfo *info =
      AudioLibraryReady() && device >= 0 ? PortAudio()->GetDeviceInfo(device) : nullptr;
  if (!info) {
    FailOpen(paInvalidDevice);
    return 0;
  }
  const unsigned long paFormat = BitsToSampleFormat(format.bitDepth);
  if (!paFormat) {
    FailOpen(paSampleFormatNotSupported);
    return 0;
  }
  const uint32_t sampleBytes = SampleFormatSize(paFormat);
  if (rate == 0 || channelCount == 0) {
    FailOpen(rate == 0 ? paInvalidSampleRate : paInvalidChannelCount);
    return 0;
  }
  if (!ValidStreamFormat(format, sampleBytes)) {
    FailOpen(paInvalidChannelCount);
    return 0;
  }

  PaStreamParameters inParams, outParams;
  SetStreamParameters(inParams, outParams, device, *info, channelCount, paFormat);
  PaStreamCallback *callback = mode == omRead    ? RecordCallback
                               : mode == omWrite ? PlayCallback
                                                 : DuplexCallback;
  // The library checks the rate against the device before anything of the
  // stream's size is allocated, so a nonsense rate cannot cost memory.
  PaStream *pa = nullptr;
  const TPortAudio *lib = PortAudio();
  gate = new TCallbackGate(this);
  PaError rc =
      lib->OpenStream(&pa, (mode & omRead) ? &inParams : nullptr,
                      (mode & omWrite) ? &outParams : nullptr, rate,
                      paFramesPerBufferUnspecified, paClipOff | paDitherOff, callback, gate);
  if (rc != paNoError) {
    delete gate;
    gate = nullptr;
    FailOpen(rc);
    return 0;
  }

  const uint64_t frames = bufferMs ? uint64_t(rate) * bufferMs / 1000 : rate;
  framesPerBuffer = uint32_t(std::max<uint64_t>(frames, 1));
  FinishOpen(mode, format, channelCount * sampleBytes, nullptr);
  PrepareBuffers(mode);
  paStream = pa;
  rc = lib->StartStream(pa);
  if (rc != paNoError) {
    lib->CloseStream(pa);
    paStream = nullptr;
    delete gate;
    gate = nullptr;
    FailOpen(rc);
    return 0;
  }
  lastError = 0;
  return 1;
}

int TASIOStreamBase::OpenRead(int device, const TStreamFormat &format) {
  return Open(omRead, device, format);
}

int TASIOStreamBase::OpenWrite(int device, const TStreamFormat &format) {
  return Open(omWrite, device, format);
}

int TASIOStreamBase::OpenDuplex(int device, const TStreamFormat &format) {
  return Open(omDuplex, device, format);
}

int TASIOStreamBase::ReadFrame(TSampleVector &frame) {
  if (!(OpenMode() & omRead)) return 0;
  const uint32_t c = recordRing.consumer.load(std::memory_order_relaxed);
  TAudioBuffer &b = recordRing.buffers[c];
  // After a stop, the callback hands over its partial buffer before it
  // completes; until then the buffer still reads as being filled.
  const bool ready = !stalled && PollUntil(
      [&] {
        const uint32_t s = b.state.load(std::memory_order_acquire);
        return s == bsReady || (!IsActive() && s == bsFree);
      },
      [&] { return DeviceGone(); }, StallLimitMs());
  if (!ready) {
    if (!stalled) SetStalled(omRead);
    // What the device recorded before it stopped is still read out: the
    // buffers it handed over and the one it was filling.
    TakeOverRecording();
  }
  if (b.state.load(std::memory_order_acquire) != bsReady) return 0;
  const uint32_t valid = b.valid.load(std::memory_order_relaxed);
  uint32_t consumed = b.consumed.load(std::memory_order_relaxed);
  if (valid == 0 || consumed >= valid) {
    // An empty final buffer is the end of the recording.
    b.state.store(bsFree, std::memory_order_release);
    return 0;
  }
  const uint8_t *p = b.data.get() + size_t(FrameBytes()) * consumed;
  const uint32_t n = std::min<uint32_t>(frame.count, Channels());
  for (uint32_t i = 0; i < n; ++i) frame.data[i] = codec.Decode(p, i);
  ZeroRest(frame, n);
  ++consumed;
  b.consumed.store(consumed, std::memory_order_relaxed);
  if (consumed >= valid) recordRing.Release(c);
  framesRead.store(framesRead.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  return 1;
}

int TASIOStreamBase::WriteFrame(const TSampleVector &frame) {
  if (!(OpenMode() & omWrite)) return 0;
  const uint32_t p = playRing.producer.load(std::memory_order_relaxed);
  TAudioBuffer &b = playRing.buffers[p];
  // A stopped stream no longer plays, so a full ring would never drain.
  const bool free = !stalled && PollUntil(
      [&] { return b.state.load(std::memory_order_acquire) == bsFree || !IsActive(); },
      [&] { return DeviceGone(); }, StallLimitMs());
  if (!free && !stalled) SetStalled(omWrite);
  if (b.state.load(std::memory_order_acquire) != bsFree) return 0;
  uint32_t produced = b.produced.load(std::memory_order_relaxed);
  uint8_t *dst = b.data.get() + size_t(FrameBytes()) * produced;
  const uint32_t channels = Channels();
  for (uint32_t i = 0; i < channels; ++i) codec.Encode(frame.Get(i), i, dst, dither);
  ++produced;
  b.produced.store(produced, std::memory_order_relaxed);
  b.valid.store(produced, std::memory_order_relaxed);
  if (produced >= framesPerBuffer) playRing.HandOver(p);
  FrameWritten();
  return 1;
}

int TASIOStreamBase::Close() {
  if (OpenMode() == omClosed) return 1;
  // A stream the tool never stopped that the library no longer runs lost
  // its device, even when no wait noticed it.
  if (!stalled && IsActive() && DeviceGone()) SetStalled(omDuplex);
  if (OpenMode() & omWrite) FinishPlaying();
  StopDevice();
  return BaseClose();
}

void TASIOStreamBase::FinishPlaying() {
  draining.store(true, std::memory_order_release);
  const uint32_t p = playRing.producer.load(std::memory_order_relaxed);
  TAudioBuffer &b = playRing.buffers[p];
  // Frames written into the buffer being filled go out as the final, partial
  // buffer, and the producer moves on as after a full one. A buffer the tool
  // has not written into since it moved on is never handed over again,
  // whatever it held before.
  if (b.produced.load(std::memory_order_relaxed) > 0 &&
      b.state.load(std::memory_order_acquire) == bsFree)
    playRing.HandOver(p);
  if (!IsActive() || stalled) return;
  const bool drained = PollUntil(
      [&] {
        for (const TAudioBuffer &x : playRing.buffers)
          if (x.state.load(std::memory_order_acquire) != bsFree) return false;
        return true;
      },
      [&] { return DeviceGone(); }, StallLimitMs() * TAudioRing::kBuffers);
  if (!drained) SetStalled(omWrite);
}

void TASIOStreamBase::StopDevice() {
  if (!paStream) return;
  PaStream *pa = static_cast<PaStream *>(paStream);
  // A device that stopped calling back is never stopped or closed: the
  // library would wait for it (for minutes, when a JACK server died). The
  // stream is left to the end of the process.
  if (stalled) {
    RetireGate();
    AudioLibraryAbandonStream();
  } else if (AudioLibraryReady()) {
    const TPortAudio *lib = PortAudio();
    // The last frames handed to the library are still on their way to the
    // device; not every host API waits for them when the stream stops.
    if ((OpenMode() & omWrite) && IsActive()) {
      const PaStreamInfo *info = lib->GetStreamInfo(pa);
      const double latency = info ? std::min(info->outputLatency, 1.0) : 0.0;
      std::this_thread::sleep_for(std::chrono::duration<double>(latency) + 2 * kPoll);
    }
    if (lib->IsStreamStopped(pa) == 0) lib->StopStream(pa);
    lib->CloseStream(pa);
    delete gate;
  } else {
    // The library is gone; no callback runs.
    delete gate;
  }
  gate = nullptr;
  paStream = nullptr;
}

void TASIOStreamBase::TakeOverRecording() {
  if (recordTakenOver) return;
  recordTakenOver = true;
  // The partial buffer changes hands only once no callback can write into it
  // any more; the gate stays retired, and Close abandons the stream.
  if (gate) gate->Retire();
  TAudioBuffer &p = recordRing.buffers[recordRing.producer.load(std::memory_order_acquire)];
  // A callback waiting for a free buffer holds no partial one.
  if (!recordWaiting && p.state.load(std::memory_order_acquire) == bsFilling) {
    p.valid.store(p.produced.load(std::memory_order_relaxed), std::memory_order_relaxed);
    p.state.store(bsReady, std::memory_order_release);
  }
}

void TASIOStreamBase::RetireGate() {
  gate->Retire();
  // The library may still hold the gate: it stays with the abandoned stream.
  gate = nullptr;
}

uint32_t TASIOStreamBase::LostBuffers() const {
  const TAudioRing &ring = (OpenMode() & omRead) ? recordRing : playRing;
  return ring.lostBuffers.load(std::memory_order_acquire);
}

int TASIOStreamBase::OnRecordBuffer(unsigned long n, const void *input) {
  if (!input) return paAbort;
  if (n == 0) return paContinue;
  TAudioRing &ring = recordRing;
  if (!IsActive()) {
    TAudioBuffer &b = ring.buffers[ring.producer.load(std::memory_order_relaxed)];
    if (!recordWaiting && b.state.load(std::memory_order_relaxed) == bsFilling) {
      b.valid.store(b.produced.load(std::memory_order_relaxed), std::memory_order_relaxed);
      b.state.store(bsReady, std::memory_order_release);
    }
    return paComplete;
  }
  const bool metering = in.On();
  const uint32_t frameBytes = FrameBytes();
  const uint32_t channels = Channels();
  const uint8_t *src = static_cast<const uint8_t *>(input);
  for (unsigned long f = 0; f < n; ++f, src += frameBytes) {
    const uint32_t p = ring.producer.load(std::memory_order_relaxed);
    TAudioBuffer &b = ring.buffers[p];
    if (recordWaiting && recordDropping == 0) {
      if (b.state.load(std::memory_order_acquire) == bsFree) {
        b.produced.store(0, std::memory_order_relaxed);
        b.valid.store(0, std::memory_order_relaxed);
        b.state.store(bsFilling, std::memory_order_release);
        recordWaiting = false;
      } else {
        // The tool has not emptied this buffer yet: the next buffer's worth
        // of frames is lost (and counted), never written over what the
        // tool may be reading.
        ring.lostBuffers.fetch_add(1, std::memory_order_acq_rel);
        recordDropping = framesPerBuffer;
      }
    }
    if (recordWaiting) {
      --recordDropping;
    } else {
      uint32_t produced = b.produced.load(std::memory_order_relaxed);
      std::memcpy(b.data.get() + size_t(frameBytes) * produced, src, frameBytes);
      ++produced;
      b.produced.store(produced, std::memory_order_relaxed);
      if (produced >= framesPerBuffer) {
        b.valid.store(framesPerBuffer, std::memory_order_relaxed);
        ring.HandOver(p);
        recordWaiting = true;
      } else {
        b.valid.store(produced, std::memory_order_relaxed);
      }
    }
    if (metering) {
      for (uint32_t c = 0; c < channels; ++c) workFrame.data[c] = codec.Decode(src, c);
      in.Update(workFrame);
    }
  }
  return paContinue;
}

int TASIOStreamBase::OnPlayBuffer(unsigned long n, void *output) {
  if (!output) return paAbort;
  if (n == 0) return paContinue;
  uint8_t *dst = static_cast<uint8_t *>(output);
  const int16_t depth = BitDepth();
  const uint8_t silence = (depth >= 1 && depth <= 8) ? 0x80 : 0;
  const uint32_t frameBytes = FrameBytes();
  const uint32_t channels = Channels();
  if (!IsActive()) {
    std::memset(dst, silence, size_t(n) * frameBytes);
    return paComplete;
  }
  TAudioRing &ring = playRing;
  const bool metering = out.On();
  for (unsigned long f = 0; f < n; ++f, dst += frameBytes) {
    const uint32_t c = ring.consumer.load(std::memory_order_relaxed);
    TAudioBuffer &b = ring.buffers[c];
    if (b.state.load(std::memory_order_acquire) != bsReady) {
      std::memset(dst, silence, frameBytes);
      // One lost buffer per gap in the middle of playing; silence before
      // the first buffer and after the last is no loss.
      if (playStarted && !playStarved && !draining.load(std::memory_order_acquire)) {
        ring.lostBuffers.fetch_add(1, std::memory_order_acq_rel);
        playStarved = true;
      }
      continue;
    }
    playStarted = true;
    playStarved = false;
    const uint32_t valid = b.valid.load(std::memory_order_relaxed);
    uint32_t consumed = b.consumed.load(std::memory_order_relaxed);
    if (consumed < valid) {
      const uint8_t *src = b.data.get() + size_t(frameBytes) * consumed;
      std::memcpy(dst, src, frameBytes);
      if (metering) {
        for (uint32_t ch = 0; ch < channels; ++ch) workFrame.data[ch] = codec.Decode(src, ch);
        MeterOutput(workFrame);
      }
      ++consumed;
    } else {
      std::memset(dst, silence, frameBytes);
    }
    if (consumed >= valid) {
      // The buffer goes back empty: a later Close must not find old frames
      // in it and play them a second time.
      b.valid.store(0, std::memory_order_relaxed);
      b.consumed.store(0, std::memory_order_relaxed);
      ring.Release(c);
    } else {
      b.consumed.store(consumed, std::memory_order_relaxed);
    }
  }
  return paContinue;
}

int TNULLStream::OpenWrite(const TStreamFormat &requested) {
  if (OpenMode() != omClosed) Close();
  TStreamFormat format = requested;
  if (format.bitDepth <= 0 && format.bitDepth != -32 && format.bitDepth != -64)
    format.bitDepth = -32;
  const int bytes = ContainerBytes(format.bitDepth);
  if (!bytes || !ValidStreamFormat(format, bytes)) return 0;
  FinishOpen(omWrite, format, format.channels * bytes, nullptr);
  return 1;
}

int TNULLStream::WriteFrame(const TSampleVector &frame) {
  if (!(OpenMode() & omWrite)) return 0;
  MeterOutput(frame);
  FrameWritten();
  return 1;
}
