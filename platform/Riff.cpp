/*
 * Reads and writes RIFF chunk files at a position the object keeps itself, always with positioned
 * reads and writes, so an attached descriptor's own offset is never used. Descend scans chunk
 * headers from that position for a match. CreateChunk writes a header with the chunk's current
 * size and marks the chunk created. Ascend later patches the real size and pads odd sizes. Fail
 * latches the first write error, so later writes and Close report it too.
 */
#include "platform/Riff.h"

#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Positions are 64-bit inside the layer; the system calls take off_t.
constexpr uint64_t kMaxOffset = uint64_t(INT64_MAX);

ssize_t PReadAll(int fd, void *data, size_t size, uint64_t offset) {
  // An offset beyond what off_t can hold reads as the end of the file: 0 bytes.
  if (offset > kMaxOffset) return 0;
  return SnPReadAll(fd, data, size, off_t(offset));
}
}

bool TRiffFile::Open(const std::string &path, TRiffMode openMode, mode_t perms) {
  Close();
  int flags = O_CLOEXEC;
  switch (openMode) {
  case rmRead: flags |= O_RDONLY; break;
  case rmCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  case rmReadWrite: flags |= O_RDWR; break;
  }
  int f = ::open(path.c_str(), flags, perms);
  if (f < 0) return false;
  // Only regular files (and devices such as /dev/full) hold chunks; a
  // directory would read as an error at every step.
  struct stat st;
  if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(f);
    errno = EISDIR;
    return false;
  }
  fd = f;
  // Only Open owns its descriptor; Attach does not, and Close then leaves the descriptor open.
  owned = true;
  failed = false;
  error = 0;
  mode = openMode;
  pos = 0;
  return true;
}

bool TRiffFile::Attach(int descriptor, TRiffMode openMode) {
  Close();
  if (descriptor < 0) {
    errno = EBADF;
    return false;
  }
  fd = descriptor;
  owned = false;
  failed = false;
  error = 0;
  mode = openMode;
  pos = 0;
  return true;
}

bool TRiffFile::Close() {
  if (fd < 0) return true;
  // An earlier write error makes Close false even when the close itself succeeds.
  bool ok = !failed;
  if (owned && ::close(fd) != 0) ok = false;
  fd = -1;
  owned = false;
  pos = 0;
  return ok;
}

bool TRiffFile::Fail(int err) {
  if (!failed) {
    failed = true;
    // Only the first error is kept; an error code of 0 is stored as EIO.
    error = err ? err : EIO;
  }
  errno = error;
  return false;
}

uint64_t TRiffFile::FileSize() const {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return uint64_t(st.st_size);
}

ssize_t TRiffFile::Read(void *data, size_t size) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  ssize_t n = PReadAll(fd, data, size, pos);
  if (n > 0) pos += uint64_t(n);
  return n;
}

bool TRiffFile::Write(const void *data, size_t size) {
  if (fd < 0) return Fail(EBADF);
  if (failed) return false;
  // Written as a subtraction so that pos + size cannot overflow.
  if (pos > kMaxOffset - size) return Fail(EFBIG);
  if (!SnPWriteAll(fd, data, size, off_t(pos))) return Fail(errno);
  pos += size;
  return true;
}

bool TRiffFile::Descend(TRiffChunk &chunk, const TRiffChunk *parent, TRiffFind find, uint32_t idOrForm) {
  if (fd < 0) return false;
  uint64_t end = FileSize();
  if (parent) end = std::min(end, parent->End());
  // The search starts at the current position, so after descending into a form the next Descend
  // finds its first subchunk.
  uint64_t at = pos;
  // Every step moves on by at least the 8 header bytes, and nothing is read
  // beyond `end`, so the walk ends on any sizes a file may declare.
  while (at + 8 <= end) {
    uint8_t header[12];
    if (PReadAll(fd, header, 8, at) != 8) return false;
    TRiffChunk found;
    found.id = SnGetLE32(header);
    found.size = SnGetLE32(header + 4);
    found.dataOffset = at + 8;
    bool form = found.id == kRiffId || found.id == kListId;
    if (form && found.size >= 4 && found.dataOffset + 4 <= end) {
      if (PReadAll(fd, header + 8, 4, found.dataOffset) != 4) return false;
      found.formType = SnGetLE32(header + 8);
    }
    bool match = false;
    switch (find) {
    case rfNext: match = true; break;
    case rfChunk: match = found.id == idOrForm; break;
    case rfRiff: match = found.id == kRiffId && found.formType == idOrForm; break;
    case rfList: match = found.id == kListId && found.formType == idOrForm; break;
    }
    if (match) {
      chunk = found;
      // For a RIFF or LIST form the position skips the form type, landing on its first subchunk.
      pos = found.dataOffset + (form && found.size >= 4 ? 4 : 0);
      return true;
    }
    // Odd sizes carry one pad byte: a 5-byte chunk with data at 20 puts the next header at 26.
    at = found.dataOffset + found.size + (found.size & 1u);
  }
  return false;
}

