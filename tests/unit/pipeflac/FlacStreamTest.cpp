#include "framework/FlacStream.h"
#include "framework/FlacLib.h"
#include "tests/support/TempDir.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TSource {
  uint32_t channels, bits, rate;
  std::vector<int32_t> interleaved;  // frames * channels
  uint32_t Frames() const { return uint32_t(interleaved.size() / channels); }
};

// Deterministic full-range content: a slow ramp per channel plus noise, so
// every bit of every channel is used and channels differ.
TSource MakeSource(uint32_t channels, uint32_t bits, uint32_t frames, uint32_t rate = 44100) {
  TSource s{channels, bits, rate, {}};
  s.interleaved.resize(size_t(frames) * channels);
  const int64_t top = (int64_t(1) << (bits - 1)) - 1, bottom = -(int64_t(1) << (bits - 1));
  uint32_t state = 12345;
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c) {
      state = state * 214013u + 2531011u;
      int64_t v = int64_t((f * (c + 1) * 37) % 2001) - 1000;
      v = v * (top / 1024 + 1) + int64_t(state >> 16) % 64 - 32;
      if (f == 1) v = c % 2 ? bottom : top;  // the extremes cross too
      s.interleaved[size_t(f) * channels + c] = int32_t(v < bottom ? bottom : v > top ? top : v);
    }
  return s;
}

bool Encode(const TSource &s, const std::string &path, uint32_t blocksize, bool midSide = true) {
  FLAC__StreamEncoder *e = FLAC__stream_encoder_new();
  if (!e) return false;
  FLAC__stream_encoder_set_channels(e, s.channels);
  FLAC__stream_encoder_set_bits_per_sample(e, s.bits);
  FLAC__stream_encoder_set_sample_rate(e, s.rate);
  FLAC__stream_encoder_set_compression_level(e, 5);
  FLAC__stream_encoder_set_blocksize(e, blocksize);
  FLAC__stream_encoder_set_do_mid_side_stereo(e, midSide);
  FLAC__stream_encoder_set_streamable_subset(e, false);  // 32-bit and odd block sizes
  bool ok = FLAC__stream_encoder_init_file(e, path.c_str(), nullptr, nullptr) ==
                FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
            FLAC__stream_encoder_process_interleaved(e, s.interleaved.data(), s.Frames());
  ok = FLAC__stream_encoder_finish(e) && ok;
  FLAC__stream_encoder_delete(e);
  return ok;
}

std::vector<uint8_t> Load(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void Save(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              std::streamsize(bytes.size()));
}

// Every frame the stream delivers, interleaved; frame by frame, or in runs
// of an odd length that straddle the decoder's blocks.
std::vector<int32_t> ReadAll(TFLACStream &s, bool blocks = false) {
  std::vector<int32_t> out;
  if (blocks) {
    std::vector<double> run(size_t(s.Channels()) * 1001);
    while (uint32_t n = s.ReadFrames(run.data(), 1001))
      for (size_t i = 0; i < size_t(n) * s.Channels(); ++i) out.push_back(int32_t(run[i]));
    return out;
  }
  TSampleVector f;
  f.Resize(s.Channels() + 1);
  while (s.ReadFrame(f)) {
    for (uint32_t c = 0; c < s.Channels(); ++c) out.push_back(int32_t(f[c]));
    EXPECT_EQ(f[s.Channels()], 0.0);
  }
  return out;
}

bool IsPrefix(const std::vector<int32_t> &part, const std::vector<int32_t> &whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

}  // namespace

