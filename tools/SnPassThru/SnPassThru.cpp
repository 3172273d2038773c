#include "tools/SnPassThru/SnPassThru.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "framework/AudioDevices.h"
#include "framework/DeviceStream.h"
#include "framework/Stream.h"
#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"
#include "framework/VuMeter.h"
#include "framework/core/Errors.h"
#include "framework/core/Numbers.h"
#include "tools/common/ToolHelp.h"

namespace {
constexpr char kUnit[] = "SnPassThru";
// Every kind but the device: the devices are named by "-i:dev" and "-o:dev".
constexpr uint16_t kKinds = skNull | skStdio | skPipe | skWav | skRaw | skTab | skFlac;

bool OutputChannelCount(int64_t n) { return n >= 0 && n <= 65535; }

// The list counts from 1; 0 or a non-number leaves the device missing.
int32_t DeviceIndexOf(const char *number) { return int32_t(uint32_t(SnStrToL(number)) - 1u); }

std::unique_ptr<TASIOStream> CreateDevice() {
  return std::unique_ptr<TASIOStream>(new (std::nothrow) TASIOStream(0));
}

// One frame loop with the depth step between two streams.
class TDepthStep {
public:
  TDepthStep(const TAStream &from, const TAStream &to)
      : difference(DepthDifference(from.BitDepth(), to.BitDepth())),
        factor(DepthScaleFactor(from.BitDepth(), to.BitDepth())) {}
  void operator()(TSampleVector &frame) const { ScaleFrameDepth(difference, factor, frame); }

private:
  int difference;
  uint32_t factor;
};
}  // namespace

TSnPassThru::TSnPassThru() {
  name = "SnPassThru";
  version = "1.1";
  description = "WAVE dubber (analog pass-through)";
  inKinds = outKinds = kKinds;
  topology = tpOneToOne;
}

std::string TSnPassThru::UsageText() {
  const std::string sep = "\n ";
  std::string usage = "\n" + name + " \\\n";
  usage += "  " + InputSynopsis(0, inKinds) + "\n";
  usage += "  -o:dev index\n";
  usage += "  -i:dev index\n";
  usage += "  " + OutputSynopsis(0, outKinds) + "\n";
  usage += "  [options]\n\n";
  usage += "input:" + InputOptionsHelp(sep, inKinds) + "\n\n";
  // The table holds the two device options, then "-co", which stands among
  // the general lines.
  const std::vector<TOption> options = ToolOptions();
  const std::span<const TOption> devices(options.data(), 2), outputChannels(options.data() + 2, 1);
  usage += "device:\n" + OptionLines(devices) + "\n";
  usage += "output:" + OutputOptionsHelp(sep, outKinds) + "\n\n";
  usage += "options:\n";
  for (const std::string &line : {OverwriteHelp(), SampleRateHelp(), ChannelsHelp(), InputBitsHelp()})
    usage += " " + line + "\n";
  usage += OptionLines(outputChannels);
  for (const std::string &line : {OutputBitsHelp(), ChannelMaskHelp(), VuMeterHelp(), DeviceListHelp()})
    usage += " " + line + "\n";
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          "out_channels     is equal to num_channels", DefaultChannelMaskLine()});
  return usage;
}

void TSnPassThru::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  outChannels = 0;
  recordDevice = -1;
  playDevice = -1;
}

std::vector<TOption> TSnPassThru::ToolOptions() {
  // Offered before the frame's stream options, so the two device options
  // never become stream specifications here. The play device comes first,
  // as the usage lists it.
  return {
      TOption::Custom<int32_t>("-o:dev", playDevice,
                               [](int32_t &device, TOptionCursor &c) {
                                 if (const char *v = c.Next()) device = DeviceIndexOf(v);
                               })
          .Help(OutputOptionsHelp("", skDevice)),
      TOption::Custom<int32_t>("-i:dev", recordDevice,
                               [](int32_t &device, TOptionCursor &c) {
                                 if (const char *v = c.Next()) device = DeviceIndexOf(v);
                               })
          .Help(InputOptionsHelp("", skDevice)),
      TOption::Integer("-co", outChannels, OutputChannelCount, "Invalid number of output channels")
          .Help(OutputChannelsHelp()),
  };
}

