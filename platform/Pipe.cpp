#include "platform/Pipe.h"

#include <cerrno>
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
  sockaddr_un addr;
  socklen_t len;
  int probe = SocketFor(pipeName, addr, len);
  if (probe < 0) return false;
  // Claiming the name fails only while a writer holds it; a claimed name is
  // released again at once by closing the probe.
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

bool TPipe::Accept() {
  if (listenFd < 0) {
    errno = EBADF;
    return false;
  }
  while (fd < 0) {
    int peer = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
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

bool TPipe::Connect(const std::string &pipeName) {
  Close();
  sockaddr_un addr;
  socklen_t len;
  fd = SocketFor(pipeName, addr, len);
  if (fd < 0) return false;
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr *>(&addr), len);
  } while (rc != 0 && errno == EINTR);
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

size_t TPipe::Read(void *data, size_t size) {
  char *p = static_cast<char *>(data);
  size_t done = 0;
  while (fd >= 0 && done < size) {
    ssize_t n = recv(fd, p + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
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
