#include "tools/SnSynth/SnSynth.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <strings.h>

#include "framework/Stream.h"
#include "framework/StreamUsage.h"
#include "framework/VuMeter.h"
#include "framework/core/Errors.h"
#include "framework/core/Numbers.h"
#include "platform/Settings.h"
#include "tools/common/BlockLoop.h"
#include "tools/common/ToolHelp.h"

namespace {
constexpr char kUnit[] = "SnSynth";

void SynthBreakHandler(int) { UserBreak = 1; }

bool Is(const char *arg, const char *name) { return strcasecmp(arg, name) == 0; }

// True when the text begins with a decimal number (what a "%lf" conversion
// takes); the number goes to `value`.
bool LeadingNumber(const char *text, double &value) {
  const char *end = text;
  value = SnStrToD(text, &end);
  return end != text;
}

// "-length [unit] n" and "-separator [unit] p": index is on the option.
void ParseLength(int argc, char **argv, int &index, double &value, bool &inSamples) {
  if (index + 1 >= argc) return;
  ++index;
  if (IsSampleUnit(argv[index])) {
    if (index + 1 >= argc) return;
    ++index;
    inSamples = true;
    value = SnStrToL(argv[index]);
  } else {
    inSamples = false;
    value = ParseTimeSeconds(argv[index]);
  }
}
}  // namespace

TSnSynth::TSnSynth() {
  name = "SnSynth";
  version = "3.5";
  description = "WAVE generator";
  inKinds = 0;
  outKinds = 255;
  topology = tpOneToOne;
}

std::string TSnSynth::UsageText() const {
  const std::string sep = "\n ";
  std::string usage = "\n" + name + " \\\n";
  usage += "  " + OutputSynopsis(0, outKinds) + "\n";
  usage += "  -f freq1 | -flist list.txt\n";
  usage += "  [options]\n";
  usage += "\n";
  usage += "output:" + OutputOptionsHelp(sep, outKinds) + "\n";
  usage += "\n";
  usage += "options:" + GeneralOptionsHelp(sep, 0xFFF7) + "\n";
  usage += "\n";
  usage += "one of the following types:\n";
  for (const char *line :
       {"-sine             sine wave signal",
        "-square [wrel]    square wave signal, wrel is relative impulse-width (0..1)",
        "-triangle         symmetrical triangle wave signal",
        "-dirac            single dirac (positive) impulse",
        "-stepup           single square step-up   impulse",
        "-stepdn           single square step-down impulse", "-white            white noise",
        "-pink             pink  noise", "-brown            brown noise"})
    usage += std::string(" ") + line + "\n";
  usage += "\n";
  usage += " " + GainHelp() + "\n";
  usage += " -length [smpl] n  length of single-frequency signal in seconds/samples\n";
  usage += "\n";
  for (const char *line : {"-f fq1 [fq2...]   single or multiple frequencies, or",
                           "-flist list.txt   text file with frequency list, or",
                           "-sweep fq1 fq2    sweep from fq1 to fq2",
                           "-separator [smpl] p   separate multiple frequencies",
                           "                      by p seconds/samples of silence"})
    usage += std::string(" ") + line + "\n";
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
  gain.Resize(1);
  gain[0] = 10000.0 / 32767.0;
  // The tool's only input: never opened, it satisfies the input checks.
  specs.push_back(TStreamSpec{skNull, sdInput, "", 0});
  listError = 0;
}

