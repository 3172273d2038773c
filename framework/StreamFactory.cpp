// The stream factory and the processing routine of the single-stream tools.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>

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

// Closes and deletes a stream; true when it was an output whose writes all
// succeeded (or not an output).
bool CloseStream(TAStream *&stream) {
  if (!stream) return true;
  stream->Close();
  const bool ok = !stream->WriteFailed();
  delete stream;
  stream = nullptr;
  return ok;
}

// A stream that waits on a silent input gives way to the run's stop request.
template <class T> T *Create() {
  T *stream = new (std::nothrow) T;
  if (stream) stream->WatchStop(&UserBreak);
  return stream;
}

// The error text of a stream that failed: a device that stopped calling back
// (its audio server went away) is named, a file gets the code's own text.
std::string FailureText(const TStreamSpec &spec) {
  if (spec.kind != skDevice) return {};
  return GetDeviceName(DeviceIndexFromSpec(spec.name)) + ": audio device stopped responding!";
}

TASIOStream *CreateDevice(int32_t bufferMs) {
  return new (std::nothrow) TASIOStream(bufferMs > 0 ? uint32_t(bufferMs) : 0);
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

int TStreamCmdApp::OpenInput(int i, TAStream *&stream) {
  stream = nullptr;
  if (i < 0 || size_t(i) >= inputs.size()) return ecCannotOpenFile;
  const TStreamSpec &spec = inputs[size_t(i)];
  const char *name = spec.name.c_str();
  const TStreamFormat format = InputFormat();
  int ok = 0;
  switch (spec.kind) {
    case skStdio: {
      TSTDStream *s = Create<TSTDStream>();
      if (!(stream = s)) return ecMemory;
      ok = s->OpenRead();
      break;
    }
    case skWav: {
      TWAVStream *s = Create<TWAVStream>();
      if (!(stream = s)) return ecMemory;
      ok = s->OpenRead(name);
      break;
    }
    case skRaw: {
      TRAWStream *s = Create<TRAWStream>();
      if (!(stream = s)) return ecMemory;
      ok = s->OpenRead(name, format);
      break;
    }
    case skTab: {
      TTABStream *s = Create<TTABStream>();
      if (!(stream = s)) return ecMemory;
      ok = s->OpenRead(name, format);
      break;
    }
    case skDevice: {
      TASIOStream *s = CreateDevice(audioBufferMs);
      if (!(stream = s)) return ecMemory;
      if (s->OpenRead(DeviceIndexFromSpec(spec.name), format)) return 0;
      return s->lastError ? s->lastError : ecCannotOpenFile;
    }
    case skPipe: {
      TPIPStream *s = Create<TPIPStream>();
      if (!(stream = s)) return ecMemory;
      ok = s->OpenRead(name);
      break;
    }
    case skFlac: {
      TFLACStream *s = Create<TFLACStream>();
      if (!(stream = s)) return ecMemory;
      // "-" names standard input, as for the other standard streams.
      ok = s->OpenRead(spec.name == "-" ? nullptr : name);
      break;
    }
    default:
      return ecCannotOpenFile;
  }
  return ok ? 0 : ecCannotOpenFile;
}

int TStreamCmdApp::OpenOutput(int i, TAStream *&stream, const TStreamFormat &requested) {
  stream = nullptr;
  if (i < 0 || size_t(i) >= outputs.size()) return ecCannotCreateFile;
  TStreamFormat format = requested;
  uint16_t &channelCount = format.channels;
  if (channelCount > maxOutputChannels) channelCount = maxOutputChannels;
  if (channelCount < minOutputChannels) channelCount = minOutputChannels;
  const TStreamSpec &spec = outputs[size_t(i)];
  const char *name = spec.name.c_str();

  TWAVStream *wav = nullptr;
  TRAWStream *raw = nullptr;
  TTABStream *tab = nullptr;
  TSTDStream *std = nullptr;
  TNULLStream *null = nullptr;
  TASIOStream *device = nullptr;
  TPIPStream *pipe = nullptr;
  switch (spec.kind) {
    case skNull: stream = null = Create<TNULLStream>(); break;
    case skDevice: stream = device = CreateDevice(audioBufferMs); break;
    case skStdio: stream = std = Create<TSTDStream>(); break;
    case skWav: stream = wav = Create<TWAVStream>(); break;
    case skRaw: stream = raw = Create<TRAWStream>(); break;
    case skTab: stream = tab = Create<TTABStream>(); break;
    case skPipe: stream = pipe = Create<TPIPStream>(); break;
    default:
      return ecCannotCreateFile;
  }
  if (!stream) return ecMemory;

  if (vuMeter) SetVuMeters(stream, format.sampleRate, channelCount);
  stream->SetDither({ditherType, ditherPdf, ditherAmplitude});

  int ok = 0;
  if (std) ok = std->OpenWrite(format);
  else if (wav) ok = wav->OpenWrite(name, format);
  else if (raw) ok = raw->OpenWrite(name, format);
  else if (tab) ok = tab->OpenWrite(name, format);
  else if (null) ok = null->OpenWrite(format);
  else if (device) ok = device->OpenWrite(DeviceIndexFromSpec(spec.name), format);
  else if (pipe) ok = pipe->OpenWrite(name, format);
  if (ok) ReportDitherFallback(*stream);
  if (device && !ok) return device->lastError ? device->lastError : ecCannotCreateFile;
  return ok ? 0 : ecCannotCreateFile;
}

void TStreamCmdApp::ReportDitherFallback(const TAStream &stream) {
  if (!stream.DitherFellBack()) return;
  // A warning, not an error: recorded without a code and shown at once,
  // before the run's own output.
  const std::string text = DitherFallbackWarning(stream.SampleRate());
  AddError(text, kUnit, ecNone, __LINE__);
  std::fprintf(stderr, "%s\n", text.c_str());
}

int TStreamCmdApp::OpenDuplex(TAStream *&stream, int i) {
  stream = nullptr;
  if (i < 0 || size_t(i) >= inputs.size()) return ecCannotOpenFile;
  TASIOStream *device = CreateDevice(audioBufferMs);
  if (!(stream = device)) return ecMemory;
  if (vuMeter) SetVuMeters(device, sampleRate, channels);
  device->SetDither({ditherType, ditherPdf, ditherAmplitude});
  if (device->OpenDuplex(DeviceIndexFromSpec(inputs[size_t(i)].name), InputFormat())) {
    ReportDitherFallback(*device);
    return 0;
  }
  return device->lastError ? device->lastError : ecCannotOpenFile;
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
  TAStream *&input = streams.input;
  int result;
  if (!inputs.empty() && !outputs.empty() && inputs[0].kind == skDevice &&
      outputs[0].kind == skDevice && inputs[0].name == outputs[0].name) {
    streams.duplex = true;
    result = OpenDuplex(input, 0);
    if (result != 0) AddError("Cannot open duplex device!", kUnit, result, __LINE__);
    else streams.output = input;
    return result;
  }
  result = OpenInput(0, input);
  if (result != 0) {
    AddError("Cannot open input!", kUnit, result, __LINE__);
    return result;
  }
  if (input->Channels() < minInputChannels || input->Channels() > maxInputChannels) {
    AddError(nullptr, kUnit, ecInvalidChannels, __LINE__);
    return ecInvalidChannels;
  }
  const TStreamFormat format{
      .sampleRate = outputSampleRate ? outputSampleRate : input->SampleRate(),
      .bitDepth = outputBitDepth ? outputBitDepth : input->BitDepth(),
      .channels = OutputChannels(input->Channels()),
      .channelMask = channelMaskSet ? channelMask : input->ChannelMask()};
  result = OpenOutput(0, streams.output, format);
  if (result != 0) AddError("Cannot open output!", kUnit, result, __LINE__);
  return result;
}

TVuMeterSession *TStreamCmdApp::StartVuMeterWindow(TAStream *stream) const {
  if (!vuMeter) return nullptr;
  const int useLog = SnGetProfileInt(SnSettingsPath("Sonitra.ini"), "Default", "UseLogar", 1);
  return StartVuMeter(stream, vuMeterTitle ? vuMeterTitle : commandLine.c_str(), useLog);
}

int TStreamCmdApp::RunCallback(TStreamCallback callback, TStreamPair &streams, TProcessParams *params) {
  TVuMeterSession *vu = StartVuMeterWindow(streams.output);
  const time_t start = std::time(nullptr);
  const int result = callback(streams.input, streams.output, params);
  const time_t end = std::time(nullptr);
  if (timing) {
    const long seconds = long(end - start) % 86400;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %02ld:%02ld:%02ld\n", name.c_str(), seconds / 3600, seconds / 60 % 60,
                 seconds % 60);
  }
  StopVuMeter(vu);
  // A separate output device loses buffers of its own; both are reported.
  if (!inputs.empty() && inputs[0].kind == skDevice) inputs[0].lostBuffers = streams.input->LostBuffers();
  if (!streams.duplex && !outputs.empty() && outputs[0].kind == skDevice)
    outputs[0].lostBuffers = streams.output->LostBuffers();
  return result;
}

int TStreamCmdApp::CloseStreams(TStreamPair &streams, int result) {
  TAStream *&input = streams.input;
  TAStream *&output = streams.output;
  // An output that could not be written completely fails the run even when
  // the callback succeeded: the file or reader did not get all frames.
  if (output && output != input && !CloseStream(output) && result == 0) {
    result = ecFileWrite;
    AddError(FailureText(outputs[0]), kUnit, result, __LINE__);
  }
  output = nullptr;
  // An input that ended on damaged data fails the run; the output keeps
  // the frames read before the fault.
  if (input && input->ReadFailed() && result == 0) {
    result = ecFileRead;
    AddError(FailureText(inputs[0]), kUnit, result, __LINE__);
  }
  if (input && !CloseStream(input) && streams.duplex && result == 0) {
    result = ecFileWrite;
    AddError(FailureText(inputs[0]), kUnit, result, __LINE__);
  }
  streams.duplex = false;
  return result;
}
