#include "tools/common/CopyStreamRange.h"

#include <algorithm>
#include <vector>

#include "framework/FrameLoop.h"

namespace {
// Frames still wanted of a run that stops after `limit` (0: no limit).
uint32_t Wanted(int64_t limit, int64_t done, uint32_t most) {
  if (limit <= 0) return most;
  return uint32_t(std::min<int64_t>(most, limit - done));
}

void CopyBlocks(TAStream *input, TAStream *output, const TLevels &levels, const TStopFlag &stop,
                int64_t start, int64_t length) {
  const uint32_t channels = input->Channels();
  const uint32_t blockFrames = frameloop::BlockFrames(channels, channels);
  std::vector<double> block(size_t(blockFrames) * channels);
  for (int64_t dropped = 0; dropped < start;) {
    const uint32_t n = input->ReadFrames(block.data(), Wanted(start, dropped, blockFrames));
    if (n == 0) return;
    dropped += n;
    CheckStop(stop, input, output);
  }
  for (int64_t written = 0;;) {
    const uint32_t want = Wanted(length, written, blockFrames);
    if (want == 0) break;
    const uint32_t n = input->ReadFrames(block.data(), want);
    if (n == 0) break;
    if (levels.Changes()) {
      levels.InFrames(block.data(), n, channels);
      levels.OutValues(block.data(), size_t(n) * channels);
    }
    output->WriteFrames(block.data(), n);
    written += n;
    CheckStop(stop, input, output);
    if (output->WriteFailed()) break;
  }
}

void CopyFrameByFrame(TAStream *input, TAStream *output, const TLevels &levels,
                      const TStopFlag &stop, int64_t start, int64_t length) {
  TSampleVector frame;
  frame.Resize(input->Channels());
  int64_t index = 0, written = 0;
  while (input->ReadFrame(frame)) {
    if (++index > start) {
      levels.InFrame(frame.data, frame.count);
      levels.OutValues(frame.data, frame.count);
      output->WriteFrame(frame);
      if (length > 0 && ++written >= length) break;
      if (output->WriteFailed()) break;
    }
    CheckStop(stop, input, output);
  }
}
}  // namespace

int CopyStreamRange(TAStream *input, TAStream *output, TProcessParams *params) {
  const TCopyRangeParams &p = *static_cast<TCopyRangeParams *>(params);
  const TLevels levels(p.offset, p.gain, DepthDifference(input->BitDepth(), output->BitDepth()),
                       DepthScaleFactor(input->BitDepth(), output->BitDepth()), input->Channels());
  const int64_t start = p.start > 0 ? p.start : 0;
  if (CanMoveBlocks(input, output) && input->Channels() == output->Channels())
    CopyBlocks(input, output, levels, *p.stop, start, p.length);
  else
    CopyFrameByFrame(input, output, levels, *p.stop, start, p.length);
  return 0;
}
