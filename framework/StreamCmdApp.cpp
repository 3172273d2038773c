/*
 * Runs a command-line stream tool from its arguments to the end of processing. Run guards the run
 * against memory failure and prints the gathered errors once all steps are over. RunSteps loads
 * defaults, parses each argument through the tool's, the general and the stream option tables in
 * that order, and sorts the named streams into inputs and outputs by the tool's topology. It then
 * calls the tool's Prepare, validates the streams, starts the audio library only when a device is
 * named, and calls Process. The virtual hooks default to doing nothing, so a tool overrides only
 * the steps it needs.
 */
#include "framework/StreamCmdApp.h"

#include "framework/AudioDevices.h"
#include "framework/StreamUsage.h"
#include "framework/core/Defaults.h"
#include "framework/core/Errors.h"
#include "framework/core/Formats.h"
#include "framework/core/Numbers.h"
#include "framework/core/Version.h"
#include "platform/FileIdentity.h"
#include "platform/Pipe.h"

#include <portaudio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// InitAudio reads this after the library start to tell whether a stop request broke the device
// query; volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t UserBreak = 0;

namespace {

const char *const kUnit = "StreamCmdApp";

// Exact match, ignoring case: "-H" and "-Help" match "-h" and "-help", but "-helpx" matches
// neither.
bool Is(const char *arg, const char *option) { return strcasecmp(arg, option) == 0; }

// Texts of the suite may carry "%%" for a percent sign, as they were written
// for a formatted print; everything else is printed unchanged.
void PrintText(const std::string &text) {
  // Written with fwrite rather than printf, so nothing but "%%" is changed. Example: "100%%"
  // prints "100%", and "%%%" prints "%%", because the third '%' has no partner.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// Disk files are compared by identity as well as by name; pipes, devices and
// standard streams only by name.
bool IsDiskKind(uint32_t kind) { return kind & (skWav | skRaw | skTab | skFlac); }

// Two disk files are compared by file identity, so two different paths to one file count as the
// same. Any other pair is compared by name, ignoring case.
bool SameStream(const TStreamSpec &a, const TStreamSpec &b) {
  if (IsDiskKind(a.kind) && IsDiskKind(b.kind)) return SnSameFile(a.name, b.name);
  return strcasecmp(a.name.c_str(), b.name.c_str()) == 0;
}

// A pipe name as the pipe layer takes it: "\\.\pipe\NAME" for a bare NAME.
std::string PipePath(const char *pipe) {
  // Names that already start with two backslashes are kept as given; "audio" becomes
  // "\\.\pipe\audio".
  if (std::strncmp(pipe, "\\\\", 2) == 0) return std::string(pipe);
  return std::string("\\\\.\\pipe\\") + pipe;
}

}  // namespace

TStreamCmdApp::TStreamCmdApp() = default;

TStreamCmdApp::~TStreamCmdApp() = default;

// The synopses list only the stream kinds in inKinds and outKinds, so the usage shows just the
// forms this tool takes.
std::string TStreamCmdApp::UsageText() {
  return "\n" + name + " \\\n  " + InputSynopsis(0, inKinds) + "\n  " +
         OutputSynopsis(0, outKinds) + "\n  " + OverwriteSynopsis();
}

void TStreamCmdApp::PrintUsage() {
  PrintText(UsageText());
  std::fflush(stdout);
}

// Runs first in RunSteps, so every option parsed later overrides these values. Rate, depth,
// channels and buffer length come from the stored settings. Everything else is reset, and the
// channel limits start at 0..65535 for a tool to narrow.
void TStreamCmdApp::LoadDefaults() {
  TSettingsDefaults d = ReadSettingsDefaults();
  given.sampleRate = d.sampleRate;
  given.bitDepth = d.bitDepth;
  given.channels = d.channels;
  given.audioBufferMs = d.audioBufferMs;

  given.overwrite = 0;
  given.channelMaskSet = 0;
  given.channelMask = 0;
  given.outputBitDepth = 0;
  outputSampleRate = 0;
  given.offset.Resize(0);
  given.gain.Resize(0);
  given.sideFiles.clear();
  SwitchDitherOff();
  given.vuMeter = 0;
  given.vuMeterTitle = nullptr;
  minInputChannels = 0;
  minOutputChannels = 0;
  maxInputChannels = 65535;
  maxOutputChannels = 65535;
  optionError.clear();
}

std::vector<TOption> TStreamCmdApp::ToolOptions() { return {}; }

// ToolOptions is empty by default, so a tool without options of its own takes no argument here.
int TStreamCmdApp::ParseToolOption(int argc, char **argv, int &index) {
  const std::vector<TOption> table = ToolOptions();
  return ParseOptions(table, argc, argv, index);
}
// Defaults of the tool hooks: no extra check, the output keeps the input's channel count, any
// input is accepted, no streams of the tool's own are added, and nothing is prepared or processed.
int TStreamCmdApp::CheckToolOptions() { return 0; }
uint16_t TStreamCmdApp::OutputChannels(uint16_t inputChannels) { return inputChannels; }
int TStreamCmdApp::CheckInput(const TAStream &) { return 0; }
TStreamSpecs TStreamCmdApp::OwnInputs() const { return {}; }
TStreamSpecs TStreamCmdApp::OwnOutputs() const { return {}; }
int TStreamCmdApp::Prepare() { return 0; }
int TStreamCmdApp::Process() { return 0; }

void TStreamCmdApp::PrintBanner() {
  std::string banner = name + " version " + version + SN_BUILD_STAMP;
  if (!description.empty()) banner += " - " + description;
  banner += "\n\n";
  PrintText(banner);
  std::fflush(stdout);
}

// Leaves the process at once with `code`: 1 after a call without arguments, 0 after the help.
void TStreamCmdApp::EndProcess(int code) {
  std::fflush(stdout);
  std::exit(code);
}

int TStreamCmdApp::Run(int argc, char **argv) {
  // A call with no arguments only shows the banner and usage and fails, so nothing else runs.
  if (argc == 1) {
    PrintBanner();
    PrintUsage();
    EndProcess(1);
  }
  // Memory that cannot be had anywhere in the run is an error in the list,
  // printed with the others.
  int rc = SnGuardMemory([&] { return RunSteps(argc, argv); }, [&] {
    AddError(nullptr, kUnit, ecMemory, __LINE__);
    return int(ecMemory);
  });
  // Runs on both ways out of SnGuardMemory, so every recorded error reaches standard error exactly
  // once, after all output of the run.
  PrintErrors();
  return rc;
}

// Each step runs only when the one before returned 0. Prepare comes before ValidateStreams and
// InitAudio, which both look at AllInputs and AllOutputs, the tool's own streams included. Once
// InitAudio succeeds, lost buffers are reported and the library is ended even if Process fails.
int TStreamCmdApp::RunSteps(int argc, char **argv) {
  LoadDefaults();
  int rc = ParseArguments(argc, argv, inKinds, outKinds);
  if (rc == 0) rc = CheckToolOptions();
  if (rc == 0) {
    AssignStreams(topology);
    // Text on standard output would mix into audio carried there. The banner is also left out when
    // standard input carries the audio.
    if (!HasStdioInput() && !HasStdioOutput()) PrintBanner();
    rc = Prepare();
    if (rc == 0) rc = ValidateStreams();
    if (rc == 0) rc = InitAudio();
    if (rc == 0) {
      if (!UsesStdio()) {
        if (inKinds != 0) PrintInputs();
        if (outKinds != 0) PrintOutputs();
      }
      rc = Process();
      ReportLostBuffers();
      TermAudio();
    }
  }
  return rc;
}

int TStreamCmdApp::ParseArguments(int argc, char **argv, uint16_t inKindMask,
                                  uint16_t outKindMask) {
  // Any argument whose first eight characters are "-vumeter" (ignoring case) stays out of the
  // recorded command line, so "-vumeter:Title" is left out as well.
  given.commandLine = name;
  for (int i = 1; i < argc; ++i) {
    if (strncasecmp(argv[i], "-vumeter", 8) == 0) continue;
    given.commandLine += " ";
    given.commandLine += argv[i];
  }

  // Each parser starts from index i, and k is reset before each try so that a declined try moves
  // nothing. The taking parser leaves k on the last argument it used, and the loop's ++i steps
  // past it; for example, "-sr 48000" at i=3 leaves k=4, and the next argument read is 5.
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    // The help shows usage and then the device list. The library is ended only if its start
    // succeeded, and the process exits with 0.
    if (Is(arg, "-h") || Is(arg, "-help")) {
      PrintBanner();
      PrintUsage();
      int rc = AudioLibraryInit();
      ListDevices(stdout);
      if (rc == 0) AudioLibraryTerminate();
      EndProcess(0);
    }
    int k = i;
    bool taken = ParseToolOption(argc, argv, k) != 0;
    if (!taken) {
      k = i;
      taken = ParseGeneralOption(argc, argv, k) != 0;
    }
    if (!taken) {
      k = i;
      taken = ParseStreamOption(argc, argv, k, inKindMask, outKindMask) != 0;
    }
    if (!taken) {
      AddError(std::string("Unknown parameter: ") + arg, nullptr, ecParameter, 0);
      return 1;
    }
    // An option can be taken and still refused, which leaves optionError set; the first such
    // refusal ends parsing with an error.
    if (!optionError.empty()) {
      AddError(optionError, kUnit, ecParameter, __LINE__);
      return 1;
    }
    i = k;
  }
  return 0;
}

