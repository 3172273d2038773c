#pragma once
// The standard frame loop of the single-stream tools. Every frame goes
// through: offset, gain, the tool's step, depth scaling, write; the stop
// flag (Ctrl+C) is tested after every write.
//
// A tool writes only its step and calls RunFrameLoop from its callback:
//
//   int Process(TAStream *input, TAStream *output, TProcessParams *params) {
//     auto *p = static_cast<TMyParams *>(params);
//     return RunFrameLoop(input, output, *p, [p](const double *in, double *out) {
//       out[0] = 0.5 * (in[0] + in[1]);  // e.g. a downmix to one channel
//     });
//   }
//
// The step is one of two shapes, told apart by its parameters:
//   - in place:  (double *frame)                   the frame has the input's
//     channel count; what it leaves there is written (the output stores
//     missing channels as 0 and drops extra ones, as WriteFrame does);
//   - mapping:   (const double *in, double *out)   `in` has the input's
//     channel count (offset and gain applied), `out` the output's; they
//     never overlap, and the step sets every value of `out` (what it holds
//     on entry is unspecified).
// It returns void (the loop runs to the end of the input) or a TStepResult
// (the step ends the loop). It is called once per frame, in order, from
// the calling thread; it must not allocate or block (it runs 44100 times
// a second per stream at least).
//
// The loop reads and writes blocks of frames (every stream moves blocks,
// see TAStream::ReadFrames) and runs the arithmetic over each block; the
// operations and their order on every value are those of one frame at a
// time, so any block size writes the same bytes. Blocks are one frame
// where a stream keeps its own pace frame by frame. The loop does not
// allocate after its start.
//
// Other forms of the same loop: a range of the input (frames dropped
// first, frames written at most), and the analysis form, where the tool
// looks at every block as read and the block goes on with the depth step
// alone.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "framework/Stream.h"
#include "framework/StreamCmdApp.h"
#include "framework/core/Levels.h"
#include "framework/core/SampleVector.h"
#include "framework/core/StopFlag.h"

// What a step that can end the loop returns for each frame.
enum TStepResult : int {
  srContinue = 0,  // write this frame and go on
  srLast = 1,      // write this frame, then end the loop
  srDrop = 2,      // end the loop without writing this frame
};

// Ends the flow of both streams once a stop was requested: the next read
// reports the end, so what is in hand is still written.
inline void CheckStop(const TStopFlag &stop, TAStream *input, TAStream *output) {
  if (stop) {
    input->Deactivate();
    output->Deactivate();
  }
}

// True when both streams have block paths of their own (BlockIo), keep no
// meters and carry channels.
bool CanMoveBlocks(const TAStream *input, const TAStream *output);

// Reads up to `count` frames of the input's channel count into `block`, as
// many reads as it takes: fewer only at the end of the input or after a
// stop request, so blocks of several inputs stay aligned frame by frame.
uint32_t ReadFullBlock(TAStream &input, double *block, uint32_t count, const TStopFlag &stop);

// The part of the input a loop covers: `start` frames dropped first (none
// when 0 or less), then at most `length` frames (to the input's end when 0
// or less). No frame past the range is read.
struct TFrameRange {
  int64_t start = 0;
  int64_t length = 0;
};

// The analysis form of the loop: with `passThrough` false nothing is
// written.
struct TAnalysis {
  bool passThrough = true;
};

