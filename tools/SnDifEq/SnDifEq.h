#pragma once
// SnDifEq: filters a stream with the cascade of every section of the
// ".dft" files it is given, in command-line order.

#include <vector>

#include "framework/StreamCmdApp.h"
#include "utilities/common/DftFile.h"

class TAStream;

struct TDifEqParams : TProcessParams {
  int32_t stageCount = 0;
  const TFilterCoefs *stages = nullptr;  // borrowed from the tool for the run
};

class TSnDifEq : public TStreamCmdApp {
public:
  TSnDifEq();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-filter file1.dft [file2.dft ...]": the files up to the next option.
  std::vector<TOption> ToolOptions() override;
  int CheckToolOptions() override;
  // The filter histories for the input's channels within the state limit.
  int CheckInput(const TAStream &input) override;
  // The values of the cascade's state on `channels` channels.
  double StateValues(uint16_t channels) const;
  int Process() override;

  // The per-run callback: the standard frame loop with the cascade as the
  // tool's arithmetic. Returns 0.
  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);

  std::vector<TFilterCoefs> filters;
  int32_t loadError = 0;

private:
  int64_t LongestSection() const;
  // Appends the sections of one file; 0 (with the error added) when the
  // file cannot be read or holds a section that cannot be used.
  int LoadFilterFile(const char *fileName);
};
