/*
 * Checks TRiffFile's chunk writer and reader against a RIFF WAVE byte image built by hand, using
 * files in a temporary directory. WriteSample drives CreateChunk, Write and Ascend to produce the
 * image that ExpectedSample lays out byte by byte, so the two must change together. The read tests
 * use Descend by id, by form type or with rfNext inside a parent, then Ascend past pad bytes.
 * Other tests feed crafted sizes, a full device, a read-only descriptor, an attached descriptor
 * and offsets past 32 bits. The tests always ascend chunks in the reverse order they were created
 * or descended.
 */
#include "platform/Riff.h"
#include "tests/unit/wavutils/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
std::string AsText(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

// Appends the first four characters of fourcc and never writes a terminator, so the pointer needs
// four readable bytes.
void Put(std::vector<uint8_t> &v, const char *fourcc) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(fourcc[i]));
}
// Writes x low byte first, which is little-endian.
void Put32(std::vector<uint8_t> &v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// RIFF WAVE: fmt (16), LIST INFO with an odd-sized item, data of 5 bytes.
void WriteSample(TRiffFile &f) {
  // Each Ascend closes the innermost open chunk, so the calls nest as riff>fmt, riff>list>item and
  // riff>data.
  TRiffChunk riff, fmt, list, item, data;
  ASSERT_TRUE(f.CreateChunk(riff, rcRiff, SnFourCC("WAVE")));
  ASSERT_TRUE(f.CreateChunk(fmt, rcChunk, SnFourCC("fmt ")));
  uint8_t format[16] = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0};
  ASSERT_TRUE(f.Write(format, sizeof format));
  ASSERT_TRUE(f.Ascend(fmt));
  ASSERT_TRUE(f.CreateChunk(list, rcList, SnFourCC("INFO")));
  ASSERT_TRUE(f.CreateChunk(item, rcChunk, SnFourCC("ICMT")));
  // Three bytes make ICMT odd-sized, so Ascend has to add a pad byte.
  ASSERT_TRUE(f.Write("abc", 3));
  ASSERT_TRUE(f.Ascend(item));
  ASSERT_TRUE(f.Ascend(list));
  ASSERT_TRUE(f.CreateChunk(data, rcChunk, SnFourCC("data")));
  ASSERT_TRUE(f.Write("\x80\x81\x82\x83\x84", 5));
  ASSERT_TRUE(f.Ascend(data));
  ASSERT_TRUE(f.Ascend(riff));
}

std::vector<uint8_t> ExpectedSample() {
  std::vector<uint8_t> v;
  // 66 is 4 for "WAVE", plus 24 for fmt (an 8-byte header and 16 bytes), 24 for LIST and 14 for
  // data (8 + 5 + 1 pad). The whole file is 8 + 66 = 74 bytes.
  Put(v, "RIFF"); Put32(v, 4 + 24 + 24 + 14); Put(v, "WAVE");
  Put(v, "fmt "); Put32(v, 16);
  const uint8_t format[16] = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0};
  v.insert(v.end(), format, format + 16);
  // 16 is "INFO" (4), the ICMT header (8), 3 bytes and 1 pad. The parent counts the child's pad,
  // but the child's own size (3) does not.
  Put(v, "LIST"); Put32(v, 16); Put(v, "INFO");
  Put(v, "ICMT"); Put32(v, 3); v.insert(v.end(), {'a', 'b', 'c', 0});
  // The RIFF size above counts this pad byte, but the data size of 5 does not.
  Put(v, "data"); Put32(v, 5); v.insert(v.end(), {0x80, 0x81, 0x82, 0x83, 0x84, 0});
  return v;
}
}

TEST(Riff, CreatedChunksGetTheirSizesAndPadBytes) {
  TTempDir dir;
  std::string path = dir.File("a.wav");
  TRiffFile f;
  ASSERT_TRUE(f.Open(path, rmCreate));
  WriteSample(f);
  EXPECT_TRUE(f.Ok());
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(LoadFile(path), AsText(ExpectedSample()));
}

