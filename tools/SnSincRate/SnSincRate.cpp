/*
 * Resamples a stream with libsamplerate. ProcessFrames copies the input when the output rate
 * already equals the input rate times the speed; otherwise it builds TChannelConverters at the
 * ratio of the two and runs a double-buffered loop. Each turn starts converting the block in hand
 * into one output slot, writes the other slot's output from the turn before and reads the next
 * block, then waits for the workers. The speed comes from a keyword or a ratio, and the converter
 * type is kept within 0 to 4.
 */
#include "tools/SnSincRate/SnSincRate.h"
#include "tools/SnSincRate/ChannelConverters.h"

#include <samplerate.h>

#include <cmath>
#include <cstdio>
#include <strings.h>
#include <vector>

#include "framework/FrameLoop.h"
#include "framework/Stream.h"
#include "framework/StreamUsage.h"
#include "framework/core/Numbers.h"

namespace {

// The most frames TChannelConverters::Start takes in one block.
constexpr uint32_t kBlockFrames = 16384;

// Speed keywords match in any letter case.
bool Is(const char *arg, const char *option) { return strcasecmp(arg, option) == 0; }

// Up to `count` frames of the input's channel count, offset and gain
// applied; fewer only at the end of the input or after a stop request.
uint32_t ReadBlock(TAStream &input, const TLevels &levels, double *block, uint32_t count,
                   const TStopFlag &stop) {
  // Offset and gain are applied in place, after the read.
  const uint32_t n = ReadFullBlock(input, block, count, stop);
  levels.InFrames(block, n, input.Channels());
  return n;
}

// Converter output to the output stream, depth-scaled; false once the
// output can no longer be written.
bool WriteBlock(TAStream *input, TAStream *output, const float *block, uint32_t count,
                uint32_t nch, const TLevels &levels, const TStopFlag &stop,
                std::vector<double> &work) {
  work.resize(size_t(count) * nch);
  // Each converter float goes back through the levels to the output's scale; `work` is reused
  // across calls and only grows.
  for (size_t i = 0; i < size_t(count) * nch; ++i) work[i] = levels.Out(block[i]);
  output->WriteFrames(work.data(), count, nch);
  CheckStop(stop, input, output);
  // False once a write failed, which ends the caller's loop.
  return !output->WriteFailed();
}

}  // namespace

TSnSincRate::TSnSincRate() {
  name = "SnSincRate";
  version = "1.0";
  description = "WAVE resampler";
  inKinds = skAnyInput;
  outKinds = skAnyOutput;
  topology = tpOneToOne;
}

std::string TSnSincRate::UsageText() {
  std::string usage = OneToOneUsageHead(name, inKinds, outKinds, ghAll,
                                        {"-sro output_sample_rate", "[options]"});
  usage += "\n";
  usage += OffsetGainUsage();
  usage += "\n";
  usage += OptionLines(ToolOptions());
  usage += "\n";
  usage += DefaultsUsage({DefaultSampleRateLine(), DefaultBitDepthLine(), DefaultChannelsLine(),
                          DefaultChannelMaskLine(), DefaultOffsetLine(), DefaultGainLine(),
                          "speed            is 1.0", "output_rate      as input file",
                          "contype          is 0 (best)"});
  return usage;
}

void TSnSincRate::LoadDefaults() {
  TStreamCmdApp::LoadDefaults();
  speed = 1.0;
  converterType = 0;
}

double TSnSincRate::ParseSpeed(const char *text) {
  // PAL2NTSC is the reciprocal of NTSC2PAL, and PAL2FILM that of FILM2PAL.
  static const struct {
    const char *keyword;
    double speed;
  } kKeywords[] = {{"NTSC2PAL", 25.0 * 1001 / 24000},
                   {"PAL2NTSC", 24000.0 / 25025},
                   {"FILM2PAL", 25.0 / 24},
                   {"PAL2FILM", 24.0 / 25}};
  for (const auto &k : kKeywords)
    if (Is(text, k.keyword)) return k.speed;
  // Otherwise a list split at '/': no values reads the whole text as one number, one value is the
  // speed, and two give their quotient, a zero divisor counting as 1; "48000/44100" gives about
  // 1.0884 and "3/0" gives 3; values past the second are ignored.
  TSampleVector v;
  TSampleVector::ParseList(text, '/', v);
  if (v.Count() == 0) return SnStrToD(text);
  if (v.Count() == 1) return v[0];
  return v[0] / (v[1] == 0.0 ? 1.0 : v[1]);
}

std::vector<TOption> TSnSincRate::ToolOptions() {
  // 0 keeps the input's rate; a negative rate would wrap to a huge one.
  return {
      TOption::Custom<TSnSincRate>("-speed", *this,
                                   [](TSnSincRate &tool, TOptionCursor &c) {
                                     // With no value after "-speed", the speed stays as it was.
                                     if (const char *v = c.Next()) tool.speed = ParseSpeed(v);
                                   })
          .Help("-speed ratio      speed up/down ratio (positive number or values:\n"
                "                                       NTSC2PAL, PAL2NTSC, FILM2PAL, PAL2FILM)"),
      TOption::Integer("-sro", outputSampleRate, NonNegativeInteger, "Invalid sample rate")
          .Help("-sro output_rate  converted output sample rate (optional)"),
      TOption::Integer("-contype", converterType, AnyInteger, "Invalid converter type")
          .Help("-contype n        converter type:\n"
                "                    0 - Best Sinc Interpolator\n"
                "                    1 - Medium Sinc Interpolator\n"
                "                    2 - Fastest Sinc Interpolator\n"
                "                    3 - Zero order hold interpolator\n"
                "                    4 - Linear Interpolator"),
  };
}

