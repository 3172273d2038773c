#include "platform/FileIdentity.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameInode(const struct stat &x, const struct stat &y) {
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool OpensDescriptor(const std::string &path, int fd) {
  struct stat named, open;
  return !path.empty() && fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 &&
         SameInode(named, open);
}

// Directory part and last component of a path ("." for a bare name).
void Split(const std::string &path, std::string &dir, std::string &base) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos || end == 0) {
    dir.assign(1, '.');
    base = path.substr(0, end);
  } else {
    dir = path.substr(0, slash == 0 ? 1 : slash);
    base = path.substr(slash + 1, end - slash - 1);
  }
}

// The name a write to `path` creates when nothing exists there yet: a
// dangling symbolic link creates its target, so two names that both lead
// to the same missing file are one output. Links are followed as the
// system follows them (a relative target from the link's directory), at
// most as deep as the system does.
std::string PendingTarget(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size()) return path;
    target.resize(size_t(n));
    if (target[0] != '/') {
      std::string dir, base;
      Split(path, dir, base);
      target = dir + "/" + target;
    }
    path = target;
  }
  return path;
}

}  // namespace

bool SnPathExists(const std::string &path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool SnSameFile(const std::string &a, const std::string &b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  struct stat sa, sb;
  bool ea = stat(a.c_str(), &sa) == 0;
  bool eb = stat(b.c_str(), &sb) == 0;
  if (ea && eb) return SameInode(sa, sb);
  if (ea != eb) return false;
  // Neither exists yet: the same name in the same directory, once links
  // that lead there are followed.
  std::string da, ba, db, bb;
  Split(PendingTarget(a), da, ba);
  Split(PendingTarget(b), db, bb);
  if (ba != bb) return false;
  struct stat dsa, dsb;
  return stat(da.c_str(), &dsa) == 0 && stat(db.c_str(), &dsb) == 0 && SameInode(dsa, dsb);
}

bool SnIsStandardInput(const std::string &path) { return OpensDescriptor(path, 0); }

bool SnIsStandardOutput(const std::string &path) { return OpensDescriptor(path, 1); }

bool SnIsStreamOrEmpty(const std::string &path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) ||
         (S_ISREG(st.st_mode) && st.st_size == 0);
}
