#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/RawStream.h"
#include "framework/StdStream.h"
#include "tests/unit/streams/StreamTestUtil.h"

TEST(RawStream, PartialFrameAtTheEnd) {
  TTempDir dir;
  const std::string path = dir.File("r.raw");
  WriteBytes(path, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
  TRAWStream s;
  ASSERT_EQ(s.OpenRead(path.c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 2}), 1);
  // The file's size tells the whole frames to come; a written stream and
  // a FIFO know none.
  EXPECT_EQ(s.FramesAhead(), 2u);
  TSampleVector f = Frame({0, 0});
  EXPECT_EQ(s.ReadFrame(f), 1);
  EXPECT_EQ(s.FramesAhead(), 1u);
  EXPECT_EQ(s.ReadFrame(f), 1);
  EXPECT_EQ(f[1], 4);
  EXPECT_EQ(s.ReadFrame(f), 0);
  EXPECT_EQ(s.ReadFrame(f), 0);
  EXPECT_EQ(s.FramesAhead(), 0u);
  ASSERT_EQ(s.OpenWrite(dir.File("w.raw").c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 2}), 1);
  EXPECT_EQ(s.FramesAhead(), TAStream::kFramesUnknown);
  const std::string fifo = dir.File("f.raw");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR);  // keeps the read-open from waiting
  ASSERT_GE(writer, 0);
  ASSERT_EQ(s.OpenRead(fifo.c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 2}), 1);
  EXPECT_EQ(s.FramesAhead(), TAStream::kFramesUnknown);
  s.Close();
  close(writer);
}

TEST(RawStream, DepthsAndBytes) {
  TTempDir dir;
  const std::string path = dir.File("w.raw");
  TRAWStream s;
  for (int16_t bad : {0, -1, -16, 33, 64})
    EXPECT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = bad, .channels = 1}), 0) << bad;
  EXPECT_EQ(s.OpenRead(path.c_str(), {.sampleRate = 44100, .bitDepth = 0, .channels = 1}), 0);
  EXPECT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 0}), 0);

  struct Case {
    int16_t depth;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {8, {0, 255, 128}},
      {16, {0x00, 0x80, 0xFF, 0x7F, 0, 0}},
      {24, {0, 0, 0x80, 0xFF, 0xFF, 0x7F, 0, 0, 0}},
      {-64, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    const double lo = c.depth < 0 ? -1.0 : -std::ldexp(1.0, c.depth - 1);
    const double hi = c.depth < 0 ? 1.0 : std::ldexp(1.0, c.depth - 1) - 1;
    ASSERT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = c.depth, .channels = 3, .channelMask = 5}), 1);
    EXPECT_EQ(s.ChannelMask(), 5u);
    s.WriteFrame(Frame({lo, hi}));
    s.Close();
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.depth;
  }
}

TEST(RawStream, DiskFullIsAWriteError) {
  TRAWStream s;
  ASSERT_EQ(s.OpenWrite("/dev/full", {.sampleRate = 44100, .bitDepth = 16, .channels = 2}), 1);
  TSampleVector f = Frame({1, 2});
  for (int i = 0; i < 10; ++i) s.WriteFrame(f);
  EXPECT_FALSE(s.WriteFailed());  // still buffered
  s.Close();
  EXPECT_TRUE(s.WriteFailed());
}