namespace frameloop {

constexpr uint32_t kBlockValues = 8192;

// Frames per block for the larger of the two channel counts.
inline uint32_t BlockFrames(uint32_t inChannels, uint32_t outChannels) {
  const uint32_t widest = inChannels > outChannels ? inChannels : outChannels;
  return widest > 0 && widest < kBlockValues ? kBlockValues / widest : 1;
}

template <class Step>
constexpr bool kInPlace = std::is_invocable_v<Step &, double *>;
template <class Step>
constexpr bool kMapping = std::is_invocable_v<Step &, const double *, double *>;

// The step's verdict on one frame, whatever it returns.
template <class Step, class... Frames>
TStepResult Apply(Step &step, Frames... frames) {
  using TResult = std::invoke_result_t<Step &, Frames...>;
  static_assert(std::is_void_v<TResult> || std::is_same_v<TResult, TStepResult>,
                "a step returns void or a TStepResult");
  if constexpr (std::is_void_v<TResult>) {
    step(frames...);
    return srContinue;
  } else {
    return step(frames...);
  }
}

// One block through the level arithmetic and the step: returns the frames
// to write and sets `end` when the step ended the loop.
template <class Step>
uint32_t StepBlock(const TLevels &levels, Step &step, double *in, uint32_t inChannels, double *out,
                   uint32_t outChannels, uint32_t frames, bool &end) {
  levels.InFrames(in, frames, inChannels);
  uint32_t n = 0;
  for (; n < frames; ++n) {
    TStepResult r;
    if constexpr (kInPlace<Step>)
      r = Apply(step, in + size_t(n) * inChannels);
    else
      r = Apply(step, static_cast<const double *>(in + size_t(n) * inChannels),
                out + size_t(n) * outChannels);
    if (r == srContinue) continue;
    end = true;
    if (r == srLast) ++n;
    break;
  }
  double *written = kInPlace<Step> ? in : out;
  levels.OutValues(written, size_t(n) * outChannels);
  return n;
}

// Frames wanted next of a range that ends after `limit` frames (no end when
// 0 or less), `done` of them done, at most `most`.
inline uint32_t Wanted(int64_t limit, int64_t done, uint32_t most) {
  if (limit <= 0) return most;
  return uint32_t(limit - done < int64_t(most) ? limit - done : most);
}

// The loop: `look(block, n)` sees each block as read, then the levels and
// the step run over it and what they leave is written (when `write`).
template <class Look, class Step>
void Loop(TAStream *input, TAStream *output, const TLevels &levels, const TStopFlag &stop,
          const TFrameRange &range, uint32_t blockFrames, bool write, Look &look, Step &step) {
  const uint32_t inChannels = input->Channels();
  const uint32_t outChannels = kInPlace<Step> ? inChannels : output->Channels();
  std::vector<double> in(size_t(blockFrames) * (inChannels ? inChannels : 1));
  std::vector<double> out(kInPlace<Step> ? 0 : size_t(blockFrames) * outChannels);
  for (int64_t dropped = 0; dropped < range.start;) {
    const uint32_t n = input->ReadFrames(in.data(), Wanted(range.start, dropped, blockFrames), &stop);
    if (n == 0) return;
    dropped += n;
    CheckStop(stop, input, output);
  }
  bool end = false;
  for (int64_t done = 0; !end;) {
    const uint32_t want = Wanted(range.length, done, blockFrames);
    if (want == 0) break;
    const uint32_t got = input->ReadFrames(in.data(), want, &stop);
    if (got == 0) break;
    look(static_cast<const double *>(in.data()), got);
    const uint32_t n =
        StepBlock(levels, step, in.data(), inChannels, out.data(), outChannels, got, end);
    if (write && n > 0) output->WriteFrames(kInPlace<Step> ? in.data() : out.data(), n, outChannels);
    done += n;
    CheckStop(stop, input, output);
    if (output->WriteFailed()) break;
  }
}

// The loop of RunFrameLoop; `bound` bounds the input values (TLevels).
template <class Step>
int Run(TAStream *input, TAStream *output, const TProcessParams &params, bool bound,
        const TFrameRange &range, Step &step) {
  static_assert(kInPlace<Step> != kMapping<Step>,
                "a step takes (double *frame) or (const double *in, double *out)");
  const TLevels levels(params.offset, params.gain,
                       DepthDifference(input->BitDepth(), output->BitDepth()),
                       DepthScaleFactor(input->BitDepth(), output->BitDepth()), input->Channels(),
                       bound ? InputBound(input->FullScale()) : 0.0);
  // Where a stream moves one frame at a time (a device, text, the null
  // sink, meters), so does the loop: a stop request then ends it at the
  // frame in hand.
  const uint32_t inChannels = input->Channels();
  const uint32_t outChannels = kInPlace<Step> ? inChannels : output->Channels();
  const bool whole = CanMoveBlocks(input, output) && (kMapping<Step> || inChannels == outChannels);
  auto none = [](const double *, uint32_t) {};
  Loop(input, output, levels, *params.stop, range, whole ? BlockFrames(inChannels, outChannels) : 1,
       true, none, step);
  return 0;
}

}  // namespace frameloop

// Runs the loop from `input` to `output` (both open; the same stream in
// duplex mode) with the offset and gain of `params` (empty lists are left
// out) and its stop flag. The step sees input values bounded as TLevels
// describes: no NaN, no infinity, nothing far beyond full scale, so a
// step may keep filter state. Ends at the end of the input, when the step
// says so, after a stop request (within one block) or once the output can
// no longer be written. The input may have been read up to a block past
// the frame that ended the loop. Returns 0.
template <class Step>
int RunFrameLoop(TAStream *input, TAStream *output, const TProcessParams &params, Step &&step) {
  return frameloop::Run(input, output, params, true, TFrameRange(), step);
}

// The same over a range of the input.
template <class Step>
int RunFrameLoop(TAStream *input, TAStream *output, const TProcessParams &params,
                 const TFrameRange &range, Step &&step) {
  return frameloop::Run(input, output, params, true, range, step);
}

// The analysis form: `look(block, n)` sees every block of n frames as read
// (values as they come), before it passes on to the output with the depth
// step alone (no offset, gain or bound), unless `analysis.passThrough` is
// false. The stop flag of `params` is tested after every block. Returns 0.
template <class Look>
int RunFrameLoop(TAStream *input, TAStream *output, const TProcessParams &params,
                 TAnalysis analysis, Look &&look) {
  const TLevels levels = DepthStepLevels(input->BitDepth(), output->BitDepth());
  auto pass = [](double *) {};
  const uint32_t channels = input->Channels();
  frameloop::Loop(input, output, levels, *params.stop, TFrameRange(),
                  frameloop::BlockFrames(channels, channels), analysis.passThrough, look, pass);
  return 0;
}

// The loop without a step of its own: a copy of `range` with offset, gain
// and depth scaling, every value kept as it comes. `params` may be null (a
// plain copy).
int CopyFrames(TAStream *input, TAStream *output, const TProcessParams *params,
               const TFrameRange &range = TFrameRange());
