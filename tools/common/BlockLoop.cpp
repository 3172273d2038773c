/*
 * Writes a requested number of silent frames in blocks, stopping early on a stop request or a
 * failed write.
 */
#include "tools/common/BlockLoop.h"

#include <cstring>

uint64_t WriteSilence(TAStream *output, uint64_t count, uint32_t channels, const TStopFlag &stop) {
  const uint32_t blockFrames = BlockFrames(channels);
  // With zero channels the buffer still holds one zero value.
  std::vector<double> zeros(size_t(blockFrames) * (channels ? channels : 1), 0.0);
  uint64_t done = 0;
  while (done < count && !stop) {
    const uint32_t n = uint32_t(std::min<uint64_t>(count - done, blockFrames));
    output->WriteFrames(zeros.data(), n, channels);
    if (output->WriteFailed()) break;
    done += n;
  }
  return done;
}
