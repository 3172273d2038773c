#pragma once
// What the one-to-many tools (tee, splitter) share: their usage head and
// the list of their open outputs, where an entry may be the input itself
// (a duplex device) and is then closed once, with the input.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/StreamCmdApp.h"

// The tool's name, the input synopsis, two numbered output synopses (the
// second without "-stdout"), each followed by `outputSuffix`, "...",
// "[options]", and the input and output option lines up to and including
// the line end after the last output line.
std::string OneToManyUsageHead(const std::string &name, uint32_t kinds,
                               const std::string &outputSuffix);

class TOutputList {
public:
  explicit TOutputList(size_t count) : streams(count, nullptr), owned(count, false) {}
  ~TOutputList() { Close(); }
  TOutputList(const TOutputList &) = delete;
  TOutputList &operator=(const TOutputList &) = delete;

  // Opens output i of the app; a failed open leaves nothing open. Returns
  // the factory's code.
  int Open(TStreamCmdApp &app, size_t i, uint32_t rate, int16_t depth, uint16_t channels,
           uint32_t mask);
  // Entry i is the duplex input, closed by its owner.
  void Share(size_t i, TAStream *input) { streams[i] = input; }
  // Closes and deletes the owned outputs; true when one of them failed to
  // write.
  bool Close();

  std::vector<TAStream *> streams;

private:
  std::vector<bool> owned;
};
