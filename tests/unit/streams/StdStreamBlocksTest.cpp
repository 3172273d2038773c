// The standard stream's block paths against its frame paths and the value
// coding against a plain per-byte reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/StdStream.h"
#include "tests/unit/streams/StreamTestUtil.h"

namespace {
std::string Reference(uint64_t bits) {
  uint8_t bytes[8];
  std::memcpy(bytes, &bits, 8);
  std::string s;
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    s += pair;
  }
  return s;
}

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

double FromBits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, 8);
  return v;
}
}  // namespace

TEST(StdStreamCoding, BlocksMatchTheByteReference) {
  std::mt19937_64 rng(7);
  std::vector<uint64_t> bits = {0, 0x8000000000000000u, 0x7FF0000000000001u, 0xFFF8000000000001u,
                                0x0000000000000001u, 0x7FEFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu};
  for (int i = 0; i < 5000; ++i) bits.push_back(rng());
  std::vector<double> values;
  for (uint64_t b : bits) values.push_back(FromBits(b));
  std::string want;
  for (uint64_t b : bits) want += Reference(b);

  // Every run length, odd ones included, from every start.
  for (size_t start : {size_t(0), size_t(1), size_t(2)}) {
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(5), bits.size() - start}) {
      std::string text(16 * count + 1, '#');
      HexEncodeDoubles(values.data() + start, count, text.data());
      EXPECT_EQ(text.back(), '#') << "written past the run";
      text.pop_back();
      ASSERT_EQ(text, want.substr(16 * start, 16 * count)) << start << " " << count;
      std::vector<double> back(count + 1, 9.0);
      EXPECT_EQ(HexDecodeDoubles(text.data(), text.size(), back.data(), count), count);
      for (size_t k = 0; k < count; ++k) ASSERT_EQ(Bits(back[k]), bits[start + k]);
      EXPECT_EQ(back[count], 9.0) << "decoded past the run";
    }
  }
  char one[17] = {};
  HexEncodeDouble(-0.0, one);
  EXPECT_STREQ(one, "0000000000000080");
}

// Every byte value in every place of a value's text: digits of either case
// count, other characters count 0, NUL, CR and LF end the values there.
TEST(StdStreamCoding, EveryCharacterInEveryPlace) {
  for (int place = 0; place < 16; ++place) {
    for (int ch = 0; ch < 256; ++ch) {
      std::string text(32, '0');
      text[size_t(16 + place)] = char(ch);
      double v[2] = {1, 1};
      const size_t n = HexDecodeDoubles(text.data(), text.size(), v, 2);
      const bool ends = ch == 0 || ch == '\n' || ch == '\r';
      ASSERT_EQ(n, ends ? 1u : 2u) << place << " " << ch;
      double single = 1;
      EXPECT_EQ(HexDecodeDouble(text.c_str() + 16, single), ends ? 1 : 0);
      if (ends) continue;
      uint64_t digit = 0;
      if (ch >= '0' && ch <= '9') digit = uint64_t(ch - '0');
      if (ch >= 'a' && ch <= 'f') digit = uint64_t(ch - 'a' + 10);
      if (ch >= 'A' && ch <= 'F') digit = uint64_t(ch - 'A' + 10);
      // Byte place/2 of the double; its high digit comes first.
      const int shift = 8 * (place / 2) + (place % 2 ? 0 : 4);
      ASSERT_EQ(Bits(v[1]), digit << shift) << place << " " << ch;
      ASSERT_EQ(Bits(single), digit << shift);
    }
  }
  double v = 1;
  EXPECT_EQ(HexDecodeDoubles("000000000000F03F00000000", 24, &v, 2), 1u);  // a value cut short
  EXPECT_EQ(v, 1.0);
}

namespace {
// A temporary file, or a memory stream without a descriptor, as the
// standard stream's file.
struct TStdText {
  std::FILE *file = nullptr;
  std::string memory;
  TStdText(const std::string &text, bool inMemory) : memory(text) {
    if (inMemory) {
      file = fmemopen(memory.data(), memory.size(), "r");
    } else {
      file = std::tmpfile();
      std::fwrite(text.data(), 1, text.size(), file);
      std::rewind(file);
    }
    TSTDStream::inputFile = file;
  }
  ~TStdText() {
    TSTDStream::inputFile = nullptr;
    std::fclose(file);
  }
};

struct TReadResult {
  std::vector<uint64_t> bits;
  std::vector<size_t> endsAt;  // frame counts at which a read reported the end
  bool failed = false;
};

// Reads until two ends in a row, in blocks of `block` frames (0: frame by
// frame), into 3-channel frames.
TReadResult ReadAll(const std::string &text, uint32_t block, bool inMemory) {
  TStdText in(text, inMemory);
  TSTDStream r;
  TReadResult result;
  if (!r.OpenRead()) return result;
  std::vector<double> values(size_t(block ? block : 1) * 3);
  TSampleVector frame = Frame({0, 0, 0});
  for (int ends = 0; ends < 2;) {
    const uint32_t n = block ? r.ReadFrames(values.data(), block) : r.ReadFrame(frame);
    if (!block && n) std::memcpy(values.data(), frame.data, 3 * sizeof(double));
    if (n == 0) {
      result.endsAt.push_back(result.bits.size() / 3);
      ++ends;
      continue;
    }
    ends = 0;
    for (size_t k = 0; k < size_t(n) * 3; ++k) result.bits.push_back(Bits(values[k]));
  }
  result.failed = r.ReadFailed();
  EXPECT_EQ(r.framesRead.load(), result.bits.size() / 3);
  return result;
}
}  // namespace

