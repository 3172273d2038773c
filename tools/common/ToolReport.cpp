/*
 * Carries the text report of the analysis tools and the checks and usage text around it. A report
 * opens on construction, falls back to the given stream when it has no file of its own, records
 * any failed write or flush, and gives that record back from Close. CheckAnalysisOptions runs
 * before processing; ProcessWithReport then points the run record at the report, runs the streams
 * and folds a report failure into the result code. The usage helpers assemble the shared help
 * lines.
 */
#include "tools/common/ToolReport.h"

#include "framework/StreamCmdApp.h"
#include "framework/StreamUsage.h"
#include "framework/core/Errors.h"
#include "platform/FileIdentity.h"
#include "tools/common/ToolHelp.h"

TToolReport::TToolReport(const std::string &name, const char *mode, FILE *fallback) {
  // An empty name never opens a file, so the fallback serves.
  if (!name.empty()) file = std::fopen(name.c_str(), mode);
  // `own` is set only for a file opened here, so only that one is ever closed.
  own = file != nullptr;
  if (!file) file = fallback;
}

TToolReport::~TToolReport() { Close(); }

void TToolReport::Write(const std::string &text) {
  // Without a stream, as after Close or with a null fallback, text is dropped and no failure is
  // recorded.
  if (!file) return;
  // A short write or a failed flush marks the report failed; later writes still go ahead.
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0)
    failed = true;
}

bool TToolReport::Close() {
  // An owned file is closed and the fallback only flushed; a failure of either joins any earlier
  // write failure in `failed`.
  if (file && own && std::fclose(file) != 0) failed = true;
  else if (file && !own && std::fflush(file) != 0) failed = true;
  // With the pointer cleared, a second Close, such as the destructor's, touches nothing and
  // returns the recorded result.
  file = nullptr;
  return !failed;
}

bool ReportIsStream(const std::string &reportName, const TStreamSpecs &specs) {
  if (reportName.empty()) return false;
  for (const TStreamSpec &spec : specs)
    if ((spec.kind & skFileLike) && !spec.name.empty() && SnSameFile(reportName, spec.name))
      return true;
  return false;
}

int CheckAnalysisOptions(TStreamCmdApp &tool, const std::string &reportName) {
  if (ReportIsStream(reportName, tool.specs)) {
    tool.AddError("Report file is the tool's own input or output: " + reportName, "ToolReport",
                  ecParameter, __LINE__);
    return ecParameter;
  }
  // The null output stands in when the command line names no output.
  tool.AddImpliedStream(TStreamSpec{skNull, sdOutput, "", 0});
  tool.SwitchDitherOff();
  tool.SwitchVuMeterOff();
  return 0;
}

int ProcessWithReport(TStreamCmdApp &tool, TStreamCallback callback, TAnalysisParams *params,
                      TToolReport &report) {
  params->report = &report;
  // Frames are handed on unless the first output is the null sink; with no outputs at all they are
  // handed on too.
  params->passThrough = tool.outputs.empty() || tool.outputs[0].kind != skNull;
  int rc = tool.ProcessStreams(callback, params);
  // A report failure turns only a successful run into a file write error; an earlier error code
  // stays.
  if (!report.Close() && rc == 0) {
    rc = ecFileWrite;
    tool.AddError(nullptr, "ToolReport", rc, __LINE__);
  }
  return rc;
}

std::string AnalysisUsageHead(const std::string &name) {
  const std::string sep = "\n ";
  std::string usage = "\n" + name + " \\\n";
  usage += "  " + InputSynopsis(0, skAnyInput) + "\n";
  usage += "  " + OutputSynopsis(0, skAnyOutput) + "|-null\n";
  usage += "  [options]\n";
  usage += "\n";
  usage += "input:" + InputOptionsHelp(sep, skAnyInput) + "\n";
  usage += "output:" + OutputOptionsHelp(sep, skAnyOutput) + "\n";
  usage += " " + NullOutputHelp() + "\n";
  usage += "\n";
  // Channel mask, dither and VU meter lines are left out, as CheckAnalysisOptions switches the
  // latter two off.
  usage += "options:" + GeneralOptionsHelp(sep, ghAll & ~(ghChannelMask | ghDither | ghVuMeter)) + "\n";
  usage += "\n";
  return usage;
}

std::string AnalysisUsageDefaults() {
  return DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                        DefaultChannelMaskLine()});
}

std::string AnalysisReportDefaults(const std::string &what) {
  return "  output           standard output for " + what + " (if not specified otherwise)\n"
         "  null             null-device wave output (if not specified otherwise)\n";
}
