#pragma once
// SnSincRate: resamples one stream with libsamplerate and can change the
// playing speed at the same time: the input, taken as if its rate were
// input rate × speed, is converted to the output rate.

#include "framework/StreamCmdApp.h"

class TAStream;

struct TSincRateParams : TProcessParams {
  double speed = 1.0;
  int32_t converterType = 0;
};

class TSnSincRate : public TStreamCmdApp {
public:
  TSnSincRate();

  std::string UsageText() override;

  void LoadDefaults() override;
  // "-sro rate", "-speed ratio|keyword", "-contype n".
  std::vector<TOption> ToolOptions() override;
  int CheckToolOptions() override;
  int Prepare() override;
  int Process() override;

  // The per-run callback: a copy when the rates match the speed, else the
  // converter; 1 when the library refuses, else 0.
  static int ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params);

  // "-speed": a keyword or a list a[/b]; no number at all gives 0.
  static double ParseSpeed(const char *text);

  double speed = 1.0;
  int32_t converterType = 0;
};
