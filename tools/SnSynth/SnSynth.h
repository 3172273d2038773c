#pragma once
// SnSynth: writes test signals (tones, sweeps, impulses, noise) to one
// output, one segment per frequency entry with optional silence between.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/StreamCmdApp.h"
#include "tools/SnSynth/Synthesis.h"

class TSnSynth : public TStreamCmdApp {
public:
  TSnSynth();

  std::string UsageText() override;

  void LoadDefaults() override;
  std::vector<TOption> ToolOptions() override;
  int CheckToolOptions() override;
  int Prepare() override;
  int Process() override;

  // Appends every number of the text file to both frequency lists; false
  // when the file cannot be opened. A number that is not finite refuses the
  // option at the cursor.
  bool LoadFrequencyList(const char *fileName, TOptionCursor &cursor);

  int32_t listError = 0;
  std::vector<double> startFrequencies;
  std::vector<double> endFrequencies;
  TSignalType signalType = stSine;
  double wrel = 1.0;
  double length = 0.0;
  bool lengthInSamples = false;
  double separator = 0.0;
  bool separatorInSamples = false;
  // The output's depth, set by Prepare: "-bo", else "-bi" or the settings
  // file's.
  int16_t outputDepth = 0;

  // One entry of equal start and end frequency.
  void AddFrequency(double f) {
    startFrequencies.push_back(f);
    endFrequencies.push_back(f);
  }

private:
  // Writes all entries to the open output; false once the output failed.
  bool GenerateAll(TAStream *output, const TStopFlag &stop);
};