// Blocks of any size, from a file or from memory, deliver what frame by
// frame reading does: the same values, the same ends, the same verdict.
TEST(StdStreamBlocks, ReadLikeFrameByFrame) {
  std::string body;
  std::mt19937_64 rng(3);
  for (int i = 0; i < 40000; ++i) {
    std::string line = "#STD.AUD.DATA:";
    for (int c = 0; c < 3; ++c) line += Reference(rng());
    switch (i % 97) {
      case 1: line += "\r"; break;
      case 2: line.resize(14 + 20); break;
      case 3: line[20] = '\0'; break;
      case 4: body += "noise between frames\n"; break;
      case 5: line += std::string(70000, 'F'); break;
      default: break;
    }
    if (i == 20000) line += std::string(1500000, '0');  // longer than a read block
    body += line + "\n";
  }
  const std::string open = "banner\n#STD.AUD.OPEN: 48000 -64 3 X00000007\n";
  const std::string tail = "#STD.AUD.DATA:000000000000F03F\n#STD.AUD.CLOSE\n";
  const std::string clean = open + body + "#STD.AUD.CLOSE\n" + tail;
  const std::string cut = open + body + "#STD.AUD.DATA:0000";

  const TReadResult want = ReadAll(clean, 0, false);
  ASSERT_EQ(want.bits.size(), 3u * 40001);
  // The closing line ends the stream; the reader scans on behind it.
  EXPECT_EQ(want.endsAt, (std::vector<size_t>{40000, 40001, 40001}));
  EXPECT_FALSE(want.failed);
  const TReadResult wantCut = ReadAll(cut, 0, false);
  EXPECT_EQ(wantCut.bits.size(), 3u * 40000);  // the cut line is dropped
  EXPECT_EQ(wantCut.endsAt, (std::vector<size_t>{40000, 40000}));
  EXPECT_TRUE(wantCut.failed);

  for (bool inMemory : {false, true}) {
    for (uint32_t block : {0u, 1u, 7u, 4096u}) {
      if (block || inMemory) {
        const TReadResult got = ReadAll(clean, block, inMemory);
        EXPECT_EQ(got.bits, want.bits) << block << " " << inMemory;
        EXPECT_EQ(got.endsAt, want.endsAt) << block << " " << inMemory;
        EXPECT_FALSE(got.failed);
      }
      const TReadResult gotCut = ReadAll(cut, block, inMemory);
      EXPECT_EQ(gotCut.bits, wantCut.bits) << block << " " << inMemory;
      EXPECT_TRUE(gotCut.failed) << block << " " << inMemory;
    }
  }
}

TEST(StdStreamBlocks, WriteLikeFrameByFrame) {
  std::vector<double> values;
  std::mt19937_64 rng(5);
  for (int i = 0; i < 3 * 30000; ++i) values.push_back(FromBits(rng()));
  auto written = [&](bool blocks) {
    std::FILE *f = std::tmpfile();
    TSTDStream::outputFile = f;
    {
      TSTDStream w;
      EXPECT_EQ(w.OpenWrite({.sampleRate = 44100, .bitDepth = -64, .channels = 3}), 1);
      if (blocks) {
        EXPECT_EQ(w.WriteFrames(values.data(), 30000), 30000u);
      } else {
        TSampleVector frame = Frame({0, 0, 0});
        for (size_t i = 0; i < 30000; ++i) {
          std::memcpy(frame.data, &values[3 * i], 3 * sizeof(double));
          w.WriteFrame(frame);
        }
      }
      EXPECT_EQ(w.framesWritten.load(), 30000u);
      w.Close();
    }
    TSTDStream::outputFile = nullptr;
    std::string text(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    return text;
  };
  const std::string frames = written(false);
  EXPECT_EQ(written(true), frames);
  std::string want = "#STD.AUD.OPEN: 44100 -64 3 X00000000\n";
  for (size_t i = 0; i < 30000; ++i)
    want += "#STD.AUD.DATA:" + Reference(Bits(values[3 * i])) + Reference(Bits(values[3 * i + 1])) +
            Reference(Bits(values[3 * i + 2])) + "\n";
  EXPECT_EQ(frames, want + "#STD.AUD.CLOSE\n");
}
