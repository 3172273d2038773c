#include "tools/common/BlockLoop.h"

#include <cstring>

uint32_t ReadBlock(TAStream *input, TSampleVector &frame, double *block, uint32_t count,
                   const TStopFlag &stop) {
  const uint32_t channels = input->Channels();
  if (input->BlockIo() && !input->Metered()) return input->ReadFrames(block, count);
  uint32_t n = 0;
  // Streams of their own pace (devices, tab text) are read
  // frame by frame; a block ends early at the end of the input or a stop.
  while (n < count && input->ReadFrame(frame)) {
    std::memcpy(block + size_t(n) * channels, frame.data, channels * sizeof(double));
    ++n;
    if (stop) break;
  }
  return n;
}

bool WriteBlock(TAStream *output, TSampleVector &frame, const double *block, uint32_t count,
                uint32_t channels) {
  if (count == 0) return !output->WriteFailed();
  if (output->BlockIo() && !output->Metered() && output->Channels() == channels) {
    output->WriteFrames(block, count);
  } else {
    frame.Resize(channels);
    const double *v = block;
    for (uint32_t i = 0; i < count && !output->WriteFailed(); ++i) {
      for (uint32_t c = 0; c < channels; ++c) frame.data[c] = *v++;
      output->WriteFrame(frame);
    }
  }
  return !output->WriteFailed();
}

uint64_t WriteSilence(TAStream *output, uint64_t count, uint32_t channels, const TStopFlag &stop) {
  const uint32_t blockFrames = BlockFrames(channels);
  std::vector<double> zeros(size_t(blockFrames) * (channels ? channels : 1), 0.0);
  TSampleVector frame;
  uint64_t done = 0;
  while (done < count && !stop) {
    const uint32_t n = uint32_t(std::min<uint64_t>(count - done, blockFrames));
    if (!WriteBlock(output, frame, zeros.data(), n, channels)) break;
    done += n;
  }
  return done;
}
