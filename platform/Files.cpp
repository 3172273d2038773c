#include "platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
ssize_t ReadAllAt(int fd, void *data, size_t size, off_t offset,
                  const volatile std::sig_atomic_t *stop = nullptr) {
  char *p = static_cast<char *>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = offset < 0 ? ::read(fd, p + done, size - done)
                           : ::pread(fd, p + done, size - done, offset + off_t(done));
    if (n < 0) {
      if (errno != EINTR) return -1;
      if (stop && *stop) break;
      continue;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}
}

ssize_t SnReadAll(int fd, void *data, size_t size, const volatile std::sig_atomic_t *stop) {
  return ReadAllAt(fd, data, size, -1, stop);
}

ssize_t SnReadSome(int fd, void *data, size_t size) { return ::read(fd, data, size); }

void SnWidenPipe(int fd, size_t bytes) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int current = ::fcntl(fd, F_GETPIPE_SZ);
  if (current >= 0 && size_t(current) >= bytes) return;
  // Above the unprivileged limit the request is refused: try smaller sizes.
  for (size_t size = bytes; size > size_t(current > 0 ? current : 0); size /= 2)
    if (::fcntl(fd, F_SETPIPE_SZ, int(size)) >= 0) return;
}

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

namespace {
// The file `path` names once every link is followed, also when the last link
// points at a name not yet created. False for a loop or an unreadable link.
bool ResolveTarget(const std::string &path, std::string &target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || size_t(n) >= link.size()) return false;
    std::string next(link.data(), size_t(n));
    if (next.empty()) return false;
    if (next[0] != '/') {
      size_t slash = target.rfind('/');
      next = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + next;
    }
    target = next;
  }
  errno = ELOOP;
  return false;
}
}  // namespace

bool SnReplaceFileContents(const std::string &path, const std::string &contents) {
  // A link stays a link: the file it names gets the new contents.
  std::string target;
  if (!ResolveTarget(path, target)) return false;
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    TSafeReplace file;  // a new name
    return file.Create(target, 0644) && SnWriteAll(file.Fd(), contents.data(), contents.size()) && file.Commit();
  }
  if (S_ISREG(st.st_mode)) {
    TSafeReplace file;
    return file.Create(target, st.st_mode & 07777) && SnWriteAll(file.Fd(), contents.data(), contents.size()) &&
           file.Commit();
  }
  // A FIFO, a terminal or a device is written to, never replaced by a
  // regular file (as root a rename would take /dev/null away).
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = SnWriteAll(fd, contents.data(), contents.size());
  ok = (::close(fd) == 0) && ok;
  return ok;
}

bool TFileDescriptor::Close() {
  if (fd < 0) return true;
  // The descriptor is gone after close whatever it returns (also on EINTR),
  // so it is never closed twice.
  const bool ok = ::close(fd) == 0;
  fd = -1;
  return ok;
}

bool TStdioFile::Close() {
  if (!file) return true;
  const bool ok = std::fclose(file) == 0;
  file = nullptr;
  return ok;
}
