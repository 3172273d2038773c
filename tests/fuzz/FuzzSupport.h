#pragma once
// What the fuzz targets share: the input as a file (for parsers that take a
// name), as a stdio stream (for those that take a FILE), and a check that
// reports a broken invariant as a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/Files.h"

// A broken invariant is a finding like a crash: libFuzzer saves the input.
#define SN_FUZZ_CHECK(cond)                                                          \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// The bytes as an anonymous in-memory file, opened by name through
// /proc/self/fd like any file on disk.
class TFuzzFile {
public:
  TFuzzFile(const uint8_t *data, size_t size) {
    fd = memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0 || (size && !SnWriteAll(fd, data, size))) std::abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~TFuzzFile() { ::close(fd); }
  TFuzzFile(const TFuzzFile &) = delete;
  TFuzzFile &operator=(const TFuzzFile &) = delete;

  const char *Name() const { return path.c_str(); }
  int Fd() const { return fd; }
  // Current contents (a parser that writes may have changed them).
  std::string Contents() const {
    std::string s(size_t(lseek(fd, 0, SEEK_END)), '\0');
    if (SnPReadAll(fd, s.data(), s.size(), 0) != ssize_t(s.size())) std::abort();
    return s;
  }

private:
  int fd = -1;
  std::string path;
};

// The bytes as a read-only stdio stream (null for no bytes: fmemopen
// refuses an empty buffer, so an empty input comes from /dev/null).
inline FILE *FuzzOpenStream(const uint8_t *data, size_t size) {
  if (size == 0) return std::fopen("/dev/null", "r");
  return fmemopen(const_cast<uint8_t *>(data), size, "r");
}

// A private directory for parsers that need a real path (they resolve it or
// replace the file by rename), made once per process in memory-backed
// storage where there is some, and removed at exit.
class TFuzzDir {
public:
  static const std::string &Path() {
    static TFuzzDir dir;
    return dir.path;
  }
  // Writes `name` in the directory with these bytes; returns its path.
  static std::string Write(const char *name, const void *data, size_t size) {
    const std::string file = Path() + "/" + name;
    FILE *f = std::fopen(file.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();
    return file;
  }
  // Names in the directory.
  static int Entries() {
    DIR *d = opendir(Path().c_str());
    if (!d) std::abort();
    int n = 0;
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] && (e->d_name[1] != '.' || e->d_name[2]))) ++n;
    closedir(d);
    return n;
  }

private:
  TFuzzDir() {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/sn-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TFuzzDir() {
    if (DIR *d = opendir(path.c_str())) {
      while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') unlink((path + "/" + e->d_name).c_str());
      closedir(d);
    }
    rmdir(path.c_str());
  }
  std::string path;
};
