#pragma once
// The text result of an analysis tool (clip report, measurement lines,
// histogram): the named file, or the tool's result stream (standard output,
// or standard error while that carries the audio) when no name is given or
// the file cannot be opened (without a message). Lines are written as they
// are complete and flushed, so a report can be followed while a long input
// runs; every write is checked.

#include <cstdio>
#include <string>

#include "framework/StreamCmdApp.h"

class TToolReport {
public:
  // `mode` is "w" (replace) or "a" (append); `fallback` is the tool's
  // ResultFile().
  TToolReport(const std::string &name, const char *mode, FILE *fallback);
  ~TToolReport();
  TToolReport(const TToolReport &) = delete;
  TToolReport &operator=(const TToolReport &) = delete;

  // Writes the text and flushes.
  void Write(const std::string &text);
  // Closes a file (the fallback stays open); false when any write of the
  // report failed.
  bool Close();

private:
  FILE *file = nullptr;
  bool own = false;
  bool failed = false;
};

// True when the report name is one of the tool's own file or pipe streams,
// which opening the report would truncate or interleave.
bool ReportIsStream(const std::string &reportName, const TStreamSpecs &specs);

// The option check of the analysis tools: refuses a report named like one
// of the tool's streams (code 1), appends the null output that serves when
// the command line names none, and turns dither and the VU meter off.
int CheckAnalysisOptions(TStreamCmdApp &tool, const std::string &reportName);

// The per-run record of an analysis tool; tools derive theirs from it.
struct TAnalysisParams : TProcessParams {
  TToolReport *report = nullptr;
  // False when the output is the null sink: it takes nothing, so the frames
  // need not be handed to it.
  bool passThrough = true;
};

// ProcessStreams with the report open and the record's two fields set; a report that could not be written
// completely fails the run with "File write error!".
int ProcessWithReport(TStreamCmdApp &tool, TStreamCallback callback, TAnalysisParams *params,
                      TToolReport &report);

// Usage text of the analysis tools: the synopsis with "|-null", the input,
// output and general option lines (all kinds), up to the tool's own lines.
std::string AnalysisUsageHead(const std::string &name);
// The "default:" block of the settings file's values and an empty line.
std::string AnalysisUsageDefaults();
// The default lines of the report ("standard output for `what`") and of the
// null output that serves when no output is named.
std::string AnalysisReportDefaults(const std::string &what);
