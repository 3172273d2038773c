#pragma once
// The level arithmetic of every loop that moves frames from an input to an
// output: the offset is added, then the gain multiplied in (both per
// channel), and, after whatever the caller does with the frame, the depth
// scaling (times 2^d for a deeper output, divided by it for a shallower
// one). One value goes through the same operations in the same order in
// every form below, so the frame, block and planar paths write the very
// same bytes.
//
// Loops that feed a filter with memory (a converter, a recursive filter, a
// detector) also bound the values on the input side: one NaN or infinite
// sample would otherwise spread through the filter state and blank all
// that follows, and one huge finite sample would swamp it for as long as
// the state remembers. A value that is not finite counts as 0; a finite one
// is held within InputBound of the input's full scale. Plain copies keep
// every value as it is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/core/SampleVector.h"

// The bound of the values that enter a filter, for an input whose full
// scale is `fullScale` (2^(depth-1), or 1 for float): 2^16 times full scale,
// room for any real headroom (float data stored on a 16-bit scale
// included) while a filter's sums stay far from overflow and its rounding
// far below the output's last bit.
inline double InputBound(uint32_t fullScale) { return 65536.0 * double(fullScale); }

class TLevels {
public:
  // No offset, no gain, no depth scaling.
  TLevels() = default;
  // `channels` values per input frame. An empty offset or gain list is left
  // out; a short one repeats its last value over the remaining channels.
  // depthDifference and depthFactor as DepthDifference and
  // DepthScaleFactor give them. A `bound` above 0 bounds the values after
  // offset and gain (see above; InputBound gives it).
  TLevels(const TSampleVector &offset, const TSampleVector &gain, int depthDifference,
          uint32_t depthFactor, uint32_t channels, double bound = 0.0)
      : addOffset(offset.Count() > 0),
        applyGain(gain.Count() > 0),
        bounded(bound > 0.0),
        difference(depthDifference),
        factor(double(depthFactor)),
        limit(bound) {
    if (addOffset) this->offset.resize(channels);
    if (applyGain) this->gain.resize(channels);
    for (uint32_t c = 0; c < channels; ++c) {
      if (addOffset) this->offset[c] = offset.Repeated(c);
      if (applyGain) this->gain[c] = gain.Repeated(c);
    }
  }

  // False when values pass unchanged (a plain copy).
  bool Changes() const { return addOffset || applyGain || bounded || difference != 0; }

  // The input side of one value of channel c: offset, then gain, then the
  // bound.
  double In(uint32_t c, double v) const {
    if (addOffset) v += offset[c];
    if (applyGain) v *= gain[c];
    if (bounded) v = Bound(v);
    return v;
  }
  // A value within the bound as it is; beyond it, finite values at the
  // bound with their sign and the others (NaN, infinities) as 0.
  double Bound(double v) const {
    if (v >= -limit && v <= limit) return v;
    if (v - v != 0.0) return 0.0;
    return v > 0.0 ? limit : -limit;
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
    if (bounded)
      for (size_t i = 0, n = size_t(frames) * channels; i < n; ++i) block[i] = Bound(block[i]);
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
    // The usual case, the bound alone, without a test of every flag per value.
    if (!addOffset && !applyGain && bounded) {
      for (uint32_t i = 0; i < frames; ++i) plane[i] = Bound(src[size_t(i) * stride]);
      return;
    }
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
  bool bounded = false;
  int difference = 0;
  double factor = 1.0;
  double limit = 0.0;
  std::vector<double> offset, gain;
};

// The depth scaling alone, from values of bit depth `from` to bit depth `to`
// (no offset, gain or bound).
inline TLevels DepthStepLevels(int16_t from, int16_t to) {
  return TLevels(TSampleVector(), TSampleVector(), DepthDifference(from, to),
                 DepthScaleFactor(from, to), 0);
}