TEST(FlacStream, DecodesEveryFormatExactly) {
  TTempDir dir;
  struct {
    uint32_t channels, bits, frames, blocksize, mask;
  } cases[] = {
      {1, 8, 5000, 4096, 0},   {2, 16, 9000, 4096, 0},  {2, 20, 3000, 1152, 0},
      {3, 16, 2000, 576, 0x7}, {6, 24, 4500, 4096, 0x3F}, {8, 16, 1000, 192, 0x63F},
      {2, 32, 1500, 1024, 0},  {2, 16, 1, 4096, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::to_string(k.channels) + " channels, " + std::to_string(k.bits) + " bits");
    TSource src = MakeSource(k.channels, k.bits, k.frames);
    const std::string path = dir.File("f.flac");
    ASSERT_TRUE(Encode(src, path, k.blocksize));
    TFLACStream s;
    ASSERT_EQ(s.OpenRead(path.c_str()), 1);
    EXPECT_EQ(s.SampleRate(), 44100u);
    EXPECT_EQ(s.Channels(), k.channels);
    EXPECT_EQ(s.BitDepth(), int16_t(k.bits));
    EXPECT_EQ(s.FrameBytes(), k.channels * ((k.bits + 7) / 8));
    EXPECT_EQ(s.FullScale(), uint32_t(1) << (k.bits - 1));
    EXPECT_EQ(s.ChannelMask(), k.mask);
    EXPECT_EQ(s.FramesAhead(), k.frames);  // as STREAMINFO announces it
    // The last block is shorter; exactly the encoded frames come out.
    EXPECT_EQ(ReadAll(s), src.interleaved);
    EXPECT_EQ(s.FramesAhead(), 0u);
    EXPECT_FALSE(s.ReadFailed());
    EXPECT_EQ(s.framesRead.load(), k.frames);
    EXPECT_EQ(s.WriteFrame(TSampleVector()), 0);
    s.Close();
    EXPECT_EQ(s.OpenMode(), omClosed);
    ASSERT_EQ(s.OpenRead(path.c_str()), 1);
    EXPECT_EQ(ReadAll(s, true), src.interleaved);
    EXPECT_EQ(s.framesRead.load(), k.frames);
    EXPECT_FALSE(s.ReadFailed());
  }
}

TEST(FlacStream, DamageEndsTheStreamWithAReadErrorAfterTheFramesBeforeIt) {
  TTempDir dir;
  TSource src = MakeSource(2, 16, 40000);
  const std::string good = dir.File("good.flac"), bad = dir.File("bad.flac");
  ASSERT_TRUE(Encode(src, good, 4096));
  const std::vector<uint8_t> bytes = Load(good);

  struct {
    const char *what;
    std::vector<uint8_t> data;
    bool allFrames;
  } cases[] = {
      {"a byte flipped in the middle", bytes, false},
      {"cut inside a frame", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2), false},
      {"last frame cut short", {}, false},
      // Every frame decodes, but the MD5 of the whole stream is wrong.
      {"MD5 signature changed", bytes, true},
  };
  cases[0].data[bytes.size() / 2] ^= 0x5A;
  // Drop the last few bytes: the final frame is lost, its CRC never read.
  cases[2].data.assign(bytes.begin(), bytes.end() - 3);
  cases[3].data[8 + 18] ^= 0x01;  // "fLaC", block header, 18 bytes of STREAMINFO, MD5

  for (const auto &k : cases) {
    for (bool blocks : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (blocks ? ", block reads" : ", frame reads"));
      Save(bad, k.data);
      TFLACStream s;
      ASSERT_EQ(s.OpenRead(bad.c_str()), 1);
      std::vector<int32_t> got = ReadAll(s, blocks);
      EXPECT_TRUE(IsPrefix(got, src.interleaved));
      if (k.allFrames) EXPECT_EQ(got.size(), src.interleaved.size());
      else EXPECT_LT(got.size(), src.interleaved.size());
      EXPECT_GT(got.size(), 0u);
      EXPECT_TRUE(s.ReadFailed());
      TSampleVector f;
      f.Resize(2);
      EXPECT_EQ(s.ReadFrame(f), 0) << "the end stays the end";
    }
  }
}

