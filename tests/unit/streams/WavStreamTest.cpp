/*
 * Builds WAVE files byte by byte, writes them into a temporary directory, and checks what
 * TWAVStream accepts or refuses on open, the header it writes, how many frames it reads, and what
 * FixWaveSizes repairs. WaveFile lays out the RIFF, "fmt " and "data" chunks around a format body
 * that Fmt builds. With the default 16-byte body, the data size field sits at offset 40 and the
 * data starts at 44; the tests patch those offsets directly. Sizes of 3 and 4 GiB and more are
 * reached with sparse files made by ftruncate and pwrite, so the bulk is never written.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "framework/WavStream.h"
#include "framework/core/Errors.h"
#include "tests/unit/streams/StreamTestUtil.h"

namespace {
// A WAVE file with the given "fmt " body and data bytes.
std::vector<uint8_t> WaveFile(const std::vector<uint8_t> &fmt, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> f;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  auto tag = [&](const char *t) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(t[i]));
  };
  tag("RIFF");
  // RIFF size counts "WAVE" (4 bytes), both 8-byte chunk headers and both bodies; a 16-byte format
  // body with 36 data bytes gives 72, an 80-byte file.
  put32(uint32_t(4 + 8 + fmt.size() + 8 + data.size()));
  tag("WAVE");
  tag("fmt ");
  put32(uint32_t(fmt.size()));
  f.insert(f.end(), fmt.begin(), fmt.end());
  tag("data");
  put32(uint32_t(data.size()));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// Without `extra` the body is 16 bytes with no extension size field. With extra ≥ 0, a 16-bit
// extension size and `extra` bytes follow. With extra ≥ 22, the extensible fields are filled:
// valid bits, channel mask, then a subformat whose first two bytes are subTag and whose other 14
// bytes are fixed.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t align, uint16_t bits,
                         int extra = -1, uint16_t subTag = 1, uint32_t mask = 0) {
  std::vector<uint8_t> f(16);
  auto put16 = [&](size_t at, uint16_t v) { f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  // The byte rate is written as rate × block alignment, so it always agrees with the other fields.
  put16(0, tag), put16(2, ch), put32(4, rate), put32(8, rate * align), put16(12, align);
  put16(14, bits);
  if (extra >= 0) {
    // For example, extra 22 gives a 40-byte body, the size of the extensible form.
    f.resize(size_t(18 + extra));
    put16(16, uint16_t(extra));
    if (extra >= 22) {
      put16(18, bits), put32(20, mask), put16(24, subTag);
      static const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
      std::memcpy(&f[26], tail, 14);
    }
  }
  return f;
}
}  // namespace

// dataAt follows the written format body: 44 for the plain 16-byte body, 46 when an 18-byte float
// body is used, and 68 for the 40-byte extensible body (12 + 8 + 40 + 8). Depth 0 is written as
// 32-bit float.
TEST(WavStream, HeaderLayoutByDepthAndMask) {
  TTempDir dir;
  struct Case {
    int16_t depth;
    uint32_t mask;
    size_t dataAt;
    uint16_t tag;
    uint16_t bits;
    int16_t openedDepth;
  } cases[] = {
      {16, 0, 44, 1, 16, 16},       {16, 3, 68, 0xFFFE, 16, 16}, {-32, 0, 46, 3, 32, -32},
      {0, 0, 46, 3, 32, -32},       {-64, 4, 68, 0xFFFE, 64, -64}, {12, 0, 44, 1, 12, 12},
  };
  for (const Case &c : cases) {
    const std::string path = dir.File("h.wav");
    TWAVStream s;
    ASSERT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = c.depth, .channels = 2, .channelMask = c.mask}), 1);
    EXPECT_EQ(s.BitDepth(), c.openedDepth);
    s.WriteFrame(Frame({1, -1}));
    s.Close();
    const std::vector<uint8_t> b = ReadBytes(path);
    ASSERT_EQ(b.size(), c.dataAt + s.FrameBytes() + 0 + size_t(2 * ContainerBytes(c.openedDepth)));
    // The RIFF size is the file length minus its own 8-byte chunk header.
    EXPECT_EQ(LE32(b, 4), b.size() - 8);
    // Offset 20 is the format tag, just past the 12-byte RIFF header and the 8-byte "fmt " header;
    // offset 34 is bits per sample.
    EXPECT_EQ(LE16(b, 20), c.tag);
    EXPECT_EQ(LE16(b, 34), c.bits);
    EXPECT_EQ(LE32(b, c.dataAt - 4), uint32_t(2 * ContainerBytes(c.openedDepth)));
    EXPECT_EQ(std::memcmp(&b[c.dataAt - 8], "data", 4), 0);
    if (c.tag == 0xFFFE) {
      EXPECT_EQ(LE32(b, 40), c.mask);
      // In the extensible body, offset 44 holds the first two subformat bytes: 3 for float data, 1
      // for integer data.
      EXPECT_EQ(LE16(b, 44), c.depth < 0 ? 3 : 1);
    }
    // The reader takes the same format from it (the values of every
    // depth come back in the table of stream kinds).
    TWAVStream r;
    ASSERT_EQ(r.OpenRead(path.c_str()), 1);
    EXPECT_EQ(r.BitDepth(), c.openedDepth);
    EXPECT_EQ(r.ChannelMask(), c.mask);
    EXPECT_EQ(r.FramesAhead(), 1u);
  }
}

// A refused format is caught before any file is made; a path whose directory does not exist fails
// at the open.
TEST(WavStream, RefusedWritesCreateNoFile) {
  TTempDir dir;
  const std::string path = dir.File("no.wav");
  TWAVStream s;
  EXPECT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = 33, .channels = 2}), 0);
  EXPECT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 0, .bitDepth = 16, .channels = 2}), 0);
  EXPECT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 0}), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(s.OpenWrite(dir.File("missing/x.wav").c_str(), {.sampleRate = 44100, .bitDepth = 16, .channels = 2}), 0);
}

// Block alignment may be larger than channels × container bytes ("padded block") but not smaller
// ("short", 0). Integer depths need tag 1 or an extensible subformat, and float needs 32 or 64
// bits.
TEST(WavStream, HeaderValidation) {
  TTempDir dir;
  struct Case {
    const char *what;
    std::vector<uint8_t> fmt;
    int ok;
    int16_t depth;
  } cases[] = {
      {"pcm16", Fmt(1, 2, 44100, 4, 16), 1, 16},
      {"12 bit in 2 bytes", Fmt(1, 2, 44100, 4, 12), 1, 12},
      {"padded block", Fmt(1, 1, 8000, 4, 16), 1, 16},
      {"block alignment 0", Fmt(1, 2, 44100, 0, 16), 0, 0},
      {"block alignment short", Fmt(1, 2, 44100, 2, 16), 0, 0},
      {"24 bit in 2 bytes", Fmt(1, 1, 44100, 2, 24), 0, 0},
      {"no channels", Fmt(1, 0, 44100, 2, 16), 0, 0},
      {"rate 0", Fmt(1, 1, 0, 2, 16), 0, 0},
      {"bits 0", Fmt(1, 1, 44100, 2, 0), 0, 0},
      {"bits 40", Fmt(1, 1, 44100, 8, 40), 0, 0},
      {"tag 2", Fmt(2, 1, 44100, 2, 16), 0, 0},
      {"float", Fmt(3, 1, 44100, 4, 32, 0), 1, -32},
      {"float in 2 bytes", Fmt(3, 1, 44100, 2, 16, 0), 0, 0},
      {"extensible float 64", Fmt(0xFFFE, 1, 44100, 8, 64, 22, 3, 4), 1, -64},
      {"extensible pcm 24", Fmt(0xFFFE, 6, 48000, 18, 24, 22, 1, 0x3F), 1, 24},
      {"extensible extra 18", Fmt(0xFFFE, 1, 44100, 2, 16, 18), 0, 0},
      {"short fmt", std::vector<uint8_t>(14, 1), 0, 0},
  };
  for (const Case &c : cases) {
    const std::string path = dir.File("v.wav");
    WriteBytes(path, WaveFile(c.fmt, std::vector<uint8_t>(36, 0)));
    TWAVStream s;
    EXPECT_EQ(s.OpenRead(path.c_str()), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(s.BitDepth(), c.depth) << c.what;
      TSampleVector f;
      f.Resize(s.Channels());
      int frames = 0;
      while (s.ReadFrame(f)) ++frames;
      // Every accepted case reads 36 / FrameBytes whole frames, rounded down: 4-byte stereo 16-bit
      // frames give 9, and 18-byte six-channel 24-bit frames give 2.
      EXPECT_EQ(frames, int(36 / s.FrameBytes())) << c.what;
    } else {
      // A refused header leaves the stream closed, not half open.
      EXPECT_EQ(s.OpenMode(), omClosed);
    }
  }
  // A RIFF/WAVE header with no chunks after it is refused, as is a file that does not exist.
  WriteBytes(dir.File("x.wav"), {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
  TWAVStream s;
  EXPECT_EQ(s.OpenRead(dir.File("x.wav").c_str()), 0);
  EXPECT_EQ(s.OpenRead(dir.File("none.wav").c_str()), 0);
}

TEST(WavStream, PartialAndTruncatedData) {
  TTempDir dir;
  const std::string path = dir.File("p.wav");
  // Ten data bytes of a stereo 16-bit file: two whole frames.
  std::vector<uint8_t> data = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
  WriteBytes(path, WaveFile(Fmt(1, 2, 44100, 4, 16), data));
  TWAVStream s;
  ASSERT_EQ(s.OpenRead(path.c_str()), 1);
  // The frames still to come, known from the header before any read.
  EXPECT_EQ(s.FramesAhead(), 2u);
  TSampleVector f = Frame({0, 0});
  EXPECT_EQ(s.ReadFrame(f), 1);
  EXPECT_EQ(s.FramesAhead(), 1u);
  EXPECT_EQ(s.ReadFrame(f), 1);
  // The second frame starts at data byte 4; bytes 3,0 decode to 3. The last two bytes, half a
  // frame, are never delivered.
  EXPECT_EQ(f[0], 3);
  EXPECT_EQ(s.ReadFrame(f), 0);
  EXPECT_EQ(s.FramesAhead(), 0u);
  EXPECT_EQ(s.framesRead.load(), 2u);

  // A data chunk that declares more than the file holds ends at the last
  // whole frame.
  std::vector<uint8_t> file = WaveFile(Fmt(1, 2, 44100, 4, 16), std::vector<uint8_t>(4000, 7));
  // Removing 2001 of the 4000 declared bytes leaves 1999; 499 frames of 4 bytes use 1996 of them,
  // and the last 3 are dropped.
  file.resize(file.size() - 2001);
  WriteBytes(path, file);
  ASSERT_EQ(s.OpenRead(path.c_str()), 1);
  int frames = 0;
  while (s.ReadFrame(f)) ++frames;
  EXPECT_EQ(frames, 499);
}

TEST(WavStream, StreamContract) {
  TTempDir dir;
  const std::string path = dir.File("c.wav");
  TWAVStream s;
  // Meters can be set only while the stream is closed: after the open the call returns 0, and the
  // window stays 4.
  EXPECT_EQ(s.SetMeters(4, 10), 1);
  ASSERT_EQ(s.OpenWrite(path.c_str(), {.sampleRate = 8000, .bitDepth = 16, .channels = 3}), 1);
  EXPECT_EQ(s.SetMeters(1, 1), 0);
  EXPECT_EQ(s.RmsWindow(), 4u);
  s.WriteFrame(Frame({100, -200, 0}));
  s.WriteFrame(Frame({1, 2}));  // the third channel is written as 0
  s.WriteFrame(Frame({1, 2, 3, 4}));
  EXPECT_EQ(s.framesWritten.load(), 3u);
  s.Close();
  EXPECT_EQ(s.Close(), 1);
  EXPECT_EQ(s.OpenMode(), omClosed);
  EXPECT_EQ(s.FullScale(), 1u);
  TSampleVector rms, peak;
  // Peaks are absolute maxima per channel: channel 1 saw −200, giving 200, and channel 2 saw 0, 0
  // and 3. The value 4 in the third frame had no channel to go to.
  s.GetOutputLevels(rms, peak);  // the last levels survive Close
  ASSERT_EQ(peak.Count(), 3u);
  EXPECT_EQ(peak[0], 100);
  EXPECT_EQ(peak[1], 200);
  EXPECT_EQ(peak[2], 3);

  ASSERT_EQ(s.OpenRead(path.c_str()), 1);
  // On reading 16-bit data, full scale is 2^15 = 32768; after writing, it was 1.
  EXPECT_EQ(s.FullScale(), 32768u);
  TSampleVector f = Frame({9, 9, 9, 9, 9});
  ASSERT_EQ(s.ReadFrame(f), 1);
  // The file stores three channels, so the fourth and fifth are filled with 0, and the count of 5
  // is kept.
  EXPECT_EQ(f[2], 0);
  EXPECT_EQ(f[3], 0);
  EXPECT_EQ(f[4], 0);
  EXPECT_EQ(f.Count(), 5u);
  // Reopening closes first and restarts the counters.
  ASSERT_EQ(s.OpenRead(path.c_str()), 1);
  EXPECT_EQ(s.framesRead.load(), 0u);
  ASSERT_EQ(s.ReadFrame(f), 1);
  EXPECT_EQ(f[1], -200);
  ASSERT_EQ(s.ReadFrame(f), 1);
  EXPECT_EQ(f[2], 0);
  // After Deactivate, reads return 0 even though the file still holds the third frame.
  s.Deactivate();
  EXPECT_EQ(s.ReadFrame(f), 0);
}

// Data past 4 GiB is written with its size saturated at 0xFFFFFFFF; such
// data is read to the end of the file. A sparse file holds 4 GiB + 4000
// bytes of data with the last 1000 frames marked; the read starts 4000
// bytes before 4 GiB (the stream's own positions set there).
TEST(WavStream, SaturatedDataSizeRunsToTheEndOfTheFile) {
  TTempDir dir;
  const std::string path = dir.File("huge.wav");
  const uint64_t dataBytes = (uint64_t(1) << 32) + 4000;
  std::vector<uint8_t> header = WaveFile(Fmt(1, 2, 48000, 4, 16), {});
  // Both the RIFF size and the data size are set to 0xFFFFFFFF, the saturated value.
  header[4] = header[5] = header[6] = header[7] = 0xFF;
  header[40] = header[41] = header[42] = header[43] = 0xFF;
  WriteBytes(path, header);
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The file is extended sparsely to 44 + 4 GiB + 4000 bytes, all zero except the marked tail
    // written below.
    ASSERT_EQ(::ftruncate(fd, off_t(44 + dataBytes)), 0);
    std::vector<uint8_t> tail(4000);
    for (size_t i = 0; i < tail.size(); i += 2) tail[i] = 0xD2, tail[i + 1] = 0x04;  // 1234
    // The last 4000 bytes hold 1000 marked stereo frames.
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(44 + dataBytes - 4000)), 4000);
    ::close(fd);
  }
  TWAVStream r;
  ASSERT_EQ(r.OpenRead(path.c_str()), 1);
  // endPos comes from the real file length, not from the saturated size field.
  EXPECT_EQ(r.endPos, dataBytes);
  // Starting 4000 bytes before 4 GiB leaves 8000 bytes, or 2000 frames: 1000 zero frames before 4
  // GiB, then the 1000 marked ones. The request for 3000 therefore yields 2000.
  const uint64_t skip = (uint64_t(1) << 32) - 4000;
  r.riff.Seek(44 + skip);
  r.bytePos = skip;
  std::vector<double> frames(2 * 3000, -1);
  ASSERT_EQ(r.ReadFrames(frames.data(), 3000), 2000u);
  EXPECT_EQ(frames[0], 0);
  EXPECT_EQ(frames[2 * 1000 - 1], 0);
  EXPECT_EQ(frames[2 * 1000], 1234);
  EXPECT_EQ(frames[2 * 2000 - 1], 1234);
  EXPECT_FALSE(r.ReadFailed());

  // A saturated size over a short file simply ends with the file.
  std::vector<uint8_t> small = WaveFile(Fmt(1, 2, 48000, 4, 16), std::vector<uint8_t>(402, 7));
  // A saturated size over 402 data bytes reads 100 frames of 4 bytes; the last 2 bytes are
  // dropped.
  small[40] = small[41] = small[42] = small[43] = 0xFF;
  WriteBytes(path, small);
  ASSERT_EQ(r.OpenRead(path.c_str()), 1);
  EXPECT_EQ(r.ReadFrames(frames.data(), 3000), 100u);
}

TEST(WavStream, FixWaveSizes) {
  TTempDir dir;
  const std::string path = dir.File("f.wav");
  std::vector<uint8_t> file = WaveFile(Fmt(1, 1, 8000, 2, 16), std::vector<uint8_t>(100, 0));
  // This corrupts the low byte of both the RIFF size and the data size.
  file[4] = file[40] = 0x55;  // wrong sizes
  WriteBytes(path, file);
  EXPECT_EQ(FixWaveSizes(path.c_str()), 0);
  std::vector<uint8_t> b = ReadBytes(path);
  EXPECT_EQ(LE32(b, 4), b.size() - 8);
  EXPECT_EQ(LE32(b, 40), 100u);

  // A sparse file past 2 GiB gets sizes from its real length.
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // At 3 GiB both sizes still fit in 32 bits: RIFF size = 3 GiB − 8 and data size = 3 GiB − 44.
    ASSERT_EQ(::ftruncate(fd, off_t(3) << 30), 0);
    ::close(fd);
  }
  EXPECT_EQ(FixWaveSizes(path.c_str()), 0);
  b.assign(48, 0);
  {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::read(fd, b.data(), 48), 48);
    ::close(fd);
  }
  EXPECT_EQ(LE32(b, 4), (uint32_t(3) << 30) - 8);
  EXPECT_EQ(LE32(b, 40), (uint32_t(3) << 30) - 44);

  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    // A file of exactly 4 GiB is reported as ecFileError.
    ASSERT_EQ(::ftruncate(fd, off_t(1) << 32), 0);
    ::close(fd);
  }
  EXPECT_EQ(FixWaveSizes(path.c_str()), ecFileError);
  WriteBytes(path, {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  EXPECT_EQ(FixWaveSizes(path.c_str()), ecIncorrectFileType);
  // Here a "fmt " chunk of size 0 is followed by nothing, so no data chunk is found.
  WriteBytes(path, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0, 0, 0, 0});
  EXPECT_EQ(FixWaveSizes(path.c_str()), ecFileRead);  // no data chunk
  EXPECT_EQ(FixWaveSizes(dir.File("none.wav").c_str()), ecCannotOpenFile);
}

// An odd-sized chunk before "data" is followed by its pad byte; the repair
// finds "data" after it and gives it the rest of the file.
TEST(WavStream, FixWaveSizesAfterAnOddChunk) {
  TTempDir dir;
  const std::string path = dir.File("odd.wav");
  std::vector<uint8_t> file = WaveFile(Fmt(1, 1, 8000, 2, 16), std::vector<uint8_t>(100, 3));
  const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'x', 0};
  // The LIST chunk goes in at offset 36, right after the 16-byte format body. Its size of 5 covers
  // "INFO" and 'x'; the trailing 0 is the pad byte, making 14 bytes in all, so the data size field
  // lands at 36 + 14 + 4 = 54.
  file.insert(file.begin() + 36, list.begin(), list.end());
  file[4] = 0x55;
  file[36 + 14 + 4] = 0x77;  // data size
  WriteBytes(path, file);
  EXPECT_EQ(FixWaveSizes(path.c_str()), 0);
  const std::vector<uint8_t> b = ReadBytes(path);
  EXPECT_EQ(LE32(b, 4), b.size() - 8);
  EXPECT_EQ(LE32(b, 54), 100u);
  TWAVStream s;
  ASSERT_EQ(s.OpenRead(path.c_str()), 1);
  // After the repair the data is 100 bytes, which is 50 mono 16-bit frames, so a request for 60
  // returns 50.
  EXPECT_EQ(s.ReadFrames(std::vector<double>(60).data(), 60), 50u);
}

TEST(WavStream, UnwritableHeaderFailsTheOpen) {
  TWAVStream s;
  // /dev/full opens for writing but the header cannot be written, so the open reports 0 and the
  // stream stays closed.
  EXPECT_EQ(s.OpenWrite("/dev/full", {.sampleRate = 44100, .bitDepth = 16, .channels = 2}), 0);
  EXPECT_EQ(s.OpenMode(), omClosed);
}
