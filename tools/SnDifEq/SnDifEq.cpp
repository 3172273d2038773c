#include "tools/SnDifEq/SnDifEq.h"

#include <cstdio>

#include "framework/FrameLoop.h"
#include "framework/StreamUsage.h"
#include "tools/SnDifEq/FilterCascade.h"

TSnDifEq::TSnDifEq() {
  name = "SnDifEq";
  version = "3.1";
  description = "WAVE temporal filter";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnDifEq::UsageText() {
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll,
                                        {"[options]", "-filter filter1.dft [filter2.dft ...]"});
  usage += "\n";
  usage += OffsetGainUsage();
  usage += OptionLines(ToolOptions()) + "\n";
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine()});
  usage += "\n";
  usage += "computation:\n";
  usage += "\n";
  usage += "  y[n+1] = ( a[n+1]*x[n+1] + sum (a[n]*x[n]) - sum (b[n]*y[n]) ) / b[n+1]\n";
  usage += "\n";
  return usage;
}

void TSnDifEq::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  loadError = 0;
  filters.clear();
}

int TSnDifEq::LoadFilterFile(const char *fileName) {
  FILE *file = std::fopen(fileName, "r");
  int ok = file != nullptr;
  if (ok) {
    TFilterCoefs coefs;
    while ((ok = ReadDftFilter(file, coefs)) == 1 && coefs.na >= 1) filters.push_back(coefs);
    // A directory opens but cannot be read: no filter either.
    if (std::ferror(file)) ok = 0;
    std::fclose(file);
  }
  if (!ok) AddError(std::string("Cannot load digital filter ") + fileName, nullptr, 101, 0);
  return ok;
}

std::vector<TOption> TSnDifEq::ToolOptions() {
  return {
      TOption::Custom<TSnDifEq>("-filter", *this,
                                [](TSnDifEq &tool, TOptionCursor &c) {
                                  while (const char *file = c.NextValue())
                                    if (!tool.LoadFilterFile(file)) tool.loadError = 1;
                                })
          .Help("-filter *.dft     digital filter coefficient files"),
  };
}

int TSnDifEq::CheckToolOptions() { return loadError ? 1 : 0; }

int TSnDifEq::Process() {
  TDifEqParams params;
  params.offset = offset;
  params.gain = gain;
  params.stageCount = int32_t(filters.size());
  params.stages = filters.empty() ? nullptr : filters.data();
  return ProcessStreams(ProcessFrames, &params);
}

int TSnDifEq::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params) {
  auto *p = static_cast<TDifEqParams *>(params);
  TFilterCascade cascade;
  cascade.Init(p->stageCount, p->stages);
  const uint32_t channels = input->Channels();
  return RunFrameLoop(input, output, *p, [&](double *frame) {
    cascade.Process(frame, frame, 1, channels);
  });
}