// A refusal found by the cursor is recorded only when the table took the argument, so a declined
// argument can still go to the next parser.
int TStreamCmdApp::ParseOptions(std::span<const TOption> table, int argc, char **argv,
                                int &index) {
  TOptionCursor cursor(argc, argv, index);
  int taken = ParseOptionTable(table, cursor);
  if (taken && !cursor.Refusal().empty()) RefuseOption(cursor.Refusal());
  return taken;
}

int TStreamCmdApp::ParseGeneralOption(int argc, char **argv, int &index) {
  // "F32" and "F64" stand for the float depths, stored as -32 and -64.
  static constexpr TNumberWord kFloatDepths[] = {{"F32", -32}, {"F64", -64}};
  // "-bo 0" asks for the input's depth, as leaving it out does.
  auto outputDepth = [](int64_t d) { return d == 0 || IsValidBitDepth(int32_t(d)); };
  auto inputDepth = [](int64_t d) { return IsValidBitDepth(int32_t(d)); };
  const TOption options[] = {
      TOption::Integer("-sr", given.sampleRate, PositiveInteger, "Invalid sample rate"),
      TOption::Integer("-c", given.channels, IsValidChannelCount, "Invalid number of channels"),
      TOption::Integer("-bi", given.bitDepth, inputDepth, "Invalid bit depth", kFloatDepths),
      TOption::Integer("-bo", given.outputBitDepth, outputDepth, "Invalid bit depth", kFloatDepths),
      // The whole 32-bit speaker mask in its own number forms ("x3F000",
      // "b101"): positions above bit 15 exist, and a 16-bit value widened
      // with its sign would set reserved bits.
      TOption::Custom<TStreamCmdApp>("-cmask", *this,
                                     [](TStreamCmdApp &app, TOptionCursor &c) {
                                       // With no value after "-cmask", the mask is left unchanged.
                                       if (const char *v = c.Next())
                                         app.SetChannelMask(uint32_t(ParseNumber(v)));
                                     }),
      TOption::List("-dc", given.offset, ':', false, "Invalid offset"),
      GainOption(),
      TOption::Text("-vumeter:*", given.vuMeterTitle).Also(given.vuMeter, 1),
      TOption::Flag("-vumeter", given.vuMeter),
      TOption::Custom<TStreamCmdApp>("-dither", *this,
                                     [](TStreamCmdApp &app, TOptionCursor &c) {
                                       if (const char *v = c.Next()) app.ParseDither(c, v);
                                     }),
      TOption::Flag("-timing", given.timing),
  };
  return ParseOptions(options, argc, argv, index);
}

