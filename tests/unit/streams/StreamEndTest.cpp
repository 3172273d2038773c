/*
 * Stream kinds whose Close must still write or stop something stay abstract until wrapped in
 * TClosingStream. These tests check that with compile-time assertions, including for a new
 * buffered kind. They then write file and standard-output streams, drop them without calling
 * Close, and check the files are finished. They also count the process's open descriptors to check
 * that none is left behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <type_traits>

#include "framework/DeviceStream.h"
#include "framework/PipeStream.h"
#include "framework/RawStream.h"
#include "framework/StdStream.h"
#include "framework/WavStream.h"
#include "tests/unit/streams/StreamTestUtil.h"

// A kind whose Close still has to write or stop something cannot be made
// without the wrapper that closes it when it goes.
static_assert(std::is_abstract_v<TWAVStreamBase>);
static_assert(std::is_abstract_v<TRAWStreamBase>);
static_assert(std::is_abstract_v<TPIPStreamBase>);
static_assert(std::is_abstract_v<TSTDStreamBase>);
static_assert(std::is_abstract_v<TASIOStreamBase>);

namespace {
// A new buffered kind as its author might write it, with no thought of its
// end: it cannot be made as it stands, only as TClosingStream<kind>.
class TNewKind : public TBufferedFileStream {
  int FillBuffer() override { return 0; }
  void FlushBuffer(uint64_t) override {}
};
// Overriding both buffer hooks is not enough to make the class concrete; only the TClosingStream
// wrapper completes it.
static_assert(std::is_abstract_v<TNewKind>);
static_assert(!std::is_abstract_v<TClosingStream<TNewKind>>);

// Counts the entries of /proc/self/fd. The iterator's own descriptor is counted every time, so
// only differences between counts matter.
size_t OpenDescriptors() {
  size_t n = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Two 16-bit channels take 4 bytes per frame.
constexpr TStreamFormat kStereo16{.sampleRate = 8000, .bitDepth = 16, .channels = 2};

struct TDropCase {
  const char *name;
  std::function<std::unique_ptr<TAStream>(const std::string &path)> open;
  std::function<void(const std::string &path)> check;
};
}  // namespace

// Streams written and then dropped through a base pointer, as an owner that
// never calls Close would: every file is complete and no descriptor stays.
TEST(StreamEnd, FileDroppedWithoutCloseIsFinishedAndReleased) {
  const TDropCase cases[] = {
      {"wave",
       [](const std::string &path) {
         auto s = std::make_unique<TWAVStream>();
         EXPECT_EQ(s->OpenWrite(path.c_str(), kStereo16), 1);
         return s;
       },
       [](const std::string &path) {
         const std::vector<uint8_t> b = ReadBytes(path);
         // A 44-byte header plus three frames of 4 bytes each.
         ASSERT_EQ(b.size(), 44u + 12u);
         // The RIFF size excludes its first 8 bytes: 56 - 8 = 48.
         EXPECT_EQ(LE32(b, 4), b.size() - 8) << "RIFF size patched";
         EXPECT_EQ(LE32(b, 40), 12u) << "data size patched";
         TWAVStream r;
         ASSERT_EQ(r.OpenRead(path.c_str()), 1);
         TSampleVector f;
         f.Resize(2);
         for (double v : {100.0, 200.0, 300.0}) {
           ASSERT_EQ(r.ReadFrame(f), 1);
           EXPECT_EQ(f[0], v);
           EXPECT_EQ(f[1], -v);
         }
         EXPECT_EQ(r.ReadFrame(f), 0);
       }},
      {"raw",
       [](const std::string &path) {
         auto s = std::make_unique<TRAWStream>();
         EXPECT_EQ(s->OpenWrite(path.c_str(), kStereo16), 1);
         return s;
       },
       [](const std::string &path) {
         const std::vector<uint8_t> b = ReadBytes(path);
         // Frames start at offsets 0, 4 and 8, so bytes 8 and 10 hold the third frame's two
         // channels.
         ASSERT_EQ(b.size(), 12u) << "buffered frames written out";
         EXPECT_EQ(int16_t(LE16(b, 8)), 300);
         EXPECT_EQ(int16_t(LE16(b, 10)), -300);
       }},
      {"tab",
       [](const std::string &path) {
         auto s = std::make_unique<TTABStream>();
         EXPECT_EQ(s->OpenWrite(path.c_str(), kStereo16), 1);
         return s;
       },
       [](const std::string &path) { EXPECT_EQ(ReadText(path), "100\t-100\n200\t-200\n300\t-300\n"); }},
  };
  TTempDir dir;
  for (const TDropCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string("out.") + c.name);
    const size_t before = OpenDescriptors();
    std::unique_ptr<TAStream> s = c.open(path);
    // Opening must add exactly one descriptor, so the comparison after the drop means the file was
    // closed.
    ASSERT_EQ(OpenDescriptors(), before + 1);
    for (double v : {100.0, 200.0, 300.0}) EXPECT_EQ(s->WriteFrame(Frame({v, -v})), 1);
    // Destruction goes through the TAStream pointer, so the finishing work must come from the
    // destructor alone.
    s.reset();
    EXPECT_EQ(OpenDescriptors(), before);
    c.check(path);
  }
}

TEST(StreamEnd, StandardOutputDroppedWithoutCloseEndsWithTheClosingLine) {
  TTempDir dir;
  const std::string path = dir.File("std.txt");
  FILE *out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  TSTDStream::outputFile = out;
  {
    TSTDStream s;
    ASSERT_EQ(s.OpenWrite(kStereo16), 1);
    EXPECT_EQ(s.WriteFrame(Frame({1, 2})), 1);
  }
  TSTDStream::outputFile = nullptr;
  std::fclose(out);
  const std::string text = ReadText(path);
  // Equal first and last positions mean there is exactly one data line.
  EXPECT_EQ(text.rfind("#STD.AUD.DATA:"), text.find("#STD.AUD.DATA:")) << "one frame";
  ASSERT_GE(text.size(), 15u);
  // 15 is the length of "#STD.AUD.CLOSE" plus its newline.
  EXPECT_EQ(text.substr(text.size() - 15), "#STD.AUD.CLOSE\n");
}
