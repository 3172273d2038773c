// WAVE reading: the chunk walk, the "fmt " checks and the frame buffer of
// TWAVStream, then the size repair on the same bytes.
//
// Invariants: an accepted header describes a format a stream can carry; no
// frame comes from beyond the data chunk or the file; the frame and block
// paths deliver the same frames; integer samples stay on their container's
// scale; the size repair changes only the two size fields.

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/WavStream.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
// Every frame through ReadFrame, then again through ReadFrames; both
// passes must agree value for value (bit for bit, NaN included).
void ReadBothWays(const TFuzzFile &file, uint64_t fileSize) {
  TWAVStream wav;
  if (!wav.OpenRead(file.Name())) return;
  const uint32_t channels = wav.Channels();
  const int container = ContainerBytes(wav.BitDepth());
  SN_FUZZ_CHECK(container > 0 && IsValidChannelCount(channels) && wav.SampleRate() > 0);
  SN_FUZZ_CHECK(wav.FrameBytes() >= channels * uint32_t(container));
  const uint64_t dataOffset = wav.chunk.dataOffset;
  const uint64_t declared = wav.chunk.size;
  SN_FUZZ_CHECK(dataOffset <= fileSize);

  // No more values than the file has bytes.
  std::vector<double> frames;
  frames.reserve(fileSize);
  TSampleVector frame;
  frame.Resize(channels);
  while (wav.ReadFrame(frame)) frames.insert(frames.end(), frame.data, frame.data + channels);
  const uint64_t count = frames.size() / channels;
  const uint64_t bytes = count * wav.FrameBytes();
  SN_FUZZ_CHECK(dataOffset + bytes <= fileSize);
  // A size of 0xFFFFFFFF is read to the end of the file; any other stops at
  // the size it declares.
  if (declared != 0xFFFFFFFFu) SN_FUZZ_CHECK(bytes <= declared);
  SN_FUZZ_CHECK(wav.framesRead.load() == count);

  if (wav.BitDepth() > 0) {
    const double scale = std::ldexp(1.0, 8 * container - 1);
    for (double v : frames) SN_FUZZ_CHECK(std::fabs(v) <= scale);
  }
  wav.Close();

  SN_FUZZ_CHECK(wav.OpenRead(file.Name()));
  std::vector<double> block(size_t(channels) * 7);
  uint64_t at = 0;
  for (uint32_t got; (got = wav.ReadFrames(block.data(), 7)) != 0; at += got) {
    SN_FUZZ_CHECK(got <= 7 && at + got <= count);
    SN_FUZZ_CHECK(std::memcmp(block.data(), frames.data() + at * channels,
                              size_t(got) * channels * sizeof(double)) == 0);
  }
  SN_FUZZ_CHECK(at == count);
}

void CheckRepair(const TFuzzFile &file, const uint8_t *data, size_t size) {
  if (FixWaveSizes(file.Name()) != 0) return;
  const std::string after = file.Contents();
  SN_FUZZ_CHECK(after.size() == size);
  SN_FUZZ_CHECK(SnGetLE32(after.data() + 4) == size - 8);
  // Besides the RIFF size only one 4-byte field (the data size) may differ.
  size_t first = 0, last = 0, changed = 0;
  for (size_t i = 8; i < size; ++i)
    if (uint8_t(after[i]) != data[i]) {
      if (!changed++) first = i;
      last = i;
    }
  SN_FUZZ_CHECK(changed == 0 || last - first < 4);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  ReadBothWays(file, size);
  CheckRepair(file, data, size);
  return 0;
}
