// The recorder's pipeline without a device: the callback driven with
// synthetic buffers (by the test, or by a thread standing in for the audio
// server), the ring, the writer thread and the files it writes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <portaudio.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "framework/AudioDevices.h"
#include "gui/SnCapture/DlgDeviceParams.h"
#include "gui/SnCapture/Recorder.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t LE32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// 2 channels of 32-bit integers: channel 0 counts the frames the "device"
// delivered, channel 1 is the negated count, so every frame in a file tells
// which one it was.
void RampFrames(std::vector<int32_t> &buffer, uint32_t first, uint32_t n) {
  buffer.resize(size_t(n) * 2);
  for (uint32_t i = 0; i < n; ++i) {
    buffer[2 * i] = int32_t(first + i);
    buffer[2 * i + 1] = -int32_t(first + i);
  }
}

// Stands in for the audio server: calls the callback from its own thread
// with deliveries of a ramp, 200 frames a millisecond, until stopped.
class TFakeDevice {
public:
  TFakeDevice(TRecorderState &s, uint32_t framesPerCall) : state(s), n(framesPerCall) {
    thread = std::thread([this] {
      std::vector<int32_t> in;
      while (!stop.load()) {
        RampFrames(in, next.load(), n);
        RecordStreamCallback(in.data(), nullptr, n, nullptr, 0, &state);
        next.fetch_add(n);
        std::this_thread::sleep_for(std::chrono::microseconds(5 * n));
      }
    });
  }
  ~TFakeDevice() { Stop(); }
  // Frames delivered so far.
  uint32_t Delivered() const { return next.load(); }
  void WaitFor(uint32_t frames) const {
    while (next.load() < frames) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    stop.store(true);
    if (thread.joinable()) thread.join();
  }

private:
  TRecorderState &state;
  uint32_t n;
  std::atomic<uint32_t> next{0};
  std::atomic<bool> stop{false};
  std::thread thread;
};

TWriterParams RampParams(const std::string &name) {
  TWriterParams p;
  p.sampleRate = 48000;
  p.channels = 2;
  p.bitDepth = 32;
  p.fileName = name;
  return p;
}

// The frames of a 2-channel 32-bit file after a 44-byte header, checked to
// be one unbroken run of the ramp; returns the count.
size_t CheckRampFile(const std::string &name) {
  const std::vector<uint8_t> b = ReadFile(name);
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return 0;
  EXPECT_EQ(LE32(b, 4), b.size() - 8);
  EXPECT_EQ(LE32(b, 40), b.size() - 44);
  const size_t frames = (b.size() - 44) / 8;
  int32_t first = 0;
  for (size_t i = 0; i < frames; ++i) {
    int32_t c0, c1;
    std::memcpy(&c0, &b[44 + 8 * i], 4);
    std::memcpy(&c1, &b[48 + 8 * i], 4);
    if (i == 0) first = c0;
    if (c0 != first + int32_t(i) || c1 != -c0) {
      ADD_FAILURE() << "frame " << i << " holds " << c0 << ", " << c1 << " after " << first;
      break;
    }
  }
  return frames;
}

}  // namespace

TEST(CapturePipeline, BufferCapacities) {
  const struct {
    uint32_t rate;
    uint16_t channels;
    int16_t depth;
    uint32_t capacity, bytes;
  } cases[] = {
      {44100, 2, 16, 44032, 176128}, {48000, 2, 16, 47104, 188416}, {8000, 1, 8, 7168, 7168},
      {96000, 8, -32, 95232, 3047424}, {44100, 3, 24, 44032, 396288},
      // Below 1024 Hz the rate's low bits would leave no room at all.
      {1000, 2, 16, 1024, 4096}, {1, 1, 16, 1024, 2048},
  };
  for (const auto &c : cases) {
    TRecorderState s;
    ASSERT_EQ(PrepareRecorder(s, c.rate, c.channels, c.depth), 0) << c.rate;
    EXPECT_EQ(s.capacity, c.capacity) << c.rate;
    EXPECT_EQ(s.ring.bufferBytes, c.bytes) << c.rate;
    EXPECT_EQ(s.rmsLevels.Count(), c.channels);
    EXPECT_EQ(s.peakLevels.Count(), c.channels);
  }
}

