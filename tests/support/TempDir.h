#pragma once
// Scratch directories of the unit tests: a fresh directory under the
// system's temporary directory that goes, with everything in it, when the
// object goes; and one that is also HOME while it lives, so that no user
// settings take part in a test.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

class TTempDir {
public:
  TTempDir() : path(Make()) {}
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TTempDir(const TTempDir &) = delete;
  TTempDir &operator=(const TTempDir &) = delete;

  std::string File(const std::string &name) const { return path + "/" + name; }
  void Write(const std::string &name, const std::string &text) const {
    std::ofstream(File(name), std::ios::binary) << text;
  }

  const std::string path;

private:
  static std::string Make() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sn-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    return pattern;
  }
};

class TTempHome : public TTempDir {
public:
  TTempHome() {
    if (const char *old = std::getenv("HOME")) {
      hadHome = true;
      oldHome = old;
    }
    setenv("HOME", path.c_str(), 1);
  }
  ~TTempHome() {
    if (hadHome) setenv("HOME", oldHome.c_str(), 1);
    else unsetenv("HOME");
  }

private:
  bool hadHome = false;
  std::string oldHome;
};