TEST(FlacStream, FilesThatAreNoFlacAreRefused) {
  TTempDir dir;
  TSource src = MakeSource(2, 16, 100);
  ASSERT_TRUE(Encode(src, dir.File("ok.flac"), 4096));
  const std::vector<uint8_t> bytes = Load(dir.File("ok.flac"));
  std::vector<std::vector<uint8_t>> cases = {
      {},
      {'f', 'L', 'a', 'C'},
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20),  // inside STREAMINFO
      std::vector<uint8_t>(4096, 0),
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Save(dir.File("x.flac"), cases[i]);
    TFLACStream s;
    EXPECT_EQ(s.OpenRead(dir.File("x.flac").c_str()), 0) << "case " << i;
    EXPECT_EQ(s.OpenMode(), omClosed);
  }
  TFLACStream s;
  EXPECT_EQ(s.OpenRead(dir.File("missing.flac").c_str()), 0);
}

// A depth below FLAC's 4 bits comes only from a damaged STREAMINFO: the
// frames of a 4-bit stream take their depth from it, and libFLAC decodes
// them at whatever depth it names. Such a file is refused; the 4-bit file
// itself is read exactly.
TEST(FlacStream, DepthBelowFourBitsIsRefused) {
  TTempDir dir;
  TSource src = MakeSource(1, 4, 300);
  ASSERT_TRUE(Encode(src, dir.File("four.flac"), 4096));
  const std::vector<uint8_t> four = Load(dir.File("four.flac"));
  // STREAMINFO from byte 8; its depth - 1 sits in bit 0 of byte 20 and the
  // high nibble of byte 21.
  ASSERT_GT(four.size(), 22u);
  ASSERT_EQ(four[20] & 1, 0);
  ASSERT_EQ(four[21] >> 4, 3);
  {
    TFLACStream s;
    ASSERT_EQ(s.OpenRead(dir.File("four.flac").c_str()), 1);
    EXPECT_EQ(s.BitDepth(), 4);
    EXPECT_EQ(ReadAll(s), src.interleaved);
    EXPECT_FALSE(s.ReadFailed());
  }
  for (uint8_t bits = 1; bits <= 3; ++bits) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    std::vector<uint8_t> data = four;
    data[21] = uint8_t((data[21] & 0x0F) | (bits - 1) << 4);
    Save(dir.File("low.flac"), data);
    TFLACStream s;
    EXPECT_EQ(s.OpenRead(dir.File("low.flac").c_str()), 0);
    EXPECT_EQ(s.OpenMode(), omClosed);
  }
}

// A stream whose blocks pass their checksums but predict samples beyond
// the depth it declares (found by fuzzing; it has no MD5 to catch it).
// Whatever opens delivers only samples of its depth and ends with a read
// error.
TEST(FlacStream, SamplesBeyondTheDepthEndTheStreamAsDamage) {
  TTempDir dir;
  const std::vector<uint8_t> bytes = {
      0x66, 0x4c, 0x61, 0x43, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x65, 0x1b, 0x0a, 0xc4, 0x40, 0xff, 0xff, 0x5f, 0x70, 0x00, 0x02, 0x1e, 0xe6, 0x4f, 0xde, 0x30,
      0x28, 0x40, 0x08, 0x59, 0x9d, 0x84, 0x00, 0x00, 0x00, 0x20, 0x84, 0x00, 0x00, 0x28, 0x20, 0x00,
      0x00, 0x00, 0x72, 0x65, 0x66, 0x65, 0x72, 0x65, 0x6e, 0x63, 0x65, 0x20, 0x6c, 0x69, 0x62, 0x20,
      0x00, 0x00, 0x00, 0x72, 0x65, 0x66, 0x65, 0x72, 0x65, 0x6e, 0x63, 0x65, 0x20, 0x6c, 0x69, 0x62,
      0x93, 0x10, 0x60, 0x80, 0x93, 0xa4, 0xff, 0xf8, 0x69, 0x02, 0x01, 0x04, 0x93, 0x02, 0x4f, 0x52,
      0x49, 0x4e, 0x37, 0xff, 0x2a, 0xff, 0xf8, 0x6a, 0x58, 0x00, 0x02, 0x0d, 0x02, 0x00, 0x00, 0x10,
      0xb5, 0x21, 0x21, 0x02, 0x00, 0x00, 0x10, 0xb5, 0x21, 0x21, 0x02, 0x00, 0x00, 0x10, 0xb5, 0x21,
      0x21, 0x02, 0x00, 0x00, 0x10, 0xb5, 0x21, 0x21, 0x02, 0x00, 0x00, 0x10, 0xb5, 0x21, 0x20, 0x03,
      0x80, 0x00, 0x10, 0xb6, 0x42, 0x40, 0x6b, 0xa8, 0x4c, 0x61, 0x43, 0x00, 0x00, 0x00, 0x22, 0x00,
      0x10, 0x45, 0x4b, 0x3d, 0x30, 0x78, 0x30, 0x30, 0x33, 0x46, 0xff, 0xf8, 0x6a, 0x58, 0x00, 0x02,
      0x0d, 0x02, 0x00, 0x00, 0x10, 0xb5, 0x21, 0x21, 0x02, 0x00, 0x00, 0x10, 0xb5, 0x21, 0x21, 0x02,
      0x00, 0x00, 0x10, 0xb5, 0x21, 0x21, 0x02, 0x00, 0x00, 0x10, 0xb5, 0x21, 0x21, 0x02, 0x00, 0x00,
      0x10, 0xb5, 0x21, 0x20, 0x03, 0x80, 0x00, 0x10, 0xb6, 0x42, 0x40, 0x6b, 0xa8,
  };
  Save(dir.File("wide.flac"), bytes);
  TFLACStream s;
  if (!s.OpenRead(dir.File("wide.flac").c_str())) return;
  const double scale = std::ldexp(1.0, s.BitDepth() - 1);
  TSampleVector f;
  f.Resize(s.Channels());
  while (s.ReadFrame(f))
    for (uint32_t c = 0; c < s.Channels(); ++c) {
      EXPECT_GE(f[c], -scale);
      EXPECT_LT(f[c], scale);
    }
  EXPECT_TRUE(s.ReadFailed());
}