TOption TStreamCmdApp::GainOption() { return TOption::List("-a", given.gain, ':', true, "Invalid gain"); }

// Each "-dither" starts over from no dither, a rectangular pdf and that pdf's default amplitude,
// so a later "-dither" fully replaces an earlier one. The value is read up to 255 characters.
void TStreamCmdApp::ParseDither(TOptionCursor &cursor, const char *value) {
  given.ditherType = dtNone;
  given.ditherPdf = dpRect;
  given.ditherAmplitude = DefaultDitherAmplitude(dpRect);
  // Fields separated by ':'; empty fields are skipped, so "std::0.5" has
  // the two fields "std" and "0.5".
  std::string text(value, strnlen(value, 255));
  std::vector<std::string> fields;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t colon = text.find(':', pos);
    if (colon == std::string::npos) colon = text.size();
    if (colon > pos) fields.push_back(text.substr(pos, colon - pos));
    pos = colon + 1;
  }
  if (fields.empty()) return;
  const char *t = fields[0].c_str();
  // An unknown type word leaves the type at none.
  if (Is(t, "standard") || Is(t, "std")) given.ditherType = dtStandard;
  else if (Is(t, "triangular") || Is(t, "tri")) given.ditherType = dtTriangular;
  else if (Is(t, "ath")) given.ditherType = dtAth;
  else if (Is(t, "ath_less") || Is(t, "athless")) given.ditherType = dtAthLess;
  if (fields.size() < 2) return;
  const char *p = fields[1].c_str();
  // The pdf is matched by prefix, so "triangle" gives dpTri; an unknown word keeps rect. The
  // amplitude is then reset to the default of the chosen pdf. For example, "tri:gauss:0.7" gives
  // triangular dither, a Gaussian pdf and amplitude 0.7.
  if (strncasecmp(p, "rect", 4) == 0) given.ditherPdf = dpRect;
  else if (strncasecmp(p, "tri", 3) == 0) given.ditherPdf = dpTri;
  else if (strncasecmp(p, "gaus", 4) == 0) given.ditherPdf = dpGauss;
  given.ditherAmplitude = DefaultDitherAmplitude(given.ditherPdf);
  if (fields.size() < 3) return;
  // The amplitude is taken only if CheckFinite accepts it; otherwise the pdf's default stays.
  const double amplitude = SnStrToD(fields[2].c_str());
  if (CheckFinite(cursor, amplitude, "Invalid dither amplitude", fields[2].c_str()))
    given.ditherAmplitude = amplitude;
}

