#pragma once
// The filter state of one SnDifEq run: every section runs as one stage of a
// cascade, per channel, from rest.

#include <cstdint>
#include <vector>

#include "framework/core/SampleVector.h"
#include "utilities/common/DftFile.h"

class TFilterCascade {
public:
  ~TFilterCascade() { Clear(); }

  // Copies the stages; the histories come with the first frame.
  void Init(int32_t stageCount, const TFilterCoefs *stages);
  // One frame. Input channels the frame lacks count as 0; output channels
  // beyond the output frame's count are not written. The channel count is
  // fixed by the first frame; `in` and `out` may be the same vector.
  void Process(const TSampleVector &in, TSampleVector &out);
  // `frames` interleaved frames of the fixed channel count (the first call
  // fixes it); `in` and `out` may be the same array.
  void Process(const double *in, double *out, uint32_t frames, uint32_t channels);
  void Clear();

  int64_t FramesProcessed() const { return n; }

private:
  void Allocate(uint32_t channelCount);

  int64_t n = 0;        // frames processed
  int64_t L = 0;        // 1 + the largest na or nb of all stages
  uint32_t channels = 0;
  std::vector<TFilterCoefs> stages;
  // S + 1 histories: 0 the input, i + 1 the output of stage i. Per channel
  // 2L values, each written twice, so that the value m frames old is
  // always at [position + m], without a modulo.
  std::vector<double> rings;
  int64_t position = 0;
  std::vector<double> frame;  // one frame of input, for the vector form
};
