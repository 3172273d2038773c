#include "gui/SnCapture/Recorder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <numbers>
#include <portaudio.h>
#include <system_error>
#include <unistd.h>

#include "framework/AudioDevices.h"
#include "framework/PortAudioLib.h"
#include "framework/core/SampleCoding.h"
#include "framework/WavStream.h"
#include "framework/core/Numbers.h"
#include "platform/Riff.h"

namespace {

// How long the writer waits, after a stop, for the callback to hand over its
// last buffer before it takes the device for gone.
constexpr auto kHandOverLimit = std::chrono::seconds(2);
constexpr auto kWriterPoll = std::chrono::milliseconds(5);
// How long an open stream may go without a callback before its device
// counts as gone: far more than any period a device runs at.
constexpr auto kStallLimit = std::chrono::seconds(5);
// How long the library may take to stop and close a stream: a device that
// answers takes a few periods; one that takes this long does not answer.
constexpr auto kCloseLimit = std::chrono::seconds(3);
constexpr auto kClosePoll = std::chrono::milliseconds(5);

bool WaitClosed(const TStreamCloser &c, std::chrono::steady_clock::duration limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!c.done.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kClosePoll);
  }
  return true;
}

// A tone value in -1..1 on the integer scale of a depth, truncated toward
// zero (8 bits around their midpoint 128), as the codec stores it.
double ToneSample(double v, int16_t depth) {
  if (depth < 0) return v;
  if (depth <= 8) return std::trunc(128.0 + 127.0 * v) - 128.0;
  if (depth <= 16) return std::trunc(v * 32767.0);
  if (depth <= 24) return std::trunc(v * 8388607.0);
  return std::trunc(v * 2147483647.0);
}

void PlayTone(TRecorderState &s, uint8_t *out, unsigned long n) {
  if (!s.testToneActive.load(std::memory_order_acquire)) {
    // Silence of an unsigned 8-bit stream is its midpoint.
    std::memset(out, s.sampleFormat == paUInt8 ? 0x80 : 0, size_t(n) * s.frameBytes);
    return;
  }
  const double level = s.toneLevel.load(std::memory_order_relaxed);
  const double cycle = 2.0 * std::numbers::pi * s.toneFrequency.load(std::memory_order_relaxed);
  const uint32_t mask = uint32_t(int32_t(s.toneChannelMask.load(std::memory_order_relaxed)));
  uint64_t counter = s.toneCounter.load(std::memory_order_relaxed);
  for (unsigned long f = 0; f < n; ++f, ++counter, out += s.frameBytes) {
    double v = std::sin(cycle * double(counter) / s.sampleRate) * level / 32767.0;
    if (!std::isfinite(v)) v = 0.0;
    const double tone = ToneSample(v, s.bitDepth);
    for (uint32_t c = 0; c < s.channels; ++c)
      s.codec.Encode((mask >> (c % 32)) & 1u ? tone : 0.0, c, out, s.toneDither);
  }
  s.toneCounter.store(counter, std::memory_order_relaxed);
}

void Meter(TRecorderState &s, const uint8_t *in, unsigned long n) {
  for (unsigned long f = 0; f < n; ++f, in += s.frameBytes) {
    s.codec.DecodeFrame(in, s.frameBytes, s.channels, s.samples);
    s.rmsMeter.Update(s.samples, s.rmsLevels);
    s.peakMeter.Update(s.samples, s.peakLevels);
  }
}

// The callback's buffer (the ring's producer) becomes ready for the writer.
void HandOverCurrent(TRecorderState &s) {
  const uint32_t p = s.ring.producer.load(std::memory_order_relaxed);
  TAudioBuffer &b = s.ring.buffers[p];
  b.valid.store(b.produced.load(std::memory_order_relaxed), std::memory_order_relaxed);
  s.ring.HandOver(p);
  s.cbWaiting = true;
  s.cbDropping = 0;
}

