#include "framework/PipeStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string UniqueName(const char *tag) {
  static std::atomic<int> counter{0};
  return std::string("SnPipeStream-") + tag + "-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

// Waits until a writer listens on the name (readers never wait by themselves).
void WaitForWriter(const std::string &name) {
  for (int i = 0; i < 5000 && !SnPipeServed(name); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(SnPipeServed(name));
}

TSampleVector Frame(std::initializer_list<double> values) {
  TSampleVector v;
  v.Resize(uint32_t(values.size()));
  uint32_t i = 0;
  for (double x : values) v[i++] = x;
  return v;
}

std::vector<uint8_t> Header(uint32_t rate, int16_t depth, uint16_t channels, uint32_t mask) {
  std::vector<uint8_t> h(kPipeHeaderBytes);
  EncodePipeHeader({.sampleRate = rate, .bitDepth = depth, .channels = channels, .channelMask = mask},
                   h.data());
  return h;
}

// A raw writer that sends exactly `bytes` to the first reader and hangs up.
struct TRawWriter {
  std::string name = UniqueName("raw");
  TPipe pipe;
  std::thread thread;
  explicit TRawWriter(std::vector<uint8_t> bytes) {
    EXPECT_TRUE(pipe.Create(name));
    thread = std::thread([this, bytes = std::move(bytes)] {
      if (pipe.Accept() && !bytes.empty()) pipe.Write(bytes.data(), bytes.size());
      pipe.Close();
    });
  }
  ~TRawWriter() { thread.join(); }
};

}  // namespace

TEST(PipeHeader, StereoSixteenBitBytesOnTheWire) {
  auto h = Header(44100, 16, 2, 0x3);
  EXPECT_EQ(h, (std::vector<uint8_t>{0x44, 0xAC, 0, 0, 0x10, 0, 0x02, 0, 0x03, 0, 0, 0}));
  auto f = Header(96000, -32, 1, 0);
  TStreamFormat back;
  ASSERT_TRUE(DecodePipeHeader(f.data(), back));
  EXPECT_EQ(back.sampleRate, 96000u);
  EXPECT_EQ(back.bitDepth, -32);
  EXPECT_EQ(back.channels, 1u);
}

TEST(PipeHeader, OnlyCarriableFormatsAreAccepted) {
  struct {
    uint32_t rate;
    int16_t depth;
    uint16_t channels;
    bool ok;
  } cases[] = {
      {44100, 16, 2, true},    {1, 1, 1, true},        {48000, 32, 8191, true},
      {48000, -64, 1, true},   {0, 16, 2, false},      {44100, 16, 0, false},
      {44100, 16, 8192, false}, {44100, 16, 65535, false}, {44100, 0, 2, false},
      {44100, 33, 2, false},   {44100, -16, 2, false}, {44100, -33, 2, false},
  };
  for (const auto &k : cases) {
    TStreamFormat h;
    EXPECT_EQ(DecodePipeHeader(Header(k.rate, k.depth, k.channels, 0).data(), h), k.ok)
        << k.rate << " " << k.depth << " " << k.channels;
  }
}

TEST(PipeStream, ReaderWithoutWriterFailsAtOnce) {
  // A reader that waited for a writer would hang here.
  TPIPStream reader;
  EXPECT_EQ(reader.OpenRead(("\\\\.\\pipe\\" + UniqueName("none")).c_str()), 0);
  EXPECT_EQ(reader.OpenMode(), omClosed);
}

TEST(PipeStream, FramesCrossExactlyAndTheReaderStopsAtTheLastWholeFrame) {
  const std::string name = "\\\\.\\pipe\\" + UniqueName("frames");
  TPIPStream writer;
  std::thread w([&] {
    ASSERT_EQ(writer.OpenWrite(name.c_str(), {.sampleRate = 48000, .bitDepth = 24, .channels = 3, .channelMask = 0x7}), 1);
    // Out-of-range and fractional values cross unchanged; a short frame is
    // padded with 0.0, a long one cut to the stream's channels.
    writer.WriteFrame(Frame({8388607.0, -8388608.0, 1e9}));
    writer.WriteFrame(Frame({0.25, -1.5}));
    writer.WriteFrame(Frame({1, 2, 3, 4, 5}));
    writer.Close();
  });
  WaitForWriter(name);
  TPIPStream reader;
  ASSERT_EQ(reader.OpenRead(name.c_str()), 1);
  EXPECT_EQ(reader.SampleRate(), 48000u);
  EXPECT_EQ(reader.BitDepth(), 24);
  EXPECT_EQ(reader.Channels(), 3u);
  EXPECT_EQ(reader.ChannelMask(), 0x7u);
  EXPECT_EQ(reader.FrameBytes(), 24u) << "a 24-bit stream still carries doubles";
  EXPECT_EQ(reader.FramesAhead(), TAStream::kFramesUnknown) << "only the end tells";
  TSampleVector f;
  f.Resize(4);
  std::vector<std::vector<double>> got;
  while (reader.ReadFrame(f)) got.push_back({f[0], f[1], f[2], f[3]});
  w.join();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::vector<double>{8388607.0, -8388608.0, 1e9, 0}));
  EXPECT_EQ(got[1], (std::vector<double>{0.25, -1.5, 0, 0}));
  EXPECT_EQ(got[2], (std::vector<double>{1, 2, 3, 0}));
  EXPECT_FALSE(reader.ReadFailed());
  EXPECT_EQ(reader.framesRead.load(), 3u);
}

