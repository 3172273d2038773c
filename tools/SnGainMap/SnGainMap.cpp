/*
 * Scales each input frame by gains that change over time, one per channel. The gains come either
 * from a text list of time and gain breakpoints or from a second WAVE file that is read frame by
 * frame. Prepare registers both gain files as side files. Process loads the list or opens the WAVE
 * before any stream is opened and stores it in the parameters. It then runs ProcessFrames, which
 * either walks the breakpoints by frame position, stepping or interpolating between them, or
 * divides each gain-file sample by that file's full scale.
 */
#include "tools/SnGainMap/SnGainMap.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

#include "framework/StreamUsage.h"
#include "framework/FrameLoop.h"
#include "framework/WavStream.h"
#include "framework/core/Errors.h"
#include "tools/common/ToolHelp.h"

bool ReadGainList(const std::string &name, std::vector<TGainBreakpoint> &entries,
                  int &badLine) {
  entries.clear();
  badLine = 0;
  std::ifstream file(name, std::ios::binary);
  if (!file) return false;
  std::string line;
  TSampleVector numbers;
  for (int number = 1; std::getline(file, line); ++number) {
    TSampleVector::ParseList(line.c_str(), 0, numbers);
    if (numbers.Count() < 2) continue;
    for (uint32_t i = 0; i < numbers.Count(); ++i) {
      // One non-finite value rejects the whole file, and `entries` keeps the lines read before it.
      if (!std::isfinite(numbers.data[i])) {
        badLine = number;
        return false;
      }
    }
    TGainBreakpoint entry;
    entry.time = numbers.data[0];
    // The first number is the time and the rest become the gains, so the line "1.7 0.8" gives one
    // gain for every channel.
    entry.gains.Resize(numbers.Count() - 1);
    std::copy(numbers.data + 1, numbers.data + numbers.Count(), entry.gains.data);
    entries.push_back(std::move(entry));
  }
  if (file.bad()) return false;
  // std::sort is not stable, so entries with equal times may end up in either order.
  std::sort(entries.begin(), entries.end(),
            [](const TGainBreakpoint &a, const TGainBreakpoint &b) { return a.time < b.time; });
  if (entries.empty()) {
    TGainBreakpoint unity;
    // ParseList with ':' reads the single gain 1 for the unity entry at time 0.
    TSampleVector::ParseList("1", ':', unity.gains);
    entries.push_back(std::move(unity));
  } else if (entries.front().time > 0.0) {
    TGainBreakpoint start;
    start.gains = entries.front().gains;
    entries.insert(entries.begin(), std::move(start));
  }
  return true;
}

TSnGainMap::TSnGainMap() {
  name = "SnGainMap";
  version = "1.2";
  description = "WAVE parametric level";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnGainMap::UsageText() {
  std::string usage;
  usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll, {"[options]", "-alist file.txt"});
  usage += "\n";
  usage += OffsetGainUsage();
  usage += "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultGainLine(),
                          "stepped          stepped dependency"});
  usage += "Parametric textual gain-file has format:\n";
  usage += "time_in_second\tgain_channel_1\tgain_channel_2\t...\n";
  usage += "...\n";
  usage += "\n";
  usage += "e.g.:\n";
  usage += "0.0\t1.0\t1.0\n";
  usage += "1.7\t0.8\t0.8\n";
  usage += "10.2\t0.5\t0.8\n";
  usage += "...\n";
  usage += "\n";
  usage += "If only gain_channel_1 is specified then it is applied to all channels.\n";
  usage += "\n";
  return usage;
}

void TSnGainMap::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  gainListName.clear();
  gainWaveName.clear();
  linear = false;
}

std::vector<TOption> TSnGainMap::ToolOptions() {
  const char *dependency = "-linear|stepped   linear or stepped dependency for textual gain-file";
  return {
      TOption::Text("-alist", gainListName).Help("-alist file.txt   parametric textual  gain-file, or"),
      TOption::Text("-awave", gainWaveName).Help("-awave file.wav   parametric wave-rms gain-file"),
      TOption::Flag("-linear", linear, true).Help(dependency),
      TOption::Flag("-stepped", linear, false).Help(dependency),
  };
}

int TSnGainMap::Prepare() {
  // A gain file is an input like the audio: an output under its name would
  // overwrite it while it is read (or destroy the list).
  for (const std::string *source : {&gainListName, &gainWaveName})
    if (!source->empty()) AddSideFile(*source);
  return 0;
}

