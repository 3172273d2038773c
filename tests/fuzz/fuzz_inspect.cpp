// The information viewer's header readers and listings (SnInspect), as its
// dialog runs them on a file: a BMP header, else a WAVE header, else the
// AVI headers, then the rows of that type. No window is made: the rows'
// texts are formatted as for the grid and go nowhere.
//
// Invariants: a BMP is taken exactly when the file starts with "BM" and
// holds the 14-byte file header and the 40-byte info header, which is then
// copied unchanged; an AVI is taken only from a file that holds a RIFF
// "AVI " chunk (the reader looks past other chunks before it), and the
// stream areas stay zero when "avih" counts no stream.

#include <algorithm>
#include <cstring>

#include "gui/SnInspect/Inspect.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
bool AllZero(const uint8_t *area, size_t size) {
  return std::all_of(area, area + size, [](uint8_t b) { return b == 0; });
}

bool HoldsRiffAvi(const uint8_t *data, size_t size) {
  for (size_t i = 0; i + 12 <= size; ++i)
    if (std::memcmp(data + i, "RIFF", 4) == 0 && std::memcmp(data + i + 8, "AVI ", 4) == 0) return true;
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TFuzzFile file(data, size);
  // One dialog object for the run: its constructor registers the template.
  static CDlgSnInspect dlg("fuzz", 23.976);
  std::memset(dlg.aviHeader, 0xA5, sizeof dlg.aviHeader);
  std::memset(dlg.streamHeader1, 0xA5, sizeof dlg.streamHeader1);
  std::memset(dlg.streamHeader2, 0xA5, sizeof dlg.streamHeader2);
  std::memset(dlg.bitmapHeader, 0xA5, sizeof dlg.bitmapHeader);
  dlg.waveFormat = TWaveFormat();
  dlg.dataSize = 0;
  int row = 1;

  const bool bitmap = ReadBitmapHeader(file.Name(), dlg.bitmapHeader) == 1;
  SN_FUZZ_CHECK(bitmap == (size >= 14 + kBitmapHeaderSize && data[0] == 'B' && data[1] == 'M'));
  if (bitmap) {
    SN_FUZZ_CHECK(std::memcmp(dlg.bitmapHeader, data + 14, kBitmapHeaderSize) == 0);
    ListBitmapHeader(dlg, row);
    return 0;
  }
  if (ReadWaveHeader(file.Name(), dlg.waveFormat, dlg.dataSize)) {
    ListWaveFormat(dlg, row);
    return 0;
  }
  if (ReadAviHeaders(file.Name(), dlg.bitmapHeader, dlg.waveFormat.bytes, dlg.aviHeader, dlg.streamHeader1,
                     dlg.streamHeader2)) {
    SN_FUZZ_CHECK(HoldsRiffAvi(data, size));
    if (SnGetLE32(dlg.aviHeader + 24) == 0) {
      SN_FUZZ_CHECK(AllZero(dlg.streamHeader1, sizeof dlg.streamHeader1));
      SN_FUZZ_CHECK(AllZero(dlg.streamHeader2, sizeof dlg.streamHeader2));
      SN_FUZZ_CHECK(AllZero(dlg.bitmapHeader, sizeof dlg.bitmapHeader));
      SN_FUZZ_CHECK(AllZero(dlg.waveFormat.bytes, sizeof dlg.waveFormat.bytes));
    }
    ListAviHeaders(dlg, row);
  }
  return 0;
}
