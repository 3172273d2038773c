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
// Where both streams move whole blocks (files, pipes, text, standard
// streams) and keep no meters, the loop reads and writes blocks of frames
// and runs the arithmetic over each block; otherwise (devices, the null
// sink, "-vumeter" meters) it moves one frame at a time. Both paths do the
// same operations in the same order on every value, so they write the same
// bytes. Neither allocates after its start.

#include <type_traits>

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

// True when both streams move blocks (BlockIo), keep no meters and carry
// channels.
bool CanMoveBlocks(const TAStream *input, const TAStream *output);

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

template <class Step>
void BlockLoop(TAStream *input, TAStream *output, const TLevels &levels, const TStopFlag &stop,
               Step &step) {
  const uint32_t inChannels = input->Channels();
  const uint32_t outChannels = kInPlace<Step> ? inChannels : output->Channels();
  const uint32_t blockFrames = BlockFrames(inChannels, outChannels);
  std::vector<double> in(size_t(blockFrames) * inChannels);
  std::vector<double> out(kInPlace<Step> ? 0 : size_t(blockFrames) * outChannels);
  bool end = false;
  while (!end) {
    const uint32_t got = input->ReadFrames(in.data(), blockFrames);
    if (got == 0) break;
    const uint32_t n =
        StepBlock(levels, step, in.data(), inChannels, out.data(), outChannels, got, end);
    if (n > 0) output->WriteFrames(kInPlace<Step> ? in.data() : out.data(), n);
    CheckStop(stop, input, output);
    if (output->WriteFailed()) break;
  }
}

template <class Step>
void FrameByFrame(TAStream *input, TAStream *output, const TLevels &levels, const TStopFlag &stop,
                  Step &step) {
  TSampleVector in, out;
  in.Resize(input->Channels());
  if constexpr (kMapping<Step>) out.Resize(output->Channels());
  TSampleVector &written = kInPlace<Step> ? in : out;
  while (input->ReadFrame(in)) {
    levels.InFrame(in.data, in.count);
    TStepResult r;
    if constexpr (kInPlace<Step>)
      r = Apply(step, in.data);
    else
      r = Apply(step, static_cast<const double *>(in.data), out.data);
    if (r == srDrop) break;
    levels.OutValues(written.data, written.count);
    output->WriteFrame(written);
    CheckStop(stop, input, output);
    if (r == srLast || output->WriteFailed()) break;
  }
}

// The loop of RunFrameLoop; `bound` bounds the input values (TLevels).
template <class Step>
int Run(TAStream *input, TAStream *output, const TProcessParams &params, bool bound, Step &step) {
  static_assert(kInPlace<Step> != kMapping<Step>,
                "a step takes (double *frame) or (const double *in, double *out)");
  const TLevels levels(params.offset, params.gain,
                       DepthDifference(input->BitDepth(), output->BitDepth()),
                       DepthScaleFactor(input->BitDepth(), output->BitDepth()), input->Channels(),
                       bound ? InputBound(input->FullScale()) : 0.0);
  const TStopFlag &stop = *params.stop;
  const bool sameCount = input->Channels() == output->Channels();
  if (CanMoveBlocks(input, output) && (kMapping<Step> || sameCount))
    BlockLoop(input, output, levels, stop, step);
  else
    FrameByFrame(input, output, levels, stop, step);
  return 0;
}

}  // namespace frameloop

// Runs the loop from `input` to `output` (both open; the same stream in
// duplex mode) with the offset and gain of `params` (empty lists are left
// out) and its stop flag. The step sees input values bounded as TLevels
// describes: no NaN, no infinity, nothing far beyond full scale, so a
// step may keep filter state. Ends at the end of the input, when the step
// says so, after a stop request (within one block) or once the output can
// no longer be written. With blocks, the input may have been read up to a
// block past the frame that ended the loop. Returns 0.
template <class Step>
int RunFrameLoop(TAStream *input, TAStream *output, const TProcessParams &params, Step &&step) {
  return frameloop::Run(input, output, params, true, step);
}

// The loop without a step of its own: a copy with offset, gain and depth
// scaling, every value kept as it comes. `params` may be null (a plain
// copy).
int CopyFrames(TAStream *input, TAStream *output, const TProcessParams *params);