int TStreamCmdApp::ParseStreamOption(int argc, char **argv, int &index, uint16_t inKindMask,
                                     uint16_t outKindMask) {
  auto add = [&](uint32_t kind, TStreamDirection direction, const std::string &specName) {
    TStreamSpec spec;
    spec.kind = kind;
    spec.direction = direction;
    spec.name = specName;
    given.specs.push_back(spec);
  };
  // Placement of "-" and bare names: the side whose mask holds the kind, or
  // AssignStreams decides when both do.
  auto side = [&](uint32_t kind) {
    // If both masks hold the kind, the spec is left as sdAny for AssignStreams; if only the input
    // mask holds it, it is an input; otherwise it is an output. Every caller first checks that at
    // least one mask holds it.
    bool in = inKindMask & kind, out = outKindMask & kind;
    return in && out ? sdAny : in ? sdInput : sdOutput;
  };

  // A stream option whose kind the tool does not take is refused like an
  // unknown parameter: ignoring it would leave the audio it names out of
  // the run without a word.
  auto refuse = [&](const char *option) {
    RefuseOption("Stream option not supported by " + name + ": " + option);
    return 1;
  };

  // A stream named by an option, with its value.
  struct TStreamForm {
    const char *names;
    uint32_t kind;
    TStreamDirection direction;
  };
  // Names separated by '|' are aliases, so "-i" is the same as "-i:wav". FLAC appears only as an
  // input form.
  static constexpr TStreamForm kForms[] = {
      {"-i:dev", skDevice, sdInput}, {"-o:dev", skDevice, sdOutput},
      {"-i:wav|-i", skWav, sdInput}, {"-o:wav|-o", skWav, sdOutput},
      {"-i:raw", skRaw, sdInput},    {"-o:raw", skRaw, sdOutput},
      {"-i:tab", skTab, sdInput},    {"-o:tab", skTab, sdOutput},
      {"-i:flac", skFlac, sdInput},  {"-i:pipe", skPipe, sdInput},
      {"-o:pipe", skPipe, sdOutput},
  };
  const char *value = nullptr;
  for (const TStreamForm &f : kForms) {
    TOption o = TOption::Text(f.names, value);
    if (!o.Matches(argv[index])) continue;
    const char *option = argv[index];
    TOptionCursor cursor(argc, argv, index);
    o.Take(cursor);
    uint16_t mask = f.direction == sdInput ? inKindMask : outKindMask;
    if (!value) return 1;
    if (!(mask & f.kind)) return refuse(option);
    if (f.kind == skDevice) {
      // The list counts from 1; 0 or a non-number gives index -1, which
      // the open refuses.
      add(f.kind, f.direction, DeviceSpecName(int(uint32_t(SnStrToL(value)) - 1u)));
    } else if (f.kind == skPipe) {
      add(f.kind, f.direction, PipePath(value));
    } else {
      add(f.kind, f.direction, value);
    }
    return 1;
  }

  const char *opt = argv[index];
  if (Is(opt, "-stdin")) {
    if (!(inKindMask & skStdio)) return refuse(opt);
    add(skStdio, sdInput, "*stdio");
    return 1;
  }
  if (Is(opt, "-stdout")) {
    if (!(outKindMask & skStdio)) return refuse(opt);
    add(skStdio, sdOutput, "*stdio");
    return 1;
  }
  // The "-" is placed by which side takes standard streams, as bare names are.
  if (std::strcmp(opt, "-") == 0) {
    if (!((inKindMask | outKindMask) & skStdio)) return refuse(opt);
    add(skStdio, side(skStdio), "*stdio");
    return 1;
  }
  if (Is(opt, "-nul") || Is(opt, "-null")) {
    if (!(outKindMask & skNull)) return refuse(opt);
    add(skNull, sdOutput, "");
    return 1;
  }
  const TOption overwriteOption = TOption::Flag("-overwrite", given.overwrite);
  if (ParseOptions({&overwriteOption, 1}, argc, argv, index)) return 1;
  // A word starting with '-' that nothing took comes back as 0, and ParseArguments reports it as
  // an unknown parameter. Any other bare word names a WAVE file, if either side takes WAVE files.
  if (opt[0] == '-') return 0;
  if (!((inKindMask | outKindMask) & skWav)) return 0;
  add(skWav, side(skWav), opt);
  return 1;
}