// A directory opens for reading on Linux and then fails every read: both
// headerless inputs refuse it at the open. A read error later on is no end
// of the data: the frames before it are delivered, then the stream ends
// marked ReadFailed. The error is made by putting a directory's descriptor
// under the stream's open file.
TEST(HeaderlessInputs, DirectoryRefusedAndReadErrorFailsTheRead) {
  TTempDir dir;
  const TStreamFormat format{.sampleRate = 44100, .bitDepth = 16, .channels = 2};
  TRAWStream raw;
  EXPECT_EQ(raw.OpenRead(dir.path.c_str(), format), 0);
  TTABStream tab;
  EXPECT_EQ(tab.OpenRead(dir.path.c_str(), format), 0);
  const int broken = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(broken, 0);

  const std::string rawPath = dir.File("in.raw");
  WriteBytes(rawPath, std::vector<uint8_t>(3 << 20, 1));
  ASSERT_EQ(raw.OpenRead(rawPath.c_str(), format), 1);
  TSampleVector f = Frame({0, 0});
  ASSERT_EQ(raw.ReadFrame(f), 1);  // the first buffer is in
  ASSERT_GE(::dup2(broken, raw.fd), 0);
  uint64_t frames = 1;
  while (raw.ReadFrame(f)) ++frames;
  EXPECT_EQ(frames, raw.buffer.bytes / 4);
  EXPECT_TRUE(raw.ReadFailed());
  raw.Close();

  const std::string tabPath = dir.File("in.txt");
  {
    std::FILE *out = std::fopen(tabPath.c_str(), "w");
    for (int i = 0; i < 100000; ++i) std::fputs("1\t2\n", out);
    std::fclose(out);
  }
  ASSERT_EQ(tab.OpenRead(tabPath.c_str(), format), 1);
  ASSERT_EQ(tab.ReadFrame(f), 1);
  ASSERT_GE(::dup2(broken, fileno(tab.file)), 0);
  frames = 1;
  while (tab.ReadFrame(f)) {
    EXPECT_EQ(f[1], 2);
    ++frames;
  }
  EXPECT_LT(frames, 100000u);
  EXPECT_TRUE(tab.ReadFailed());
  tab.Close();
  // A whole file read to its end is no failure.
  ASSERT_EQ(tab.OpenRead(tabPath.c_str(), format), 1);
  for (frames = 0; tab.ReadFrame(f);) ++frames;
  EXPECT_EQ(frames, 100000u);
  EXPECT_FALSE(tab.ReadFailed());
  ::close(broken);
}

TEST(TabStream, Reading) {
  TTempDir dir;
  const std::string path = dir.File("t.txt");
  WriteBytes(path, {});
  {
    std::FILE *f = std::fopen(path.c_str(), "w");
    std::fputs("1.5 -2\nabc\n 3\t4\t5\t6\r\n\n-1e3,7\n", f);
    std::fclose(f);
  }
  TTABStream s;
  ASSERT_EQ(s.OpenRead(path.c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 3}), 1);
  TSampleVector f = Frame({9, 9, 9, 9});
  const double expect[][4] = {{1.5, -2, 0, 0}, {0, 0, 0, 0}, {3, 4, 5, 0}, {0, 0, 0, 0}, {-1000, 0, 0, 0}};
  for (const auto &e : expect) {
    ASSERT_EQ(s.ReadFrame(f), 1);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(f[c], e[c]) << c;
  }
  EXPECT_EQ(s.ReadFrame(f), 0);
  EXPECT_EQ(s.OpenRead(dir.File("none").c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 3}), 0);
}

// The line buffer holds 8000 characters; a line padded far past it (leading
// blanks, long digit runs) is still one frame, and the next line the next.
TEST(TabStream, LongLineIsOneFrame) {
  TTempDir dir;
  const std::string path = dir.File("long.txt");
  const std::string pad(20000, ' ');
  const std::string digits = "1." + std::string(9000, '0');
  {
    std::FILE *f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "%s7\t%s\t-3\n8\t9\t10\n%s", pad.c_str(), digits.c_str(), pad.c_str());
    std::fclose(f);
  }
  TTABStream s;
  ASSERT_EQ(s.OpenRead(path.c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 3}), 1);
  TSampleVector f = Frame({9, 9, 9});
  const double expect[][3] = {{7, 1, -3}, {8, 9, 10}, {0, 0, 0}};
  for (const auto &e : expect) {
    ASSERT_EQ(s.ReadFrame(f), 1);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(f[c], e[c]) << c;
  }
  EXPECT_EQ(s.ReadFrame(f), 0);
}

TEST(TabStream, Writing) {
  TTempDir dir;
  const std::string path = dir.File("w.txt");
  TTABStream s;
  ASSERT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 3}), 1);
  s.WriteFrame(Frame({1.5, -1.5, 40000}));
  s.WriteFrame(Frame({-0.4}));
  s.Close();
  EXPECT_EQ(ReadText(path), "2\t-2\t40000\n0\t0\t0\n");

  // A full-scale float scaled to 32 bits stays positive.
  ASSERT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = 32, .channels = 2}), 1);
  s.WriteFrame(Frame({2147483648.0, -1e12}));
  s.Close();
  EXPECT_EQ(ReadText(path), "2147483647\t-2147483648\n");

  for (int16_t depth : {-32, -64}) {
    ASSERT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = depth, .channels = 3}), 1);
    s.WriteFrame(Frame({0.1, -2.5e-300}));
    // Negative zero keeps its sign, as "%.20lg" prints it.
    s.WriteFrame(Frame({-0.0, 0.0, -0.0}));
    s.Close();
    EXPECT_EQ(ReadText(path),
              "0.10000000000000000555\t-2.4999999999999999798e-300\t0\n-0\t0\t-0\n");
  }
}

