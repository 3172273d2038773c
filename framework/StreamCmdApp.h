#pragma once
// The application frame every console tool derives from: options, settings,
// usage text, error list and the run sequence.

#include "framework/CmdOptions.h"
#include "framework/DitherTypes.h"
#include "framework/StreamSpec.h"
#include "framework/core/StopFlag.h"
#include "framework/core/Formats.h"
#include "framework/core/SampleVector.h"
#include "platform/Signals.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "framework/Stream.h"

// Set by the Ctrl+C handler. Library code never reads it: the frame hands
// it to the loops as their stop flag.
extern TStopFlag UserBreak;

// The Ctrl+C and SIGTERM handler of every run (HookUserBreak): it requests
// the stop and nothing else, as a handler may.
inline void RequestUserBreak(int) { UserBreak = 1; }

// Per-run record a tool hands to ProcessStreams; tools derive their own
// record from it and append their fields.
struct TProcessParams {
  TSampleVector offset;  // "-dc", or empty when the tool applies no offset
  TSampleVector gain;    // "-a" (linear), or empty
  // Tested by the loops after every frame or block they write; never null.
  const TStopFlag *stop = &UserBreak;
};

// A tool's per-run callback: both streams are open (the same stream in
// duplex mode); 0 = success.
using TStreamCallback = int (*)(TAStream *input, TAStream *output, TProcessParams *params);

struct TErrorEntry {
  int32_t code = 0;     // 0: not printed
  std::string message;  // empty: the text of the code
  int32_t line = 0;     // for diagnosis only, never printed
  std::string file;     // for diagnosis only, never printed
};

// The two streams of a one-to-one run; on a duplex device the input owns
// the one device stream and the output is a view of it.
struct TStreamPair {
  TStreamEnd<> input;
  TStreamEnd<> output;
  bool duplex = false;
};

class TVuMeterSession;

class TStreamCmdApp {
public:
  TStreamCmdApp();
  // main holds the tool as a TStreamCmdApp and must release the whole object.
  virtual ~TStreamCmdApp();
  TStreamCmdApp(const TStreamCmdApp &) = delete;
  TStreamCmdApp &operator=(const TStreamCmdApp &) = delete;

  // The run sequence and its fixed steps; tools never replace these.
  int Run(int argc, char **argv);
  void PrintBanner();
  // Prints UsageText, built now: the defaults it shows are the settings
  // file's as they stand when it is printed.
  void PrintUsage();
  int ParseArguments(int argc, char **argv, uint16_t inKindMask, uint16_t outKindMask);

  // What a tool adds or replaces.
  // The usage text; the frame's names only the streams. Not const: the
  // tool's option lines come from its option table, which binds its fields.
  virtual std::string UsageText();
  // Reads the settings file and resets every option field. Overrides call
  // this first, then set their own defaults.
  virtual void LoadDefaults();
  // The tool's own options with their usage lines (TOption::Help); the
  // tool's usage writes its option block from them (OptionLines).
  virtual std::vector<TOption> ToolOptions();
  // Non-zero when argv[index] is one of the tool's options (by default the
  // ToolOptions table); index is left on the last argument taken (the
  // option's value, if any).
  virtual int ParseToolOption(int argc, char **argv, int &index);
  virtual int CheckToolOptions();
  virtual uint16_t OutputChannels(uint16_t inputChannels);
  // The opened input of a one-to-one run, before its output is opened: 0,
  // or the code of an error the tool has listed (nothing is processed and
  // no output is created). For options whose meaning depends on the
  // input's format, such as state sized by its rate and channels.
  virtual int CheckInput(const TAStream &input);
  virtual int Prepare();
  virtual int Process();
  // Streams the tool opens itself besides those of the command line (the
  // dubber's record and play devices), known once Prepare has run: the
  // frame validates, lists and reports them after its own, and starts the
  // audio library for them.
  virtual TStreamSpecs OwnInputs() const;
  virtual TStreamSpecs OwnOutputs() const;

  // The frame's option parsers, offered each argument after the tool's, with
  // the tool's arguments in the same order: 1 when the argument at index
  // (and its value) was taken.
  int ParseGeneralOption(int argc, char **argv, int &index);
  int ParseStreamOption(int argc, char **argv, int &index, uint16_t inKindMask,
                        uint16_t outKindMask);
  // "-cmask": forces the output's speaker mask.
  void SetChannelMask(uint32_t mask) {
    given.channelMaskSet = 1;
    given.channelMask = mask;
  }
  // No dither, whatever "-dither" said: for tools whose outputs carry the
  // input's samples unchanged.
  void SwitchDitherOff() {
    given.ditherType = dtNone;
    given.ditherPdf = dpRect;
    given.ditherAmplitude = 0.0;
  }

  // Distributes specs to inputs and outputs by the topology.
  void AssignStreams(uint16_t topology);
  // 0, or 1 after adding one error (code 100).
  int ValidateStreams();

