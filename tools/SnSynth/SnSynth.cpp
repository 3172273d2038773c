#include "tools/SnSynth/SnSynth.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "framework/CmdOptions.h"
#include "framework/Stream.h"
#include "framework/StreamUsage.h"
#include "framework/VuMeter.h"
#include "framework/core/Errors.h"
#include "framework/core/Numbers.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/ToolHelp.h"

namespace {
constexpr char kUnit[] = "SnSynth";

// True when the text begins with a decimal number (what a "%lf" conversion
// takes); the number goes to `value`.
bool LeadingNumber(const char *text, double &value) {
  const char *end = text;
  value = SnStrToD(text, &end);
  return end != text;
}

// The next argument when it begins with a number; a number that is not
// finite is refused.
bool NextFrequency(TOptionCursor &cursor, double &f) {
  const char *next = cursor.Peek();
  if (!next || !LeadingNumber(next, f)) return false;
  cursor.Next();
  if (std::isfinite(f)) return true;
  cursor.Refuse(std::string("Invalid frequency: ") + next);
  return false;
}

// "-f fq1 [fq2 ...]": every following number, up to the first argument
// that is not one.
void TakeFrequencies(TSnSynth &tool, TOptionCursor &cursor) {
  for (double f; NextFrequency(cursor, f);) tool.AddFrequency(f);
}

// "-sweep fq1 fq2": the first number is an entry, the second its end.
void TakeSweep(TSnSynth &tool, TOptionCursor &cursor) {
  double f;
  if (!NextFrequency(cursor, f)) return;
  tool.AddFrequency(f);
  if (NextFrequency(cursor, f)) tool.endFrequencies.back() = f;
}

void TakeList(TSnSynth &tool, TOptionCursor &cursor) {
  const char *name = cursor.Next();
  if (!name || tool.LoadFrequencyList(name, cursor)) return;
  tool.AddError(SnFormat("%s - cannot load file!", name), kUnit, ecParameter, __LINE__);
  tool.listError = 1;
}

// "-square [wrel]": a number after it is the pulse width.
void TakeSquare(TSnSynth &tool, TOptionCursor &cursor) {
  tool.signalType = stSquare;
  const char *next = cursor.Peek();
  double w;
  if (next && LeadingNumber(next, w)) {
    cursor.Next();
    if (CheckFinite(cursor, w, "Invalid impulse width", next)) tool.wrel = w;
  }
}
}  // namespace

TSnSynth::TSnSynth() {
  name = "SnSynth";
  version = "3.5";
  description = "WAVE generator";
  inKinds = 0;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

namespace {
// The signal-type options at the head of the table ("-rect" is "-square"'s
// alias and shares its line).
constexpr size_t kSignalTypeOptions = 10;
}  // namespace

std::string TSnSynth::UsageText() {
  const std::string sep = "\n ";
  std::string usage = "\n" + name + " \\\n";
  usage += "  " + OutputSynopsis(0, outKinds) + "\n";
  usage += "  -f freq1 | -flist list.txt\n";
  usage += "  [options]\n";
  usage += "\n";
  usage += "output:" + OutputOptionsHelp(sep, outKinds) + "\n";
  usage += "\n";
  usage += "options:" + GeneralOptionsHelp(sep, ghAll & ~ghInputBits) + "\n";
  usage += "\n";
  // The table's three blocks: the signal types, the length, the
  // frequencies; the frame's gain line stands before the length.
  const std::vector<TOption> options = ToolOptions();
  const std::span<const TOption> all(options);
  usage += "one of the following types:\n";
  usage += OptionLines(all.first(kSignalTypeOptions));
  usage += "\n";
  usage += " " + GainHelp() + "\n";
  usage += OptionLines(all.subspan(kSignalTypeOptions, 1));
  usage += "\n";
  usage += OptionLines(all.subspan(kSignalTypeOptions + 1));
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          "channel_mask     is 0", "type             is sine",
                          "gain             is 0.305 (=10000/32767)",
                          "length           is 5 seconds (infinity for -stdout)",
                          "separator        is 0"});
  usage += "Frequency list is simple text file in format:\n";
  for (const char *line : {"100", "200", "500", "etc."}) usage += std::string("  ") + line + "\n";
  usage += "\n";
  return usage;
}