TEST(Riff, DescendFindsChunksByIdAndFormAndAscendSkipsPadBytes) {
  TTempDir dir;
  std::string path = dir.File("a.wav");
  SaveFile(path, ExpectedSample());
  TRiffFile f;
  ASSERT_TRUE(f.Open(path, rmRead));
  TRiffChunk riff, fmt, list, item, data;
  // A Descend that fails, here on the wrong form type, leaves the position at 0.
  EXPECT_FALSE(f.Descend(riff, nullptr, rfRiff, SnFourCC("AVI ")));
  EXPECT_EQ(f.Tell(), 0u);
  ASSERT_TRUE(f.Descend(riff, nullptr, rfRiff, SnFourCC("WAVE")));
  // dataOffset points past the 8-byte id and size. Tell is 12 because the 4-byte form type has
  // been read as well.
  EXPECT_EQ(riff.dataOffset, 8u);
  EXPECT_EQ(f.Tell(), 12u);
  ASSERT_TRUE(f.Descend(fmt, &riff, rfChunk, SnFourCC("fmt ")));
  EXPECT_EQ(fmt.size, 16u);
  uint8_t format[16];
  EXPECT_EQ(f.Read(format, 16), 16);
  EXPECT_EQ(SnGetLE32(format + 4), 44100u);
  ASSERT_TRUE(f.Ascend(fmt));
  uint64_t afterFmt = f.Tell();
  ASSERT_TRUE(f.Descend(list, &riff, rfList, SnFourCC("INFO")));
  ASSERT_TRUE(f.Descend(item, &list, rfNext));
  EXPECT_EQ(item.id, SnFourCC("ICMT"));
  EXPECT_EQ(item.size, 3u);
  ASSERT_TRUE(f.Ascend(item));
  EXPECT_FALSE(f.Descend(item, &list, rfNext)) << "the list holds one item";
  ASSERT_TRUE(f.Ascend(list));
  ASSERT_TRUE(f.Descend(data, &riff, rfChunk, SnFourCC("data")));
  EXPECT_EQ(data.size, 5u);
  uint8_t bytes[8];
  // Read returns the 5 data bytes plus the pad, because it is bounded by the file and not by the
  // chunk.
  EXPECT_EQ(f.Read(bytes, 8), 6) << "reads stop only at the end of the file";
  // A search from an earlier position skips the odd-sized item by its pad.
  f.Seek(afterFmt);
  ASSERT_TRUE(f.Descend(data, &riff, rfChunk, SnFourCC("data")));
  // 74 - 6 = 68, because the payload starts 5 bytes plus a pad before the end.
  EXPECT_EQ(data.dataOffset, ExpectedSample().size() - 6);
  EXPECT_TRUE(f.Close());
}

TEST(Riff, CraftedSizesEndTheSearchWithinTheFile) {
  TTempDir dir;
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    // Skipping JUNK by its size would jump far past the end of this 28-byte file, so the search
    // must end there and not find the data chunk after it.
    std::vector<uint8_t> v;  // a chunk claiming nearly 4 GiB hides what follows
    Put(v, "RIFF"); Put32(v, 0xFFFFFFFF); Put(v, "WAVE");
    Put(v, "JUNK"); Put32(v, 0xFFFFFFF0); Put32(v, 0);
    Put(v, "data"); Put32(v, 0);
    cases.push_back({"huge chunk", v});
  }
  {
    std::vector<uint8_t> v;  // the file ends inside a chunk header
    // The file ends after only two bytes of the next header, "da".
    Put(v, "RIFF"); Put32(v, 100); Put(v, "WAVE");
    Put(v, "JUNK"); Put32(v, 2); v.push_back(0); v.push_back(0);
    v.push_back(uint8_t('d'));
    v.push_back(uint8_t('a'));
    cases.push_back({"truncated header", v});
  }
  {
    std::vector<uint8_t> v;  // "data" lies after the end the RIFF size declares
    // A RIFF size of 4 covers only "WAVE", which puts data outside the parent.
    Put(v, "RIFF"); Put32(v, 4); Put(v, "WAVE");
    Put(v, "data"); Put32(v, 0);
    cases.push_back({"outside parent", v});
  }
  {
    std::vector<uint8_t> v;  // a zero-sized RIFF has no room even for its form type
    Put(v, "RIFF"); Put32(v, 0); Put(v, "WAVE");
    cases.push_back({"empty form", v});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.File("crafted.wav");
    SaveFile(path, c.bytes);
    TRiffFile f;
    ASSERT_TRUE(f.Open(path, rmRead));
    TRiffChunk riff, data;
    // Descending into the RIFF may itself fail in some cases; the inner search is checked only
    // when it succeeds.
    if (f.Descend(riff, nullptr, rfRiff, SnFourCC("WAVE"))) {
      EXPECT_FALSE(f.Descend(data, &riff, rfChunk, SnFourCC("data")));
    }
  }
}

