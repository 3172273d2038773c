#pragma once
// SnShave: trims the silence at both ends of a file in two passes. The first
// finds the first and the last frame that is not silent (every sample's
// magnitude at most "-threshold"); the second copies from "-lead" silent
// frames before the first to "-trail" frames after the last.

#include <cstdint>

#include "framework/StreamCmdApp.h"

class TSnShave : public TStreamCmdApp {
public:
  TSnShave();

  std::string UsageText() override;

  void LoadDefaults() override;
  std::vector<TOption> ToolOptions() override;
  // Switches dither off: the copy only moves samples.
  int CheckToolOptions() override;
  // The first pass. Ctrl+C during it ends the run there: no output is
  // written from a span that was not seen whole.
  int Prepare() override;
  int Process() override;

  // Reads the input to its end (or a stop request) and finds the 0-based
  // index of the first frame that is not silent and the frames from it to
  // the last one, both included (span 0: none). Returns 0.
  static int ScanSoundSpan(TAStream *input, int64_t &first, int64_t &span, double threshold,
                           const TStopFlag &stop);

  double threshold = 0.0;
  int32_t lead = 0;
  int32_t trail = 0;
  int64_t first = 0;
  int64_t span = 0;
};
