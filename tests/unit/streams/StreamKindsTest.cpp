// What every file stream kind promises alike, one table of kinds: values
// come back as written at every depth the kind stores, and long files
// written past 4 GiB of positions keep every frame in its place.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/RawStream.h"
#include "framework/WavStream.h"
#include "tests/unit/streams/StreamTestUtil.h"

namespace {

using TOpen = std::function<std::unique_ptr<TAStream>(const std::string &, const TStreamFormat &)>;

struct TKind {
  const char *name;
  std::vector<int16_t> depths;
  TOpen write, read;
};

template <typename TStreamType>
std::unique_ptr<TStreamType> Write(const std::string &path, const TStreamFormat &format) {
  auto s = std::make_unique<TStreamType>();
  if (s->OpenWrite(path.c_str(), format) != 1) return nullptr;
  return s;
}

// A WAVE file tells its own format; the headerless kinds are told it.
template <typename TStreamType>
std::unique_ptr<TStreamType> Read(const std::string &path, const TStreamFormat &format) {
  auto s = std::make_unique<TStreamType>();
  int opened;
  if constexpr (std::is_same_v<TStreamType, TWAVStream>)
    opened = s->OpenRead(path.c_str());
  else
    opened = s->OpenRead(path.c_str(), format);
  if (opened != 1) return nullptr;
  return s;
}

const std::vector<TKind> &Kinds() {
  static const std::vector<TKind> kinds = {
      {"wav", {8, 12, 16, 24, 32, -32, -64}, Write<TWAVStream>, Read<TWAVStream>},
      {"raw", {8, 16, 24, 32, -32, -64}, Write<TRAWStream>, Read<TRAWStream>},
      {"tab", {8, 16, 24, 32, -32, -64}, Write<TTABStream>, Read<TTABStream>},
  };
  return kinds;
}

}  // namespace

// The extremes of an integer depth, and a fraction with full scale for a
// float depth, come back unchanged; a channel the frame lacks is written
// as 0, and a frame read into more channels than stored fills them with 0.
TEST(StreamKinds, ValuesComeBackAtEveryDepth) {
  TTempDir dir;
  const std::string path = dir.File("kinds");
  for (const TKind &kind : Kinds()) {
    for (int16_t depth : kind.depths) {
      const TStreamFormat format{.sampleRate = 44100, .bitDepth = depth, .channels = 3};
      const bool integer = depth > 0;
      const double high = integer ? std::ldexp(1.0, depth - 1) - 1.0 : 0.25;
      const double low = integer ? -std::ldexp(1.0, depth - 1) : -1.0;
      {
        std::unique_ptr<TAStream> w = kind.write(path, format);
        ASSERT_TRUE(w) << kind.name << " " << depth;
        w->WriteFrame(Frame({high, low}));
        w->WriteFrame(Frame({low, high, integer ? 1.0 : -0.125}));
        ASSERT_EQ(w->Close(), 1) << kind.name << " " << depth;
      }
      std::unique_ptr<TAStream> r = kind.read(path, format);
      ASSERT_TRUE(r) << kind.name << " " << depth;
      EXPECT_EQ(r->BitDepth(), depth) << kind.name;
      TSampleVector f = Frame({9, 9, 9, 9});
      const double expect[][4] = {{high, low, 0, 0}, {low, high, integer ? 1.0 : -0.125, 0}};
      for (const auto &e : expect) {
        ASSERT_EQ(r->ReadFrame(f), 1) << kind.name << " " << depth;
        for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(f[c], e[c]) << kind.name << " " << depth << " channel " << c;
      }
      EXPECT_EQ(r->ReadFrame(f), 0) << kind.name << " " << depth;
    }
  }
}

// Several buffers of a frame size that is not a power of two, written
// from a byte position past 4 GiB: the buffer position must still be taken
// from the whole 64-bit position, or frames land at the wrong places. Every
// frame is different, so any frame lost, doubled or moved shows.
TEST(StreamKinds, LongFilesPast4GiBOfPositions) {
  using TOpenBuffered = std::function<std::unique_ptr<TBufferedFileStream>(const std::string &, const TStreamFormat &)>;
  struct Case {
    const char *name;
    size_t header;
    TOpenBuffered write;
  } cases[] = {
      {"wav", 44, Write<TWAVStream>},
      {"raw", 0, Write<TRAWStream>},
  };
  TTempDir dir;
  const TStreamFormat format{.sampleRate = 48000, .bitDepth = 24, .channels = 3};
  for (const Case &c : cases) {
    const std::string path = dir.File(std::string("long.") + c.name);
    const TKind &kind = *std::find_if(Kinds().begin(), Kinds().end(),
                                      [&](const TKind &k) { return std::string(k.name) == c.name; });
    uint64_t frames = 0;
    {
      std::unique_ptr<TBufferedFileStream> w = c.write(path, format);
      ASSERT_TRUE(w) << c.name;
      const uint64_t bufferBytes = w->buffer.bytes;
      const uint64_t start = bufferBytes * ((uint64_t(1) << 32) / bufferBytes + 1);
      w->bytePos = start;
      frames = bufferBytes / w->FrameBytes() * 3 + 8;  // even: no pad byte after the WAVE data
      TSampleVector f = Frame({0, 0, 0});
      for (uint64_t i = 0; i < frames; ++i) {
        f[0] = double(i), f[1] = -double(i), f[2] = double(i % 1000);
        w->WriteFrame(f);
      }
      EXPECT_EQ(w->bytePos, start + frames * w->FrameBytes()) << c.name;
      ASSERT_EQ(w->Close(), 1) << c.name;
      EXPECT_FALSE(w->WriteFailed()) << c.name;
    }
    EXPECT_EQ(std::filesystem::file_size(path), c.header + frames * 9) << c.name;
    std::unique_ptr<TAStream> r = kind.read(path, format);
    ASSERT_TRUE(r) << c.name;
    TSampleVector f = Frame({0, 0, 0});
    uint64_t n = 0, wrong = 0;
    while (r->ReadFrame(f)) {
      if (f[0] != double(n) || f[1] != -double(n) || f[2] != double(n % 1000)) ++wrong;
      ++n;
    }
    EXPECT_EQ(n, frames) << c.name;
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}
