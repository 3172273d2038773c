#pragma once
// The text result of an analysis tool (clip report, measurement lines,
// histogram): the named file, or standard output when no name is given or
// the file cannot be opened (without a message). Lines are written as they
// are complete and flushed, so a report can be followed while a long input
// runs; every write is checked.

#include <cstdio>
#include <string>

#include "framework/StreamSpec.h"

class TToolReport {
public:
  // `mode` is "w" (replace) or "a" (append).
  TToolReport(const std::string &name, const char *mode);
  ~TToolReport();
  TToolReport(const TToolReport &) = delete;
  TToolReport &operator=(const TToolReport &) = delete;

  // Writes the text and flushes.
  void Write(const std::string &text);
  // Closes a file (standard output stays open); false when any write of the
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
