#include "platform/Pipe.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::string_view localPrefix = "\\\\.\\pipe\\";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StartsWithFolded(const std::string &text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
  return true;
}

// Fills `addr` for the pipe name; returns the address length for bind and
// connect, or 0 when the name is refused.
socklen_t MakeAddress(const std::string &pipeName, sockaddr_un &addr) {
  std::string address;
  if (!SnPipeAddress(pipeName, address)) return 0;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // Abstract namespace: a leading NUL, then exactly the bytes of the name.
  std::memcpy(addr.sun_path + 1, address.data(), address.size());
  return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + address.size());
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == getuid();
}

// A new socket with the address of the pipe name; -1 (errno set) when the
// name is refused or no socket is left.
int SocketFor(const std::string &pipeName, sockaddr_un &addr, socklen_t &len) {
  len = MakeAddress(pipeName, addr);
  if (len == 0) {
    errno = EINVAL;
    return -1;
  }
  return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

void CloseFd(int &fd) {
  if (fd >= 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    fd = -1;
  }
}

// Looks the address up among the listening sockets the kernel lists for this
// network namespace (the scope of abstract names), touching no socket: 1 when
// one listens on it, 0 when none does, -1 when the table cannot be read.
int ListedAsListener(const std::string &address) {
  FILE *table = std::fopen("/proc/net/unix", "re");
  if (!table) return -1;
  // "Num RefCount Protocol Flags Type St Inode Path"; an abstract path is
  // shown with '@' for its leading NUL; a listener has __SO_ACCEPTCON.
  constexpr unsigned long kAcceptCon = 0x10000;
  const std::string path = "@" + address;
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  int found = 0;
  bool header = true;
  while ((length = getline(&line, &capacity, table)) > 0) {
    if (header) {
      header = false;
      continue;
    }
    if (line[length - 1] == '\n') line[--length] = '\0';
    unsigned long flags = 0;
    int pathStart = -1;
    if (std::sscanf(line, "%*s %*s %*s %lx %*s %*s %*s %n", &flags, &pathStart) < 1 || pathStart < 0)
      continue;
    if ((flags & kAcceptCon) && path.compare(line + pathStart) == 0) {
      found = 1;
      break;
    }
  }
  std::free(line);
  std::fclose(table);
  return found;
}

} // namespace

bool SnPipeAddress(const std::string &pipeName, std::string &address) {
  std::string name;
  if (StartsWithFolded(pipeName, localPrefix)) {
    name = pipeName.substr(localPrefix.size());
  } else if (pipeName.size() >= 2 && pipeName[0] == '\\' && pipeName[1] == '\\') {
    return false; // another machine or another kind of device
  } else {
    name = pipeName;
  }
  if (name.empty()) return false;
  for (char &c : name) c = FoldAscii(c);
  address = "sonitra/pipe/" + std::to_string(getuid()) + "/" + name;
  // The abstract name must fit sun_path behind its leading NUL byte.
  return address.size() < sizeof(sockaddr_un::sun_path);
}

bool SnPipeServed(const std::string &pipeName) {
  std::string address;
  if (!SnPipeAddress(pipeName, address)) return false;
  const int listed = ListedAsListener(address);
  if (listed >= 0) return listed == 1;
  // Without the kernel's table: claiming the name fails only while a writer
  // holds it. The claim lasts a moment, but a writer starting in that
  // moment would fail, so this is only the fallback.
  sockaddr_un addr;
  socklen_t len;
  int probe = SocketFor(pipeName, addr, len);
  if (probe < 0) return false;
  bool served = bind(probe, reinterpret_cast<sockaddr *>(&addr), len) != 0 && errno == EADDRINUSE;
  CloseFd(probe);
  return served;
}

bool TPipe::Create(const std::string &pipeName) {
  Close();
  sockaddr_un addr;
  socklen_t len;
  listenFd = SocketFor(pipeName, addr, len);
  if (listenFd < 0) return false;
  if (bind(listenFd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || listen(listenFd, 4) != 0) {
    CloseFd(listenFd);
    return false;
  }
  return true;
}

bool TPipe::Accept(const volatile std::sig_atomic_t *stop) {
  if (listenFd < 0) {
    errno = EBADF;
    return false;
  }
  while (fd < 0) {
    int peer = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
      if (errno == EINTR && stop && *stop) {
        CloseFd(listenFd);
        return false;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      CloseFd(listenFd);
      return false;
    }
    if (PeerIsSameUser(peer))
      fd = peer;
    else
      CloseFd(peer);
  }
  // One reader per writer: readers queued behind the first see their
  // connection reset instead of waiting for data that never comes.
  CloseFd(listenFd);
  return true;
}

bool TPipe::Connect(const std::string &pipeName, const volatile std::sig_atomic_t *stop) {
  Close();
  sockaddr_un addr;
  socklen_t len;
  fd = SocketFor(pipeName, addr, len);
  if (fd < 0) return false;
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr *>(&addr), len);
  } while (rc != 0 && errno == EINTR && !(stop && *stop));
  if (rc != 0) {
    CloseFd(fd);
    return false;
  }
  if (!PeerIsSameUser(fd)) {
    CloseFd(fd);
    errno = EACCES;
    return false;
  }
  return true;
}

size_t TPipe::Read(void *data, size_t size, const volatile std::sig_atomic_t *stop) {
  char *p = static_cast<char *>(data);
  size_t done = 0;
  while (fd >= 0 && done < size) {
    ssize_t n = recv(fd, p + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR && !(stop && *stop)) continue;
      if (errno == EINTR) break;
      readBroken = true;
      break;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return done;
}

bool TPipe::Write(const void *data, size_t size) {
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

void TPipe::Close() {
  readBroken = false;
  CloseFd(fd);
  CloseFd(listenFd);
}