void TSnSynth::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  signalType = stSine;
  startFrequencies.clear();
  endFrequencies.clear();
  wrel = 1.0;
  length = 0.0;
  lengthInSamples = false;
  separator = 0.0;
  separatorInSamples = false;
  TSampleVector defaultGain;
  defaultGain.Resize(1);
  defaultGain[0] = 10000.0 / 32767.0;
  SetDefaultGain(defaultGain);
  // The tool's only input: never opened, it satisfies the input checks.
  AddImpliedStream(TStreamSpec{skNull, sdInput, "", 0});
  listError = 0;
}

std::vector<TOption> TSnSynth::ToolOptions() {
  const char *square = "-square [wrel]    square wave signal, wrel is relative impulse-width (0..1)";
  return {
      TOption::Flag("-sine", signalType, stSine).Help("-sine             sine wave signal"),
      TOption::Custom("-square", *this, TakeSquare).Help(square),
      TOption::Flag("-rect", signalType, stSquare).Help(square),
      TOption::Flag("-triangle", signalType, stTriangle)
          .Help("-triangle         symmetrical triangle wave signal"),
      TOption::Flag("-dirac", signalType, stDirac).Help("-dirac            single dirac (positive) impulse"),
      TOption::Flag("-stepup", signalType, stStepUp)
          .Help("-stepup           single square step-up   impulse"),
      TOption::Flag("-stepdn", signalType, stStepDown)
          .Help("-stepdn           single square step-down impulse"),
      TOption::Flag("-white", signalType, stWhite).Help("-white            white noise"),
      TOption::Flag("-pink", signalType, stPink).Help("-pink             pink  noise"),
      TOption::Flag("-brown", signalType, stBrown).Help("-brown            brown noise"),
      TOption::Duration("-length", length, lengthInSamples, "Invalid frame count")
          .Help("-length [smpl] n  length of single-frequency signal in seconds/samples"),
      TOption::Custom("-f", *this, TakeFrequencies).Help("-f fq1 [fq2...]   single or multiple frequencies, or"),
      TOption::Custom("-flist", *this, TakeList).Help("-flist list.txt   text file with frequency list, or"),
      TOption::Custom("-sweep", *this, TakeSweep).Help("-sweep fq1 fq2    sweep from fq1 to fq2"),
      TOption::Duration("-separator", separator, separatorInSamples, "Invalid frame count")
          .Help("-separator [smpl] p   separate multiple frequencies\n"
                "                      by p seconds/samples of silence"),
  };
}

bool TSnSynth::LoadFrequencyList(const char *fileName, TOptionCursor &cursor) {
  AddSideFile(fileName);
  std::ifstream file(fileName);
  if (!file) return false;
  const std::string refusal = std::string("Invalid frequency in ") + fileName;
  // Numbers separated by white space, up to the first word that is not one.
  std::string word;
  while (file >> word) {
    const char *end = word.c_str();
    const double f = SnStrToD(word.c_str(), &end);
    if (end == word.c_str()) break;
    if (!CheckFinite(cursor, f, refusal.c_str(), word.c_str())) break;
    AddFrequency(f);
    if (*end != '\0') break;
  }
  return true;
}

int TSnSynth::CheckToolOptions() { return listError; }

int TSnSynth::Prepare() {
  outputDepth = outputBitDepth ? outputBitDepth : bitDepth;
  if (!IsToneType(signalType)) {
    // The frequencies of a noise or impulse run only count its segments.
    if (startFrequencies.empty()) AddFrequency(double(sampleRate / 4));
    if (!(length > 0)) {
      length = 5.0;
      lengthInSamples = false;
    }
    return 0;
  }
  if (startFrequencies.empty()) {
    AddError("No frequency is specified!", kUnit, ecParameter, __LINE__);
    return 1;
  }
  int rc = 0;
  auto check = [&](double f) {
    if (f < 0) {
      AddError(SnFormat("%8g Hz - invalid frequency!", f), kUnit, ecParameter, __LINE__);
      rc = 1;
    } else if (2.0 * f >= double(sampleRate)) {
      AddError(SnFormat("%8g Hz - out of Nyquist criteria!", f), kUnit, ecParameter, __LINE__);
      rc = 1;
    }
  };
  for (size_t i = 0; i < startFrequencies.size(); ++i) {
    const double f0 = startFrequencies[i], f1 = endFrequencies[i];
    check(f0);
    if (f1 != f0) {
      check(f1);
      // An exponential sweep has no law to or from 0 Hz.
      if (f0 == 0 || f1 == 0) {
        AddError(SnFormat("%g - %g Hz - a sweep cannot start or end at 0 Hz!", f0, f1), kUnit,
                 ecParameter, __LINE__);
        rc = 1;
      }
    }
  }
  if (rc) return rc;
  if (!(length > 0)) {
    const bool endless =
        !outputs.empty() && outputs[0].kind == skStdio && startFrequencies.size() == 1;
    length = endless ? 21600.0 : 5.0;
    lengthInSamples = false;
  }
  return 0;
}

