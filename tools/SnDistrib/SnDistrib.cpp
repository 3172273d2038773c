/*
 * Counts the distribution of sample values per channel while the audio passes through the frame
 * loop, then writes the whole table to the report once. The options set the report name and the
 * low-byte flag. Process opens the report and hands CountValues to the shared report runner with
 * those parameters.
 */
#include "tools/SnDistrib/SnDistrib.h"

#include "framework/StreamUsage.h"
#include "framework/CmdOptions.h"
#include "framework/Stream.h"
#include "tools/SnDistrib/Histogram.h"
#include "framework/FrameLoop.h"
#include "tools/common/ToolReport.h"

namespace {
struct TDistribParams : TAnalysisParams {
  bool lowByte = false;
};

int CountValues(TAStream *input, TAStream *output, TProcessParams *p) {
  const TDistribParams &params = *static_cast<TDistribParams *>(p);
  const uint32_t channels = input->Channels();
  // The histogram is built for each call, so every run starts from zero counts.
  THistogram histogram(input->BitDepth(), channels, params.lowByte);
  RunFrameLoop(input, output, params, TAnalysis{params.passThrough}, [&](const double *block, uint32_t n) {
    // Each block holds n interleaved frames of `channels` values, so frame i starts at i *
    // channels.
    for (uint32_t i = 0; i < n; ++i) histogram.Add(block + size_t(i) * channels);
  });
  // Also after Ctrl+C: the counts so far.
  params.report->Write(histogram.Table());
  return 0;
}
}  // namespace

TSnDistrib::TSnDistrib() {
  name = "SnDistrib";
  version = "1.4";
  description = "WAVE histogram";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnDistrib::UsageText() {
  std::string usage = AnalysisUsageHead(name);
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += AnalysisUsageDefaults();
  usage += AnalysisReportDefaults("histogram");
  usage += "\n";
  return usage;
}

void TSnDistrib::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  lowByte = false;
  histogramName.clear();
}

std::vector<TOption> TSnDistrib::ToolOptions() {
  return {
      TOption::Flag("-lowbyte", lowByte, true)
          .Help("-lowbyte          calculate distribution of the least significant byte"),
      TOption::Text("-output", histogramName).Help("-output file      output histogram file"),
  };
}

int TSnDistrib::CheckToolOptions() { return CheckAnalysisOptions(*this, histogramName); }

int TSnDistrib::Process() {
  // The report opens in mode "w", where SnMeasure appends with "a".
  TToolReport report(histogramName, "w", ResultFile());
  TDistribParams params;
  params.lowByte = lowByte;
  return ProcessWithReport(*this, CountValues, &params, report);
}
