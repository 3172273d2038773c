#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <portaudio.h>
#include <thread>
#include <vector>

#include "framework/DeviceStream.h"

namespace {

// A device stream whose rings are driven by the test instead of an audio
// server: the test plays the callback's part on its own thread.
class TRingStream : public TASIOStream {
public:
  explicit TRingStream(uint32_t ms) : TASIOStream(ms) {}
  void OpenRings(int32_t mode, uint32_t rate, int16_t depth, uint16_t channelCount) {
    framesPerBuffer = bufferMs ? rate * bufferMs / 1000 : rate;
    FinishOpen(mode, {.sampleRate = rate, .bitDepth = depth, .channels = channelCount},
               channelCount * SampleFormatSize(BitsToSampleFormat(depth)), nullptr);
    PrepareBuffers(mode);
  }
  using TASIOStream::FinishPlaying;
};

// Plays a device that records the frames 1..`total` in deliveries of 3,
// a few milliseconds apart, and then stops calling back for good, as one
// whose audio server died does.
std::thread RecordThenDie(TRingStream &s, int total) {
  return std::thread([&s, total] {
    std::vector<int16_t> in(total);
    for (int i = 0; i < total; ++i) in[i] = int16_t(i + 1);
    for (int i = 0; i < total; i += 3) {
      EXPECT_EQ(s.OnRecordBuffer(std::min(3, total - i), in.data() + i), paContinue);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
}

// The frames the stream delivers until it ends, or `most` of them, first
// channel only.
std::vector<int> ReadAll(TRingStream &s, size_t most = SIZE_MAX) {
  TSampleVector f;
  f.Resize(1);
  std::vector<int> got;
  while (got.size() < most && s.ReadFrame(f)) got.push_back(int(f[0]));
  return got;
}

std::vector<int> CountFrom(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

TSampleVector Frame(double v) {
  TSampleVector f;
  f.Resize(1);
  f[0] = v;
  return f;
}

// Plays `total` frames of a 16-bit mono stream whose values count up from 1
// while a second thread calls the play callback, and returns every sample
// the callback put out that was not silence.
std::vector<int16_t> PlayCounting(uint32_t total) {
  TRingStream s(1000);
  s.OpenRings(omWrite, 10, 16, 1); // buffers of 10 frames
  std::atomic<bool> stop{false};
  std::vector<int16_t> played;
  std::thread device([&] {
    int16_t out[3];
    while (!stop.load()) {
      EXPECT_EQ(s.OnPlayBuffer(3, out), paContinue);
      for (int16_t v : out)
        if (v) played.push_back(v);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (uint32_t i = 1; i <= total; ++i) EXPECT_EQ(s.WriteFrame(Frame(i)), 1);
  s.FinishPlaying();
  stop = true;
  device.join();
  EXPECT_EQ(s.framesWritten.load(), total);
  s.Close();
  return played;
}

} // namespace

TEST(DeviceStream, FormatsOfTheDepths) {
  EXPECT_EQ(BitsToSampleFormat(-32), paFloat32);
  EXPECT_EQ(BitsToSampleFormat(8), paUInt8);
  EXPECT_EQ(BitsToSampleFormat(12), paInt16);
  EXPECT_EQ(BitsToSampleFormat(24), paInt24);
  EXPECT_EQ(BitsToSampleFormat(32), paInt32);
  for (int depth : {-64, 0, -16, 33}) EXPECT_EQ(BitsToSampleFormat(depth), 0u) << depth;
  EXPECT_EQ(SampleFormatSize(paInt24), 3);
  EXPECT_EQ(SampleFormatSize(paInt8), 1);
  EXPECT_EQ(SampleFormatSize(0), 0);
}

TEST(DeviceStream, BufferLength) {
  EXPECT_EQ(TASIOStream(0).bufferMs, 0u);
  EXPECT_EQ(TASIOStream(100).bufferMs, 100u);
  EXPECT_EQ(TASIOStream(5000).bufferMs, 1000u);
}

// Every frame plays exactly once, in order: a whole number of buffers that
// laps the ring (the fifth second lands in buffer 0 while buffer 1 still
// holds the second one), a partial last buffer, and less than one buffer.
TEST(DeviceStream, PlayRingPlaysEveryFrameOnce) {
  for (uint32_t total : {50u, 45u, 3u}) {
    const std::vector<int16_t> played = PlayCounting(total);
    ASSERT_EQ(played.size(), total) << total;
    for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(played[i], int16_t(i + 1)) << total;
  }
}

TEST(DeviceStream, UnderrunPlaysSilenceOfTheFormat) {
  for (int16_t depth : {8, 16}) {
    TRingStream s(1000);
    s.OpenRings(omWrite, 10, depth, 2);
    std::vector<uint8_t> out(4 * s.FrameBytes(), 0x55);
    EXPECT_EQ(s.OnPlayBuffer(4, out.data()), paContinue);
    for (uint8_t b : out) EXPECT_EQ(b, depth == 8 ? 0x80 : 0x00) << depth;
    EXPECT_EQ(s.OnPlayBuffer(4, nullptr), paAbort);
    EXPECT_EQ(s.LostBuffers(), 0u); // nothing played yet: no loss
    s.Deactivate();
    EXPECT_EQ(s.OnPlayBuffer(4, out.data()), paComplete);
  }
}

// A gap in the middle of playing is a lost buffer of the output device.
TEST(DeviceStream, PlayUnderrunIsCounted) {
  TRingStream s(1000);
  s.OpenRings(omWrite, 10, 16, 1);
  for (int i = 1; i <= 10; ++i) s.WriteFrame(Frame(i));
  int16_t out[10];
  s.OnPlayBuffer(10, out);
  EXPECT_EQ(out[9], 10);
  s.OnPlayBuffer(5, out); // starved
  s.OnPlayBuffer(5, out); // the same gap
  EXPECT_EQ(s.LostBuffers(), 1u);
  for (int i = 1; i <= 10; ++i) s.WriteFrame(Frame(i));
  s.OnPlayBuffer(10, out);
  s.OnPlayBuffer(1, out);
  EXPECT_EQ(s.LostBuffers(), 2u);
  s.FinishPlaying();
  s.OnPlayBuffer(10, out); // silence after the end is no loss
  EXPECT_EQ(s.LostBuffers(), 2u);
}

TEST(DeviceStream, RecordingStoppedEarlyDeliversWhatWasRecorded) {
  TRingStream s(1000);
  s.OpenRings(omRead, 10, 16, 1);
  std::vector<int16_t> in(25);
  for (int i = 0; i < 25; ++i) in[i] = int16_t(i + 1);
  EXPECT_EQ(s.OnRecordBuffer(25, in.data()), paContinue);
  s.Deactivate();
  EXPECT_EQ(s.OnRecordBuffer(5, in.data()), paComplete);
  TSampleVector f;
  f.Resize(2);
  for (int i = 1; i <= 25; ++i) {
    ASSERT_EQ(s.ReadFrame(f), 1) << i;
    EXPECT_EQ(f[0], i);
    EXPECT_EQ(f[1], 0.0); // beyond the stream's channels
  }
  EXPECT_EQ(s.ReadFrame(f), 0);
  EXPECT_EQ(s.framesRead.load(), 25u);
  EXPECT_EQ(s.OnRecordBuffer(5, nullptr), paAbort);
}

// A device that stops calling back in the middle of a buffer: once the wait
// for it runs out, the reader gets the full buffers and the partial one, in
// order, and then the end with a read error.
TEST(DeviceStream, RecordingOfAStoppedDeviceKeepsThePartialBuffer) {
  TRingStream s(1000);
  s.OpenRings(omRead, 10, 16, 1); // buffers of 10 frames
  std::thread device = RecordThenDie(s, 25);
  // The full buffers come while the device records.
  EXPECT_EQ(ReadAll(s, 20), CountFrom(1, 20));
  device.join();
  EXPECT_EQ(ReadAll(s), CountFrom(21, 25));
  EXPECT_TRUE(s.ReadFailed());
  EXPECT_EQ(s.framesRead.load(), 25u);
  EXPECT_EQ(s.LostBuffers(), 0u);
  TSampleVector f;
  f.Resize(1);
  EXPECT_EQ(s.ReadFrame(f), 0);
  s.Close();
}

// On a duplex device whose playing side noticed the stop first (its ring is
// full and nothing plays it), the recording side still reads out what was
// recorded, unread full buffers and the partial one, and ends.
TEST(DeviceStream, DuplexStoppedWhilePlayingKeepsTheRecording) {
  TRingStream s(1000);
  s.OpenRings(omDuplex, 10, 16, 1);
  std::thread device = RecordThenDie(s, 37);
  device.join();
  for (int i = 1; i <= 40; ++i) ASSERT_EQ(s.WriteFrame(Frame(i)), 1) << i;
  EXPECT_EQ(s.WriteFrame(Frame(41)), 0); // after the wait runs out
  EXPECT_TRUE(s.WriteFailed());
  EXPECT_EQ(ReadAll(s), CountFrom(1, 37));
  EXPECT_EQ(s.LostBuffers(), 0u);
  s.Close();
}

// A reader that falls behind loses whole buffers; what it reads is intact
// and in order, and every lost buffer is counted once.
TEST(DeviceStream, RecordOverrunLosesWholeBuffers) {
  TRingStream s(1000);
  s.OpenRings(omRead, 10, 16, 1);
  std::vector<int16_t> in(100);
  for (int i = 0; i < 100; ++i) in[i] = int16_t(i + 1);
  s.OnRecordBuffer(60, in.data()); // frames 41..60 find no free buffer
  EXPECT_EQ(s.LostBuffers(), 2u);
  TSampleVector f;
  f.Resize(1);
  for (int i = 1; i <= 10; ++i) {
    ASSERT_EQ(s.ReadFrame(f), 1);
    EXPECT_EQ(f[0], i);
  }
  // Buffer 0 is free again: recording resumes there with 61..70; 71 finds
  // buffer 1 still unread, which starts the third lost buffer.
  s.OnRecordBuffer(10, in.data() + 60);
  EXPECT_EQ(s.LostBuffers(), 2u);
  s.OnRecordBuffer(5, in.data() + 70);
  EXPECT_EQ(s.LostBuffers(), 3u);
  s.Deactivate();
  s.OnRecordBuffer(1, in.data());
  std::vector<int> got;
  while (s.ReadFrame(f)) got.push_back(int(f[0]));
  std::vector<int> want;
  for (int i = 11; i <= 40; ++i) want.push_back(i);
  for (int i = 61; i <= 70; ++i) want.push_back(i);
  EXPECT_EQ(got, want);
}

TEST(DeviceStream, RecordingMetersInTheCallback) {
  TRingStream s(1000);
  ASSERT_EQ(s.SetMeters(4, 10), 1);
  s.OpenRings(omRead, 10, 16, 2);
  const int16_t in[] = {100, -200, -300, 50};
  s.OnRecordBuffer(2, in);
  TSampleVector rms, peak;
  s.GetInputLevels(rms, peak);
  ASSERT_EQ(peak.Count(), 2u);
  EXPECT_EQ(peak[0], 300);
  EXPECT_EQ(peak[1], 200);
  EXPECT_NEAR(rms[0], std::sqrt((100.0 * 100 + 300.0 * 300) / 4), 1e-9);
}

TEST(DeviceStream, OpenWithoutLibraryOrDeviceFails) {
  TASIOStream s(0);
  EXPECT_EQ(s.OpenRead(0, {.sampleRate = 48000, .bitDepth = 16, .channels = 2}), 0);
  EXPECT_EQ(s.lastError, paInvalidDevice);
  EXPECT_EQ(s.OpenMode(), omClosed);
  EXPECT_EQ(s.Channels(), 0);
  EXPECT_EQ(s.OpenWrite(-1, {.sampleRate = 48000, .bitDepth = 16, .channels = 2}), 0);
  EXPECT_EQ(s.lastError, paInvalidDevice);
  TSampleVector f;
  f.Resize(2);
  EXPECT_EQ(s.ReadFrame(f), 0);
  EXPECT_EQ(s.WriteFrame(f), 0);
  EXPECT_EQ(s.Close(), 1);
}

TEST(NullStream, TakesMetersAndDiscards) {
  TNULLStream s;
  ASSERT_EQ(s.SetMeters(2, 48000), 1);
  ASSERT_EQ(s.OpenWrite({.sampleRate = 48000, .bitDepth = 0, .channels = 3}), 1);
  EXPECT_EQ(s.BitDepth(), -32);
  EXPECT_EQ(s.FrameBytes(), 12u);
  EXPECT_EQ(s.OpenMode(), omWrite);
  TSampleVector f;
  f.Resize(3);
  f[0] = 0.5;
  f[1] = -0.25;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(s.WriteFrame(f), 1);
  EXPECT_EQ(s.framesWritten.load(), 1000u);
  TSampleVector rms, peak;
  s.GetOutputLevels(rms, peak);
  EXPECT_EQ(peak[0], 0.5);
  EXPECT_EQ(peak[1], 0.25);
  EXPECT_EQ(s.ReadFrame(f), 0);
  EXPECT_EQ(s.LostBuffers(), 0u);
  EXPECT_EQ(s.Close(), 1);
  EXPECT_EQ(s.Close(), 1);
  EXPECT_EQ(s.WriteFrame(f), 0);
  EXPECT_EQ(s.OpenWrite({.sampleRate = 48000, .bitDepth = 16, .channels = 2}), 1);
  EXPECT_EQ(s.FrameBytes(), 4u);
  EXPECT_EQ(s.OpenWrite({.sampleRate = 48000, .bitDepth = 33, .channels = 2}), 0);
  EXPECT_EQ(s.OpenWrite({.sampleRate = 0, .bitDepth = 16, .channels = 2}), 0);
}
