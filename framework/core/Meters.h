#pragma once
// Level meters of the streams and the recorder: peak hold and sliding-window
// RMS per channel. Levels are on the integer scale of the stream's depth.

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "framework/core/SampleVector.h"

// Level readings that one thread writes (the thread moving the frames) while
// another polls them (the VU-meter window). Sized only while nobody polls.
class TLevelVector {
public:
  TLevelVector() = default;
  TLevelVector(const TLevelVector &) = delete;
  TLevelVector &operator=(const TLevelVector &) = delete;

  // Sizes to n values, all 0.
  void Resize(uint32_t n);
  uint32_t Count() const { return count; }
  void Set(uint32_t i, double v) {
    if (i < count) values[i].store(v, std::memory_order_release);
  }
  double Get(uint32_t i) const {
    return i < count ? values[i].load(std::memory_order_acquire) : 0.0;
  }
  // Copies into `out`, resized to this vector's count.
  void CopyTo(TSampleVector &out) const;

private:
  std::unique_ptr<std::atomic<double>[]> values;
  uint32_t count = 0;
};

class TPeakMeter {
public:
  // Starts a new run; the per-channel state is rebuilt by the next update.
  void Reset(uint32_t rate, uint32_t hold);
  // Drops the per-channel state so that it is rebuilt with the next frame's count.
  void Clear();
  int Update(const TSampleVector &frame, TSampleVector &levels);
  int Update(const TSampleVector &frame, TLevelVector &levels);

  uint32_t sampleRate = 0;
  uint32_t holdFrames = 0;
  TSampleVector peaks;
  TSampleVector ages;

private:
  template <class L> int UpdateLevels(const TSampleVector &frame, L &levels);
};

// One channel's sliding window; `position` is the newest sample.
struct TRMSRing {
  int32_t length = 1;
  std::unique_ptr<double[]> buffer{new double[1]{0.0}};
  int32_t position = 0;
};

class TRMSMeter {
public:
  TRMSMeter() = default;
  TRMSMeter(const TRMSMeter &) = delete;
  TRMSMeter &operator=(const TRMSMeter &) = delete;
  ~TRMSMeter() { Free(); }

  int Reset(uint32_t rate, uint32_t window);
  // Root mean square of each channel over the last `windowFrames` frames.
  int Update(const TSampleVector &frame, TSampleVector &levels);
  int Update(const TSampleVector &frame, TLevelVector &levels);
  // Mean of each channel over the window (a meter serves one kind of update).
  int UpdateMean(const TSampleVector &frame, TSampleVector &means);
  // The two on plain arrays of `channels` values, the same count at every
  // frame (the detectors of the dynamics tools).
  void Update(const double *frame, uint32_t channels, double *levels);
  void UpdateMean(const double *frame, uint32_t channels, double *means);
  void Free();

  uint32_t sampleRate = 0;
  uint32_t windowFrames = 0;
  TSampleVector sums;
  std::unique_ptr<TRMSRing[]> rings;
  uint32_t ringCount = 0;

private:
  void BuildRings(uint32_t n);
  template <class L> int UpdateLevels(const TSampleVector &frame, L &levels);
  // Channel c's window takes x: the new RMS (Square) or mean (Plain).
  double Square(uint32_t c, double x);
  double Plain(uint32_t c, double x);
  // The place of the oldest value, where the newest goes: one lower each
  // frame, wrapping at 0.
  static int32_t Older(const TRMSRing &r) {
    return r.position == 0 ? r.length - 1 : r.position - 1;
  }
};