bool TRiffFile::Ascend(TRiffChunk &chunk) {
  if (fd < 0) return false;
  if (chunk.created) {
    chunk.created = false;
    if (failed) return false;
    // The size counts the bytes written since the data began, including a form's 4-byte form type.
    uint64_t size = pos > chunk.dataOffset ? pos - chunk.dataOffset : 0;
    // A chunk beyond 4 GiB cannot state its size; the largest size keeps
    // readers from taking it for a short chunk.
    chunk.size = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
    if (size & 1u) {
      static const uint8_t pad = 0;
      // With 3 data bytes, the pad goes at dataOffset + 3, and pos ends at dataOffset + 4.
      pos = chunk.dataOffset + size;
      if (!Write(&pad, 1)) return false;
    }
    uint8_t field[4];
    SnPutLE32(field, chunk.size);
    // The size field lies in the 4 bytes just before the data.
    if (chunk.dataOffset < 4 || !SnPWriteAll(fd, field, 4, off_t(chunk.dataOffset - 4)))
      return Fail(errno);
    pos = chunk.dataOffset + size + (size & 1u);
    return true;
  }
  // A chunk that was read is skipped together with its pad byte.
  pos = chunk.End() + (chunk.size & 1u);
  return true;
}

bool TRiffFile::KeepWholeRecords(TRiffChunk &form, TRiffChunk &chunk, uint32_t unit) {
  if (fd < 0 || mode == rmRead || unit == 0 || chunk.dataOffset < form.dataOffset ||
      form.dataOffset < 8)
    return false;
  const uint64_t fileSize = FileSize();
  if (fileSize < chunk.dataOffset) return false;
  // File size 1000, data at 44, unit 6: 956 bytes round down to 954, so the file is cut to 998.
  uint64_t size = (fileSize - chunk.dataOffset) / unit * unit;
  // A cut record cannot be read; shrinking the file always succeeds where
  // growing it failed.
  if (chunk.dataOffset + size < fileSize && ::ftruncate(fd, off_t(chunk.dataOffset + size)) != 0)
    return false;
  // The form's size runs from its own data offset and so includes its form type and every header
  // before the chunk.
  const uint64_t formSize = chunk.dataOffset + size - form.dataOffset;
  uint8_t field[4];
  SnPutLE32(field, size > UINT32_MAX ? UINT32_MAX : uint32_t(size));
  if (!SnPWriteAll(fd, field, 4, off_t(chunk.dataOffset - 4))) return false;
  SnPutLE32(field, formSize > UINT32_MAX ? UINT32_MAX : uint32_t(formSize));
  if (!SnPWriteAll(fd, field, 4, off_t(form.dataOffset - 4))) return false;
  // Both sizes are now final; clearing created keeps a later Ascend from rewriting them from pos.
  chunk.created = form.created = false;
  return true;
}

bool TRiffFile::CreateChunk(TRiffChunk &chunk, TRiffCreate how, uint32_t idOrForm) {
  uint8_t header[12];
  size_t length = 8;
  chunk.formType = 0;
  switch (how) {
  case rcChunk: chunk.id = idOrForm; break;
  case rcRiff: chunk.id = kRiffId; break;
  case rcList: chunk.id = kListId; break;
  }
  SnPutLE32(header, chunk.id);
  // The size written here is a placeholder until Ascend patches it.
  SnPutLE32(header + 4, chunk.size);
  if (how != rcChunk) {
    chunk.formType = idOrForm;
    SnPutLE32(header + 8, idOrForm);
    length = 12;
  }
  uint64_t start = pos;
  if (!Write(header, length)) return false;
  chunk.dataOffset = start + 8;
  chunk.created = true;
  return true;
}
