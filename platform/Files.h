#pragma once
// File services: checked writes and safe replacement of a file.

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

// Writes all bytes, retrying on EINTR and short writes. False on any error
// (errno tells which); EPIPE is an error, never a signal (SIGPIPE is ignored
// by the programs).
bool SnWriteAll(int fd, const void *data, size_t size);
bool SnPWriteAll(int fd, const void *data, size_t size, off_t offset);
// Reads up to size bytes, retrying on EINTR and short reads; returns the
// count read (less only at the end) or -1 on error. With `stop`, a signal
// that breaks the wait while *stop is set (a stop request) ends the read
// like the end of the input: the count read so far is returned.
ssize_t SnReadAll(int fd, void *data, size_t size,
                  const volatile std::sig_atomic_t *stop = nullptr);
// The same at a file offset, leaving the descriptor's own offset alone.
ssize_t SnPReadAll(int fd, void *data, size_t size, off_t offset);
// Reads what the descriptor has at hand, up to size bytes, with one read, so
// a pipe's reader gets its data as it comes; returns the count read, 0 at
// the end, or -1 on error. A signal that breaks the wait gives -1 with
// EINTR: the caller decides whether that is a stop.
ssize_t SnReadSome(int fd, void *data, size_t size);
// When fd is a pipe, asks the system to let it hold up to `bytes` (within
// the limit the system allows), so that a fast writer and reader hand over
// large pieces. Nothing else is changed; a refusal is harmless.
void SnWidenPipe(int fd, size_t bytes);

// Owns an open file descriptor and closes it when it is replaced or goes
// away. Reads as the descriptor itself (-1 while it holds none).
class TFileDescriptor {
public:
  TFileDescriptor() = default;
  TFileDescriptor(const TFileDescriptor &) = delete;
  TFileDescriptor &operator=(const TFileDescriptor &) = delete;
  ~TFileDescriptor() { Close(); }

  operator int() const { return fd; }
  // Takes `descriptor` (may be -1), closing the one held before.
  void Reset(int descriptor) {
    Close();
    fd = descriptor;
  }
  // Closes the descriptor; false when the close failed (a write the system
  // had deferred may have failed with it). Holding none gives true.
  bool Close();

private:
  int fd = -1;
};

// Owns a stdio file and closes it (writing what its buffer holds) when it is
// replaced or goes away. Reads as the FILE pointer (null while it holds none).
class TStdioFile {
public:
  TStdioFile() = default;
  TStdioFile(const TStdioFile &) = delete;
  TStdioFile &operator=(const TStdioFile &) = delete;
  ~TStdioFile() { Close(); }

  operator FILE *() const { return file; }
  void Reset(FILE *f) {
    Close();
    file = f;
  }
  // Closes the file; false when writing its buffer or the close failed.
  // Holding none gives true.
  bool Close();

private:
  FILE *file = nullptr;
};

// A new file that will replace `target` once complete. The temporary file is
// created exclusively beside the target (never following a link, a new
// number on a name clash); Commit flushes, closes and renames it over the
// target in one step, so the target is never lost or half-written. A
// replacement that is neither committed nor aborted is aborted by the
// destructor.
class TSafeReplace {
public:
  TSafeReplace() = default;
  TSafeReplace(const TSafeReplace &) = delete;
  TSafeReplace &operator=(const TSafeReplace &) = delete;
  ~TSafeReplace() { Abort(); }

  // mode: permission bits of the new file (e.g. those of the target).
  bool Create(const std::string &target, mode_t mode = 0644);
  // The same with the temporary name target + suffixFormat (one unsigned
  // conversion), numbers first..last; all taken: false with EEXIST.
  bool Create(const std::string &target, mode_t mode, const char *suffixFormat, unsigned first, unsigned last);
  int Fd() const { return fd; }
  const std::string &TempPath() const { return tempPath; }
  // fsync, close, rename. False (and the temporary file removed) on failure.
  bool Commit();
  void Abort();

private:
  int fd = -1;
  std::string target, tempPath;
};

// Replaces the whole contents of a text file safely. Links are followed and
// the file they name is replaced; a regular file or a new name goes through
// TSafeReplace; any other kind of file (FIFO, device) is opened and written
// in place, never replaced. False when any step fails (errno tells which).
bool SnReplaceFileContents(const std::string &path, const std::string &contents);