// Frame and block transfers mixed on both ends, across many pipe blocks.
TEST(PipeStream, ManyBlocksKeepTheirOrder) {
  const std::string name = UniqueName("blocks");
  const uint32_t frames = 3 * (kPipeBlockBytes / 16) + 5;  // three full blocks and a rest
  std::thread w([&] {
    TPIPStream writer;
    ASSERT_EQ(writer.OpenWrite(name.c_str(), {.sampleRate = 44100, .bitDepth = -64, .channels = 2}), 1);
    TSampleVector f;
    f.Resize(2);
    std::vector<double> run;
    for (uint32_t i = 0; i < frames;) {
      if ((i / 1000) % 2 == 0) {
        f[0] = i;
        f[1] = -double(i);
        writer.WriteFrame(f);
        ++i;
      } else {
        run.clear();
        for (uint32_t k = 0; k < 1000 && i < frames; ++k, ++i) {
          run.push_back(i);
          run.push_back(-double(i));
        }
        EXPECT_EQ(writer.WriteFrames(run.data(), uint32_t(run.size() / 2)), run.size() / 2);
      }
    }
    EXPECT_EQ(writer.framesWritten.load(), frames);
    writer.Close();
    EXPECT_FALSE(writer.WriteFailed());
  });
  WaitForWriter(name);
  TPIPStream reader;
  ASSERT_EQ(reader.OpenRead(name.c_str()), 1);
  TSampleVector f;
  f.Resize(2);
  std::vector<double> run(2 * 777);
  uint32_t n = 0;
  bool ordered = true;
  for (bool block = false;; block = !block) {
    if (block) {
      const uint32_t got = reader.ReadFrames(run.data(), 777);
      if (got == 0) break;
      for (uint32_t k = 0; k < got; ++k, ++n)
        ordered = ordered && run[2 * k] == n && run[2 * k + 1] == -double(n);
    } else {
      if (!reader.ReadFrame(f)) break;
      ordered = ordered && f[0] == n && f[1] == -double(n);
      ++n;
    }
  }
  w.join();
  EXPECT_EQ(n, frames);
  EXPECT_EQ(reader.framesRead.load(), frames);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(reader.ReadFrames(run.data(), 777), 0u);
}

TEST(PipeStream, BadOrShortHeadersAreRefused) {
  std::vector<std::vector<uint8_t>> cases = {
      {},
      {0x44, 0xAC, 0, 0, 0x10},
      {0x44, 0xAC, 0, 0, 0x10, 0, 0x02, 0, 0, 0, 0},  // 11 bytes
      Header(0, 16, 2, 0),
      Header(44100, 16, 0, 0),
      Header(44100, 16, 8192, 0),
      Header(44100, 0, 2, 0),
      Header(44100, 48, 2, 0),
      Header(44100, -8, 2, 0),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TRawWriter raw(cases[i]);
    TPIPStream reader;
    EXPECT_EQ(reader.OpenRead(raw.name.c_str()), 0) << "case " << i;
    EXPECT_EQ(reader.OpenMode(), omClosed);
  }
}

