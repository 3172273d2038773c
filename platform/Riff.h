#pragma once
// RIFF chunk files: the one chunk layer every WAVE (and AVI) reader and writer
// of the suite goes through.
//
// The model is the classic one of descend / ascend / create: a file has a
// current position; Descend finds a chunk at or after it and leaves the
// position at the chunk's data (after the form type of a "RIFF" or "LIST"
// chunk); Ascend leaves the position after the chunk and its pad byte;
// CreateChunk writes a chunk header whose size Ascend patches. Read and Write
// work at the current position and move it.
//
// Safety rules the layer keeps so its callers need not:
//  - positions and offsets are 64-bit; chunk sizes are the format's 32 bits;
//  - a search never passes the end of the file or of its parent chunk and
//    always moves forward, so a crafted size can neither loop nor read past
//    the file;
//  - every write is checked; a failed write makes the file "failed" for good,
//    and Ascend and Close report it, so a half-written file is never taken
//    for a good one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Four-character code as it lies in the file (first character lowest).
constexpr uint32_t SnFourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 |
         uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kRiffId = SnFourCC("RIFF");
constexpr uint32_t kListId = SnFourCC("LIST");

struct TRiffChunk {
  uint32_t id = 0;          // chunk id
  uint32_t size = 0;        // data size as declared (form type included)
  uint32_t formType = 0;    // "RIFF" and "LIST" chunks only, else 0
  uint64_t dataOffset = 0;  // file offset of the data (of the form type for RIFF/LIST)
  bool created = false;     // made by CreateChunk: Ascend writes its size

  // File offset just after the data, not counting the pad byte.
  uint64_t End() const { return dataOffset + size; }
};

enum TRiffFind {
  rfNext,   // the chunk at the current position, whatever its id
  rfChunk,  // the first chunk with the given id
  rfRiff,   // the first "RIFF" chunk with the given form type
  rfList,   // the first "LIST" chunk with the given form type
};

enum TRiffCreate {
  rcChunk,  // a plain chunk with the given id
  rcRiff,   // a "RIFF" chunk with the given form type
  rcList,   // a "LIST" chunk with the given form type
};

enum TRiffMode {
  rmRead,       // existing file, reading only
  rmCreate,     // new or truncated file, writing only
  rmReadWrite,  // existing file, reading and writing in place
};

class TRiffFile {
public:
  TRiffFile() = default;
  TRiffFile(const TRiffFile &) = delete;
  TRiffFile &operator=(const TRiffFile &) = delete;
  ~TRiffFile() { Close(); }

  // Opens a file; a created file gets `perms` narrowed by the umask. False
  // (errno set) when it cannot be opened.
  bool Open(const std::string &path, TRiffMode mode, mode_t perms = 0666);
  // Works on a descriptor opened elsewhere (for example a TSafeReplace
  // temporary file), starting at offset 0. The descriptor is not closed.
  bool Attach(int fd, TRiffMode mode);
  // Closes (or lets go of an attached descriptor). True when every write
  // and the close itself succeeded; a file never opened gives true.
  bool Close();

  bool IsOpen() const { return fd >= 0; }
  // No write or size patch has failed since Open.
  bool Ok() const { return !failed; }
  // errno of the first failure, 0 without one.
  int Error() const { return error; }

  // Finds a chunk (see TRiffFind) from the current position up to the end of
  // `parent` (or of the file). On success the chunk is filled in and the
  // position is at its data (after the form type of RIFF/LIST); otherwise
  // false and the position is unchanged.
  bool Descend(TRiffChunk &chunk, const TRiffChunk *parent, TRiffFind find, uint32_t idOrForm = 0);
  // Leaves a chunk: a created chunk gets its size (the current position minus
  // its data offset) and, when odd, a pad byte; the position moves past the
  // chunk and its pad. False when a write failed.
  bool Ascend(TRiffChunk &chunk);
  // Writes a chunk header at the current position (RIFF/LIST with the form
  // type `idOrForm`, a plain chunk with the id `idOrForm`) and leaves the
  // position at its data. The size is written as chunk.size and patched by
  // Ascend.
  bool CreateChunk(TRiffChunk &chunk, TRiffCreate how, uint32_t idOrForm);
  // After a failed write (full disk, file-size limit): `chunk`, the last
  // chunk created inside the form `form`, gets the size of the whole
  // `unit`-byte records of it that reached the file, the form a size that
  // ends with it, and bytes of a cut record are cut off. Only bytes already
  // in the file are overwritten. The file stays failed: Close still reports
  // it. False when the sizes could not be written.
  bool KeepWholeRecords(TRiffChunk &form, TRiffChunk &chunk, uint32_t unit);

  // Reads up to `size` bytes; returns the count read (less at the end of the
  // file) or -1 on a read error.
  ssize_t Read(void *data, size_t size);
  // Writes all bytes or fails (and marks the file failed).
  bool Write(const void *data, size_t size);

  uint64_t Tell() const { return pos; }
  void Seek(uint64_t position) { pos = position; }
  // Current size of the file; 0 when it cannot be taken.
  uint64_t FileSize() const;

private:
  bool Fail(int err);

  int fd = -1;
  bool owned = false;
  bool failed = false;
  int error = 0;
  TRiffMode mode = rmRead;
  uint64_t pos = 0;
};

// Little-endian field access for chunk contents.
inline uint16_t SnGetLE16(const void *p) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  return uint16_t(b[0] | b[1] << 8);
}
inline uint32_t SnGetLE32(const void *p) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void SnPutLE16(void *p, uint16_t v) {
  uint8_t *b = static_cast<uint8_t *>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
}
inline void SnPutLE32(void *p, uint32_t v) {
  uint8_t *b = static_cast<uint8_t *>(p);
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}
