#pragma once
// SnGainMap: applies a gain that changes over time, one per channel, from a
// gain list (times and gains, stepped or linear between entries) or from a
// gain WAVE file whose frame n holds the gains of input frame n.

#include <string>
#include <vector>

#include "framework/StreamCmdApp.h"
#include "framework/WavStream.h"

// One entry of a gain list: from `time` seconds on, channel k gets
// gains.Repeated(k) (a line with fewer gains than channels repeats its last).
struct TGainBreakpoint {
  double time = 0.0;
  TSampleVector gains;
};

// Reads a gain list: every line of at least two numbers (separated by
// blanks or tabs) is an entry, others are skipped; lines are read whole,
// whatever their length. The entries come back sorted by time, with an
// entry at 0 s in front when the list starts later; an empty list is one
// entry of gain 1. False when a time or gain is not finite (`badLine` gets
// its 1-based number) or the file cannot be read.
bool ReadGainList(const std::string &name, std::vector<TGainBreakpoint> &entries,
                  int &badLine);

struct TGainMapParams : TProcessParams {
  bool linear = false;
  std::vector<TGainBreakpoint> gainList;  // empty: the gain WAVE path
  TWAVStream *gainWave = nullptr;         // null or not open: no gains
};

class TSnGainMap : public TStreamCmdApp {
public:
  TSnGainMap();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-alist file", "-awave file", "-linear", "-stepped".
  std::vector<TOption> ToolOptions() override;
  int Prepare() override;
  int Process() override;

  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);

  std::string gainListName;
  std::string gainWaveName;
  bool linear = false;
};
