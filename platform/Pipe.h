#pragma once
// Named pipes between the tools of one user: Unix-domain stream sockets in
// the abstract namespace. A pipe name "\\.\pipe\NAME" (or a bare NAME) maps
// to an address keyed by the user id and NAME folded to lower case, so the
// names of different users never meet and "X" and "x" are one pipe. The
// writer is the server: it binds the name, waits for exactly one reader and
// then gives the name up again; the reader connects and fails at once when
// no writer waits. Both ends refuse a peer that runs as another user.

#include <csignal>
#include <cstddef>
#include <string>
#include <sys/types.h>

// The abstract socket address (without the leading NUL byte) of a pipe name,
// or false when the name is refused: remote ("\\host\pipe\..."), another
// device ("\\.\COM1"), empty, or too long for a socket address.
bool SnPipeAddress(const std::string &pipeName, std::string &address);

// True when a writer of this user waits for a reader on the name. The test
// looks the name up in the kernel's socket table and never connects (so it
// cannot take the waiting writer's only reader away) nor claims the name (so
// a writer starting at the same moment is not refused).
bool SnPipeServed(const std::string &pipeName);

// One end of a pipe. Not copyable; the destructor closes it.
class TPipe {
public:
  TPipe() = default;
  TPipe(const TPipe &) = delete;
  TPipe &operator=(const TPipe &) = delete;
  ~TPipe() { Close(); }

  // Writer: claims the name and listens. False when the name is refused or
  // already claimed (another writer waits on it), or on a socket error.
  bool Create(const std::string &pipeName);
  // Writer: blocks until a reader of the same user connects, then stops
  // listening, so the name is free and a later reader fails at once. Peers
  // of another user are turned away and the wait goes on. With `stop`, a
  // signal that breaks the wait while *stop is set (a stop request) ends it:
  // false with errno EINTR.
  bool Accept(const volatile std::sig_atomic_t *stop = nullptr);
  // Reader: connects to a waiting writer of the same user. False at once
  // when there is none; a writer whose queue of readers is full is waited
  // for, and `stop` ends that wait as it ends Accept's.
  bool Connect(const std::string &pipeName, const volatile std::sig_atomic_t *stop = nullptr);

  // Reads until `size` bytes arrived or the writer closed its end. Returns
  // the count read; after a broken connection ReadBroken() tells. With
  // `stop`, a signal that breaks the wait while *stop is set (a stop
  // request) ends the read there as well.
  size_t Read(void *data, size_t size, const volatile std::sig_atomic_t *stop = nullptr);
  bool ReadBroken() const { return readBroken; }
  // Sends all bytes. False when the reader went away or on any other error;
  // never raises SIGPIPE.
  bool Write(const void *data, size_t size);

  bool IsOpen() const { return fd >= 0 || listenFd >= 0; }
  void Close();

private:
  int fd = -1;        // the connected end
  int listenFd = -1;  // the writer's listening socket until a reader came
  bool readBroken = false;
};