// Copies n input frames into the ring, splitting them across buffers; frames
// that find no free buffer are dropped, one lost buffer per buffer's worth.
void Record(TRecorderState &s, const uint8_t *src, uint32_t n) {
  uint32_t phase = s.phase.load(std::memory_order_acquire);
  if (phase == rpStarting) {
    if (s.phase.compare_exchange_strong(phase, rpRecording, std::memory_order_acq_rel)) {
      s.cbRecording = true;
      // The first buffer is taken below, like every next one.
      s.cbWaiting = true;
      s.cbDropping = 0;
      phase = rpRecording;
    }
  }
  if (phase == rpStopping) {
    if (s.cbRecording && !s.cbWaiting) HandOverCurrent(s);
    s.cbRecording = false;
    // Publishes the hand-over: the writer may now drain the ring and end.
    s.phase.store(rpIdle, std::memory_order_release);
    return;
  }
  if (phase == rpIdle) s.cbRecording = false;  // the writer gave up waiting
  if (!s.cbRecording) return;
  TAudioRing &ring = s.ring;
  while (n > 0) {
    const uint32_t p = ring.producer.load(std::memory_order_relaxed);
    TAudioBuffer &b = ring.buffers[p];
    if (s.cbWaiting) {
      if (s.cbDropping == 0) {
        if (b.state.load(std::memory_order_acquire) == bsFree) {
          b.produced.store(0, std::memory_order_relaxed);
          b.valid.store(0, std::memory_order_relaxed);
          b.state.store(bsFilling, std::memory_order_release);
          s.cbWaiting = false;
          continue;
        }
        ring.lostBuffers.fetch_add(1, std::memory_order_acq_rel);
        s.cbDropping = s.capacity;
      }
      const uint32_t k = std::min(n, s.cbDropping);
      s.cbDropping -= k;
      n -= k;
      src += size_t(k) * s.frameBytes;
      continue;
    }
    const uint32_t produced = b.produced.load(std::memory_order_relaxed);
    const uint32_t k = std::min(n, s.capacity - produced);
    std::memcpy(b.data.get() + size_t(produced) * s.frameBytes, src, size_t(k) * s.frameBytes);
    b.produced.store(produced + k, std::memory_order_relaxed);
    n -= k;
    src += size_t(k) * s.frameBytes;
    if (produced + k >= s.capacity) HandOverCurrent(s);
  }
}

int GatedCallback(const void *input, void *output, unsigned long frames,
                  const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags flags,
                  void *user) {
  return static_cast<TRecorderGate *>(user)->Through(
      [&](TRecorderState &s) {
        return RecordStreamCallback(input, output, frames, timeInfo, flags, &s);
      },
      paAbort);
}

// The meters' storage goes with the stream.
void FreeMeters(TRecorderState &s) {
  s.rmsMeter.Free();
  s.peakMeter.Clear();
  s.rmsLevels.Resize(0);
  s.peakLevels.Resize(0);
}

// The largest data chunk a RIFF file holds when its data starts at
// `dataOffset`, in whole frames (and room for a pad byte): the form's size
// counts everything after its own size field.
uint64_t RiffDataLimit(uint64_t dataOffset, uint32_t blockAlign) {
  const uint64_t room = uint64_t(UINT32_MAX) - (dataOffset - 8) - 1;
  return room / blockAlign * blockAlign;
}

}  // namespace

PaStreamParameters RecordStreamParameters(const PaDeviceInfo &info, int device,
                                          uint16_t channels, unsigned long format) {
  PaStreamParameters params{};
  params.device = device;
  params.channelCount = channels;
  params.sampleFormat = format;
  params.suggestedLatency = info.defaultLowInputLatency;
  params.hostApiSpecificStreamInfo = nullptr;
  return params;
}

TRecorderState &RecorderState() {
  static TRecorderState state;
  return state;
}

