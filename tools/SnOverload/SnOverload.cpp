#include "tools/SnOverload/SnOverload.h"

#include <strings.h>

#include "framework/Stream.h"
#include "framework/core/Numbers.h"
#include "tools/SnOverload/ClipDetector.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/ToolReport.h"

namespace {
struct TOverloadParams : TAnalysisParams {
  uint32_t clipLength = 3;
};

int DetectClipping(TAStream *input, TAStream *output, TProcessParams *p) {
  const TOverloadParams &params = *static_cast<TOverloadParams *>(p);
  const uint32_t channels = input->channels;
  TClipDetector detector(input->bitDepth, channels, params.clipLength);
  auto report = [&] {
    params.report->Write(ClipReportLines(detector.Take(), input->sampleRate, channels));
  };
  RunBlockLoop(input, output, params.passThrough, *params.stop, [&](const double *block, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
      if (detector.Add(block + size_t(i) * channels)) report();
  });
  if (detector.Finish()) report();
  return 0;
}
}  // namespace

TSnOverload::TSnOverload() {
  name = "SnOverload";
  version = "1.1";
  description = "WAVE clip detection";
  inKinds = 255;
  outKinds = 255;
  topology = tpOneToOne;
}

std::string TSnOverload::UsageText() const {
  std::string usage = AnalysisUsageHead(name);
  usage += " -clip n           clipping duration (number of consequent samples)\n";
  usage += " -output file      output detection file\n";
  usage += "\n";
  usage += AnalysisUsageDefaults();
  usage += "  clip             is 3\n";
  usage += "  output           standard output for detection (if not specified otherwise)\n";
  usage += "  null             null-device wave output (if not specified otherwise)\n";
  usage += "\n";
  return usage;
}

void TSnOverload::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  clipLength = 3;
  reportName.clear();
}

int TSnOverload::ParseToolOption(int argc, char **argv, int &index) {
  const char *opt = argv[index];
  if (strcasecmp(opt, "-clip") == 0) {
    if (index + 1 < argc) {
      const int32_t n = SnStrToL(argv[++index]);
      clipLength = n >= 2 ? uint32_t(n) : 1;
    }
    return 1;
  }
  if (strcasecmp(opt, "-output") == 0) {
    if (index + 1 < argc) reportName = argv[++index];
    return 1;
  }
  return 0;
}

int TSnOverload::CheckToolOptions() { return CheckAnalysisOptions(*this, reportName); }

int TSnOverload::Process() {
  TToolReport report(reportName, "w");
  TOverloadParams params;
  params.clipLength = clipLength;
  return ProcessWithReport(*this, DetectClipping, &params, report);
}
