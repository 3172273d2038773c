/*
 * Measures minimum, maximum, average and rms per channel over windows given in seconds, and
 * appends one line per window to the report while the audio passes through. The options set start,
 * length, repeat, the report name and a line prefix. CheckInput refuses the -length value when
 * LengthBelowOneFrame returns a message. Process opens the report for appending and runs
 * MeasureFrames, which converts the times to frames and feeds every block to TMeasureWindows.
 */
#include "tools/SnMeasure/SnMeasure.h"

#include "framework/StreamUsage.h"
#include "framework/CmdOptions.h"
#include "framework/Stream.h"
#include "framework/core/Errors.h"
#include "tools/SnMeasure/MeasureWindows.h"
#include "framework/FrameLoop.h"
#include "tools/common/FrameCount.h"
#include "tools/common/ToolReport.h"

namespace {
struct TMeasureParams : TAnalysisParams {
  double start = 0.0, length = 0.0, repeat = 0.0;
  std::string prefix;
};

int MeasureFrames(TAStream *input, TAStream *output, TProcessParams *p) {
  const TMeasureParams &params = *static_cast<TMeasureParams *>(p);
  const uint32_t rate = input->SampleRate();
  const uint32_t channels = input->Channels();
  // All three times are seconds, since inSamples is false, so at 48000 Hz "-repeat 0.5" makes a
  // window boundary every 24000 frames.
  TMeasureWindows windows(FramesOf(params.start, false, rate), FramesOf(params.length, false, rate),
                          FramesOf(params.repeat, false, rate), channels);
  RunFrameLoop(input, output, params, TAnalysis{params.passThrough}, [&](const double *block, uint32_t n) {
    // Each window completed inside a block is written as soon as it closes, not at the end of the
    // input.
    windows.Add(block, n, [&] { params.report->Write(windows.Line(params.prefix, rate, input->BitDepth())); });
  });
  // A window still open after the loop is reported with the frames it got; with length 0, Add
  // never closes a window, so this is the single whole-input measurement.
  if (windows.Finish()) params.report->Write(windows.Line(params.prefix, rate, input->BitDepth()));
  return 0;
}
}  // namespace

TSnMeasure::TSnMeasure() {
  name = "SnMeasure";
  version = "3.3";
  description = "WAVE min/max/avg/rms value";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnMeasure::UsageText() {
  std::string usage = AnalysisUsageHead(name);
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += AnalysisUsageDefaults();
  usage += "  start            is 0 (= beginning of the sound file)\n";
  usage += "  repeat           is 0 (= no repeat, only one measurement)\n";
  usage += "  length           is 0 (= measure over whole sound file)\n";
  usage += "\n";
  usage += AnalysisReportDefaults("measurement");
  usage += "\n";
  return usage;
}

void TSnMeasure::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  start = length = repeat = 0.0;
  outputName.clear();
  prefix.clear();
}

std::vector<TOption> TSnMeasure::ToolOptions() {
  return {
      TOption::Time("-start", start).Help("-start  m         skip first m seconds from measurement"),
      TOption::Time("-length", length).Help("-length n         measure over n seconds of sound"),
      TOption::Time("-repeat", repeat).Help("-repeat r         repeat measurement each r seconds"),
      TOption::Text("-output", outputName)
          .Help("-output file      output measurement file (to be appended!)"),
      TOption::Text("-prefix", prefix)
          .Help("-prefix text      prefix printed before each line of measurement"),
  };
}

int TSnMeasure::CheckToolOptions() { return CheckAnalysisOptions(*this, outputName); }

int TSnMeasure::CheckInput(const TAStream &input) {
  // Unlike SnExcerpt, -length here is always in seconds, so every value goes through this check.
  const std::string refusal = LengthBelowOneFrame("-length", length, input.SampleRate());
  if (refusal.empty()) return 0;
  AddError(refusal, "SnMeasure", ecParameter, __LINE__);
  return ecParameter;
}

int TSnMeasure::Process() {
  // Mode "a" appends, so several runs told apart by -prefix can share one report file.
  TToolReport report(outputName, "a", ResultFile());
  TMeasureParams params;
  params.start = start;
  params.length = length;
  params.repeat = repeat;
  params.prefix = prefix;
  return ProcessWithReport(*this, MeasureFrames, &params, report);
}