TEST(CapturePipeline, OpenChecksAndTheirCodes) {
  TRecorderState s;
  EXPECT_EQ(PrepareRecorder(s, 0, 2, 16), paInvalidSampleRate);
  EXPECT_EQ(PrepareRecorder(s, 44100, 0, 16), paInvalidChannelCount);
  EXPECT_EQ(PrepareRecorder(s, 44100, 2, -64), paInvalidFlag);
  EXPECT_EQ(PrepareRecorder(s, 44100, 2, 0), paInvalidFlag);
  EXPECT_EQ(PrepareRecorder(s, 44100, 2, 33), paInvalidFlag);
  // Without an initialised library no device exists: the device check comes first.
  ASSERT_FALSE(AudioLibraryReady());
  EXPECT_EQ(OpenRecordStream(s, 0, 0, 0, -64), paInvalidDevice);
  EXPECT_EQ(CheckRecordFormat(44100, 0, 2, 16), paInvalidDevice);
  EXPECT_EQ(CheckRecordFormat(44100, -1, 2, 16), paInvalidDevice);
  EXPECT_EQ(CloseRecordStream(s), paNoError);
}

TEST(CapturePipeline, ToneSamplesPerFormat) {
  // Level 10000 at 440 Hz and 44100 Hz on the first of two channels; the
  // other channel is silent.
  const uint32_t n = 100;
  auto tone = [](uint32_t k) { return std::sin(2 * M_PI * 440 * k / 44100) * 10000 / 32767; };
  const int16_t depths[] = {8, 16, 24, 32, -32};
  for (int16_t depth : depths) {
    TRecorderState s;
    ASSERT_EQ(PrepareRecorder(s, 44100, 2, depth), 0);
    const size_t sb = s.frameBytes / 2;
    std::vector<uint8_t> in(n * s.frameBytes), out(n * s.frameBytes, 0x55);
    SetTestTone(s, true, 10000, 440, 1);
    ASSERT_EQ(RecordStreamCallback(in.data(), out.data(), n, nullptr, 0, &s), paContinue);
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t *c0 = &out[k * s.frameBytes], *c1 = c0 + sb;
      const double v = tone(k);
      switch (depth) {
        case 8:
          EXPECT_EQ(c0[0], uint8_t(int(128 + 127 * v))) << k;
          EXPECT_EQ(c1[0], 128) << k;
          break;
        case 16: {
          int16_t x, y;
          std::memcpy(&x, c0, 2);
          std::memcpy(&y, c1, 2);
          EXPECT_EQ(x, int16_t(std::trunc(10000 * std::sin(2 * M_PI * 440 * k / 44100)))) << k;
          EXPECT_EQ(y, 0);
          break;
        }
        case 24: {
          const int32_t want = int32_t(v * 8388607);
          EXPECT_EQ(c0[0], uint8_t(want)) << k;
          EXPECT_EQ(c0[1], uint8_t(want >> 8)) << k;
          EXPECT_EQ(c0[2], uint8_t(want >> 16)) << k;
          EXPECT_EQ(c1[0] | c1[1] | c1[2], 0);
          break;
        }
        case 32: {
          int32_t x;
          std::memcpy(&x, c0, 4);
          EXPECT_EQ(x, int32_t(v * 2147483647.0)) << k;
          break;
        }
        default: {
          float x, y;
          std::memcpy(&x, c0, 4);
          std::memcpy(&y, c1, 4);
          EXPECT_EQ(x, float(v)) << k;
          EXPECT_EQ(y, 0.0f);
        }
      }
    }
    // The phase goes on across calls and restarts when the tone is switched on again.
    EXPECT_EQ(s.toneCounter.load(), n);
    SetTestTone(s, false, 0, 0, 0);
    RecordStreamCallback(in.data(), out.data(), n, nullptr, 0, &s);
    const uint8_t silence = depth == 8 ? 0x80 : 0;
    for (uint8_t b : out) ASSERT_EQ(b, silence) << depth;
  }
}