  // Whether an input (output) is the process's standard input (output):
  // "-stdin" ("-stdout"), or a file name such as "/dev/stdout" that opens
  // the same file. Such a stream gets no banner or stream lines mixed in.
  int HasStdioInput() const;
  int HasStdioOutput() const;
  int UsesStdio() const;
  // Where the tool's own text results go (reports, verdicts): standard
  // output, or standard error while standard output carries the audio,
  // where text would be taken for samples.
  FILE *ResultFile() const;
  void PrintInputs();
  void PrintOutputs();
  // Display text of inputs[i] / outputs[i]; empty when i is outside the list.
  std::string InputName(int i) const;
  std::string OutputName(int i) const;
  static std::string InputName(const TStreamSpec &spec);
  static std::string OutputName(const TStreamSpec &spec);

  // Appends to the error list; null message or file become empty. The
  // caller returns the code itself.
  void AddError(const char *message, const char *file, int code, int line);
  void AddError(const std::string &message, const char *file, int code, int line) {
    AddError(message.c_str(), file, code, line);
  }
  void PrintErrors();

  // Audio library of a run: initialised when a device stream is named.
  int InitAudio();
  int TermAudio();
  // "recording/playing buffers lost" lines of device streams.
  void ReportLostBuffers();

  // Stream factory and processing routine (built with the streams).
  // Results: 0; 200 when the object cannot be created; a device's library
  // code; 101 (input) or 102 (output) otherwise. `stream` owns the open
  // stream; after a failed open it is empty (the failed stream is gone).
  int OpenInput(int i, TStreamPtr &stream);
  // The output takes `format` with its channel count kept within the
  // tool's output limits.
  int OpenOutput(int i, TStreamPtr &stream, const TStreamFormat &format);
  int OpenDuplex(TStreamPtr &stream, int i);
  // Adds the line of a failed open ("Cannot open input!") and under it the
  // line that names the stream and why the last failed open of the factory
  // failed, when it could tell.
  void AddOpenError(const char *message, const char *unit, int code, int line);
  // The format "-sr", "-b" and "-c" give headerless inputs and devices.
  TStreamFormat InputFormat() const;
  // The one-to-one run: OpenStreams, RunCallback, CloseStreams, with the
  // Ctrl+C handler in place throughout.
  int ProcessStreams(TStreamCallback callback, TProcessParams *params);
  // Opens the first input and output (or the duplex device both name) as
  // the frame's options say; on failure the error is listed and whatever
  // was opened stays in `streams` for CloseStreams.
  int OpenStreams(TStreamPair &streams);
  // Runs the callback with the VU-meter window (when asked for), "-timing",
  // and the device streams' lost buffers taken for ReportLostBuffers.
  int RunCallback(TStreamCallback callback, TStreamPair &streams, TProcessParams *params);
  // Closes both streams in the fixed order: output, then input.
  // An output that could not be written completely, or an input that ended
  // on damaged data, fails a run that had succeeded so far.
  int CloseStreams(TStreamPair &streams, int result);
  // A stream of the run failed after it was opened: a write (ecFileWrite),
  // or a read that met damaged data or a device that stopped (ecFileRead).
  // When the run had succeeded so far (`result` 0), lists the failure (a
  // device by its name, as having stopped responding; a file by the code's
  // text) and returns `code`; otherwise returns `result`, the first failure
  // being the one reported.
  int AddStreamFailure(const TStreamSpec &spec, int code, int result);
  // How the second line of a message names input or output i: by its file
  // or pipe name, as standard input or output, or as a device by its number
  // and name; on the side of a tool that takes several, by its place too
  // ("input 2, b.wav").
  std::string InputLabel(size_t i) const;
  std::string OutputLabel(size_t i) const;
  // The window for "-vumeter" (null without it or when none can be shown),
  // titled by "-vumeter:" or the command line.
  TVuMeterSession *StartVuMeterWindow(TAStream *stream) const;
  // With a handler: clears UserBreak and installs it for Ctrl+C and SIGTERM
  // (repeats of a request within a second are that request; a later one
  // ends the process). With null: reports a user break and restores the
  // previous handlers.
  void HookUserBreak(void (*handler)(int));