TEST(StdStream, HexCoding) {
  char out[17] = {};
  HexEncodeDouble(1.0, out);
  EXPECT_STREQ(out, "000000000000F03F");
  double v = 0;
  EXPECT_EQ(HexDecodeDouble("000000000000f03f", v), 0);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(HexDecodeDouble("0000000000000080", v), 0);
  EXPECT_TRUE(std::signbit(v) && v == 0.0);
  EXPECT_EQ(HexDecodeDouble("000000000000F0\n", v), 1);
  EXPECT_EQ(HexDecodeDouble("00000000", v), 1);
  EXPECT_EQ(HexDecodeDouble("zz0000000000F03F", v), 0);  // stray characters count 0
  EXPECT_EQ(v, 1.0);
}

namespace {
// Points the standard stream at a temporary file for one test.
struct TStdFiles {
  std::FILE *file = std::tmpfile();
  ~TStdFiles() {
    TSTDStream::inputFile = TSTDStream::outputFile = nullptr;
    std::fclose(file);
  }
  std::string Text() {
    std::fflush(file);
    std::rewind(file);
    std::string s;
    for (int c; (c = std::fgetc(file)) != EOF;) s += char(c);
    return s;
  }
  void Set(const std::string &text) {
    std::fputs(text.c_str(), file);
    std::rewind(file);
  }
};
}  // namespace

TEST(StdStream, RoundTrip) {
  TStdFiles io;
  TSTDStream::outputFile = io.file;
  {
    TSTDStream w;
    ASSERT_EQ(w.OpenWrite({.sampleRate = 44100, .bitDepth = 16, .channels = 2, .channelMask = 3}), 1);
    w.WriteFrame(Frame({40000, -0.0}));
    w.WriteFrame(Frame({0.5}));
    w.Close();
  }
  const std::string text = io.Text();
  EXPECT_EQ(text,
            "#STD.AUD.OPEN: 44100 16 2 X00000003\n"
            "#STD.AUD.DATA:000000000088E3400000000000000080\n"
            "#STD.AUD.DATA:000000000000E03F0000000000000000\n"
            "#STD.AUD.CLOSE\n");

  TStdFiles in;
  in.Set("banner line\n\n" + text + "#STD.AUD.DATA:000000000000F03F\n");
  TSTDStream::inputFile = in.file;
  TSTDStream r;
  ASSERT_EQ(r.OpenRead(), 1);
  EXPECT_EQ(r.SampleRate(), 44100u);
  EXPECT_EQ(r.BitDepth(), 16);
  EXPECT_EQ(r.Channels(), 2);
  EXPECT_EQ(r.ChannelMask(), 3u);
  TSampleVector f = Frame({9, 9, 9});
  ASSERT_EQ(r.ReadFrame(f), 1);
  EXPECT_EQ(f[0], 40000);
  EXPECT_TRUE(std::signbit(f[1]));
  EXPECT_EQ(f[2], 0);
  ASSERT_EQ(r.ReadFrame(f), 1);
  EXPECT_EQ(r.ReadFrame(f), 0);  // the closing line ends the stream
  ASSERT_EQ(r.ReadFrame(f), 1);  // further reads scan on
  EXPECT_EQ(f[0], 1.0);
  EXPECT_EQ(f[1], 0.0);
  EXPECT_EQ(r.ReadFrame(f), 0);
}

