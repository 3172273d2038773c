// The stream factory and the processing routine of the single-stream tools.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "framework/AudioDevices.h"
#include "framework/DeviceStream.h"
#include "framework/FlacStream.h"
#include "framework/PipeStream.h"
#include "framework/RawStream.h"
#include "framework/StdStream.h"
#include "framework/StreamCmdApp.h"
#include "framework/VuMeter.h"
#include "framework/WavStream.h"
#include "framework/core/Errors.h"
#include "platform/Settings.h"

namespace {
constexpr char kUnit[] = "StreamCmdApp";

// A stream that waits on a silent input gives way to the run's stop request.
template <class T> std::unique_ptr<T> Create() {
  std::unique_ptr<T> stream(new (std::nothrow) T);
  if (stream) stream->WatchStop(&UserBreak);
  return stream;
}

std::unique_ptr<TASIOStream> CreateDevice(int32_t bufferMs) {
  return std::unique_ptr<TASIOStream>(new (std::nothrow)
                                          TASIOStream(bufferMs > 0 ? uint32_t(bufferMs) : 0));
}

// The code of a failed open: a device names its library's error.
int OpenFailure(const TAStream &, int code) { return code; }
int OpenFailure(const TASIOStream &device, int code) {
  return device.lastError ? device.lastError : code;
}

// Why an open failed, in words: what the stream noted, or for a device what
// it does not offer of the format asked for.
std::string OpenCause(const TAStream &made, int, TDeviceUse, const TStreamFormat &) {
  return made.OpenFailure();
}
std::string OpenCause(const TASIOStream &device, int index, TDeviceUse use, const TStreamFormat &f) {
  return DeviceOpenCause(index, use, f.sampleRate, f.channels, f.bitDepth, device.lastError);
}

// How an open-failure line names a stream: by its file or pipe name, as
// standard input or output, or as a device by its number in the "-help"
// list and its name; on the side of a tool that takes several streams
// (`count` > 1), by its place too.
std::string StreamLabel(const TStreamSpec &spec, bool input, size_t i, size_t count) {
  std::string label;
  switch (spec.kind) {
    case skStdio: label = input ? "standard input" : "standard output"; break;
    case skPipe: label = "pipe " + spec.name; break;
    case skDevice: label = DeviceLabel(DeviceIndexFromSpec(spec.name)); break;
    case skNull: label = "null output"; break;
    default: label = spec.name; break;
  }
  if (count > 1) label = (input ? "input " : "output ") + std::to_string(i + 1) + ", " + label;
  return label;
}

// The factory's result: the open stream handed to `stream`, or the code of
// the failure with nothing kept, after `noteFailure` saw the failed stream.
template <class T, class N>
int Hand(std::unique_ptr<T> &made, bool opened, int failure, TStreamPtr &stream, N &&noteFailure) {
  if (!opened) {
    noteFailure(*made);
    return OpenFailure(*made, failure);
  }
  stream = std::move(made);
  return 0;
}

// The VU meters: an RMS window of 0.3 s and a peak hold of 1 s. The window
// is a buffer of doubles per channel, so neither a nonsense rate nor a huge
// channel count may size it: it is capped at 0.3 s of the fastest rate audio
// hardware runs at and at a fixed total.
void SetVuMeters(TAStream *stream, uint32_t rate, uint16_t channelCount) {
  constexpr uint32_t kMaxMeterRate = 768000;
  constexpr uint32_t kMaxMeterValues = 1u << 22;
  uint32_t window = std::min(rate, kMaxMeterRate) / 20 * 6;
  if (channelCount) window = std::min<uint32_t>(window, kMaxMeterValues / channelCount);
  stream->SetMeters(window, rate);
}
}  // namespace

// The format the command line gives headerless inputs and devices.
TStreamFormat TStreamCmdApp::InputFormat() const {
  return {.sampleRate = sampleRate, .bitDepth = bitDepth, .channels = channels};
}

