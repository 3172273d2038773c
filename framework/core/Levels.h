#pragma once
// The level arithmetic of every loop that moves frames from an input to an
// output: the offset is added, then the gain multiplied in (both per
// channel), and, after whatever the caller does with the frame, the depth
// scaling (times 2^d for a deeper output, divided by it for a shallower
// one). One value goes through the same operations in the same order in
// every form below, so the frame, block and planar paths write the very
// same bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/core/SampleVector.h"

class TLevels {
public:
  // No offset, no gain, no depth scaling.
  TLevels() = default;
  // `channels` values per input frame. An empty offset or gain list is left
  // out; a short one repeats its last value over the remaining channels.
  // depthDifference and depthFactor as DepthDifference and
  // DepthScaleFactor give them.
  TLevels(const TSampleVector &offset, const TSampleVector &gain, int depthDifference,
          uint32_t depthFactor, uint32_t channels)
      : addOffset(offset.Count() > 0),
        applyGain(gain.Count() > 0),
        difference(depthDifference),
        factor(double(depthFactor)) {
    if (addOffset) this->offset.resize(channels);
    if (applyGain) this->gain.resize(channels);
    for (uint32_t c = 0; c < channels; ++c) {
      if (addOffset) this->offset[c] = offset.Repeated(c);
      if (applyGain) this->gain[c] = gain.Repeated(c);
    }
  }

  // False when values pass unchanged (a plain copy).
  bool Changes() const { return addOffset || applyGain || difference != 0; }

  // The input side of one value of channel c: offset, then gain.
  double In(uint32_t c, double v) const {
    if (addOffset) v += offset[c];
    if (applyGain) v *= gain[c];
    return v;
  }
  // The output side of one value: the depth scaling.
  double Out(double v) const {
    if (difference > 0) return v * factor;
    if (difference < 0) return v / factor;
    return v;
  }

  // Frame form: the input side on the frame's `channels` values.
  void InFrame(double *frame, uint32_t channels) const { InFrames(frame, 1, channels); }
  // Interleaved-block form: `frames` frames of `channels` values. Each
  // stage runs over the whole block (the order per value is unchanged).
  void InFrames(double *block, uint32_t frames, uint32_t channels) const {
    if (addOffset)
      for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) block[size_t(i) * channels + c] += offset[c];
    if (applyGain)
      for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c) block[size_t(i) * channels + c] *= gain[c];
  }
  // The output side on `count` values, a frame or a block alike.
  void OutValues(double *values, size_t count) const {
    if (difference > 0)
      for (size_t i = 0; i < count; ++i) values[i] *= factor;
    else if (difference < 0)
      for (size_t i = 0; i < count; ++i) values[i] /= factor;
  }

  // Planar forms, for converters that work on one channel at a time.
  // InPlane takes channel c of `frames` interleaved frames of `stride`
  // values into plane[0 .. frames-1], with offset and gain.
  void InPlane(uint32_t c, const double *interleaved, uint32_t stride, double *plane,
               uint32_t frames) const {
    const double *src = interleaved + c;
    for (uint32_t i = 0; i < frames; ++i) plane[i] = In(c, src[size_t(i) * stride]);
  }
  // OutPlane puts plane[0 .. frames-1], depth-scaled, into channel c of
  // interleaved frames of `stride` values.
  void OutPlane(uint32_t c, const double *plane, double *interleaved, uint32_t stride,
                uint32_t frames) const {
    double *dst = interleaved + c;
    for (uint32_t i = 0; i < frames; ++i) dst[size_t(i) * stride] = Out(plane[i]);
  }

private:
  bool addOffset = false;
  bool applyGain = false;
  int difference = 0;
  double factor = 1.0;
  std::vector<double> offset, gain;
};