void TStreamCmdApp::AssignStreams(uint16_t t) {
  // With no specs, the input and output lists are left as they are.
  if (given.specs.empty()) return;
  given.inputs.clear();
  given.outputs.clear();
  size_t outCount = 0, lastAny = given.specs.size();
  for (size_t k = 0; k < given.specs.size(); ++k) {
    if (given.specs[k].direction == sdOutput) ++outCount;
    if (given.specs[k].direction == sdAny) lastAny = k;
  }
  for (size_t k = 0; k < given.specs.size(); ++k) {
    const TStreamSpec &s = given.specs[k];
    if (s.direction == sdInput) {
      given.inputs.push_back(s);
    } else if (s.direction == sdOutput) {
      given.outputs.push_back(s);
    } else if (given.inputs.empty()) {
      given.inputs.push_back(s);
    } else if (t == tpManyToOne) {
      (outCount == 0 && k == lastAny ? given.outputs : given.inputs).push_back(s);
    } else {
      given.outputs.push_back(s);
    }
  }
  if (t == tpOneToOne) {
    if (given.inputs.size() > 1) given.inputs.resize(1);
    if (given.outputs.size() > 1) given.outputs.resize(1);
  }
}

// The checks run in order and stop at the first failure, adding one error and returning 1. The
// only exception is an output pipe that another program serves, which adds a second, more exact
// line.
int TStreamCmdApp::ValidateStreams() {
  const TStreamSpecs ins = AllInputs(), outs = AllOutputs();
  auto fail = [&](const char *message) {
    AddError(message, nullptr, ecFileError, 0);
    return 1;
  };
  if (ins.empty()) return fail("Input file is missing!");
  for (size_t i = 0; i < ins.size(); ++i) {
    const TStreamSpec &in = ins[i];
    // A file-like input may not be any file-like output.
    if (in.kind & skFileLike) {
      if (in.name.empty()) return fail("Input file is missing!");
      for (const TStreamSpec &out : outs)
        if ((out.kind & skFileLike) && SameStream(in, out))
          return fail("Cannot convert file to itself!");
    }
    // The same shared source may not be read twice.
    if (in.kind & skSharedSource) {
      for (size_t j = i + 1; j < ins.size(); ++j)
        if (SameStream(in, ins[j])) return fail("Cannot read from identical pipes/devices!");
    }
    if (in.kind == 0) return fail("File/device/stream is missing!");
  }
  // Side files of the tool may not be any disk output.
  for (const std::string &side : given.sideFiles)
    for (const TStreamSpec &out : outs)
      if (IsDiskKind(out.kind) && SnSameFile(side, out.name))
        return fail("Cannot convert file to itself!");
  if (outs.empty()) return fail("Output file is missing!");
  for (size_t i = 0; i < outs.size(); ++i) {
    const TStreamSpec &out = outs[i];
    if (out.kind & skFileLike) {
      if (out.name.empty()) return fail("Output file is missing!");
      // Anything under the name counts, even a file that cannot be read; a
      // pipe exists while another writer serves it. The standard output
      // under a name ("/dev/stdout") goes where the shell sent it, as with
      // "-stdout", unless it is a file that holds data (">>").
      const bool served = out.kind == skPipe && SnPipeServed(out.name);
      bool exists = out.kind == skPipe ? served : SnPathExists(out.name);
      if (exists && SnIsStandardOutput(out.name) && SnIsStreamOrEmpty(out.name)) exists = false;
      // An existing output is refused unless "-overwrite" was given.
      if (!overwrite && exists) {
        fail("Output file already exists!");
        // A pipe name is no file in sight: say who holds it.
        if (served && i < outputs.size())
          AddError(OutputLabel(i) + ": another program already writes to this pipe", nullptr,
                   ecFileError, 0);
        return 1;
      }
    }
    // The same named output may not be written twice.
    if (out.kind & skNamed) {
      for (size_t j = i + 1; j < outs.size(); ++j)
        if (SameStream(out, outs[j]))
          return fail("Cannot write to identical files/pipes/devices!");
    }
    if (out.kind == 0) return fail("File/device/stream is missing!");
  }
  return 0;
}

