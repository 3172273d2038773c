#pragma once
// A text as the lines a reader sees, without their line ends.

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}