// A last line without its line end is read as it stands, wherever the lines
// before it left the buffer.
TEST(StdStream, LastLineWithoutLineEnd) {
  const std::string open = "#STD.AUD.OPEN: 48000 16 1\n";
  const std::string data = "#STD.AUD.DATA:000000000000F03F";
  struct Case {
    std::string text;
    int frames;
    bool failed;
  } cases[] = {
      {open + data + "\n#STD.AUD.CLOSE", 1, false},
      // Not a data line, though its end, moved to the front, brings a
      // data tag to where the line began.
      {open + std::string(open.size(), 'x') + data, 0, true},
  };
  for (const Case &c : cases) {
    TStdFiles in;
    in.Set(c.text);
    TSTDStream::inputFile = in.file;
    TSTDStream r;
    ASSERT_EQ(r.OpenRead(), 1) << c.text;
    TSampleVector f = Frame({0});
    int frames = 0;
    while (r.ReadFrame(f)) ++frames;
    EXPECT_EQ(frames, c.frames) << c.text;
    EXPECT_EQ(r.ReadFailed(), c.failed) << c.text;
  }
}

TEST(StdStream, OpeningLines) {
  struct Case {
    const char *text;
    int ok;
    uint32_t mask;
  } cases[] = {
      {"#STD.AUD.OPEN: 48000 -32 1\n", 1, 0},
      {"#STD.AUD.OPEN: 48000 24 6 0x3f\n", 1, 0x3F},
      {"#STD.AUD.OPEN: 48000 24\n", 0, 0},
      {"#STD.AUD.OPEN: 0 16 2\n", 0, 0},
      {"#STD.AUD.OPEN: 44100 0 2\n", 0, 0},
      {"#STD.AUD.OPEN: 44100 16 0\n", 0, 0},
      {"#STD.AUD.OPEN: 44100 40 2\n", 0, 0},
      {"#STD.AUD.OPEN: 44100 16 60000\n", 0, 0},
      {"no opening line\n", 0, 0},
      // The last line of the input may lack its line end.
      {"banner\n#STD.AUD.OPEN: 48000 16 1 X4", 1, 4},
  };
  for (const Case &c : cases) {
    TStdFiles in;
    in.Set(c.text);
    TSTDStream::inputFile = in.file;
    TSTDStream r;
    EXPECT_EQ(r.OpenRead(), c.ok) << c.text;
    EXPECT_EQ(r.ChannelMask(), c.mask) << c.text;
  }
}

// A kind that moves one frame at a time still moves blocks: reading ends
// after the frame at which the stop flag is found set, writing stores a
// block of another channel count as WriteFrame stores such a frame.
TEST(TabStream, BlocksFrameByFrame) {
  TTempDir dir;
  const std::string path = dir.File("b.txt");
  {
    std::FILE *f = std::fopen(path.c_str(), "w");
    for (int i = 0; i < 10; ++i) std::fprintf(f, "%d\t%d\n", i, -i);
    std::fclose(f);
  }
  const TStreamFormat format{.sampleRate = 44100, .bitDepth = 16, .channels = 2};
  TTABStream s;
  ASSERT_EQ(s.OpenRead(path.c_str(), format), 1);
  std::vector<double> block(20, 9.0);
  TStopFlag stop = 0;
  ASSERT_EQ(s.ReadFrames(block.data(), 3, &stop), 3u);
  EXPECT_EQ(block[4], 2.0);
  EXPECT_EQ(block[5], -2.0);
  stop = 1;
  ASSERT_EQ(s.ReadFrames(block.data(), 5, &stop), 1u);
  EXPECT_EQ(block[0], 3.0);
  EXPECT_EQ(s.ReadFrames(block.data(), 10), 6u);
  EXPECT_EQ(s.ReadFrames(block.data(), 10), 0u);
  EXPECT_EQ(s.framesRead.load(), 10u);

  const std::string out = dir.File("o.txt");
  TTABStream w;
  ASSERT_EQ(w.OpenWrite(out.c_str(), format), 1);
  const double three[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(w.WriteFrames(three, 2, 3), 2u);
  const double two[] = {7, 8};
  EXPECT_EQ(w.WriteFrames(two, 1), 1u);
  w.Close();
  TTABStream r;
  ASSERT_EQ(r.OpenRead(out.c_str(), format), 1);
  TSampleVector f = Frame({0, 0});
  const double expect[][2] = {{1, 2}, {4, 5}, {7, 8}};
  for (const auto &e : expect) {
    ASSERT_EQ(r.ReadFrame(f), 1);
    EXPECT_EQ(f[0], e[0]);
    EXPECT_EQ(f[1], e[1]);
  }
  EXPECT_EQ(r.ReadFrame(f), 0);
}
