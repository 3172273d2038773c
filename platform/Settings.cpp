#include "platform/Settings.h"

#include "platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <vector>

namespace {

std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool ReadLines(const std::string &file, std::vector<std::string> &lines) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first = false;
    lines.push_back(line);
  }
  return true;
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
  if (!ReadLines(file, lines)) return false;
  bool inSection = false;
  for (const std::string &raw : lines) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    std::string name;
    if (SectionOf(line, name)) {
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

int SnGetProfileInt(const std::string &file, const std::string &section, const std::string &key,
                    int defaultValue) {
  std::string value;
  if (!Lookup(file, section, key, value)) return defaultValue;
  const char *p = value.c_str();
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Saturates to the 32-bit range; INT_MIN itself (a channel mask with its
  // top bit set, written as a signed number) comes back whole.
  const long long limit = negative ? -(long long)INT_MIN : INT_MAX;
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > limit) { v = limit; break; }
  }
  return int(negative ? -v : v);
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
  ReadLines(file, lines);
  std::vector<std::string> out;
  bool inSection = false, sectionSeen = false, written = false;
  for (const std::string &raw : lines) {
    std::string line = Trim(raw);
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
  std::string text;
  for (const std::string &l : out) text += l + "\n";
  return SnReplaceFileContents(file, text);
}