TEST(CapturePipeline, ToneMaskAndLevelBounds) {
  TRecorderState s;
  ASSERT_EQ(PrepareRecorder(s, 48000, 3, -32), 0);
  std::vector<float> in(3 * 16), out(3 * 16);
  // -1: every channel. A level past full scale is held at full scale.
  SetTestTone(s, true, 1e9, 12000, -1);
  RecordStreamCallback(in.data(), out.data(), 16, nullptr, 0, &s);
  EXPECT_EQ(out[3 * 1 + 0], 1.0f);  // sin(pi/2) at a quarter of the rate
  EXPECT_EQ(out[3 * 1 + 1], 1.0f);
  EXPECT_EQ(out[3 * 1 + 2], 1.0f);
  // A mask bit counts modulo 32 and the mask is sign-extended: x8000 is
  // channel 15 and every channel from 16 on, so none of these three.
  SetTestTone(s, true, 32767, 12000, int16_t(0x8000));
  RecordStreamCallback(in.data(), out.data(), 16, nullptr, 0, &s);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  SetTestTone(s, true, -5, 12000, -1);  // held at 0
  RecordStreamCallback(in.data(), out.data(), 16, nullptr, 0, &s);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  SetTestTone(s, true, 32767, NAN, 4);
  RecordStreamCallback(in.data(), out.data(), 16, nullptr, 0, &s);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(CapturePipeline, MetersDecodeEveryFormat) {
  // One frame per format whose peak is known: 8-bit unsigned is centred,
  // 24-bit is sign-extended from three bytes.
  const struct {
    int16_t depth;
    std::vector<uint8_t> frame;
    double peak0, peak1;
  } cases[] = {
      {8, {0x00, 0xFF}, 128, 127},
      {16, {0x00, 0x80, 0xFF, 0x7F}, 32768, 32767},
      {24, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}, 1, 8388608},
      {32, {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00}, 2147483648.0, 1},
      {-32, {0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x80, 0x3E}, 0.5, 0.25},
  };
  for (const auto &c : cases) {
    TRecorderState s;
    ASSERT_EQ(PrepareRecorder(s, 8000, 2, c.depth), 0);
    RecordStreamCallback(c.frame.data(), nullptr, 1, nullptr, 0, &s);
    EXPECT_EQ(s.peakLevels.Get(0), c.peak0) << c.depth;
    EXPECT_EQ(s.peakLevels.Get(1), c.peak1) << c.depth;
    EXPECT_GT(s.rmsLevels.Get(1), 0.0) << c.depth;
  }
  TRecorderState s;
  EXPECT_EQ(RecordStreamCallback(nullptr, nullptr, 1, nullptr, 0, &s), paAbort);
  EXPECT_EQ(RecordStreamCallback(&s, nullptr, 1, nullptr, 0, nullptr), paAbort);
}

TEST(CapturePipeline, RingKeepsOrderAndNeverOverwritesATakenBuffer) {
  // No writer runs: four deliveries fill the ring, and everything after
  // that is dropped and counted, never written over the buffers waiting.
  TRecorderState s;
  ASSERT_EQ(PrepareRecorder(s, 1024, 2, 32), 0);
  s.phase.store(rpStarting);
  std::vector<int32_t> in;
  // One delivery larger than three buffers, split across them.
  RampFrames(in, 0, 3 * 1024 + 100);
  RecordStreamCallback(in.data(), nullptr, 3 * 1024 + 100, nullptr, 0, &s);
  EXPECT_EQ(s.phase.load(), rpRecording);
  RampFrames(in, 3 * 1024 + 100, 924 + 1024 + 10);
  RecordStreamCallback(in.data(), nullptr, 924 + 1024 + 10, nullptr, 0, &s);
  EXPECT_EQ(s.ring.lostBuffers.load(), 2u);  // a whole buffer's worth, then 10 more frames
  for (uint32_t b = 0; b < 4; ++b) {
    ASSERT_EQ(s.ring.buffers[b].state.load(), bsReady) << b;
    ASSERT_EQ(s.ring.buffers[b].valid.load(), 1024u) << b;
    int32_t first;
    std::memcpy(&first, s.ring.buffers[b].data.get(), 4);
    EXPECT_EQ(first, int32_t(b * 1024)) << b;
  }
  // Once the writer frees the first buffer the callback goes on in it.
  s.ring.Release(0);
  RampFrames(in, 9000, 1030);
  RecordStreamCallback(in.data(), nullptr, 1030, nullptr, 0, &s);
  EXPECT_EQ(s.ring.lostBuffers.load(), 2u);
  int32_t first;
  std::memcpy(&first, s.ring.buffers[0].data.get(), 4);
  EXPECT_EQ(first, 9000 + 1014);  // the rest of the second lost buffer was dropped first
}

