#pragma once
// Shared set-up of the frame tests: argument vectors, a scratch directory and
// a private HOME with its own settings file.

#include "framework/StreamCmdApp.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Keeps the strings alive and hands out a char** like main gets.
class TArgs {
public:
  TArgs(std::initializer_list<std::string> args) : strings{"Tool"} {
    strings.reserve(args.size() + 1);
    strings.insert(strings.end(), args.begin(), args.end());
    for (std::string &s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  TArgs(const TArgs &) = delete;
  TArgs &operator=(const TArgs &) = delete;
  int argc() const { return int(strings.size()); }
  char **argv() { return pointers.data(); }

private:
  std::vector<std::string> strings;
  std::vector<char *> pointers;
};


// The frame with chosen masks and topology, as a tool constructor sets them.
class TTestApp : public TStreamCmdApp {
public:
  TTestApp(uint16_t in = 255, uint16_t out = 255, uint16_t topo = tpOneToOne) {
    name = "Tool";
    inKinds = in;
    outKinds = out;
    topology = topo;
  }
  // LoadDefaults and ParseArguments as Run does them.
  // The vector stays alive with the app: "-vumeter:" titles point into it.
  int Parse(std::initializer_list<std::string> list) {
    args = std::make_unique<TArgs>(list);
    LoadDefaults();
    return ParseArguments(args->argc(), args->argv(), inKinds, outKinds);
  }
  int ParseAndAssign(std::initializer_list<std::string> list) {
    int rc = Parse(list);
    AssignStreams(topology);
    return rc;
  }
  std::string LastError() const { return errors.empty() ? "" : errors.back().message; }
  using TStreamCmdApp::AddOutput;

  std::unique_ptr<TArgs> args;
};
