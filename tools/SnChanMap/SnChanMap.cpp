/*
 * Remixes the channels of one stream through a chain of matrices and delay lists. The options load
 * matrices from ".mtx" files and parse colon-separated delay lists. Prepare makes every delay list
 * relative to its smallest value. CheckInput estimates the mixer's memory for the input against
 * the state limit. Process packs the tool's vectors into TChanMapParams and runs ProcessFrames on
 * each stream. ProcessFrames builds a TChannelMixer and feeds it one padded frame at a time.
 */
#include "tools/SnChanMap/SnChanMap.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "framework/FrameLoop.h"
#include "framework/Stream.h"
#include "framework/StreamUsage.h"
#include "framework/core/Numbers.h"
#include "tools/common/StateLimit.h"
#include "tools/SnChanMap/ChannelMixer.h"

TSnChanMap::TSnChanMap() {
  name = "SnChanMap";
  version = "1.0";
  description = "WAVE channel matrix mixer";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnChanMap::UsageText() {
  std::string usage = OneToOneUsageHead(
      name, inKinds, outKinds, ghAll,
      {"[options]", "-matrix matrix1.mtx [matrix2.mtx ...]", "-delay  delay1 [delay2]"});
  usage += "\n";
  usage += OffsetGainUsage();
  usage += "\n";
  usage += OptionLines(ToolOptions()) + "\n";
  // The tap_len line matches the default of 1024 set in LoadDefaults.
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine(),
                          "tap_len          is 1024"});
  usage += "computation:\n";
  usage += "\n";
  usage += "  output = matrix[n] * (...\n";
  usage += "             (matrix[2] * (matrix[1] * input + delay[1]) + delay[2])\n";
  usage += "                        ...) + delay[n]\n";
  usage += "\n";
  return usage;
}

// Resets the tool's own settings to the constructor's defaults after the framework's defaults are
// loaded.
void TSnChanMap::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  loadError = 0;
  tap = 1024;
  matrices.clear();
  delays.clear();
}

// Registers the file as a side file even if it cannot be opened. Matrices are appended until a
// read does not return 1 or yields a matrix with no elements. Matrices read before a failure stay
// in the list.
int TSnChanMap::LoadMatrixFile(const char *fileName) {
  AddSideFile(fileName);
  FILE *file = std::fopen(fileName, "r");
  int ok = file != nullptr;
  TCoefFileState state;
  if (ok) {
    TMixerMatrix matrix;
    while ((ok = ReadMtxMatrix(file, matrix, &state)) == 1 && matrix.Elements() >= 1)
      matrices.push_back(std::move(matrix));
    // A directory opens but cannot be read.
    if (std::ferror(file)) ok = 0;
    std::fclose(file);
  }
  // Reports the refusal with error code 101.
  if (!ok)
    AddError(CoefFileRefusal(std::string("Cannot load matrix file ") + fileName, state), nullptr, 101, 0);
  return ok;
}

std::vector<TOption> TSnChanMap::ToolOptions() {
  // Short taps are raised at the run; a filter longer than a million taps
  // is refused.
  auto tapLength = [](int64_t value) { return value <= kMaxTapLength; };
  // Both list options consume every following value: -matrix loads each file, and -delay parses
  // each colon list.
  return {
      TOption::Custom<TSnChanMap>("-matrix", *this,
                                  [](TSnChanMap &tool, TOptionCursor &c) {
                                    // A failed file sets loadError, which CheckToolOptions turns
                                    // into a refusal; the remaining files are still loaded.
                                    while (const char *file = c.NextValue())
                                      if (!tool.LoadMatrixFile(file)) tool.loadError = 1;
                                  })
          .Help("-matrix *.mtx     matrix coefficient file(s)"),
      TOption::Custom<TSnChanMap>("-delay", *this,
                                  [](TSnChanMap &tool, TOptionCursor &c) {
                                    while (const char *text = c.NextValue()) {
                                      TSampleVector list;
                                      // For example, "0:0:100:100" gives four delays in
                                      // milliseconds, one per channel.
                                      TSampleVector::ParseList(text, ':', list);
                                      // A non-finite value ends the option; lists parsed before it
                                      // stay.
                                      if (!CheckFinite(c, list, "Invalid delay", text)) return;
                                      tool.delays.push_back(list);
                                    }
                                  })
          .Help("-delay d1 [d2...] channel delay(s) in format (e.g.) 0:0:100:100 [in ms]"),
      TOption::Integer("-tap", tap, tapLength, "Invalid tap length")
          .Help("-tap tap_len      length of Hilbert transformation tap"),
  };
}

int TSnChanMap::CheckToolOptions() { return loadError ? 1 : 0; }

uint16_t TSnChanMap::OutputChannels(uint16_t inputChannels) {
  if (matrices.empty()) return inputChannels;
  // Takes only the low 16 bits of the last matrix's output count.
  return uint16_t(matrices.back().outputs & 0xFFFF);
}