TEST(CapturePipeline, RecordingsThroughTheWriter) {
  // Short (less than one buffer), several laps of the ring, and deliveries
  // larger than a buffer: each file is one unbroken run of frames, and the
  // next recording starts with none of the last one's frames.
  TTempDir dir;
  TRecorderState s;
  ASSERT_EQ(PrepareRecorder(s, 48000, 2, 32), 0);
  // A buffer holds 47104 frames, about 235 ms of the stand-in device.
  const struct {
    uint32_t perCall;
    uint32_t frames;  // delivered after the recording began
  } runs[] = {{64, 0}, {4096, 2 * 47104 + 5000}, {50000, 3 * 47104}, {100, 100}};
  for (const auto &r : runs) {
    TFakeDevice device(s, r.perCall);
    std::string name;
    const int fd = CreateRecordingFile(dir.File("take"), name);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(StartRecording(s, RampParams(name), fd));
    // Wait until the callback has begun, then let it deliver.
    while (s.phase.load() == rpStarting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device.WaitFor(device.Delivered() + r.frames);
    EXPECT_EQ(StopRecording(s), wrNone);
    device.Stop();
    EXPECT_FALSE(RecordingActive(s));
    const size_t frames = CheckRampFile(name);
    EXPECT_GE(frames, r.frames) << name;
    EXPECT_EQ(s.ring.lostBuffers.load(), 0u);
    // Every buffer is free again for the next recording.
    for (const TAudioBuffer &b : s.ring.buffers) EXPECT_EQ(b.state.load(), bsFree);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("take_0004.wav")));
}

TEST(CapturePipeline, AnAbandonedStreamKeepsEveryFrameThatCame) {
  // The device stops calling back in the middle of a buffer (its audio
  // server died): abandoning the stream ends the recording with every frame
  // delivered since it began, the partial buffer included.
  TTempDir dir;
  TRecorderState s;
  ASSERT_EQ(PrepareRecorder(s, 48000, 2, 32), 0);
  TFakeDevice device(s, 100);
  std::string name;
  const int fd = CreateRecordingFile(dir.File("take"), name);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(StartRecording(s, RampParams(name), fd));
  while (s.phase.load() == rpStarting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  device.WaitFor(device.Delivered() + 47104 + 5000);
  device.Stop();
  EXPECT_EQ(AbandonRecordStream(s), wrNone);
  EXPECT_FALSE(RecordingActive(s));
  EXPECT_EQ(s.rmsLevels.Count(), 0u);
  const size_t frames = CheckRampFile(name);
  const std::vector<uint8_t> b = ReadFile(name);
  ASSERT_GT(frames, 47104u);
  EXPECT_EQ(LE32(b, 44) + frames, device.Delivered());
}

TEST(CapturePipeline, HeaderFormsByteForByte) {
  TTempDir dir;
  const uint8_t pcm16[] = {'R', 'I', 'F', 'F', 36 + 8, 0, 0, 0, 'W', 'A', 'V', 'E',
                           'f', 'm', 't', ' ', 16, 0, 0, 0,
                           1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                           'd', 'a', 't', 'a', 8, 0, 0, 0};
  const uint8_t float32[] = {'R', 'I', 'F', 'F', 38 + 16, 0, 0, 0, 'W', 'A', 'V', 'E',
                             'f', 'm', 't', ' ', 18, 0, 0, 0,
                             3, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xDC, 5, 0, 8, 0, 32, 0, 0, 0,
                             'd', 'a', 't', 'a', 16, 0, 0, 0};
  const uint8_t ext24[] = {'R', 'I', 'F', 'F', 60 + 36, 0, 0, 0, 'W', 'A', 'V', 'E',
                           'f', 'm', 't', ' ', 40, 0, 0, 0,
                           0xFE, 0xFF, 6, 0, 0x80, 0xBB, 0, 0, 0x00, 0x2F, 0x0D, 0, 18, 0, 24, 0,
                           22, 0, 24, 0, 0x3F, 0, 0, 0,
                           1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71,
                           'd', 'a', 't', 'a', 36, 0, 0, 0};
  const struct {
    uint32_t rate;
    uint16_t channels;
    int16_t depth;
    uint32_t mask;
    const uint8_t *header;
    size_t size;
  } cases[] = {{44100, 2, 16, 0, pcm16, sizeof pcm16},
               {48000, 2, -32, 0, float32, sizeof float32},
               {48000, 6, 24, 0x3F, ext24, sizeof ext24}};
  for (const auto &c : cases) {
    TRecorderState s;
    ASSERT_EQ(PrepareRecorder(s, c.rate, c.channels, c.depth), 0);
    // Two frames of data, handed over as the callback's last buffer.
    s.phase.store(rpStarting);
    std::vector<uint8_t> in(2 * s.frameBytes, 0x11);
    RecordStreamCallback(in.data(), nullptr, 2, nullptr, 0, &s);
    std::string name;
    const int fd = CreateRecordingFile(dir.File("h"), name);
    TWriterParams p;
    p.sampleRate = c.rate;
    p.channels = c.channels;
    p.bitDepth = c.depth;
    p.channelMask = c.mask;
    p.fileName = name;
    std::thread writer([&] { WaveWriterThread(s, p, fd); });
    s.phase.store(rpStopping);
    RecordStreamCallback(in.data(), nullptr, 2, nullptr, 0, &s);  // hands over, goes idle
    writer.join();
    EXPECT_EQ(s.writerResult.load(), wrNone);
    const std::vector<uint8_t> file = ReadFile(name);
    ASSERT_EQ(file.size(), c.size + 2 * s.frameBytes) << name;
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + c.size),
              std::vector<uint8_t>(c.header, c.header + c.size))
        << name;
  }
}