uint32_t RecordCapacity(uint32_t rate) { return std::max<uint32_t>(rate & ~1023u, 1024u); }

int PrepareRecorder(TRecorderState &s, uint32_t rate, uint16_t channels, int16_t bitDepth) {
  if (rate == 0) return paInvalidSampleRate;
  if (channels == 0) return paInvalidChannelCount;
  const unsigned long format = BitsToSampleFormat(bitDepth);
  if (format == 0) return paInvalidFlag;
  const uint32_t frameBytes = uint32_t(channels) * uint32_t(SampleFormatSize(format));
  const uint32_t capacity = RecordCapacity(rate);
  if (uint64_t(frameBytes) * capacity > uint64_t(INT32_MAX)) return paInvalidChannelCount;

  s.sampleRate = rate;
  s.channels = channels;
  s.bitDepth = bitDepth;
  s.sampleFormat = format;
  s.frameBytes = frameBytes;
  s.codec = TSampleCodec(bitDepth);
  s.testToneActive.store(false, std::memory_order_relaxed);
  s.toneLevel.store(0.0, std::memory_order_relaxed);
  s.toneFrequency.store(0.0, std::memory_order_relaxed);
  s.toneChannelMask.store(0, std::memory_order_relaxed);
  s.toneCounter.store(0, std::memory_order_relaxed);

  s.samples.Resize(channels);
  s.samples.Zero();
  s.rmsLevels.Resize(channels);
  s.peakLevels.Resize(channels);
  s.rmsMeter.Reset(rate, rate / 20 * 6);
  s.peakMeter.Reset(rate, rate);
  // The meters build their per-channel state on their first update; one
  // update with silence here keeps that allocation out of the callback.
  s.rmsMeter.Update(s.samples, s.rmsLevels);
  s.peakMeter.Update(s.samples, s.peakLevels);

  s.capacity = capacity;
  s.ring.Allocate(frameBytes, capacity);
  s.phase.store(rpIdle, std::memory_order_relaxed);
  s.writerResult.store(wrNone, std::memory_order_relaxed);
  s.cbRecording = false;
  s.cbWaiting = false;
  s.cbDropping = 0;
  return paNoError;
}

int OpenRecordStream(TRecorderState &s, uint32_t rate, int device, uint16_t channels,
                     int16_t bitDepth) {
  if (s.stream) CloseRecordStream(s);
  // The library is not used beside a close that is still in it.
  if (RecordStreamStillClosing(s)) return paTimedOut;
  const TPortAudio *pa = PortAudio();
  const int count = AudioLibraryReady() ? pa->GetDeviceCount() : 0;
  if (device < 0 || device >= count) return paInvalidDevice;
  if (rate == 0) return paInvalidSampleRate;
  if (channels == 0) return paInvalidChannelCount;
  const unsigned long format = BitsToSampleFormat(bitDepth);
  if (format == 0) return paInvalidFlag;
  const PaDeviceInfo *info = pa->GetDeviceInfo(device);
  if (!info) return paInvalidDevice;

  const PaStreamParameters params = RecordStreamParameters(*info, device, channels, format);
  int rc = PrepareRecorder(s, rate, channels, bitDepth);
  if (rc != paNoError) return rc;
  PaStream *stream = nullptr;
  auto *gate = new TRecorderGate(&s);
  rc = pa->OpenStream(&stream, &params, &params, rate, paFramesPerBufferUnspecified,
                      paClipOff | paDitherOff, GatedCallback, gate);
  // A device that cannot play as many channels as it records: no test tone.
  if (rc == paInvalidChannelCount)
    rc = pa->OpenStream(&stream, &params, nullptr, rate, paFramesPerBufferUnspecified,
                        paClipOff | paDitherOff, GatedCallback, gate);
  if (rc != paNoError) {
    delete gate;
    return rc;
  }
  s.callbacks.store(0, std::memory_order_relaxed);
  s.watchedCallbacks = 0;
  s.watchedSince = std::chrono::steady_clock::now();
  rc = pa->StartStream(stream);
  if (rc != paNoError) {
    pa->CloseStream(stream);
    delete gate;
    return rc;
  }
  s.stream = stream;
  s.gate = gate;
  return paNoError;
}

