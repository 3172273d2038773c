#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool SnWriteAll(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) { errno = EIO; return false; }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool SnPWriteAll(int fd, const void *data, size_t size, off_t offset) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) { errno = EIO; return false; }
    p += n;
    size -= size_t(n);
    offset += n;
  }
  return true;
}

namespace {
// offset < 0: read at the descriptor's own offset.
ssize_t ReadAllAt(int fd, void *data, size_t size, off_t offset) {
  char *p = static_cast<char *>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = offset < 0 ? ::read(fd, p + done, size - done)
                           : ::pread(fd, p + done, size - done, offset + off_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}
}

ssize_t SnReadAll(int fd, void *data, size_t size) { return ReadAllAt(fd, data, size, -1); }

ssize_t SnPReadAll(int fd, void *data, size_t size, off_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  return ReadAllAt(fd, data, size, offset);
}

bool TSafeReplace::Create(const std::string &targetPath, mode_t mode) {
  return Create(targetPath, mode, ".%u.tmp", 0, 9999);
}

bool TSafeReplace::Create(const std::string &targetPath, mode_t mode, const char *suffixFormat, unsigned first,
                          unsigned last) {
  Abort();
  target = targetPath;
  for (unsigned number = first; number <= last; ++number) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, suffixFormat, number);
    std::string candidate = target + suffix;
    int f = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (f >= 0) {
      fd = f;
      tempPath = candidate;
      ::fchmod(fd, mode);  // not narrowed by the umask: keep the target's bits
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool TSafeReplace::Commit() {
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  fd = -1;
  if (ok) ok = ::rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    int saved = errno;
    ::unlink(tempPath.c_str());
    errno = saved;
  }
  tempPath.clear();
  return ok;
}

void TSafeReplace::Abort() {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if (!tempPath.empty()) {
    ::unlink(tempPath.c_str());
    tempPath.clear();
  }
}

bool SnReplaceFileContents(const std::string &path, const std::string &contents) {
  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  TSafeReplace file;
  if (!file.Create(path, mode)) return false;
  if (!SnWriteAll(file.Fd(), contents.data(), contents.size())) return false;
  return file.Commit();
}