int TSnGainMap::Process() {
  TGainMapParams params;
  params.offset = offset;
  params.gain = gain;
  params.linear = linear;
  // Both gain sources are opened and read before the streams, so a missing
  // or unusable one leaves no output file behind.
  auto wave = std::make_unique<TWAVStream>();
  // When both -alist and -awave are given, the list is used and the WAVE is never opened.
  if (!gainListName.empty()) {
    int badLine = 0;
    if (!ReadGainList(gainListName, params.gainList, badLine)) {
      // A non-zero badLine marks a bad value, reported with its line number and result 1;
      // otherwise the file could not be read.
      if (badLine) {
        AddError("Invalid time or gain in line " + std::to_string(badLine) + " of " + gainListName,
                 "SnGainMap", 1, __LINE__);
        return 1;
      }
      AddError("Cannot open file " + gainListName, nullptr, ecCannotOpenFile, 0);
      return ecCannotOpenFile;
    }
  } else if (!gainWaveName.empty()) {
    if (!wave->OpenRead(gainWaveName.c_str())) {
      AddError("Cannot open file " + gainWaveName, nullptr, ecCannotOpenFile, 0);
      wave->Close();
      return ecCannotOpenFile;
    }
    // params only borrows the stream; `wave` lives until after ProcessStreams and is closed there.
    params.gainWave = wave.get();
  }
  const int result = ProcessStreams(ProcessFrames, &params);
  wave->Close();
  return result;
}

int TSnGainMap::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *base) {
  const TGainMapParams &p = *static_cast<TGainMapParams *>(base);
  const uint32_t channels = input->Channels();

  if (!p.gainList.empty()) {
    const std::vector<TGainBreakpoint> &list = p.gainList;
    const double rate = double(input->SampleRate());
    // Frame positions are 64-bit counts; past the last entry the next
    // position is infinite, so the walk never runs off the list.
    const double end = std::numeric_limits<double>::infinity();
    size_t i = 0;
    // Breakpoint times become fractional frame positions, so 1.7 s at 48000 Hz is position 81600.
    double from = rate * list[0].time;
    double to = list.size() > 1 ? rate * list[1].time : end;
    uint64_t pos = 0;
    const bool linear = p.linear;
    return RunFrameLoop(input, output, p, [&](double *x) {
      // pos is incremented before it is used, so the first frame is at position 1, and an entry at
      // exactly frame 1 already applies to it.
      ++pos;
      const double position = double(pos);
      // Several entries can be passed within one frame when their times fall inside it; only the
      // last one passed takes effect.
      while (to <= position) {
        ++i;
        from = to;
        to = i + 1 < list.size() ? rate * list[i + 1].time : end;
      }
      const TSampleVector &b = list[i].gains;
      if (linear && i + 1 < list.size()) {
        const TSampleVector &c = list[i + 1].gains;
        // t runs from 0 at this entry's position to 1 at the next entry's, so halfway between gain
        // 1.0 and gain 0.8 the gain is 0.9.
        const double t = (position - from) / (to - from);
        for (uint32_t k = 0; k < channels; ++k)
          x[k] *= b.Repeated(k) + (c.Repeated(k) - b.Repeated(k)) * t;
      } else {
        for (uint32_t k = 0; k < channels; ++k) x[k] *= b.Repeated(k);
      }
    });
  }

  // The gain WAVE path: frame n of the gain file scales input frame n; a
  // shorter file's last gains hold, none at all leave the frame as it is.
  TAStream *wave = p.gainWave;
  TSampleVector gains, next;
  double full = 1.0;
  if (wave) {
    // full is 2^(depth-1)-1, so in a 16-bit gain file 32767 is gain 1.0 and 16384 is about 0.5;
    // float gain files are used as they are.
    full = wave->BitDepth() > 0 ? std::ldexp(1.0, wave->BitDepth() - 1) - 1.0 : 1.0;
    gains.Resize(wave->Channels());
    next.Resize(wave->Channels());
    for (uint32_t k = 0; k < gains.Count(); ++k) gains.data[k] = 1.0;
  }
  return RunFrameLoop(input, output, p, [&](double *x) {
    if (wave && wave->ReadFrame(next)) {
      for (uint32_t k = 0; k < gains.Count(); ++k) gains.data[k] = next.data[k] / full;
    }
    // Repeated reuses the last gain for input channels beyond those of the gain file, so a mono
    // gain file scales every channel alike; with no WAVE, gains is empty and frames pass
    // unchanged.
    if (gains.Count() > 0)
      for (uint32_t k = 0; k < channels; ++k) x[k] *= gains.Repeated(k);
  });
}