int TStreamCmdApp::OpenInput(int i, TStreamPtr &stream) {
  stream.reset();
  openFailure.clear();
  if (i < 0 || size_t(i) >= inputs.size()) return ecCannotOpenFile;
  const TStreamSpec &spec = inputs[size_t(i)];
  const char *name = spec.name.c_str();
  const TStreamFormat format = InputFormat();
  const auto note = [&](const auto &made) {
    NoteOpenFailure(StreamLabel(spec, true, size_t(i), NumberedInputs()),
                    OpenCause(made, DeviceIndexFromSpec(spec.name), duRecord, format));
  };
  switch (spec.kind) {
    case skStdio: {
      auto s = Create<TSTDStream>();
      if (!s) return ecMemory;
      return Hand(s, s->OpenRead(), ecCannotOpenFile, stream, note);
    }
    case skWav: {
      auto s = Create<TWAVStream>();
      if (!s) return ecMemory;
      return Hand(s, s->OpenRead(name), ecCannotOpenFile, stream, note);
    }
    case skRaw: {
      auto s = Create<TRAWStream>();
      if (!s) return ecMemory;
      return Hand(s, s->OpenRead(name, format), ecCannotOpenFile, stream, note);
    }
    case skTab: {
      auto s = Create<TTABStream>();
      if (!s) return ecMemory;
      return Hand(s, s->OpenRead(name, format), ecCannotOpenFile, stream, note);
    }
    case skDevice: {
      auto s = CreateDevice(audioBufferMs);
      if (!s) return ecMemory;
      return Hand(s, s->OpenRead(DeviceIndexFromSpec(spec.name), format), ecCannotOpenFile, stream,
                  note);
    }
    case skPipe: {
      auto s = Create<TPIPStream>();
      if (!s) return ecMemory;
      return Hand(s, s->OpenRead(name), ecCannotOpenFile, stream, note);
    }
    case skFlac: {
      auto s = Create<TFLACStream>();
      if (!s) return ecMemory;
      return Hand(s, s->OpenRead(name), ecCannotOpenFile, stream, note);
    }
    default:
      return ecCannotOpenFile;
  }
}

int TStreamCmdApp::OpenOutput(int i, TStreamPtr &stream, const TStreamFormat &requested) {
  stream.reset();
  openFailure.clear();
  if (i < 0 || size_t(i) >= outputs.size()) return ecCannotCreateFile;
  TStreamFormat format = requested;
  uint16_t &channelCount = format.channels;
  if (channelCount > maxOutputChannels) channelCount = maxOutputChannels;
  if (channelCount < minOutputChannels) channelCount = minOutputChannels;
  const TStreamSpec &spec = outputs[size_t(i)];
  const char *name = spec.name.c_str();

  // Meters and dither are set on the closed stream, then `openWrite` opens it.
  auto open = [&](auto made, auto &&openWrite) {
    if (!made) return int(ecMemory);
    if (vuMeter) SetVuMeters(made.get(), format.sampleRate, channelCount);
    made->SetDither({ditherType, ditherPdf, ditherAmplitude});
    const bool opened = openWrite(*made);
    if (opened) ReportDitherFallback(*made);
    return Hand(made, opened, ecCannotCreateFile, stream, [&](const auto &failed) {
      NoteOpenFailure(StreamLabel(spec, false, size_t(i), NumberedOutputs()),
                      OpenCause(failed, DeviceIndexFromSpec(spec.name), duPlay, format));
    });
  };
  switch (spec.kind) {
    case skNull: return open(Create<TNULLStream>(), [&](TNULLStream &s) { return s.OpenWrite(format); });
    case skDevice:
      return open(CreateDevice(audioBufferMs), [&](TASIOStream &s) {
        return s.OpenWrite(DeviceIndexFromSpec(spec.name), format);
      });
    case skStdio: return open(Create<TSTDStream>(), [&](TSTDStream &s) { return s.OpenWrite(format); });
    case skWav:
      return open(Create<TWAVStream>(), [&](TWAVStream &s) { return s.OpenWrite(name, format); });
    case skRaw:
      return open(Create<TRAWStream>(), [&](TRAWStream &s) { return s.OpenWrite(name, format); });
    case skTab:
      return open(Create<TTABStream>(), [&](TTABStream &s) { return s.OpenWrite(name, format); });
    case skPipe:
      return open(Create<TPIPStream>(), [&](TPIPStream &s) { return s.OpenWrite(name, format); });
    default: return ecCannotCreateFile;
  }
}

