#include "platform/Settings.h"

#include "platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A settings file is small text: anything else (a FIFO, a device, a link to
// /dev/zero, a file of megabytes) is not read at all, so no tool can hang or
// fill its memory at start.
constexpr off_t kMaxFileBytes = 1 << 20;
// Longer lines are no setting of ours; they are skipped when looking up and
// kept as they are when the file is rewritten.
constexpr size_t kMaxLineBytes = 4096;

enum class TRead { ok, missing, unusable };

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// `marked` tells whether the text began with a byte-order mark, which is not
// part of the first line.
TRead ReadLines(const std::string &file, std::vector<std::string> &lines, bool *marked = nullptr) {
  struct stat st;
  // Checked before the open: opening a device node may already do something.
  if (::stat(file.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? TRead::missing : TRead::unusable;
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) return TRead::unusable;
  // O_NONBLOCK: should the name become a FIFO meanwhile, the open does not wait.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return TRead::unusable;
  std::string text;
  bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
  if (usable) {
    // Room for the file as it is and one byte more, which shows a file that
    // grew meanwhile; only then is the rest read, up to one byte past the
    // limit. (Every tool reads several keys at start: a megabyte zeroed per
    // key would cost more than the rest of the start.)
    const size_t room = size_t(st.st_size) + 1;
    text.resize(room);
    ssize_t n = SnReadAll(fd, text.data(), room);
    if (n == ssize_t(room)) {
      text.resize(size_t(kMaxFileBytes) + 1);
      const ssize_t more = SnReadAll(fd, text.data() + room, text.size() - room);
      n = more < 0 ? -1 : n + more;
    }
    usable = n >= 0 && n <= kMaxFileBytes;
    text.resize(usable ? size_t(n) : 0);
  }
  ::close(fd);
  if (!usable) return TRead::unusable;
  size_t begin = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  if (marked) *marked = begin != 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return TRead::ok;
}

// Section name of a "[name]" line, or false.
bool SectionOf(const std::string &trimmed, std::string &name) {
  if (trimmed.size() < 2 || trimmed.front() != '[') return false;
  size_t close = trimmed.find(']');
  if (close == std::string::npos) return false;
  name = Trim(trimmed.substr(1, close - 1));
  return true;
}

bool Lookup(const std::string &file, const std::string &section, const std::string &key,
            std::string &value) {
  std::vector<std::string> lines;
  if (ReadLines(file, lines) != TRead::ok) return false;
  bool inSection = false;
  for (const std::string &raw : lines) {
    if (raw.size() > kMaxLineBytes) continue;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    std::string name;
    if (SectionOf(line, name)) {
      // As with the profile calls, a later section of the same name is not
      // read: the writer, too, puts its keys into the first.
      if (inSection) return false;
      inSection = strcasecmp(name.c_str(), section.c_str()) == 0;
      continue;
    }
    if (!inSection) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (strcasecmp(Trim(line.substr(0, eq)).c_str(), key.c_str()) == 0) {
      value = Trim(line.substr(eq + 1));
      return true;
    }
  }
  return false;
}

}  // namespace

std::string SnSettingsPath(const std::string &name) {
  const char *home = std::getenv("HOME");
  if (home && *home) {
    std::string dir(home);
    if (dir.back() != '/') dir += '/';
    return dir + name;
  }
  return "/etc/" + name;
}

TProfileInt SnParseProfileInt(const std::string &value, int &number) {
  const char *p = value.c_str();
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return TProfileInt::none;
  // INT_MIN itself (a channel mask with its top bit set, written as a signed
  // number) comes back whole.
  const long long limit = negative ? -(long long)INT_MIN : INT_MAX;
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > limit) return TProfileInt::beyond;
  }
  number = int(negative ? -v : v);
  return TProfileInt::number;
}

int SnGetProfileInt(const std::string &file, const std::string &section, const std::string &key,
                    int defaultValue) {
  std::string value;
  if (!Lookup(file, section, key, value)) return defaultValue;
  int number = 0;
  switch (SnParseProfileInt(value, number)) {
    case TProfileInt::number: return number;
    case TProfileInt::none: return 0;
    // A value beyond the range of an int is unusable: the key is ignored
    // rather than read as some other number.
    case TProfileInt::beyond: break;
  }
  return defaultValue;
}

std::string SnGetProfileString(const std::string &file, const std::string &section,
                               const std::string &key, const std::string &defaultValue) {
  std::string value;
  if (!Lookup(file, section, key, value)) return defaultValue;
  return value;
}

bool SnWriteProfileString(const std::string &file, const std::string &section,
                          const std::string &key, const std::string &value) {
  std::vector<std::string> lines;
  bool marked = false;
  // A file that is there but not one we can read whole is never replaced by
  // a file holding only this key.
  if (ReadLines(file, lines, &marked) == TRead::unusable) return false;
  std::vector<std::string> out;
  bool inSection = false, sectionSeen = false, written = false;
  for (const std::string &raw : lines) {
    // A line the reader skips means nothing here either: were it taken for
    // a section header, the key would land where no read finds it.
    std::string line = raw.size() > kMaxLineBytes ? std::string() : Trim(raw);
    std::string name;
    if (SectionOf(line, name)) {
      if (inSection && !written) {
        out.push_back(key + "=" + value);
        written = true;
      }
      inSection = strcasecmp(name.c_str(), section.c_str()) == 0;
      sectionSeen = sectionSeen || inSection;
    } else if (inSection && !written && !line.empty() && line[0] != ';') {
      size_t eq = line.find('=');
      if (eq != std::string::npos &&
          strcasecmp(Trim(line.substr(0, eq)).c_str(), key.c_str()) == 0) {
        out.push_back(key + "=" + value);
        written = true;
        continue;
      }
    }
    std::string kept = raw;
    if (!kept.empty() && kept.back() == '\r') kept.pop_back();
    out.push_back(kept);
  }
  if (!written) {
    if (!sectionSeen) out.push_back("[" + section + "]");
    out.push_back(key + "=" + value);
  }
  // The mark goes back in front: without it, whatever follows it (a second
  // mark, say) would be read as the start of the first line next time, and
  // writing one key could change what another one reads.
  std::string text = marked ? kByteOrderMark : "";
  for (const std::string &l : out) text += l + "\n";
  return SnReplaceFileContents(file, text);
}
