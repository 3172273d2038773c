#include "tools/common/ToolReport.h"

#include "platform/FileIdentity.h"

TToolReport::TToolReport(const std::string &name, const char *mode) {
  if (!name.empty()) file = std::fopen(name.c_str(), mode);
  own = file != nullptr;
  if (!file) file = stdout;
}

TToolReport::~TToolReport() { Close(); }

void TToolReport::Write(const std::string &text) {
  if (!file) return;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0)
    failed = true;
}

bool TToolReport::Close() {
  if (file && own && std::fclose(file) != 0) failed = true;
  else if (file && !own && std::fflush(file) != 0) failed = true;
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