void TStreamCmdApp::ReportDitherFallback(const TAStream &stream) {
  if (!stream.DitherFellBack()) return;
  // A warning, not an error: recorded without a code and shown at once,
  // before the run's own output.
  const std::string text = DitherFallbackWarning(stream.SampleRate());
  AddError(text, kUnit, ecNone, __LINE__);
  std::fprintf(stderr, "%s\n", text.c_str());
}

int TStreamCmdApp::OpenDuplex(TStreamPtr &stream, int i) {
  stream.reset();
  openFailure.clear();
  if (i < 0 || size_t(i) >= inputs.size()) return ecCannotOpenFile;
  auto device = CreateDevice(audioBufferMs);
  if (!device) return ecMemory;
  if (vuMeter) SetVuMeters(device.get(), sampleRate, channels);
  device->SetDither({ditherType, ditherPdf, ditherAmplitude});
  const TStreamSpec &spec = inputs[size_t(i)];
  const int index = DeviceIndexFromSpec(spec.name);
  const TStreamFormat format = InputFormat();
  const bool opened = device->OpenDuplex(index, format);
  if (opened) ReportDitherFallback(*device);
  return Hand(device, opened, ecCannotOpenFile, stream, [&](const TASIOStream &failed) {
    NoteOpenFailure(StreamLabel(spec, true, size_t(i), NumberedInputs()),
                    OpenCause(failed, index, duDuplex, format));
  });
}

// The many-input tools number their inputs in messages, the many-output
// tools their outputs; a stream a tool adds for itself (the dubber's
// devices) does not make it one of them.
size_t TStreamCmdApp::NumberedInputs() const { return topology == tpManyToOne ? inputs.size() : 1; }
size_t TStreamCmdApp::NumberedOutputs() const {
  return topology == tpManyToOne || topology == tpOneToOne ? 1 : outputs.size();
}

std::string TStreamCmdApp::InputLabel(size_t i) const {
  return i < inputs.size() ? StreamLabel(inputs[i], true, i, NumberedInputs()) : std::string();
}

std::string TStreamCmdApp::OutputLabel(size_t i) const {
  return i < outputs.size() ? StreamLabel(outputs[i], false, i, NumberedOutputs()) : std::string();
}

void TStreamCmdApp::NoteOpenFailure(const std::string &label, const std::string &cause) {
  openFailure = cause.empty() ? std::string() : label + ": " + cause;
}

void TStreamCmdApp::AddOpenError(const char *message, const char *unit, int code, int line) {
  AddError(message, unit, code, line);
  // The cause goes under the open's own line, with its code, so that it is
  // printed whenever that line is.
  if (!openFailure.empty()) AddError(openFailure, unit, code, line);
  openFailure.clear();
}

void TStreamCmdApp::HookUserBreak(void (*handler)(int)) {
  if (handler) {
    UserBreak = 0;
    // A termination request (timeout, kill, a service manager) ends the run
    // like Ctrl+C, so the output is closed with a valid header.
    breakHook.Install(handler);
  } else {
    if (UserBreak) {
      std::fflush(stdout);
      std::fputs("\nUser break (Ctrl+C signal)\n", stderr);
    }
    breakHook.Restore();
  }
}

int TStreamCmdApp::ProcessStreams(TStreamCallback callback, TProcessParams *params) {
  HookUserBreak(RequestUserBreak);
  TStreamPair streams;
  int result = OpenStreams(streams);
  if (result == 0) result = RunCallback(callback, streams, params);
  result = CloseStreams(streams, result);
  HookUserBreak(nullptr);
  return result;
}