int TSnSynth::ParseToolOption(int argc, char **argv, int &index) {
  if (index >= argc) return 0;
  const char *opt = argv[index];
  double v = 0.0;
  if (Is(opt, "-f")) {
    while (index + 1 < argc && LeadingNumber(argv[index + 1], v)) {
      ++index;
      if (!std::isfinite(v)) {
        RefuseOption(std::string("Invalid frequency: ") + argv[index]);
        break;
      }
      AddFrequency(v);
    }
    return 1;
  }
  if (Is(opt, "-flist")) {
    if (index + 1 < argc) {
      ++index;
      if (!LoadFrequencyList(argv[index])) {
        AddError(SnFormat("%s - cannot load file!", argv[index]), kUnit, ecParameter, __LINE__);
        listError = 1;
      }
    }
    return 1;
  }
  if (Is(opt, "-sweep")) {
    for (int k = 0; k < 2 && index + 1 < argc && LeadingNumber(argv[index + 1], v); ++k) {
      ++index;
      if (!std::isfinite(v)) {
        RefuseOption(std::string("Invalid frequency: ") + argv[index]);
        break;
      }
      if (k == 0) AddFrequency(v);
      else endFrequencies.back() = v;
    }
    return 1;
  }
  if (Is(opt, "-length")) {
    ParseLength(argc, argv, index, length, lengthInSamples);
    return 1;
  }
  if (Is(opt, "-separator")) {
    ParseLength(argc, argv, index, separator, separatorInSamples);
    return 1;
  }
  if (Is(opt, "-square")) {
    signalType = stSquare;
    if (index + 1 < argc && LeadingNumber(argv[index + 1], v)) {
      ++index;
      wrel = v;
    }
    return 1;
  }
  static const struct {
    const char *name;
    TSignalType type;
  } kTypes[] = {{"-sine", stSine},     {"-rect", stSquare},     {"-triangle", stTriangle},
                {"-dirac", stDirac},   {"-stepup", stStepUp},   {"-stepdn", stStepDown},
                {"-white", stWhite},   {"-pink", stPink},       {"-brown", stBrown}};
  for (const auto &t : kTypes) {
    if (Is(opt, t.name)) {
      signalType = t.type;
      return 1;
    }
  }
  return 0;
}

bool TSnSynth::LoadFrequencyList(const char *fileName) {
  std::ifstream file(fileName);
  if (!file) return false;
  // Numbers separated by white space, up to the first word that is not one.
  std::string word;
  while (file >> word) {
    const char *end = word.c_str();
    const double f = SnStrToD(word.c_str(), &end);
    if (end == word.c_str()) break;
    AddFrequency(f);
    if (*end != '\0') break;
  }
  return true;
}

int TSnSynth::CheckToolOptions() { return listError; }

int TSnSynth::Prepare() {
  if (outputBitDepth == 0) outputBitDepth = bitDepth;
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

  TAStream *output = nullptr;
  const int r = OpenOutput(0, output, sampleRate, outputBitDepth, channels, channelMask);
  if (r != 0) {
    AddError("Cannot open output!", kUnit, r, __LINE__);
    if (output) {
      output->Close();
      delete output;
    }
    return r;
  }
  TVuMeterSession *vu = nullptr;
  if (vuMeter) {
    const int useLog = SnGetProfileInt(SnSettingsPath("Sonitra.ini"), "Default", "UseLogar", 1);
    vu = StartVuMeter(output, vuMeterTitle ? vuMeterTitle : commandLine.c_str(), useLog);
  }
  HookUserBreak(SynthBreakHandler);
  GenerateAll(output);
  HookUserBreak(nullptr);
  StopVuMeter(vu);
  output->Close();
  const bool written = !output->WriteFailed();
  delete output;
  if (!written) {
    AddError(nullptr, kUnit, ecFileWrite, __LINE__);
    return ecFileWrite;
  }
  return 0;
}

bool TSnSynth::GenerateAll(TAStream *output) {
  const uint32_t rate = output->sampleRate;
  const uint16_t count = output->channels;
  const uint32_t blockFrames = BlockFrames(count);
  std::vector<double> block(size_t(blockFrames) * count);
  TSampleVector frame;
  TNoiseStates noise;
  const uint32_t seedBase = uint32_t(std::time(nullptr));
  for (size_t i = 0; i < startFrequencies.size() && !UserBreak; ++i) {
    if (i > 0) {
      const double p = separator * (separatorInSamples ? 1.0 : double(rate));
      if (p > 0) {
        const uint64_t k = FramesOf(std::ceil(p), true, rate);
        if (WriteSilence(output, k, count, UserBreak) < k) break;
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
    TSignalSegment segment(params, rate, output->bitDepth, count, &noise, seedBase, &UserBreak);
    // A reader that went away ends the run: an endless tone to a closed pipe
    // would otherwise run for hours.
    while (const uint32_t n = segment.Fill(block.data(), blockFrames))
      if (!WriteBlock(output, frame, block.data(), n, count)) return false;
  }
  return !output->WriteFailed();
}
