// FLAC input through our stream (libFLAC's decoder under our checks of the
// announced format, format changes, cut streams and the MD5 verdict).
//
// Invariants: an accepted stream has a format the tools can carry; samples
// stay on the integer scale of the depth; the frame and block paths deliver
// the same frames and the same verdict.

#include <cmath>
#include <cstring>

#include "framework/FlacStream.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
// The frames a whole read delivers, as a count and a hash of their bits.
struct TDigest {
  uint64_t frames = 0;
  uint64_t hash = 1469598103934665603ull;
  bool failed = false;
  void Add(const double *v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      uint64_t bits;
      std::memcpy(&bits, &v[i], 8);
      hash = (hash ^ bits) * 1099511628211ull;
    }
  }
  bool operator==(const TDigest &) const = default;
};

// Bounds the work of one input: a few kilobytes of FLAC can announce
// hours of constant samples.
constexpr uint64_t kMaxFrames = 1 << 17;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  TFLACStream flac;
  if (!flac.OpenRead(file.Name())) return 0;
  const uint32_t channels = flac.Channels();
  SN_FUZZ_CHECK(ValidStreamFormat(flac.Format(), (flac.BitDepth() + 7) / 8));
  SN_FUZZ_CHECK(flac.BitDepth() >= 4 && flac.BitDepth() <= 32 && channels <= 8);
  const double scale = std::ldexp(1.0, flac.BitDepth() - 1);

  TDigest byFrame;
  TSampleVector frame;
  frame.Resize(channels);
  while (byFrame.frames < kMaxFrames && flac.ReadFrame(frame)) {
    for (uint32_t c = 0; c < channels; ++c)
      SN_FUZZ_CHECK(frame.data[c] >= -scale && frame.data[c] < scale);
    byFrame.Add(frame.data, channels);
    ++byFrame.frames;
  }
  const bool whole = byFrame.frames < kMaxFrames;
  byFrame.failed = flac.ReadFailed();
  flac.Close();

  SN_FUZZ_CHECK(flac.OpenRead(file.Name()));
  TDigest byBlock;
  double block[5 * 8];
  for (uint32_t got; byBlock.frames < kMaxFrames && (got = flac.ReadFrames(block, 5)) != 0;) {
    SN_FUZZ_CHECK(got <= 5);
    byBlock.Add(block, got * channels);
    byBlock.frames += got;
  }
  byBlock.failed = flac.ReadFailed();
  flac.Close();
  if (whole) SN_FUZZ_CHECK(byFrame == byBlock);
  return 0;
}