// A disk-kind spec whose name denotes the standard input also counts, as on the output side.
int TStreamCmdApp::HasStdioInput() const {
  for (const TStreamSpec &s : inputs)
    if (s.kind == skStdio || (IsDiskKind(s.kind) && SnIsStandardInput(s.name))) return 1;
  return 0;
}

int TStreamCmdApp::HasStdioOutput() const {
  for (const TStreamSpec &s : outputs)
    if (s.kind == skStdio || (IsDiskKind(s.kind) && SnIsStandardOutput(s.name))) return 1;
  return 0;
}

int TStreamCmdApp::UsesStdio() const { return HasStdioInput() || HasStdioOutput(); }

// When standard output carries audio, results go to standard error instead.
FILE *TStreamCmdApp::ResultFile() const { return HasStdioOutput() ? stderr : stdout; }

std::string TStreamCmdApp::InputName(int i) const {
  if (i < 0 || size_t(i) >= inputs.size()) return "";
  return InputName(inputs[size_t(i)]);
}

// A device name is looked up from the index stored in the spec name; a kind not listed gives an
// empty name.
std::string TStreamCmdApp::InputName(const TStreamSpec &s) {
  switch (s.kind) {
    case skDevice: return GetDeviceName(DeviceIndexFromSpec(s.name));
    case skStdio: return "(stdin)";
    case skPipe: case skWav: case skRaw: case skTab: case skFlac: return s.name;
    default: return "";
  }
}

std::string TStreamCmdApp::OutputName(int i) const {
  if (i < 0 || size_t(i) >= outputs.size()) return "";
  return OutputName(outputs[size_t(i)]);
}

// Same as InputName for outputs; the null sink shows as "(null)".
std::string TStreamCmdApp::OutputName(const TStreamSpec &s) {
  switch (s.kind) {
    case skNull: return "(null)";
    case skDevice: return GetDeviceName(DeviceIndexFromSpec(s.name));
    case skStdio: return "(stdout)";
    case skPipe: case skWav: case skRaw: case skTab: return s.name;
    default: return "";
  }
}

// The list includes the tool's own streams from OwnInputs.
void TStreamCmdApp::PrintInputs() {
  for (const TStreamSpec &s : AllInputs()) std::printf("in:  %s\n", InputName(s).c_str());
  std::fflush(stdout);
}

