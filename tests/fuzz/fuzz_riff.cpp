// The RIFF chunk walk on its own: every chunk of the file, nested lists
// included, found with rfNext, then the searches a WAVE reader makes.
//
// Invariants (the guarantees TRiffFile states): a chunk header lies inside
// its parent and the file; the walk only moves forward and ends; a failed
// search leaves the position where it was.

#include "platform/Riff.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
void Walk(TRiffFile &riff, const TRiffChunk *parent, uint64_t fileSize, int depth) {
  uint64_t last = riff.Tell();
  // Each chunk found lies at least a header further on.
  int chunks = 0;
  TRiffChunk chunk;
  for (;;) {
    if (!riff.Descend(chunk, parent, rfNext)) {
      SN_FUZZ_CHECK(riff.Tell() == last);
      return;
    }
    SN_FUZZ_CHECK(++chunks <= int(fileSize / 8) + 1);
    SN_FUZZ_CHECK(chunk.dataOffset >= last + 8 && chunk.dataOffset <= fileSize);
    if (parent) SN_FUZZ_CHECK(chunk.dataOffset <= parent->End());
    if ((chunk.id == kRiffId || chunk.id == kListId) && depth < 8) {
      Walk(riff, &chunk, fileSize, depth + 1);
    } else {
      uint8_t buffer[256];
      const size_t want = chunk.size < sizeof buffer ? chunk.size : sizeof buffer;
      const ssize_t got = riff.Read(buffer, want);
      SN_FUZZ_CHECK(got >= 0 && size_t(got) <= want);
    }
    riff.Ascend(chunk);
    SN_FUZZ_CHECK(riff.Tell() == chunk.End() + (chunk.size & 1u));
    SN_FUZZ_CHECK(riff.Tell() > last);
    last = riff.Tell();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  TRiffFile riff;
  if (!riff.Open(file.Name(), rmRead)) std::abort();
  Walk(riff, nullptr, size, 0);

  riff.Seek(0);
  TRiffChunk form, fmt, list;
  if (riff.Descend(form, nullptr, rfRiff, SnFourCC("WAVE"))) {
    SN_FUZZ_CHECK(form.id == kRiffId && form.formType == SnFourCC("WAVE"));
    const uint64_t start = riff.Tell();
    SN_FUZZ_CHECK(start == form.dataOffset + 4);
    if (riff.Descend(fmt, &form, rfChunk, SnFourCC("fmt ")))
      SN_FUZZ_CHECK(fmt.id == SnFourCC("fmt ") && fmt.dataOffset <= form.End());
    riff.Seek(start);
    if (riff.Descend(list, &form, rfList, SnFourCC("INFO")))
      SN_FUZZ_CHECK(list.id == kListId && list.formType == SnFourCC("INFO"));
  }
  return 0;
}
