#pragma once
// SnUnbundle: deals the channels of one input to several outputs in order,
// each output taking as many channels as its "-co" entry says (1 by
// default). A WAVE input without named outputs gets outputs named after it.

#include <string>
#include <vector>

#include "framework/StreamCmdApp.h"

class TSnUnbundle : public TStreamCmdApp {
public:
  TSnUnbundle();

  std::string UsageText() override;
  // The input opened early is closed on every path, also when the run ends
  // before Process.
  ~TSnUnbundle() override;

  void LoadDefaults() override;
  // "-pair" and "-co ch1[:ch2...]".
  std::vector<TOption> ToolOptions() override;
  int CheckToolOptions() override;
  // Opens the input and names the automatic outputs.
  int Prepare() override;
  int Process() override;

  // Returns 0.
  static int ProcessFrames(TAStream *input, const std::vector<TAStream *> &outputs,
                           const TProcessParams &params);

  // The input name less its extension: cut at the last dot unless a folder
  // separator follows it.
  static std::string BaseName(const std::string &path);

  int32_t pair = 0;
  TSampleVector channelCounts;
  TStreamEnd<> input;
};