TEST(Riff, FailedWritesAreStickyAndReported) {
  struct stat st;
  // /dev/full opens for writing but fails every write with ENOSPC.
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  TRiffFile f;
  ASSERT_TRUE(f.Open("/dev/full", rmCreate));
  TRiffChunk riff;
  // The first header write already fails, and the error is kept, so the later Write and Close fail
  // too.
  EXPECT_FALSE(f.CreateChunk(riff, rcRiff, SnFourCC("WAVE")));
  EXPECT_FALSE(f.Ok());
  EXPECT_EQ(f.Error(), ENOSPC);
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_FALSE(f.Close());
}

TEST(Riff, SizePatchFailureIsReported) {
  TTempDir dir;
  std::string path = dir.File("ro.wav");
  TRiffFile f;
  ASSERT_TRUE(f.Open(path, rmCreate));
  TRiffChunk data;
  ASSERT_TRUE(f.CreateChunk(data, rcChunk, SnFourCC("data")));
  ASSERT_TRUE(f.Write("ab", 2));
  // Swap the descriptor for a read-only one so the patch cannot be written.
  int ro = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(ro, 0);
  TRiffFile g;
  ASSERT_TRUE(g.Attach(ro, rmReadWrite));
  // g starts at the end of f's 10 bytes (the header plus "ab"). Ascend must then patch the size
  // through the read-only descriptor.
  g.Seek(f.Tell());
  EXPECT_FALSE(g.Ascend(data));
  EXPECT_FALSE(g.Close());
  ::close(ro);
}

TEST(Riff, AttachedDescriptorStaysOpen) {
  TTempDir dir;
  std::string path = dir.File("att.wav");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  {
    TRiffFile f;
    ASSERT_TRUE(f.Attach(fd, rmCreate));
    WriteSample(f);
    EXPECT_TRUE(f.Close());
  }
  // fcntl with F_GETFD returns -1 for a closed descriptor.
  EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "descriptor still open";
  ::close(fd);
  EXPECT_EQ(LoadFile(path), AsText(ExpectedSample()));
}

TEST(Riff, OffsetsBeyondFourGiB) {
  TTempDir dir;
  std::string path = dir.File("big.wav");
  // 5 GiB + 2 is beyond 32 bits and still keeps the chunk on an even offset.
  const uint64_t far = (uint64_t(5) << 30) + 2;
  TRiffFile f;
  ASSERT_TRUE(f.Open(path, rmCreate));
  // A chunk that grows past 4 GiB cannot hold its size; it gets the largest.
  TRiffChunk riff, data;
  ASSERT_TRUE(f.CreateChunk(riff, rcRiff, SnFourCC("WAVE")));
  f.Seek(far);
  ASSERT_TRUE(f.CreateChunk(data, rcChunk, SnFourCC("data")));
  ASSERT_TRUE(f.Write("xyz", 3));
  ASSERT_TRUE(f.Ascend(data));
  EXPECT_EQ(data.size, 3u);
  // The position is past the 8-byte header, the 3 payload bytes and 1 pad byte.
  EXPECT_EQ(f.Tell(), far + 8 + 4);
  ASSERT_TRUE(f.Ascend(riff));
  // The true RIFF size is above 2^32 - 1, so the largest 32-bit value is stored.
  EXPECT_EQ(riff.size, 0xFFFFFFFFu);
  ASSERT_TRUE(f.Close());

  ASSERT_TRUE(f.Open(path, rmRead));
  EXPECT_EQ(f.FileSize(), far + 12);
  f.Seek(far);
  TRiffChunk found;
  ASSERT_TRUE(f.Descend(found, nullptr, rfNext));
  EXPECT_EQ(found.id, SnFourCC("data"));
  EXPECT_EQ(found.dataOffset, far + 8);
  char bytes[4] = {};
  // The fourth byte read is the pad, a 0 that ends the string for EXPECT_STREQ.
  EXPECT_EQ(f.Read(bytes, 4), 4);
  EXPECT_STREQ(bytes, "xyz");
}

TEST(Riff, OpenFailures) {
  TTempDir dir;
  TRiffFile f;
  EXPECT_FALSE(f.Open(dir.File("missing.wav"), rmRead));
  EXPECT_FALSE(f.Open(dir.path, rmRead)) << "a directory is no RIFF file";
  EXPECT_FALSE(f.IsOpen());
  // Close on a file that never opened reports success.
  EXPECT_TRUE(f.Close());
}
