#include "tools/common/CopyStreamRange.h"

#include <algorithm>
#include <vector>

#include "framework/FrameLoop.h"

namespace {
// Offset, gain and depth scaling of one frame, as the frame functions apply
// them (a short list repeats its last value, an empty one is left out).
class TRangeArithmetic {
public:
  TRangeArithmetic(const TAStream *input, const TAStream *output, const TProcessParams &p)
      : channels(input->channels),
        d(DepthDifference(input->bitDepth, output->bitDepth)),
        f(double(DepthScaleFactor(input->bitDepth, output->bitDepth))),
        addOffset(p.offset.Count() > 0),
        applyGain(p.gain.Count() > 0),
        off(channels),
        mul(channels) {
    for (uint32_t c = 0; c < channels; ++c) {
      if (addOffset) off[c] = p.offset.Repeated(c);
      if (applyGain) mul[c] = p.gain.Repeated(c);
    }
  }

  void Apply(double *v) const {
    if (addOffset)
      for (uint32_t c = 0; c < channels; ++c) v[c] += off[c];
    if (applyGain)
      for (uint32_t c = 0; c < channels; ++c) v[c] *= mul[c];
    if (d > 0)
      for (uint32_t c = 0; c < channels; ++c) v[c] *= f;
    else if (d < 0)
      for (uint32_t c = 0; c < channels; ++c) v[c] /= f;
  }

  // False when the frames pass unchanged (a plain cut).
  bool Changes() const { return addOffset || applyGain || d != 0; }

  const uint32_t channels;

private:
  const int d;
  const double f;
  const bool addOffset, applyGain;
  std::vector<double> off, mul;
};

// Frames still wanted of a run that stops after `limit` (0: no limit).
uint32_t Wanted(int64_t limit, int64_t done, uint32_t most) {
  if (limit <= 0) return most;
  return uint32_t(std::min<int64_t>(most, limit - done));
}

void CopyBlocks(TAStream *input, TAStream *output, const TRangeArithmetic &arithmetic,
                int64_t start, int64_t length) {
  const uint32_t channels = arithmetic.channels;
  const uint32_t blockFrames = channels < 8192 ? 8192 / channels : 1;
  std::vector<double> block(size_t(blockFrames) * channels);
  for (int64_t dropped = 0; dropped < start;) {
    const uint32_t n = input->ReadFrames(block.data(), Wanted(start, dropped, blockFrames));
    if (n == 0) return;
    dropped += n;
    CheckUserBreak(input, output);
  }
  for (int64_t written = 0;;) {
    const uint32_t want = Wanted(length, written, blockFrames);
    if (want == 0) break;
    const uint32_t n = input->ReadFrames(block.data(), want);
    if (n == 0) break;
    if (arithmetic.Changes())
      for (uint32_t i = 0; i < n; ++i) arithmetic.Apply(block.data() + size_t(i) * channels);
    output->WriteFrames(block.data(), n);
    written += n;
    CheckUserBreak(input, output);
    if (output->WriteFailed()) break;
  }
}

void CopyFrameByFrame(TAStream *input, TAStream *output, const TRangeArithmetic &arithmetic,
                      int64_t start, int64_t length) {
  TSampleVector frame;
  frame.Resize(arithmetic.channels);
  int64_t index = 0, written = 0;
  while (input->ReadFrame(frame)) {
    if (++index > start) {
      arithmetic.Apply(frame.data);
      output->WriteFrame(frame);
      if (length > 0 && ++written >= length) break;
      if (output->WriteFailed()) break;
    }
    CheckUserBreak(input, output);
  }
}
}  // namespace

int CopyStreamRange(TAStream *input, TAStream *output, TProcessParams *params) {
  const TCopyRangeParams &p = *static_cast<TCopyRangeParams *>(params);
  const TRangeArithmetic arithmetic(input, output, p);
  const int64_t start = p.start > 0 ? p.start : 0;
  if (CanMoveBlocks(input, output)) CopyBlocks(input, output, arithmetic, start, p.length);
  else CopyFrameByFrame(input, output, arithmetic, start, p.length);
  return 0;
}
