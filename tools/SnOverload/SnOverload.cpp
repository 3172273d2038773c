/*
 * Connects the clip detector to the analysis frame. For each block, DetectClipping feeds every
 * frame to a TClipDetector set up for the input's depth and channel count. It writes report lines
 * whenever Add says a batch is ready, then flushes the remaining runs with Finish. TakeClipLength
 * parses "-clip". Process opens the report and passes DetectClipping with the clip length to
 * ProcessWithReport.
 */
#include "tools/SnOverload/SnOverload.h"

#include "framework/StreamUsage.h"
#include "framework/CmdOptions.h"
#include "framework/Stream.h"
#include "framework/core/Numbers.h"
#include "tools/SnOverload/ClipDetector.h"
#include "framework/FrameLoop.h"
#include "tools/common/ToolReport.h"

namespace {
struct TOverloadParams : TAnalysisParams {
  uint32_t clipLength = 3;
};

int DetectClipping(TAStream *input, TAStream *output, TProcessParams *p) {
  const TOverloadParams &params = *static_cast<TOverloadParams *>(p);
  const uint32_t channels = input->Channels();
  TClipDetector detector(input->BitDepth(), channels, params.clipLength);
  auto report = [&] {
    params.report->Write(ClipReportLines(detector.Take(), input->SampleRate(), channels));
  };
  // Frames in the block are interleaved, so frame i starts at block + i * channels.
  RunFrameLoop(input, output, params, TAnalysis{params.passThrough}, [&](const double *block, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
      if (detector.Add(block + size_t(i) * channels)) report();
  });
  if (detector.Finish()) report();
  return 0;
}
// "-clip n": a whole number; below 2 every single full-scale sample counts.
void TakeClipLength(uint32_t &clipLength, TOptionCursor &cursor) {
  const char *value = cursor.Next();
  if (!value) return;
  int32_t n = 0;
  // A value that is not a whole number is refused with a message, and clipLength keeps its
  // setting.
  if (!SnParseWholeLong(value, n)) return cursor.Refuse(std::string("Invalid clip length: ") + value);
  // Values of 1, 0 or below all become 1: "-clip 5" gives 5 and "-clip -3" gives 1.
  clipLength = n >= 2 ? uint32_t(n) : 1;
}
}  // namespace

TSnOverload::TSnOverload() {
  name = "SnOverload";
  version = "1.1";
  description = "WAVE clip detection";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnOverload::UsageText() {
  std::string usage = AnalysisUsageHead(name);
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += AnalysisUsageDefaults();
  usage += "  clip             is 3\n";
  usage += AnalysisReportDefaults("detection");
  usage += "\n";
  return usage;
}

void TSnOverload::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  clipLength = 3;
  reportName.clear();
}

std::vector<TOption> TSnOverload::ToolOptions() {
  return {
      TOption::Custom("-clip", clipLength, TakeClipLength)
          .Help("-clip n           clipping duration (number of consequent samples)"),
      TOption::Text("-output", reportName).Help("-output file      output detection file"),
  };
}

int TSnOverload::CheckToolOptions() { return CheckAnalysisOptions(*this, reportName); }

int TSnOverload::Process() {
  TToolReport report(reportName, "w", ResultFile());
  TOverloadParams params;
  params.clipLength = clipLength;
  return ProcessWithReport(*this, DetectClipping, &params, report);
}
