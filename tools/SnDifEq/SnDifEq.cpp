/*
 * Filters one stream through a cascade of difference-equation sections loaded from ".dft" files.
 * The -filter option appends every section it reads; a file that fails sets loadError, and
 * CheckToolOptions turns that into a refusal. CheckInput compares the cascade's history size for
 * the input's channel count against the state limit. Process passes the sections to ProcessFrames,
 * which builds a TFilterCascade for each stream and runs it in place on every frame.
 */
#include "tools/SnDifEq/SnDifEq.h"

#include <algorithm>
#include <cstdio>

#include "framework/FrameLoop.h"
#include "framework/StreamUsage.h"
#include "framework/Stream.h"
#include "framework/core/Numbers.h"
#include "tools/SnDifEq/FilterCascade.h"
#include "tools/common/StateLimit.h"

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
  // The usage text gives the per-sample form that each section in the cascade computes.
  usage += "  y[n+1] = ( a[n+1]*x[n+1] + sum (a[n]*x[n]) - sum (b[n]*y[n]) ) / b[n+1]\n";
  usage += "\n";
  return usage;
}

void TSnDifEq::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  loadError = 0;
  filters.clear();
}

// Registers the file as a side file even if it cannot be opened. Sections are appended until a
// read does not return 1 or gives one with no a coefficients. Sections read before a failure stay
// loaded.
int TSnDifEq::LoadFilterFile(const char *fileName) {
  AddSideFile(fileName);
  FILE *file = std::fopen(fileName, "r");
  int ok = file != nullptr;
  TCoefFileState state;
  if (ok) {
    TFilterCoefs coefs;
    while ((ok = ReadDftFilter(file, coefs, &state)) == 1 && coefs.na >= 1)
      filters.push_back(coefs);
    // A directory opens but cannot be read: no filter either.
    if (std::ferror(file)) ok = 0;
    std::fclose(file);
  }
  // Reports the refusal with error code 101.
  if (!ok)
    AddError(CoefFileRefusal(std::string("Cannot load digital filter ") + fileName, state), nullptr,
             101, 0);
  return ok;
}

std::vector<TOption> TSnDifEq::ToolOptions() {
  return {
      TOption::Custom<TSnDifEq>("-filter", *this,
                                [](TSnDifEq &tool, TOptionCursor &c) {
                                  // Every file after -filter is loaded, even after one fails.
                                  while (const char *file = c.NextValue())
                                    if (!tool.LoadFilterFile(file)) tool.loadError = 1;
                                })
          .Help("-filter *.dft     digital filter coefficient files"),
  };
}

int TSnDifEq::CheckToolOptions() { return loadError ? 1 : 0; }

// The largest na or nb over all sections, or 0 with no filters.
int64_t TSnDifEq::LongestSection() const {
  int64_t longest = 0;
  for (const TFilterCoefs &f : filters) longest = std::max<int64_t>({longest, f.na, f.nb});
  return longest;
}

// For example, 3 sections with at most 3 coefficients on 2 channels give 4·2·2·4 = 64 values.
double TSnDifEq::StateValues(uint16_t channels) const {
  // The cascade keeps 2L values per channel for the input and each stage,
  // L being one more than the longest section's count.
  return double(filters.size() + 1) * double(channels) * 2.0 * double(LongestSection() + 1);
}

int TSnDifEq::CheckInput(const TAStream &input) {
  return CheckStateSize(*this, StateValues(input.Channels()),
                        SnFormat("A cascade of %zu filter sections of up to %lld coefficients on "
                                 "%u channels",
                                 filters.size(), static_cast<long long>(LongestSection()),
                                 unsigned(input.Channels())));
}

int TSnDifEq::Process() {
  TDifEqParams params;
  params.offset = offset;
  params.gain = gain;
  params.stageCount = int32_t(filters.size());
  // The params borrow the tool's filter list, so it must stay unchanged while ProcessStreams runs.
  params.stages = filters.empty() ? nullptr : filters.data();
  return ProcessStreams(ProcessFrames, &params);
}

int TSnDifEq::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params) {
  auto *p = static_cast<TDifEqParams *>(params);
  // A new cascade on every call, so each stream's filtering starts from rest; Init copies the
  // sections.
  TFilterCascade cascade;
  cascade.Init(p->stageCount, p->stages);
  const uint32_t channels = input->Channels();
  // Each frame is filtered in place; the first call fixes the cascade's channel count and
  // allocates its histories.
  return RunFrameLoop(input, output, *p, [&](double *frame) {
    cascade.Process(frame, frame, 1, channels);
  });
}