int TSnPassThru::CheckToolOptions() {
  SwitchDitherOff();
  return 0;
}

int TSnPassThru::Prepare() {
  auto fail = [&](const char *message, int code) {
    AddError(message, kUnit, code, __LINE__);
    return 1;
  };
  if (recordDevice < 0) return fail("Input device is missing!", 1);
  if (playDevice < 0) return fail("Output device is missing!", 1);
  // The files must be named: the devices that the frame lists after them
  // would otherwise be taken for the input or output file.
  if (inputs.empty()) return fail("Input file is missing!", ecFileError);
  if (outputs.empty()) return fail("Output file is missing!", ecFileError);
  recordSpec = TStreamSpec{skDevice, sdInput, DeviceSpecName(recordDevice), 0};
  playSpec = TStreamSpec{skDevice, sdOutput, DeviceSpecName(playDevice), 0};
  return 0;
}

TStreamSpecs TSnPassThru::OwnInputs() const {
  return recordSpec.kind ? TStreamSpecs{recordSpec} : TStreamSpecs{};
}

TStreamSpecs TSnPassThru::OwnOutputs() const {
  return playSpec.kind ? TStreamSpecs{playSpec} : TStreamSpecs{};
}

int TSnPassThru::OpenDevices(const TAStream &input, TStreamEnd<TASIOStream> &play,
                             TStreamEnd<TASIOStream> &record) {
  const int recordIndex = DeviceIndexFromSpec(recordSpec.name);
  const int playIndex = DeviceIndexFromSpec(playSpec.name);
  auto fail = [&](const char *message, const TStreamEnd<TASIOStream> &device, int index,
                  TDeviceUse use, const TStreamFormat &format) {
    const int code = device ? (device->lastError ? device->lastError : ecCannotOpenFile) : ecMemory;
    AddError(device ? message : nullptr, kUnit, code, __LINE__);
    if (device)
      AddError(DeviceLabel(index) + ": " +
                   DeviceOpenCause(index, use, format.sampleRate, format.channels, format.bitDepth, code),
               kUnit, code, __LINE__);
    return code;
  };
  const int16_t recordDepth = outputBitDepth ? outputBitDepth : input.BitDepth();
  const uint16_t recordChannels = outChannels ? outChannels : input.Channels();
  if (recordSpec.name == playSpec.name) {
    // One device both ways: wide and deep enough for either direction. A
    // floating-point input without "-bo" keeps its own depth.
    const TStreamFormat format{
        .sampleRate = input.SampleRate(),
        .bitDepth = outputBitDepth ? std::max(input.BitDepth(), outputBitDepth) : input.BitDepth(),
        .channels = std::max(input.Channels(), outChannels),
        .channelMask = input.ChannelMask()};
    play = CreateDevice();
    record = TStreamEnd<TASIOStream>::ViewOf(play);
    if (!play || !play->OpenDuplex(recordIndex, format))
      return fail("Cannot open duplex device!", play, recordIndex, duDuplex, format);
    return 0;
  }
  play = CreateDevice();
  if (!play || !play->OpenWrite(playIndex, input.Format()))
    return fail("Cannot open output device!", play, playIndex, duPlay, input.Format());
  record = CreateDevice();
  const TStreamFormat format{.sampleRate = input.SampleRate(),
                             .bitDepth = recordDepth,
                             .channels = recordChannels,
                             .channelMask = input.ChannelMask()};
  if (!record || !record->OpenRead(recordIndex, format))
    return fail("Cannot open input device!", record, recordIndex, duRecord, format);
  return 0;
}

void TSnPassThru::PlayFrames(TAStream *input, TASIOStream *play, const TStopFlag &stop) {
  const TDepthStep step(*input, *play);
  TSampleVector frame;
  frame.Resize(input->Channels());
  while (input->ReadFrame(frame)) {
    step(frame);
    // A device that takes no more frames stopped (or its server went away):
    // the rest of the input would go nowhere.
    if (!play->WriteFrame(frame)) break;
    if (stop) input->Deactivate();
  }
}

