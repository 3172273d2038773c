#include "tools/SnDistrib/SnDistrib.h"

#include "framework/CmdOptions.h"
#include "framework/Stream.h"
#include "tools/SnDistrib/Histogram.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/ToolReport.h"

namespace {
struct TDistribParams : TAnalysisParams {
  bool lowByte = false;
};

int CountValues(TAStream *input, TAStream *output, TProcessParams *p) {
  const TDistribParams &params = *static_cast<TDistribParams *>(p);
  const uint32_t channels = input->Channels();
  THistogram histogram(input->BitDepth(), channels, params.lowByte);
  RunBlockLoop(input, output, params.passThrough, *params.stop, [&](const double *block, uint32_t n) {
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
  inKinds = 255;
  outKinds = 255;
  topology = tpOneToOne;
}

std::string TSnDistrib::UsageText() const {
  std::string usage = AnalysisUsageHead(name);
  usage += " -lowbyte          calculate distribution of the least significant byte\n";
  usage += " -output file      output histogram file\n";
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

int TSnDistrib::ParseToolOption(int argc, char **argv, int &index) {
  const TOption options[] = {
      TOption::Flag("-lowbyte", lowByte, true),
      TOption::Text("-output", histogramName),
  };
  return ParseOptions(options, argc, argv, index);
}

int TSnDistrib::CheckToolOptions() { return CheckAnalysisOptions(*this, histogramName); }

int TSnDistrib::Process() {
  TToolReport report(histogramName, "w", ResultFile());
  TDistribParams params;
  params.lowByte = lowByte;
  return ProcessWithReport(*this, CountValues, &params, report);
}