// For example, 10:10:110 becomes 0:0:100; only the spread between channels counts.
int TSnChanMap::Prepare() {
  for (TSampleVector &list : delays) {
    if (list.Count() == 0) continue;
    const double smallest = *std::min_element(list.Data(), list.Data() + list.Count());
    for (uint32_t i = 0; i < list.Count(); ++i) {
      list[i] -= smallest;
      // The delay lines hold every delayed frame: refuse what no memory holds.
      if (!(list[i] <= kMaxDelayMs)) {
        // Written as a negated comparison, the test also refuses NaN.
        AddError(SnFormat("Channel delay too long (at most %.0f ms apart)!", kMaxDelayMs),
                 nullptr, 1, 0);
        return 1;
      }
    }
  }
  return 0;
}

TSnChanMap::TMixerState TSnChanMap::StateFor(uint16_t channels, uint32_t rate) {
  // The mixer works on frames as wide as the widest stream or matrix; each
  // matrix with imaginary parts has a transformer of some 8 values per tap
  // and channel, each delay list a line of its longest delay per channel.
  TMixerState state;
  // The same width that ProcessFrames computes for the run.
  state.width = MixerWidth(channels, OutputChannels(channels), int32_t(matrices.size()),
                           matrices.data());
  for (const TMixerMatrix &m : matrices) {
    const double *im = m.im.get();
    if (im && std::any_of(im, im + m.Elements(), [](double v) { return v != 0.0; }))
      state.transformers += 1.0;
  }
  for (const TSampleVector &list : delays) {
    double longest = 0.0;
    for (uint32_t i = 0; i < list.Count(); ++i) longest = std::max(longest, list.Get(i));
    // For example, a longest delay of 100 ms at 48000 Hz counts as 4801 frames.
    state.delayFrames += longest * rate / 1000.0 + 1.0;
  }
  // Raised to at least 4, exactly as Process does, so the estimate matches the run.
  state.tapLength = tap > 4 ? tap : 4;
  return state;
}

int TSnChanMap::CheckInput(const TAStream &input) {
  // For example, width 2, one transformer of 1024 taps and 4801 delay frames give 2·(8·1024 +
  // 4801) = 25986 values.
  const TMixerState state = StateFor(input.Channels(), input.SampleRate());
  return CheckStateSize(*this, state.Values(),
                        SnFormat("A matrix chain %.0f channels wide with %.0f transformers of %.0f "
                                 "taps and %.0f frames of delay",
                                 state.width, state.transformers, state.tapLength,
                                 state.delayFrames));
}

// The params borrow the tool's matrices and delay lists, so those must stay unchanged while
// ProcessStreams runs.
int TSnChanMap::Process() {
  TChanMapParams params;
  params.offset = offset;
  params.gain = gain;
  // The shortest transformer that still has a 90-degree pair, as the phase
  // shifter has it.
  params.tap = tap > 4 ? tap : 4;
  params.matrixCount = int32_t(matrices.size());
  params.matrices = matrices.empty() ? nullptr : matrices.data();
  params.delayCount = int32_t(delays.size());
  params.delays = delays.empty() ? nullptr : delays.data();
  return ProcessStreams(ProcessFrames, &params);
}

// Counts are masked to 16 bits, as in OutputChannels.
uint32_t TSnChanMap::MixerWidth(uint32_t inChannels, uint32_t outChannels, int32_t matrixCount,
                                const TMixerMatrix *matrices) {
  uint32_t width = std::max(inChannels, outChannels);
  for (int32_t m = 0; m < matrixCount; ++m)
    width = std::max({width, uint32_t(matrices[m].inputs & 0xFFFF),
                      uint32_t(matrices[m].outputs & 0xFFFF)});
  return width;
}

// A new mixer is built on every call, so each stream starts with empty transformer and delay
// histories.
int TSnChanMap::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params) {
  auto *p = static_cast<TChanMapParams *>(params);
  const uint32_t inChannels = input->Channels(), outChannels = output->Channels();
  const uint32_t width = MixerWidth(inChannels, outChannels, p->matrixCount, p->matrices);
  TChannelMixer mixer(p->matrixCount, p->matrices, p->delayCount, p->delays, p->tap,
                      input->SampleRate(), width);
  // Channels a matrix reads beyond the stream's are silence with the offset
  // and gain of their position, as on a frame of the mixer's width.
  const TLevels levels(p->offset, p->gain, 0, 1, width);
  TSampleVector x, y;
  x.Resize(width);
  y.Resize(width);
  // The padding values are computed only once for the run.
  for (uint32_t c = inChannels; c < width; ++c) x[c] = levels.In(c, 0.0);
  // mixer.Process uses x as scratch, so the padding is saved here and restored on every frame.
  std::vector<double> padding(x.Data() + inChannels, x.Data() + width);
  return RunFrameLoop(input, output, *p, [&](const double *in, double *out) {
    std::copy_n(in, inChannels, x.Data());
    std::copy(padding.begin(), padding.end(), x.Data() + inChannels);
    mixer.Process(x, y);
    // Only the stream's output channels are copied out of the W-wide result.
    std::copy_n(y.Data(), outChannels, out);
  });
}