// What a raw peer sends after the header: frames of doubles, directly, then
// the end mark or nothing. Both end the data cleanly (a writer that sends
// plain frames and no mark is read whole, whatever its first sample); any
// other part of a frame at the end is a cut transfer. The whole frames that
// came are kept in every case.
TEST(PipeStream, TheEndMarkOrNothingEndsTheDataCleanly) {
  constexpr uint32_t kFrame = 16;  // two channels of doubles
  constexpr uint32_t kFull = kPipeBlockBytes / kFrame;
  struct TBytes {
    std::vector<uint8_t> v;
    // Frames numbered from 0: (base + k, -k).
    TBytes &Frames(uint32_t count, double base = 0.0) {
      for (uint32_t k = 0; k < count; ++k) {
        const double f[2] = {base + k, -double(k)};
        const uint8_t *p = reinterpret_cast<const uint8_t *>(f);
        v.insert(v.end(), p, p + kFrame);
      }
      return *this;
    }
    TBytes &Bytes(std::string text) {
      v.insert(v.end(), text.begin(), text.end());
      return *this;
    }
    TBytes &Cut(size_t n) {
      v.resize(v.size() - n);
      return *this;
    }
  };
  auto start = [] { return TBytes{Header(8000, 16, 2, 0)}; };
  struct {
    const char *what;
    TBytes bytes;
    double base;
    uint32_t frames;
    bool failed;
  } cases[] = {
      {"no frames, the mark", start().Bytes("END!"), 0, 0, false},
      {"no frames, no mark", start(), 0, 0, false},
      {"plain frames from 0.0", start().Frames(3, 0.0), 0.0, 3, false},
      {"plain frames from 0.5", start().Frames(3, 0.5), 0.5, 3, false},
      {"plain frames from 1.0", start().Frames(3, 1.0), 1.0, 3, false},
      {"frames and the mark", start().Frames(3).Bytes("END!"), 0, 3, false},
      {"a buffer's frames, no mark", start().Frames(kFull), 0, kFull, false},
      {"a buffer's frames and the mark", start().Frames(kFull).Bytes("END!"), 0, kFull, false},
      {"more than a buffer and the mark", start().Frames(kFull + 3).Bytes("END!"), 0, kFull + 3, false},
      {"more than a buffer, no mark", start().Frames(kFull + 3), 0, kFull + 3, false},
      {"killed holding a frame's last byte", start().Frames(3).Cut(1), 0, 2, true},
      {"killed past a buffer", start().Frames(kFull + 3).Cut(1), 0, kFull + 2, true},
      {"killed inside a frame", start().Frames(3).Cut(7), 0, 2, true},
      {"a part-frame the size of the mark", start().Frames(3).Bytes("ENDX"), 0, 3, true},
      {"the mark cut short", start().Frames(3).Bytes("END"), 0, 3, true},
      {"the mark and more", start().Frames(3).Bytes("END!!"), 0, 3, true},
  };
  for (auto &k : cases) {
    TRawWriter raw(k.bytes.v);
    TPIPStream reader;
    ASSERT_EQ(reader.OpenRead(raw.name.c_str()), 1) << k.what;
    TSampleVector f;
    f.Resize(2);
    uint32_t n = 0;
    bool ordered = true;
    for (; reader.ReadFrame(f); ++n) ordered = ordered && f[0] == k.base + n && f[1] == -double(n);
    EXPECT_EQ(n, k.frames) << k.what;
    EXPECT_TRUE(ordered) << k.what;
    EXPECT_EQ(reader.ReadFailed(), k.failed) << k.what;
    reader.Close();
  }
}

// The suite's writer sends the header, the frames' doubles directly and the
// end mark, however its data divides into buffers and whichever way it was
// written: a reader that takes whole frames and drops a trailing part-frame
// sees the frames unshifted.
TEST(PipeStream, TheWriterSendsHeaderFramesAndTheEndMark) {
  for (uint32_t frames : {0u, 1u, 5u, uint32_t(kPipeBlockBytes / 8), uint32_t(kPipeBlockBytes / 8 + 1),
                          uint32_t(2 * kPipeBlockBytes / 8 + 7)}) {
    const std::string name = UniqueName("wire");
    std::vector<double> values(frames);
    for (uint32_t i = 0; i < frames; ++i) values[i] = i % 3 ? 0.5 * i : 0.0;
    std::thread w([&] {
      TPIPStream writer;
      ASSERT_EQ(writer.OpenWrite(name.c_str(), {.sampleRate = 8000, .bitDepth = 16, .channels = 1}), 1);
      // A run, then frame by frame, then a run.
      const uint32_t a = frames / 3, b = frames / 3 + (frames > 1 ? 1 : 0);
      writer.WriteFrames(values.data(), a);
      for (uint32_t i = a; i < b; ++i) writer.WriteFrame(Frame({values[i]}));
      writer.WriteFrames(values.data() + b, frames - b);
      writer.Close();
      EXPECT_FALSE(writer.WriteFailed());
    });
    WaitForWriter(name);
    TPipe raw;
    ASSERT_TRUE(raw.Connect(name));
    std::vector<uint8_t> got;
    for (;;) {
      uint8_t chunk[65536];
      const size_t n = raw.Read(chunk, sizeof chunk);
      got.insert(got.end(), chunk, chunk + n);
      if (n < sizeof chunk) break;
    }
    w.join();
    std::vector<uint8_t> want = Header(8000, 16, 1, 0);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(values.data());
    want.insert(want.end(), p, p + values.size() * sizeof(double));
    want.insert(want.end(), kPipeEndMark, kPipeEndMark + kPipeEndMarkBytes);
    EXPECT_EQ(got.size(), want.size()) << frames << " frames";
    EXPECT_TRUE(got == want) << frames << " frames";
  }
}