TEST(CapturePipeline, NumberedFilesAreNeverOverwritten) {
  TTempDir dir;
  std::ofstream(dir.File("take_0001.wav")) << "keep";
  std::ofstream(dir.File("take_0003.wav")) << "keep";
  std::string name;
  int fd = CreateRecordingFile(dir.File("take"), name);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(name, dir.File("take_0002.wav"));
  fd = CreateRecordingFile(dir.File("take"), name);
  close(fd);
  EXPECT_EQ(name, dir.File("take_0004.wav"));
  EXPECT_EQ(ReadFile(dir.File("take_0001.wav")).size(), 4u);
  // All numbers taken.
  for (int n = 5; n <= 9999; ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%04d.wav", n);
    close(open(dir.File(std::string("take") + suffix).c_str(), O_CREAT | O_WRONLY, 0644));
  }
  errno = 0;
  EXPECT_EQ(CreateRecordingFile(dir.File("take"), name), -1);
  EXPECT_EQ(errno, EEXIST);
  // A directory that does not exist ends the search at once.
  EXPECT_EQ(CreateRecordingFile(dir.File("none/take"), name), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(CapturePipeline, WriterFailures) {
  TTempDir dir;
  // Bad parameters (a format other than the stream's) and a file that was
  // never created: nothing is written and the ring is drained all the same.
  {
    TRecorderState s;
    ASSERT_EQ(PrepareRecorder(s, 48000, 2, 32), 0);
    std::string name;
    TWriterParams p = RampParams("");
    p.bitDepth = 16;
    const int fd = CreateRecordingFile(dir.File("bad"), name);
    p.fileName = name;
    EXPECT_EQ(WaveWriterThread(s, p, fd), wrBadParams);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(WaveWriterThread(s, RampParams(name), -1), wrCannotCreate);
  }
  // The size limit: the recording ends at the last whole frame that fits,
  // with a valid header.
  {
    TRecorderState s;
    ASSERT_EQ(PrepareRecorder(s, 48000, 2, 32), 0);
    TFakeDevice device(s, 256);
    std::string name;
    const int fd = CreateRecordingFile(dir.File("limit"), name);
    TWriterParams p = RampParams(name);
    p.dataLimit = 20000;
    ASSERT_TRUE(StartRecording(s, p, fd));
    while (s.writerResult.load() == wrNone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(StopRecording(s), wrSizeLimit);
    EXPECT_EQ(CheckRampFile(name), 20000u / 8);
  }
  // A write that fails (the file size limit of the process standing in for
  // a full disk): the file ends at the last block written, and says so.
  {
    TRecorderState s;
    ASSERT_EQ(PrepareRecorder(s, 48000, 2, 32), 0);
    std::string name;
    const int fd = CreateRecordingFile(dir.File("full"), name);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 44 + 2 * 47104 * 8 + 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
      TFakeDevice device(s, 512);
      ASSERT_TRUE(StartRecording(s, RampParams(name), fd));
      while (s.writerResult.load() == wrNone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(StopRecording(s), wrWriteError);
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(CheckRampFile(name), 2 * 47104u);
    // The ring is free for the next recording, which works.
    for (const TAudioBuffer &b : s.ring.buffers) EXPECT_EQ(b.state.load(), bsFree);
    TFakeDevice device(s, 512);
    const int fd2 = CreateRecordingFile(dir.File("full"), name);
    ASSERT_TRUE(StartRecording(s, RampParams(name), fd2));
    while (s.phase.load() == rpStarting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device.WaitFor(device.Delivered() + 1000);
    EXPECT_EQ(StopRecording(s), wrNone);
    EXPECT_GT(CheckRampFile(name), 0u);
  }
}
