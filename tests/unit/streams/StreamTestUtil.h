/*
 * Helpers that read a whole file as bytes or text, write a byte vector to a file, build a sample
 * frame from a list of values, and decode little-endian integers from a byte vector so tests can
 * check stored headers.
 */
#pragma once
// Temporary directory and small file helpers of the stream tests.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/SampleVector.h"
#include "tests/support/TempDir.h"

inline std::vector<uint8_t> ReadBytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::string ReadText(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline TSampleVector Frame(std::initializer_list<double> v) {
  TSampleVector f;
  f.Resize(uint32_t(v.size()));
  uint32_t i = 0;
  for (double x : v) f[i++] = x;
  return f;
}

// The byte at `at` is the lowest; for example bytes 0x2C,0x01,0,0 give 300.
inline uint32_t LE32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
inline uint16_t LE16(const std::vector<uint8_t> &b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}