int TStreamCmdApp::OpenStreams(TStreamPair &streams) {
  TStreamEnd<> &input = streams.input;
  int result;
  if (!inputs.empty() && !outputs.empty() && inputs[0].kind == skDevice &&
      outputs[0].kind == skDevice && inputs[0].name == outputs[0].name) {
    streams.duplex = true;
    result = OpenDuplex(input.Owner(), 0);
    if (result != 0) AddOpenError("Cannot open duplex device!", kUnit, result, __LINE__);
    else streams.output = TStreamEnd<>::ViewOf(input);
    if (result == 0) result = CheckInput(*input);
    return result;
  }
  result = OpenInput(0, input.Owner());
  if (result != 0) {
    AddOpenError("Cannot open input!", kUnit, result, __LINE__);
    return result;
  }
  if (input->Channels() < minInputChannels || input->Channels() > maxInputChannels) {
    AddError(nullptr, kUnit, ecInvalidChannels, __LINE__);
    return ecInvalidChannels;
  }
  if (const int checked = CheckInput(*input)) return checked;
  const TStreamFormat format{
      .sampleRate = outputSampleRate ? outputSampleRate : input->SampleRate(),
      .bitDepth = outputBitDepth ? outputBitDepth : input->BitDepth(),
      .channels = OutputChannels(input->Channels()),
      .channelMask = channelMaskSet ? channelMask : input->ChannelMask()};
  result = OpenOutput(0, streams.output.Owner(), format);
  if (result != 0) AddOpenError("Cannot open output!", kUnit, result, __LINE__);
  return result;
}

TVuMeterSession *TStreamCmdApp::StartVuMeterWindow(TAStream *stream) const {
  if (!vuMeter) return nullptr;
  const int useLog = SnGetProfileInt(SnSettingsPath("Sonitra.ini"), "Default", "UseLogar", 1);
  return StartVuMeter(stream, vuMeterTitle ? vuMeterTitle : commandLine.c_str(), useLog);
}

int TStreamCmdApp::RunCallback(TStreamCallback callback, TStreamPair &streams, TProcessParams *params) {
  TVuMeterSession *vu = StartVuMeterWindow(streams.output.get());
  const time_t start = std::time(nullptr);
  // An allocation that fails during the run ends it like any other error:
  // the streams are still closed in order, the output with a valid header.
  const int result = SnGuardMemory(
      [&] { return callback(streams.input.get(), streams.output.get(), params); }, [&] {
        AddError(nullptr, kUnit, ecMemory, __LINE__);
        return int(ecMemory);
      });
  const time_t end = std::time(nullptr);
  if (timing) {
    const long seconds = long(end - start) % 86400;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %02ld:%02ld:%02ld\n", name.c_str(), seconds / 3600, seconds / 60 % 60,
                 seconds % 60);
  }
  StopVuMeter(vu);
  // A separate output device loses buffers of its own; both are reported.
  if (!inputs.empty() && inputs[0].kind == skDevice) given.inputs[0].lostBuffers = streams.input->LostBuffers();
  if (!streams.duplex && !outputs.empty() && outputs[0].kind == skDevice)
    given.outputs[0].lostBuffers = streams.output->LostBuffers();
  return result;
}

int TStreamCmdApp::CloseStreams(TStreamPair &streams, int result) {
  TStreamEnd<> &input = streams.input;
  // An output that could not be written completely fails the run even when
  // the callback succeeded: the file or reader did not get all frames. The
  // duplex output is a view: its stream closes with the input.
  if (!streams.output.Finish()) result = AddStreamFailure(outputs[0], ecFileWrite, result);
  // An input that ended on damaged data fails the run; the output keeps
  // the frames read before the fault.
  if (input && input->ReadFailed()) result = AddStreamFailure(inputs[0], ecFileRead, result);
  if (!input.Finish() && streams.duplex) result = AddStreamFailure(inputs[0], ecFileWrite, result);
  streams.duplex = false;
  return result;
}

int TStreamCmdApp::AddStreamFailure(const TStreamSpec &spec, int code, int result) {
  if (result != 0) return result;
  // A device that stopped calling back (its audio server went away) is
  // named; a file gets the code's own text.
  std::string text;
  if (spec.kind == skDevice)
    text = GetDeviceName(DeviceIndexFromSpec(spec.name)) + ": audio device stopped responding!";
  AddError(text, kUnit, code, __LINE__);
  return code;
}