// A small fuzz corpus: seeded byte changes and cuts all over a valid file.
// Whatever the damage, decoding must not crash (the sanitizer build checks
// memory), and what comes out in the original format is the original
// prefix; only an unnoticed change of format may alter values.
TEST(FlacStream, MutatedFilesNeverCrashAndKeepTheirPrefix) {
  TTempDir dir;
  TSource src = MakeSource(3, 24, 6000);
  ASSERT_TRUE(Encode(src, dir.File("seed.flac"), 1024));
  const std::vector<uint8_t> seed = Load(dir.File("seed.flac"));
  uint32_t state = 1;
  auto next = [&] {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 150; ++round) {
    std::vector<uint8_t> data = seed;
    const int changes = 1 + int(next() % 4);
    for (int i = 0; i < changes; ++i) {
      // Half of the changes hit the first 200 bytes: the metadata and the
      // first frame headers.
      const size_t span = next() % 2 ? 200 : data.size();
      const size_t at = (size_t(next()) << 15 | next()) % span;
      data[at] = uint8_t(next());
    }
    if (round % 3 == 0) data.resize((size_t(next()) << 15 | next()) % data.size());
    Save(dir.File("m.flac"), data);
    TFLACStream s;
    if (!s.OpenRead(dir.File("m.flac").c_str())) continue;
    const bool sameFormat = s.Channels() == 3 && s.BitDepth() == 24;
    std::vector<int32_t> got = ReadAll(s, round % 2 == 1);
    if (sameFormat) {
      EXPECT_TRUE(IsPrefix(got, src.interleaved)) << "round " << round;
    }
  }
}

// The library is loaded at the first FLAC open; a library that cannot be
// loaded, or lacks an entry point, is refused with a reason to show.
TEST(FlacStream, LibraryLoadsOnDemandAndExplainsAFailure) {
  ASSERT_NE(FlacLib(), nullptr) << FlacLibError();
  EXPECT_STREQ(FlacLibError(), "");
  TFlacLib lib{};
  std::string error;
  EXPECT_FALSE(lib.Load("libFLAC.so.0-absent", error));
  EXPECT_NE(error.find("libFLAC.so.0-absent"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(lib.Load("libc.so.6", error));
  EXPECT_EQ(error, "FLAC__stream_decoder_new missing in the FLAC library");
}