int TSnSincRate::CheckToolOptions() {
  // The negated comparison also rejects NaN; infinity is refused on its own.
  if (!(speed > 0.0) || !std::isfinite(speed)) {
    AddError("Speed must be positive number!", nullptr, 1, 0);
    return 1;
  }
  return 0;
}

int TSnSincRate::Prepare() {
  // A type outside the five the usage lists falls back to 0 without a message.
  if (converterType < 0 || converterType > 4) converterType = 0;
  return 0;
}

int TSnSincRate::Process() {
  TSincRateParams params;
  params.offset = offset;
  params.gain = gain;
  params.speed = speed;
  params.converterType = converterType;
  if (!UsesStdio()) {
    // Prepare has already brought the type into the 0 to 4 range these library calls take.
    std::printf("\n%s\n", src_get_name(converterType));
    std::printf("%s\n", src_get_description(converterType));
  }
  return ProcessStreams(ProcessFrames, &params);
}

int TSnSincRate::ProcessFrames(TAStream *input, TAStream *output, TProcessParams *params) {
  auto *p = static_cast<TSincRateParams *>(params);
  // An exact match only: 44100 in, speed 1 and 44100 out are copied without conversion.
  if (double(output->SampleRate()) == double(input->SampleRate()) * p->speed)
    return CopyFrames(input, output, p);

  // Keeps the type within the five converters the library numbers 0 to 4.
  if (p->converterType < 0 || p->converterType > 4) p->converterType = 0;
  const uint32_t nch = input->Channels();
  const TLevels levels(p->offset, p->gain, DepthDifference(input->BitDepth(), output->BitDepth()),
                       DepthScaleFactor(input->BitDepth(), output->BitDepth()), nch,
                       InputBound(input->FullScale()));
  // 44100 in, 48000 out and speed 1 give about 1.0884; equal rates with speed 25/24 give 0.96,
  // fewer output frames.
  const double ratio = double(output->SampleRate()) / (double(input->SampleRate()) * p->speed);
  TChannelConverters converters(nch, p->converterType, ratio);
  // Set when the library refused a state; nothing has been read or written yet.
  if (converters.Error() != 0) {
    std::fprintf(stderr, "SRC initialize error: %s\n", src_strerror(converters.Error()));
    return 1;
  }
  // Two blocks of input and two of output take turns: while the workers
  // convert one block, this thread writes the output of the block before
  // and reads the block after.
  std::vector<double> read[2], work;
  for (auto &r : read) r.resize(size_t(kBlockFrames) * nch);
  std::vector<float> written;

  // The first block is read before the loop, so every turn starts with a block in hand.
  uint32_t got = ReadBlock(*input, levels, read[0].data(), kBlockFrames, *p->stop);
  int result = 0;
  for (int turn = 0;; turn ^= 1) {
    // A short block is the last one; a full block at the exact end is followed by an empty one,
    // which still marks the end.
    const bool last = got < kBlockFrames;
    // The workers read read[turn] until Wait returns, so the next block goes into the other
    // buffer.
    converters.Start(read[turn].data(), got, last, turn);
    // The output of the block before, then the block after.
    bool writing = true;
    // The other slot holds the previous block's output; it has 0 frames on the first turn.
    if (converters.Frames(turn ^ 1) > 0) {
      converters.Interleave(turn ^ 1, written);
      writing = WriteBlock(input, output, written.data(), converters.Frames(turn ^ 1), nch,
                           levels, *p->stop, work);
    }
    // Nothing is read after the last block or once writing failed.
    if (writing && !last)
      got = ReadBlock(*input, levels, read[turn ^ 1].data(), kBlockFrames, *p->stop);
    // Waits before any break, so no worker is still converting when the loop ends.
    converters.Wait();
    // A failed write ends the run with result 0.
    if (!writing) break;
    if (const int error = converters.Error(); error != 0) {
      // What the converter made before it failed is written as it came.
      converters.Interleave(turn, written);
      WriteBlock(input, output, written.data(), converters.Frames(turn), nch, levels, *p->stop,
                 work);
      std::fprintf(stderr, "SRC process error: %s\n", src_strerror(error));
      result = 1;
      break;
    }
    // Nothing comes after the last turn, so its own output is written here.
    if (last) {
      converters.Interleave(turn, written);
      WriteBlock(input, output, written.data(), converters.Frames(turn), nch, levels, *p->stop,
                 work);
      break;
    }
  }
  // 1 only when the library failed to convert; 0 otherwise, also after a failed write.
  return result;
}