namespace {

// The library's close, bounded: when it did not end in time, `letGo` is
// set and the result is paTimedOut. The close then goes on in its own
// thread, which is never waited for again.
int CloseWithin(TRecorderState &s, bool &letGo) {
  auto *stream = static_cast<PaStream *>(s.stream);
  auto closer = std::make_shared<TStreamCloser>();
  try {
    std::thread([closer, stream] {
      closer->result = PortAudio()->CloseStream(stream);
      closer->done.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error &) {
    // No thread to spare: the close runs here, as it always could.
    return PortAudio()->CloseStream(stream);
  }
  if (WaitClosed(*closer, kCloseLimit)) return closer->result;
  s.pendingClose = closer;
  letGo = true;
  return paTimedOut;
}

}  // namespace

int CloseRecordStream(TRecorderState &s) {
  if (s.writer.joinable()) StopRecording(s);
  s.testToneActive.store(false, std::memory_order_release);
  int rc = paNoError;
  bool letGo = false;
  if (s.stream) {
    rc = AudioLibraryReady() ? CloseWithin(s, letGo) : paNotInitialized;
    s.stream = nullptr;
  }
  if (letGo) {
    // The library still holds the stream, and a callback may come once the
    // device answers again: the gate stays with the stream, closed, and the
    // library is not terminated under it.
    if (s.gate) s.gate->Retire();
    s.gate = nullptr;
    AudioLibraryAbandonStream();
  }
  delete s.gate;
  s.gate = nullptr;
  FreeMeters(s);
  return rc;
}

bool RecordStreamStillClosing(TRecorderState &s) {
  if (!s.pendingClose) return false;
  if (!WaitClosed(*s.pendingClose, kCloseLimit)) return true;
  s.pendingClose.reset();
  return false;
}

bool RecordStreamGone(TRecorderState &s) {
  if (!s.stream || !AudioLibraryReady()) return false;
  // The library stops a running stream by itself only when its device or
  // audio server went away; the callback never ends it.
  if (PortAudio()->IsStreamActive(static_cast<PaStream *>(s.stream)) == 0) return true;
  const uint64_t n = s.callbacks.load(std::memory_order_acquire);
  const auto now = std::chrono::steady_clock::now();
  if (n != s.watchedCallbacks) {
    s.watchedCallbacks = n;
    s.watchedSince = now;
    return false;
  }
  return now - s.watchedSince > kStallLimit;
}

int AbandonRecordStream(TRecorderState &s) {
  if (s.gate) {
    s.gate->Retire();
    // The library may still hold the gate: it stays with the stream.
    s.gate = nullptr;
  }
  if (s.stream) {
    AudioLibraryAbandonStream();
    s.stream = nullptr;
  }
  s.testToneActive.store(false, std::memory_order_release);
  int result = wrNone;
  if (s.writer.joinable()) {
    // No callback will come to hand over the buffer it was filling: that
    // part of a stop is done here, and the writer drains the ring and ends.
    const uint32_t phase = s.phase.load(std::memory_order_acquire);
    if ((phase == rpRecording || phase == rpStopping) && s.cbRecording && !s.cbWaiting)
      HandOverCurrent(s);
    s.cbRecording = false;
    s.phase.store(rpIdle, std::memory_order_release);
    s.writer.join();
    result = s.writerResult.load(std::memory_order_acquire);
  }
  s.phase.store(rpIdle, std::memory_order_release);
  FreeMeters(s);
  return result;
}

double RecordStreamTime(const TRecorderState &s) {
  if (!s.stream || !AudioLibraryReady()) return 0.0;
  return PortAudio()->GetStreamTime(static_cast<PaStream *>(s.stream));
}

int RecordStreamCallback(const void *input, void *output, unsigned long frames,
                         const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user) {
  auto *s = static_cast<TRecorderState *>(user);
  if (!s || !input) return paAbort;
  s->callbacks.fetch_add(1, std::memory_order_release);
  if (frames == 0) return paContinue;
  if (output) PlayTone(*s, static_cast<uint8_t *>(output), frames);
  const auto *in = static_cast<const uint8_t *>(input);
  Meter(*s, in, frames);
  // A delivery past 4 billion frames is not a thing any host does; the
  // copy works on 32-bit counts.
  while (frames > 0) {
    const uint32_t k = uint32_t(std::min<unsigned long>(frames, UINT32_MAX));
    Record(*s, in, k);
    in += size_t(k) * s->frameBytes;
    frames -= k;
  }
  return paContinue;
}

void SetTestTone(TRecorderState &s, bool on, double level, double frequency, int16_t mask) {
  if (!on) {
    s.testToneActive.store(false, std::memory_order_release);
    return;
  }
  s.testToneActive.store(false, std::memory_order_release);
  if (!(level >= 0.0)) level = 0.0;  // also NaN
  s.toneLevel.store(std::min(level, 32767.0), std::memory_order_relaxed);
  s.toneFrequency.store(std::isfinite(frequency) ? frequency : 0.0, std::memory_order_relaxed);
  s.toneChannelMask.store(mask, std::memory_order_relaxed);
  s.toneCounter.store(0, std::memory_order_relaxed);
  s.testToneActive.store(true, std::memory_order_release);
}

int CreateRecordingFile(const std::string &base, std::string &name) {
  for (int n = 1; n <= 9999; ++n) {
    name = base + SnFormat("_%04d.wav", n);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool RecordingActive(const TRecorderState &s) {
  return s.phase.load(std::memory_order_acquire) != rpIdle || s.writer.joinable();
}

bool StartRecording(TRecorderState &s, const TWriterParams &params, int fd) {
  if (s.writer.joinable()) StopRecording(s);
  s.writerResult.store(wrNone, std::memory_order_relaxed);
  s.ring.lostBuffers.store(0, std::memory_order_relaxed);
  s.recordStartTime.store(RecordStreamTime(s), std::memory_order_relaxed);
  s.phase.store(rpStarting, std::memory_order_release);
  try {
    s.writer = std::thread([&s, params, fd] { WaveWriterThread(s, params, fd); });
  } catch (const std::system_error &) {
    uint32_t expected = rpStarting;
    if (!s.phase.compare_exchange_strong(expected, rpIdle)) s.phase.store(rpStopping);
    ::close(fd);
    ::unlink(params.fileName.c_str());
    return false;
  }
  return true;
}

int StopRecording(TRecorderState &s) {
  // A recording the callback has not begun yet ends at once; a running one
  // ends when the callback has handed over its last buffer.
  uint32_t expected = rpStarting;
  if (!s.phase.compare_exchange_strong(expected, rpIdle, std::memory_order_acq_rel) &&
      expected == rpRecording)
    s.phase.store(rpStopping, std::memory_order_release);
  if (s.writer.joinable()) s.writer.join();
  return s.writerResult.load(std::memory_order_acquire);
}

int WaveWriterThread(TRecorderState &s, TWriterParams p, int fd) {
  s.writerResult.store(wrNone, std::memory_order_release);
  const int container = ContainerBytes(p.bitDepth);
  const uint32_t blockAlign = uint32_t(p.channels) * uint32_t(container);
  if (p.channels == 0 || p.sampleRate == 0 || container == 0 || blockAlign != s.frameBytes ||
      uint64_t(blockAlign) * p.sampleRate > UINT32_MAX) {
    // Nothing is recorded; the ring is drained so the next recording starts clean.
    p.dataLimit = 0;
    fd = fd >= 0 ? (::close(fd), ::unlink(p.fileName.c_str()), -1) : -1;
    s.writerResult.store(wrBadParams, std::memory_order_release);
  }
  if (fd < 0 && s.writerResult.load(std::memory_order_relaxed) == wrNone)
    s.writerResult.store(wrCannotCreate, std::memory_order_release);

  TRiffFile riff;
  TRiffChunk riffChunk, dataChunk;
  uint64_t written = 0, limit = 0;
  bool writing = false;
  if (fd >= 0) {
    riff.Attach(fd, rmCreate);
    writing = BeginWaveFile(riff, riffChunk, dataChunk, p.bitDepth, p.sampleRate, p.channels,
                            p.channelMask) != 0;
    if (writing) {
      limit = RiffDataLimit(dataChunk.dataOffset, blockAlign);
      if (p.dataLimit) limit = std::min(limit, p.dataLimit / blockAlign * blockAlign);
    } else {
      s.writerResult.store(wrWriteError, std::memory_order_release);
    }
  }
  const bool headerWritten = writing;

  // Buffers in ring order; after a failure or at the size limit they are
  // still taken (and dropped), so the callback never waits on a full ring.
  TAudioRing &ring = s.ring;
  uint32_t c = ring.consumer.load(std::memory_order_relaxed);
  auto stopSeen = std::chrono::steady_clock::time_point();
  for (;;) {
    const uint32_t phase = s.phase.load(std::memory_order_acquire);
    TAudioBuffer &b = ring.buffers[c];
    const uint32_t state = b.state.load(std::memory_order_acquire);
    const bool gone = phase == rpStopping && stopSeen != decltype(stopSeen)() &&
                      std::chrono::steady_clock::now() - stopSeen > kHandOverLimit;
    if (state == bsReady || (gone && state == bsFilling)) {
      const uint64_t frames = state == bsReady ? b.valid.load(std::memory_order_relaxed)
                                               : b.produced.load(std::memory_order_relaxed);
      uint64_t bytes = frames * blockAlign;
      if (writing && bytes > 0) {
        if (written + bytes > limit) {
          bytes = limit - written;
          s.writerResult.store(wrSizeLimit, std::memory_order_release);
          writing = false;
        }
        if (!riff.Write(b.data.get(), bytes)) {
          s.writerResult.store(wrWriteError, std::memory_order_release);
          writing = false;
        } else {
          written += bytes;
        }
      }
      ring.Release(c);
      c = TAudioRing::Next(c);
      if (state == bsReady) continue;
    }
    if (phase == rpIdle) break;
    if (gone) {
      // The callback no longer runs: the ring starts over empty.
      for (TAudioBuffer &x : ring.buffers) x.state.store(bsFree, std::memory_order_relaxed);
      ring.producer.store(0, std::memory_order_relaxed);
      ring.consumer.store(0, std::memory_order_relaxed);
      s.phase.store(rpIdle, std::memory_order_release);
      break;
    }
    if (phase == rpStopping && stopSeen == decltype(stopSeen)())
      stopSeen = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWriterPoll);
  }

  if (fd < 0) return s.writerResult.load(std::memory_order_relaxed);
  // After a failed write the file ends at the last whole block that was
  // written (a block is the unit of the recording), and its header says so.
  if (!riff.Ok() && headerWritten) (void)::ftruncate(fd, off_t(dataChunk.dataOffset + written));
  bool ok = headerWritten && EndWaveFile(riff, riffChunk, dataChunk, blockAlign);
  if (!riff.Close()) ok = false;
  // A repaired header reaches the disk too.
  if (headerWritten && ::fdatasync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok && s.writerResult.load(std::memory_order_relaxed) == wrNone)
    s.writerResult.store(wrWriteError, std::memory_order_release);
  if (!headerWritten) ::unlink(p.fileName.c_str());
  return s.writerResult.load(std::memory_order_relaxed);
}