int TSnSynth::Process() {
  if (!HasStdioOutput()) {
    static const char *const kNames[] = {nullptr,        nullptr,         nullptr,
                                         "Dirac pulse",  "Step-up pulse", "Step-down pulse",
                                         "White noise",  "Pink noise",    "Brown noise"};
    std::string text = "\n";
    if (IsToneType(signalType)) {
      text += "Frequencies:\n";
      for (size_t i = 0; i < startFrequencies.size(); ++i)
        text += startFrequencies[i] == endFrequencies[i]
                    ? SnFormat("%10.10g Hz\n", startFrequencies[i])
                    : SnFormat("%10.10g - %.10g Hz (sweep)\n", startFrequencies[i],
                               endFrequencies[i]);
    } else {
      text += std::string(kNames[signalType]) + "\n";
    }
    text += "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }

  // Ctrl+C and SIGTERM only ask for the stop from before the output exists
  // until it is closed: a second one a moment after the first must not end
  // the process before the header holds the sizes.
  HookUserBreak(RequestUserBreak);
  TStreamEnd<> output;
  const int r = OpenOutput(0, output.Owner(),
                           {.sampleRate = sampleRate,
                            .bitDepth = outputDepth,
                            .channels = channels,
                            .channelMask = channelMask});
  if (r != 0) {
    AddOpenError("Cannot open output!", kUnit, r, __LINE__);
    output.Finish();
    HookUserBreak(nullptr);
    return r;
  }
  TVuMeterSession *vu = StartVuMeterWindow(output.get());
  const TProcessParams run;
  GenerateAll(output.get(), *run.stop);
  StopVuMeter(vu);
  const bool written = output.Finish();
  HookUserBreak(nullptr);
  // A device that stopped taking frames is named, as a playing tool names it.
  if (!written) return AddStreamFailure(outputs[0], ecFileWrite, 0);
  return 0;
}

bool TSnSynth::GenerateAll(TAStream *output, const TStopFlag &stop) {
  const uint32_t rate = output->SampleRate();
  const uint16_t count = output->Channels();
  const uint32_t blockFrames = BlockFrames(count);
  std::vector<double> block(size_t(blockFrames) * count);
  TNoiseStates noise;
  const uint32_t seedBase = uint32_t(std::time(nullptr));
  for (size_t i = 0; i < startFrequencies.size() && !stop; ++i) {
    if (i > 0) {
      const double p = separator * (separatorInSamples ? 1.0 : double(rate));
      if (p > 0) {
        const uint64_t k = FramesOf(std::ceil(p), true, rate);
        if (WriteSilence(output, k, count, stop) < k) break;
      }
    }
    TGenParams params;
    params.type = signalType;
    params.wrel = wrel;
    params.length = length;
    params.lengthInSamples = lengthInSamples;
    params.startFrequency = startFrequencies[i];
    params.endFrequency = endFrequencies[i];
    params.gain = gain;
    TSignalSegment segment(params, rate, output->BitDepth(), count, &noise, seedBase, &stop);
    // A reader that went away ends the run: an endless tone to a closed pipe
    // would otherwise run for hours.
    while (const uint32_t n = segment.Fill(block.data(), blockFrames)) {
      output->WriteFrames(block.data(), n, count);
      if (output->WriteFailed()) return false;
    }
  }
  return !output->WriteFailed();
}
