#pragma once
// The two-stage Kaiser-windowed sinc converters. They read and write frame by
// frame through TFrameIo, so the same code runs on streams and, in tests, on
// plain buffers.

#include <cstdint>
#include <string>

#include "framework/core/SampleVector.h"

class TFrameIo {
public:
  virtual ~TFrameIo() = default;
  // 1 when a frame was delivered into `frame` (its size is the channel count;
  // channels the source lacks are 0), 0 at the end of the input.
  virtual int ReadFrame(TSampleVector &frame) = 0;
  // Writes one frame. After a user break the source must report the end.
  virtual void WriteFrame(TSampleVector &frame) = 0;

  // Block transfer, when both ends move whole blocks of interleaved frames
  // of `channels` values: far cheaper than a call per frame. ReadFrames
  // returns the frames delivered (0 at the end); offset, gain and depth are
  // applied by the converter. Used only when BlockIo() is true.
  virtual bool BlockIo() const { return false; }
  virtual uint32_t ReadFrames(double * /*frames*/, uint32_t /*count*/) { return 0; }
  virtual void WriteFrames(const double * /*frames*/, uint32_t /*count*/) {}
};

struct TConvertParams {
  int64_t inRate = 0;
  int64_t outRate = 0;
  uint32_t channels = 1;
  int depthDifference = 0;  // output depth - input depth, float counting 1
  uint32_t depthFactor = 1; // 2^|depthDifference|
  TSampleVector offset;     // added to every input frame
  TSampleVector gain;       // then multiplied into it
  double bound = 0.0;       // then values held within it (TLevels; 0: none)
  bool simd = true;         // false keeps to the plain arithmetic (tests)
  bool threads = true;      // false keeps every channel on the calling thread
  // Frames the input holds, when known before the first read (-1: not
  // known). Only the block size follows it: the output is the same but for
  // rounding, whatever the input then delivers.
  int64_t inputFrames = -1;
};

// The filter tables of a rate pair may not exceed this many bytes; a pair
// that would need more is refused. The tables grow with the pair alone and
// are shared by all channels. Each channel's buffers come on top: they are
// no reason to refuse a pair, and memory the system then refuses ends the
// run as any failed allocation does.
constexpr int64_t kMaxConverterBytes = int64_t(512) << 20;

struct TUpsamplePlan {
  int64_t g = 0, r = 0;
  int osf = 0;
  int64_t fs1 = 0, fs2 = 0, gap = 0;
  double fc1 = 0;
  int64_t n1 = 0, ny = 0, nx = 0, phases = 0, q = 0;
  int64_t n2 = 0, m = 0;
  double fc2 = 0;
  int64_t ds = 0;
  int64_t t = 0;  // input frames held before each block
  int64_t rpinc = 0;
  int64_t initialLength = 0;
  int64_t tableBytes = 0;  // the filter tables, shared by the channels
  int64_t bytes = 0;       // tables and buffers for `channels`
  int64_t blocks = -1;  // of the long filter for an input of known length (-1: not known)
};

struct TDownsamplePlan {
  int64_t g = 0, r = 0;
  int osf = 0;
  int64_t fs1 = 0, fs2 = 0;
  int64_t n1 = 0, m = 0;
  double df1 = 0, fc1 = 0;
  int64_t n2 = 0;
  double fc2 = 0;
  int64_t ny = 0, nx = 0, u = 0;
  int64_t ds = 0;
  int64_t tableBytes = 0;  // the filter tables, shared by the channels
  int64_t bytes = 0;       // tables and buffers for `channels`
  int64_t blocks = -1;  // of the long filter for an input of known length (-1: not known)
};

// Both return false when the ratio rule refuses the pair (osf 0) or its
// filter tables cannot be held; the plan's fields are then only partly
// set. The refusal is decided on the plan for inputs of any length and
// does not depend on the channel count. With the length of the input
// (`inputFrames` >= 0) the transform size M then follows it: a short input
// runs on smaller blocks, and `bytes` counts those; `blocks` is then the
// number of blocks the run filters.
bool PlanUpsample(int64_t in, int64_t out, uint32_t channels, TUpsamplePlan &plan, int64_t inputFrames = -1);
bool PlanDownsample(int64_t in, int64_t out, uint32_t channels, TDownsamplePlan &plan,
                    int64_t inputFrames = -1);

// The two lines printed for a pair that cannot be converted, or "" when
// in != out and the pair converts.
std::string RatePairRefusal(int64_t in, int64_t out, uint32_t channels);

// Whole-stream conversions; 0 on success, 1 when the pair is refused:
// nothing is then read or written, and RatePairRefusal gives the reason.
// The converters print nothing.
int Upsample(TFrameIo &io, const TConvertParams &params);
int Downsample(TFrameIo &io, const TConvertParams &params);