// A writer killed while it waits for more audio has left its last frame's
// last byte unsent, so the reader fails the transfer instead of taking the
// cut stream for a whole one, and keeps the whole frames that came.
TEST(PipeStream, AKilledWriterFailsTheReader) {
  constexpr uint32_t kFull = kPipeBlockBytes / 16;
  for (uint32_t frames : {1u, 3u, kFull, kFull + 1, kFull + 5, 2 * kFull}) {
    const std::string name = UniqueName("killed");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      TPIPStream writer;
      if (writer.OpenWrite(name.c_str(), {.sampleRate = 8000, .bitDepth = 16, .channels = 2}) != 1) _exit(1);
      std::vector<double> run(2 * size_t(frames));
      for (uint32_t i = 0; i < frames; ++i) run[2 * i] = i, run[2 * i + 1] = -double(i);
      writer.WriteFrames(run.data(), frames - 1);
      writer.WriteFrame(Frame({double(frames - 1), -double(frames - 1)}));
      // Written; killed before it closes.
      (void)!write(ready[1], "w", 1);
      for (;;) pause();
    }
    close(ready[1]);
    WaitForWriter(name);
    TPIPStream reader;
    ASSERT_EQ(reader.OpenRead(name.c_str()), 1);
    uint32_t n = 0;
    bool ordered = true;
    std::thread r([&] {
      TSampleVector f;
      f.Resize(2);
      for (; reader.ReadFrame(f); ++n) ordered = ordered && f[0] == n && f[1] == -double(n);
    });
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    r.join();
    // Only the first frame of a buffer goes out before the buffer is full,
    // and every send lacks its last byte.
    const uint32_t whole = frames / kFull * kFull;
    const uint32_t sent = whole == frames ? frames - 1 : whole;
    EXPECT_EQ(n, sent) << frames << " frames";
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(reader.ReadFailed()) << frames << " frames";
  }
}

// A writer dropped without Close (an owner that forgot it) still sends its
// last frames and the end mark: the reader sees a clean end.
TEST(PipeStream, WriterDroppedWithoutCloseEndsCleanly) {
  const std::string name = UniqueName("drop");
  std::thread w([&] {
    auto writer = std::make_unique<TPIPStream>();
    ASSERT_EQ(writer->OpenWrite(name.c_str(), {.sampleRate = 8000, .bitDepth = 16, .channels = 1}), 1);
    for (double v : {1.0, 2.0, 3.0}) writer->WriteFrame(Frame({v}));
    std::unique_ptr<TAStream> dropped = std::move(writer);
  });
  WaitForWriter(name);
  TPIPStream reader;
  ASSERT_EQ(reader.OpenRead(name.c_str()), 1);
  TSampleVector f;
  f.Resize(1);
  std::vector<double> got;
  while (reader.ReadFrame(f)) got.push_back(f[0]);
  w.join();
  EXPECT_EQ(got, (std::vector<double>{1, 2, 3}));
  EXPECT_FALSE(reader.ReadFailed());
}

TEST(PipeStream, WriterWhoseReaderWentAwayKeepsAWriteError) {
  const std::string name = UniqueName("gone");
  std::thread r([&] {
    WaitForWriter(name);
    TPIPStream reader;
    ASSERT_EQ(reader.OpenRead(name.c_str()), 1);
  });  // the reader closes after the header
  TPIPStream writer;
  ASSERT_EQ(writer.OpenWrite(name.c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 2}), 1);
  r.join();
  TSampleVector f;
  f.Resize(2);
  for (uint32_t i = 0; i < 4 * kPipeBlockBytes / 16 && !writer.WriteFailed(); ++i) writer.WriteFrame(f);
  writer.Close();
  EXPECT_TRUE(writer.WriteFailed());
}

TEST(PipeStream, RefusedNamesAndFormatsFailTheOpen) {
  TPIPStream writer;
  EXPECT_EQ(writer.OpenWrite("\\\\server\\pipe\\x", {.sampleRate = 44100, .bitDepth = 16, .channels = 2}), 0);
  EXPECT_EQ(writer.OpenWrite(UniqueName("fmt").c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 8192}), 0);
  EXPECT_EQ(writer.OpenWrite(UniqueName("fmt").c_str(), {.sampleRate = 0, .bitDepth = 16, .channels = 2}), 0);
  EXPECT_EQ(writer.OpenMode(), omClosed);
  TPIPStream reader;
  EXPECT_EQ(reader.OpenRead("\\\\server\\pipe\\x"), 0);
}