  // What the tool declares in its constructor (and "-sro" and "-co", which
  // only the tools that list them read).
  std::string name = "WAV";
  std::string version = "1.0";
  std::string description = "WAVE";
  uint16_t inKinds = 0;   // TStreamKind mask of accepted inputs
  uint16_t outKinds = 0;  // TStreamKind mask of accepted outputs
  uint16_t topology = 0;  // TTopology
  uint32_t outputSampleRate = 0;  // 0: the input's rate
  uint16_t outChannels = 0;  // tools with "-co" only; the frame never reads it
  uint16_t minInputChannels = 0;
  uint16_t maxInputChannels = 65535;
  uint16_t minOutputChannels = 0;
  uint16_t maxOutputChannels = 65535;

private:
  // What the settings file and the command line gave the run. Only the
  // frame writes it (LoadDefaults, the option parsers, AssignStreams, the
  // stream factory); a tool reads it through the views below and keeps its
  // own working values, so that what the run was asked for stays as asked.
  struct TRunSettings {
    TStreamSpecs specs;  // command-line order
    TStreamSpecs inputs;
    TStreamSpecs outputs;
    int32_t overwrite = 0;
    uint32_t sampleRate = 44100;
    int16_t bitDepth = 16;
    int16_t outputBitDepth = 0;  // 0: the input's depth
    uint16_t channels = 2;
    int32_t channelMaskSet = 0;  // set with channelMask by SetChannelMask
    uint32_t channelMask = 0;
    int32_t audioBufferMs = 0;
    TSampleVector offset;
    TSampleVector gain;
    TDitherType ditherType = dtNone;
    TDitherPdf ditherPdf = dpRect;
    double ditherAmplitude = 0.0;
    int32_t vuMeter = 0;
    const char *vuMeterTitle = nullptr;  // points into argv
    std::string commandLine;
    int32_t timing = 0;
    std::vector<TErrorEntry> errors;
    std::vector<std::string> sideFiles;  // AddSideFile
  } given;
  TBreakHook breakHook;  // Ctrl+C and SIGTERM during a run

public:
  // Read-only views of the run's settings.
  const TStreamSpecs &specs = given.specs;
  const TStreamSpecs &inputs = given.inputs;
  const TStreamSpecs &outputs = given.outputs;
  const int32_t &overwrite = given.overwrite;
  const uint32_t &sampleRate = given.sampleRate;
  const int16_t &bitDepth = given.bitDepth;
  const int16_t &outputBitDepth = given.outputBitDepth;
  const uint16_t &channels = given.channels;
  const int32_t &channelMaskSet = given.channelMaskSet;
  const uint32_t &channelMask = given.channelMask;
  const int32_t &audioBufferMs = given.audioBufferMs;
  const TSampleVector &offset = given.offset;
  const TSampleVector &gain = given.gain;
  const TDitherType &ditherType = given.ditherType;
  const TDitherPdf &ditherPdf = given.ditherPdf;
  const double &ditherAmplitude = given.ditherAmplitude;
  const int32_t &vuMeter = given.vuMeter;
  const char *const &vuMeterTitle = given.vuMeterTitle;
  const std::string &commandLine = given.commandLine;
  const int32_t &timing = given.timing;
  const std::vector<TErrorEntry> &errors = given.errors;

  // A stream the command line implies without naming it (the generator's
  // input, an analysis tool's null output, the difference detector's
  // default output), placed with the named ones by AssignStreams.
  void AddImpliedStream(const TStreamSpec &spec) { given.specs.push_back(spec); }
  // No VU-meter window, whatever "-vumeter" said: for tools whose result is
  // a report, not sound.
  void SwitchVuMeterOff() { given.vuMeter = 0; }

protected:
  // Parses the argument at index by the table: 1 when taken; a refused value
  // ends parsing like an unknown parameter.
  int ParseOptions(std::span<const TOption> table, int argc, char **argv, int &index);
  // For option parsers that took an option whose value no stream could use:
  // parsing ends with this message (code 1), like an unknown parameter.
  void RefuseOption(const std::string &message) { optionError = message; }
  // "-dither t[:p[:n]]"; an amplitude that is not finite refuses it.
  void ParseDither(TOptionCursor &cursor, const char *value);
  // An output the tool names itself once the streams are assigned (the
  // splitter's files named after its input), validated with the others.
  void AddOutput(const TStreamSpec &spec) { given.outputs.push_back(spec); }
  // A file the tool reads besides its streams (filters, matrices, gains,
  // frequency lists): no output may be that file, as none may be an input.
  void AddSideFile(const std::string &fileName) { given.sideFiles.push_back(fileName); }
  // The gain a tool starts from instead of none (LoadDefaults); "-a" replaces it.
  void SetDefaultGain(const TSampleVector &list) { given.gain = list; }
  // The general option "-a" ("-a [dB] list"), for a tool that lists it in
  // its own table under a usage line of its own.
  TOption GainOption();
  // Ends the process at once (no arguments, "-help"), after flushing stdout.
  [[noreturn]] void EndProcess(int code);

private:
  // The frame's streams followed by the tool's own (OwnInputs, OwnOutputs).
  TStreamSpecs AllInputs() const;
  TStreamSpecs AllOutputs() const;
  // Notes the failure of an open: "<label>: <cause>", or nothing without a
  // cause; AddOpenError adds it.
  void NoteOpenFailure(const std::string &label, const std::string &cause);
  size_t NumberedInputs() const;
  size_t NumberedOutputs() const;
  std::string openFailure;
  // The run sequence after the argument check (Run's body).
  int RunSteps(int argc, char **argv);
  // Tells that an output fell back from ATH shaping to triangular dither.
  void ReportDitherFallback(const TAStream &stream);
  int audioInitialised = 0;
  // Set by a general option whose value is out of range; ends parsing.
  std::string optionError;
};
