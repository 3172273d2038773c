/*
 * Helpers for the tests that write raw bytes or text to a path and read a whole file back as a
 * string, so tests can build files on disk and compare their contents.
 */
#pragma once
// Scratch files for the file-format tests.

#include <gtest/gtest.h>
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <string>
#include <vector>

inline void SaveFile(const std::string &path, const void *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  // ASSERT_NE in a void function returns from SaveFile only, so the calling test goes on but is
  // marked failed.
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}
inline void SaveFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  SaveFile(path, bytes.data(), bytes.size());
}
inline void SaveFile(const std::string &path, const std::string &text) { SaveFile(path, text.data(), text.size()); }

// The whole file; empty when it cannot be read.
inline std::string LoadFile(const std::string &path) {
  std::string text;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  // The file is read in 64 KiB blocks until fread returns 0; a read error partway through keeps
  // the text read so far.
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  std::fclose(f);
  return text;
}