int TSnPassThru::RecordFrames(TAStream *record, TAStream *output) {
  const TDepthStep step(*record, *output);
  TSampleVector frame;
  frame.Resize(record->Channels());
  // The record stream is read to its end even after the output failed, so
  // that the device never counts buffers as lost that were only unread.
  while (record->ReadFrame(frame)) {
    step(frame);
    if (!output->WriteFailed()) output->WriteFrame(frame);
  }
  return 0;
}

int TSnPassThru::Process() {
  HookUserBreak(RequestUserBreak);
  const TProcessParams run;
  const TStopFlag &stop = *run.stop;
  TStreamEnd<> input;
  TStreamEnd<> output;
  TStreamEnd<TASIOStream> play;
  TStreamEnd<TASIOStream> record;
  const bool duplex = recordSpec.name == playSpec.name;
  bool inputFailed = false;
  bool playFailed = false;

  int result = OpenInput(0, input.Owner());
  if (result != 0) {
    AddOpenError("Cannot open input!", kUnit, result, __LINE__);
  } else if (input->Channels() < minInputChannels || input->Channels() > maxInputChannels) {
    result = ecInvalidChannels;
    AddError("Invalid number of input channels!", kUnit, result, __LINE__);
  } else {
    // The devices run before the output opens: the recording holds
    // everything from before the first frame is played.
    result = OpenDevices(*input, play, record);
  }
  if (result == 0) {
    const TStreamFormat format{
        .sampleRate = input->SampleRate(),
        .bitDepth = outputBitDepth ? outputBitDepth : input->BitDepth(),
        .channels = outChannels ? outChannels : input->Channels(),
        .channelMask = channelMaskSet ? channelMask : input->ChannelMask()};
    result = OpenOutput(0, output.Owner(), format);
    if (result != 0) AddOpenError("Cannot open output!", kUnit, result, __LINE__);
  }

  if (result == 0) {
    TVuMeterSession *vu = StartVuMeterWindow(output.get());
    std::thread recorder;
    try {
      recorder = std::thread(RecordFrames, record.get(), output.get());
    } catch (const std::system_error &) {
      result = ecMemory;
      AddError("Cannot start the recording thread!", kUnit, result, __LINE__);
    }
    if (recorder.joinable()) {
      PlayFrames(input.get(), play.get(), stop);
      inputFailed = input->ReadFailed();
      input.Finish();
      if (stop) {
        // A break ends playing at once; what is still queued is not played.
        play->Deactivate();
      } else if (duplex) {
        // One second of silence behind the input carries its end through
        // the equipment and back into the recording; then everything queued
        // is played before the recording stops.
        TSampleVector silence;
        silence.Resize(play->Channels());
        for (uint32_t n = output->SampleRate(); n > 0 && !stop; --n)
          if (!play->WriteFrame(silence)) break;
        play->FinishPlaying();
      }
      // Underruns of the play ring and overruns of the record ring are each
      // reported on their own side.
      if (!duplex) {
        play->Close();  // waits until everything queued is played
        playSpec.lostBuffers = play->playRing.lostBuffers.load(std::memory_order_acquire);
        playFailed = !play.Finish();
      }
      // The record stream hands over what it holds; the thread drains it.
      record->Deactivate();
      recorder.join();
      recordSpec.lostBuffers = record->recordRing.lostBuffers.load(std::memory_order_acquire);
      if (duplex) playSpec.lostBuffers = record->playRing.lostBuffers.load(std::memory_order_acquire);
    }
    StopVuMeter(vu);
  }

  // Each of the four streams can fail; the files come first, as in the
  // one-to-one run, and then the devices.
  if (input) inputFailed = input->ReadFailed();
  const bool recordFailed = record && record->ReadFailed();
  if (!output.Finish()) result = AddStreamFailure(outputs[0], ecFileWrite, result);
  if (inputFailed) result = AddStreamFailure(inputs[0], ecFileRead, result);
  record.Finish();
  // A play device of its own was closed before the recording stopped; a
  // duplex device closes here.
  if (!play.Finish()) playFailed = true;
  if (playFailed) result = AddStreamFailure(playSpec, ecFileWrite, result);
  if (recordFailed) result = AddStreamFailure(recordSpec, ecFileRead, result);
  input.Finish();
  HookUserBreak(nullptr);
  return result;
}