void TStreamCmdApp::PrintOutputs() {
  for (const TStreamSpec &s : AllOutputs()) std::printf("out: %s\n", OutputName(s).c_str());
  std::fflush(stdout);
}

TStreamSpecs TStreamCmdApp::AllInputs() const {
  TStreamSpecs all = inputs;
  for (const TStreamSpec &s : OwnInputs()) all.push_back(s);
  return all;
}

TStreamSpecs TStreamCmdApp::AllOutputs() const {
  TStreamSpecs all = outputs;
  for (const TStreamSpec &s : OwnOutputs()) all.push_back(s);
  return all;
}

// A null message or file is stored as empty; PrintErrors later replaces an empty message with the
// text of its code.
void TStreamCmdApp::AddError(const char *message, const char *file, int code, int line) {
  TErrorEntry e;
  e.code = code;
  e.message = message ? message : "";
  e.file = file ? file : "";
  e.line = line;
  given.errors.push_back(std::move(e));
}

// Entries with code 0 are skipped. Negative codes are looked up as audio library errors. Positive
// codes are looked up as general errors first and then as WAVE errors. If no text is found,
// "Unexpected error!" is printed; a found text is cut at 255 characters.
void TStreamCmdApp::PrintErrors() {
  // Keep the order of a combined capture: everything on stdout comes first.
  std::fflush(stdout);
  for (const TErrorEntry &e : errors) {
    if (e.code == 0) continue;
    std::string text = e.message;
    if (text.empty()) {
      const char *derived = nullptr;
      if (e.code < 0) derived = AudioErrorText(e.code);
      else if (!(derived = GeneralErrorText(e.code))) derived = WaveErrorText(e.code);
      text = derived ? std::string(derived, strnlen(derived, 255)) : "Unexpected error!";
    }
    std::fprintf(stderr, "***  %s\n", text.c_str());
  }
  std::fflush(stderr);
}

int TStreamCmdApp::InitAudio() {
  // A tool that opens its input early has started the library already.
  if (audioInitialised) return 0;
  bool device = false;
  // Without any device stream, the library is never started, so file-only runs do not depend on
  // the audio server.
  for (const TStreamSpec &s : AllInputs()) device = device || s.kind == skDevice;
  for (const TStreamSpec &s : AllOutputs()) device = device || s.kind == skDevice;
  if (!device) return 0;
  // The library asks the audio server for its devices, and a server that
  // does not answer holds that question for good: a stop request breaks the
  // wait. The library then starts without that server, so its device numbers
  // are not the ones asked for, and the run ends there.
  HookUserBreak(RequestUserBreak);
  int rc = AudioLibraryInit();
  const bool broken = UserBreak;
  HookUserBreak(nullptr);
  // When a stop request broke the start, the library is ended if it did start, and rc is forced to
  // a library error so the run stops with a message.
  if (broken) {
    if (rc == 0) AudioLibraryTerminate();
    rc = paNotInitialized;
  }
  if (rc != 0) {
    AddError("Cannot initialize PortAudio library!", nullptr, rc, 0);
    return rc;
  }
  // The flag lets TermAudio end the library only once, and only after a successful start.
  audioInitialised = 1;
  return 0;
}

int TStreamCmdApp::TermAudio() {
  if (audioInitialised) AudioLibraryTerminate();
  audioInitialised = 0;
  return 0;
}

// Standard output is flushed first so these lines follow everything printed before them. The
// counts come from each spec's lostBuffers, and only devices with a nonzero count are listed.
void TStreamCmdApp::ReportLostBuffers() {
  std::fflush(stdout);
  for (const TStreamSpec &s : AllInputs())
    if (s.kind == skDevice && s.lostBuffers != 0)
      std::fprintf(stderr, "***  %s: %u recording buffers lost!\n",
                   GetDeviceName(DeviceIndexFromSpec(s.name)).c_str(), unsigned(s.lostBuffers));
  for (const TStreamSpec &s : AllOutputs())
    if (s.kind == skDevice && s.lostBuffers != 0)
      std::fprintf(stderr, "***  %s: %u playing buffers lost!\n",
                   GetDeviceName(DeviceIndexFromSpec(s.name)).c_str(), unsigned(s.lostBuffers));
}
