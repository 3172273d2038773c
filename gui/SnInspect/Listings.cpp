// The header readers and the rows each file type lists.

#include "gui/SnInspect/Inspect.h"

#include <QApplication>
#include <QClipboard>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/core/Numbers.h"
#include "platform/Riff.h"
#include "platform/gui/Grid.h"

// ---- readers ---------------------------------------------------------------

int ReadBitmapHeader(const std::string &path, uint8_t *bitmapHeader) {
  // The deleter closes the file on every return path; a failed fopen returns 0 before any read.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return 0;
  uint8_t fileHeader[14];
  uint8_t info[kBitmapHeaderSize];
  // Only the "BM" signature of the 14-byte file header is checked; the 40 bytes after it are
  // copied out only after a full read, so a short file leaves bitmapHeader unchanged.
  if (std::fread(fileHeader, 1, sizeof fileHeader, file.get()) != sizeof fileHeader) return 0;
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return 0;
  if (std::fread(info, 1, sizeof info, file.get()) != sizeof info) return 0;
  std::memcpy(bitmapHeader, info, sizeof info);
  return 1;
}

namespace {
// Reads `want` bytes of a chunk into `area` when the chunk holds that many
// and the file delivers them; the area stays zero otherwise.
void ReadChunkArea(TRiffFile &file, const TRiffChunk &chunk, uint8_t *area, size_t want) {
  // want must not exceed kStreamHeaderSize, the size of buffer; the callers pass 48, 40 and 16.
  // The area is written only after a full read.
  if (chunk.size < want) return;
  file.Seek(chunk.dataOffset);
  uint8_t buffer[kStreamHeaderSize];
  if (file.Read(buffer, want) == ssize_t(want)) std::memcpy(area, buffer, want);
}

// One "LIST" "strl" after the current position inside `hdrl`: its "strh" and
// "strf", wherever they stand in the list. False without such a list.
bool ReadStreamList(TRiffFile &file, const TRiffChunk &hdrl, uint8_t *streamHeader, uint8_t *format,
                    size_t formatSize) {
  // Seeking back to the position taken after entering strl lets strh and strf be found in either
  // order; Ascend then leaves strl, so a second call finds the next "strl" list.
  TRiffChunk strl, strh, strf;
  if (!file.Descend(strl, &hdrl, rfList, SnFourCC("strl"))) return false;
  const uint64_t first = file.Tell();
  if (file.Descend(strh, &strl, rfChunk, SnFourCC("strh"))) ReadChunkArea(file, strh, streamHeader, kStreamHeaderRead);
  file.Seek(first);
  if (file.Descend(strf, &strl, rfChunk, SnFourCC("strf"))) ReadChunkArea(file, strf, format, formatSize);
  file.Seek(first);
  file.Ascend(strl);
  return true;
}
}  // namespace

// Returns 0 before touching the stream areas when "avih" is missing or shorter than 56 bytes; the
// 56 bytes pass through a local buffer, so aviHeader changes only on a full read.
int ReadAviHeaders(const std::string &path, uint8_t *bitmapHeader, uint8_t *waveFormat, uint8_t *aviHeader,
                   uint8_t *streamHeader1, uint8_t *streamHeader2) {
  TRiffFile file;
  if (!file.Open(path, rmRead)) return 0;
  TRiffChunk riff, hdrl, avih;
  if (!file.Descend(riff, nullptr, rfRiff, SnFourCC("AVI ")) || !file.Descend(hdrl, &riff, rfList, SnFourCC("hdrl")))
    return 0;
  const uint64_t first = file.Tell();
  if (!file.Descend(avih, &hdrl, rfChunk, SnFourCC("avih")) || avih.size < kAviHeaderSize) return 0;
  uint8_t main[kAviHeaderSize];
  if (file.Read(main, sizeof main) != ssize_t(sizeof main)) return 0;
  std::memcpy(aviHeader, main, sizeof main);
  std::memset(streamHeader1, 0, kStreamHeaderSize);
  std::memset(streamHeader2, 0, kStreamHeaderSize);
  std::memset(bitmapHeader, 0, kBitmapHeaderSize);
  // The whole wave area is cleared although at most 16 bytes are read into it, so any part the
  // second stream does not fill reads as zero.
  std::memset(waveFormat, 0, sizeof(TWaveFormat::bytes));
  // The stream lists follow "avih" in "hdrl"; one placed before it is found
  // as well.
  file.Seek(first);
  // The stream count sits at byte 24 of "avih". With a count of 1 only the first list is read and
  // the second stream's areas stay zero; the second list is read only when the first was found.
  const uint32_t streams = SnGetLE32(aviHeader + 24);
  if (streams >= 1 && ReadStreamList(file, hdrl, streamHeader1, bitmapHeader, kBitmapHeaderSize) && streams > 1)
    ReadStreamList(file, hdrl, streamHeader2, waveFormat, 16);
  return 1;
}

// ---- grid texts ------------------------------------------------------------

void AddInfoRow(const std::string &header, int row, CGridCtl *grid, const std::string &value) {
  // Does nothing without a grid or when InsertRow fails; the value always goes to column 0, the
  // main dialog's one value column.
  if (!grid || !grid->InsertRow(row, header)) return;
  grid->SetCellText(row, 0, value);
  grid->SetCellAlignment(row, 0, gaLeft);
  grid->ProtectCell(row, 0);
}

// With withHeader, a grid with column "Channel 1" and row "Minimum" holding "-3" gives "\tChannel
// 1\n" then "Minimum\t-3\n"; the leading TAB keeps each header above its cells. Without a grid the
// text is empty.
std::string GridToText(const CGridCtl *grid, bool withHeader) {
  std::string text;
  if (!grid) return text;
  const int columns = grid->ColumnCount();
  if (withHeader) {
    for (int c = 0; c < columns; ++c) text += "\t" + grid->ColumnHeaderText(c);
    text += "\n";
  }
  for (int r = 0; r < grid->RowCount(); ++r) {
    text += grid->RowHeaderText(r);
    for (int c = 0; c < columns; ++c) text += "\t" + grid->CellText(r, c);
    text += "\n";
  }
  return text;
}

// Without a clipboard nothing is copied, but the wait cursor is still restored.
void CopyGridToClipboard(bool withHeader, const CGridCtl *grid) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (QClipboard *clipboard = QApplication::clipboard())
    clipboard->setText(QString::fromStdString(GridToText(grid, withHeader)));
  QApplication::restoreOverrideCursor();
}

// ---- listings --------------------------------------------------------------

namespace {

// Little-endian field reads at a byte offset into a header area.
uint32_t U32(const uint8_t *area, size_t offset) { return SnGetLE32(area + offset); }
uint16_t U16(const uint8_t *area, size_t offset) { return SnGetLE16(area + offset); }

std::string Unsigned(uint32_t v) { return SnFormat("%u", v); }
std::string Signed(int32_t v) { return SnFormat("%d", v); }
std::string Hex32(uint32_t v) { return SnFormat("0x%08X", v); }

// The characters of a four-character code up to its first NUL. Bytes above
// 127 are taken as Latin-1; control characters show as "." so that a copied
// listing keeps one line per row.
std::string FourCCText(uint32_t code) {
  // Bytes are taken lowest first, which is their order in the file since the code was read
  // little-endian: bytes 'v','i','d','s' give 0x73646976 and the text "vids".
  QString text;
  for (int k = 0; k < 4; ++k) {
    const unsigned char c = uint8_t(code >> (8 * k));
    if (c == 0) break;
    text += c < 0x20 || c == 0x7F ? QChar('.') : QChar(c);
  }
  return text.toStdString();
}

// %04X pads to at least four hex digits; a full code such as "vids" shows all eight.
std::string FourCC(uint32_t code) { return FourCCText(code) + SnFormat(" (0x%04X)", code); }

// Appends rows at the caller's row counter, held by reference, so after a listing the caller's row
// points past the last added row.
class TRows {
public:
  TRows(const CDlgSnInspect &dlg, int &row) : grid(dlg.Grid()), row(row) {}
  void Add(const std::string &header, const std::string &value = std::string()) {
    AddInfoRow(header, row++, grid, value);
  }

private:
  CGridCtl *grid;
  int &row;
};

// The names of the compression values 0 to 3.
const char *const kCompressions[] = {"BI_RGB", "BI_RLE8", "BI_RLE4", "BI_BITFIELDS"};

// Width to compression; "Compression" shown by `compression`.
template <typename TCompression>
void ListBitmapFields(TRows &rows, const uint8_t *b, TCompression compression) {
  // Reads the BITMAPINFOHEADER layout from offset 4 on; width, height and the pixels-per-meter
  // values print as signed numbers.
  rows.Add("Width", Signed(int32_t(U32(b, 4))));
  rows.Add("Height", Signed(int32_t(U32(b, 8))));
  rows.Add("Planes", Unsigned(U16(b, 12)));
  rows.Add("Bit count", Unsigned(U16(b, 14)));
  rows.Add("Compression", compression(U32(b, 16)));
  rows.Add("Size image", Unsigned(U32(b, 20)));
  rows.Add("X pixels per meter", Signed(int32_t(U32(b, 24))));
  rows.Add("Y pixels per meter", Signed(int32_t(U32(b, 28))));
  rows.Add("Colors used", Unsigned(U32(b, 32)));
  rows.Add("Colors important", Unsigned(U32(b, 36)));
}

void ListStreamHeader(TRows &rows, const uint8_t *h) {
  rows.Add("AVIStreamHeader:");
  rows.Add("fccType", FourCC(U32(h, 0)));
  rows.Add("fccHandler", FourCC(U32(h, 4)));
  rows.Add("Flags", Hex32(U32(h, 8)));
  rows.Add("Priority", Unsigned(U16(h, 12)));
  rows.Add("Language", Unsigned(U16(h, 14)));
  rows.Add("InitialFrames", Unsigned(U32(h, 16)));
  const uint32_t scale = U32(h, 20), rate = U32(h, 24);
  // A zero scale shows 0.00 instead of dividing by zero; rate 30000 over scale 1001 shows "29.97
  // (30000/1001)".
  rows.Add("Frame rate", SnFormat("%.2f (%u/%u)", scale ? double(rate) / scale : 0.0, rate, scale));
  rows.Add("Start", Unsigned(U32(h, 28)));
  rows.Add("Length", Unsigned(U32(h, 32)));
  rows.Add("Suggested buffer size", Unsigned(U32(h, 36)));
  rows.Add("Quality", Unsigned(U32(h, 40)));
  rows.Add("Sample size", Unsigned(U32(h, 44)));
}

// Names the known tags after their hex value; any other tag shows as hex only.
std::string FormatTagText(uint16_t tag) {
  switch (tag) {
  case kWaveFormatPcm: return SnFormat("0x%04X (PCM)", tag);
  case kWaveFormatFloat: return SnFormat("0x%04X (IEEE_FLOAT)", tag);
  case 6: return SnFormat("0x%04X (8-bit ITU-T G.711 A-law)", tag);
  case 7: return SnFormat("0x%04X (8-bit ITU-T G.711 \u00b5-law)", tag);
  case kWaveFormatExtensible: return SnFormat("0x%04X (EXTENSIBLE)", tag);
  default: return SnFormat("0x%04X", tag);
  }
}

}  // namespace

void ListBitmapHeader(const CDlgSnInspect &dlg, int &row) {
  TRows rows(dlg, row);
  rows.Add("---  BITMAPINFOHEADER  ---");
  // A value below 4 is named from kCompressions, as "1 (BI_RLE8)"; the bound keeps the index
  // inside the table, and larger values print as hex.
  ListBitmapFields(rows, dlg.bitmapHeader, [](uint32_t c) {
    return c < 4 ? SnFormat("%u (%s)", c, kCompressions[c]) : SnFormat("0x%04X", c);
  });
}

void ListWaveFormat(const CDlgSnInspect &dlg, int &row) {
  TRows rows(dlg, row);
  const TWaveFormat &f = dlg.waveFormat;
  // Each extensible field is listed only when the extension size exceeds the count checked before
  // it.
  const unsigned extension = f.ExtensionSize();
  rows.Add(extension != 0 ? "WAVEFORMATEXTENSIBLE:" : "WAVEFORMATEX:");
  rows.Add("Format tag", FormatTagText(f.FormatTag()));
  rows.Add("Channels", Unsigned(f.Channels()));
  rows.Add("Samples per second", Unsigned(f.SamplesPerSec()));
  rows.Add("Avg. bytes per second", Unsigned(f.AvgBytesPerSec()));
  rows.Add("Block align", Unsigned(f.BlockAlign()));
  rows.Add("Bits per sample", Unsigned(f.BitsPerSample()));
  if (extension > 1) rows.Add("Valid bits per sample", Unsigned(f.ValidBits()));
  if (extension > 5) rows.Add("Channel mask", SnFormat("0x%04X", f.ChannelMask()));
  if (extension > 19) {
    const uint16_t sub = SnGetLE16(f.SubFormat());
    rows.Add("Subformat", sub == kWaveFormatPcm     ? SnFormat("0x%04X (PCM)", sub)
                          : sub == kWaveFormatFloat ? SnFormat("0x%04X (IEEE_FLOAT)", sub)
                                                    : SnFormat("0x%04X", sub));
  }
  rows.Add("DURATION:");
  // A header without channels has no sample count, and one without a rate
  // or a whole byte per sample no length: those values stay empty.
  const unsigned bits = f.BitsPerSample();
  // Bytes per sample round up to whole bytes: 12 bits count as 2, 20 as 3, anything above 32 as 8.
  // A 176400-byte data chunk with 2 channels of 16 bits gives 44100 samples per channel.
  const unsigned bytes = bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : bits <= 32 ? 4 : 8;
  rows.Add("Number of samples",
           f.Channels() ? SnFormat("%llu", static_cast<unsigned long long>(dlg.dataSize / f.Channels() / bytes))
                        : std::string());
  const uint16_t resolved = f.Resolved();
  // Only a PCM or float format, after Resolved, gets the sound length and time-code rows.
  if (resolved != kWaveFormatPcm && resolved != kWaveFormatFloat) return;
  const TSoundLength length = WaveSoundLength(f, dlg.dataSize);
  rows.Add("Sound length", length.valid ? FormatSoundLength(length) : std::string());
  // Time codes follow at the chosen frame rate and at 24 and 25 fps, empty when the length is not
  // valid.
  for (double rate : {dlg.frameRate, 24.0, 25.0})
    rows.Add(TimeCodeLabel(rate), length.valid ? FormatTimeCode(length, rate) : std::string());
}

// Lists every area whatever the stream count, so a stream the file lacks shows its zeroed header.
void ListAviHeaders(const CDlgSnInspect &dlg, int &row) {
  TRows rows(dlg, row);
  const uint8_t *a = dlg.aviHeader;
  rows.Add("MainAVIHeader:");
  rows.Add("Microsec. per frame", Unsigned(U32(a, 0)));
  rows.Add("Max. bytes per second", Unsigned(U32(a, 4)));
  rows.Add("Padding granularity", Unsigned(U32(a, 8)));
  rows.Add("Flags", Hex32(U32(a, 12)));
  rows.Add("Total frames", Unsigned(U32(a, 16)));
  rows.Add("Initial frames", Unsigned(U32(a, 20)));
  rows.Add("Streams", Unsigned(U32(a, 24)));
  rows.Add("Suggested buffer size", Unsigned(U32(a, 28)));
  rows.Add("Width", Unsigned(U32(a, 32)));
  rows.Add("Height", Unsigned(U32(a, 36)));
  ListStreamHeader(rows, dlg.streamHeader1);
  rows.Add("BITMAPINFOHEADER:");
  ListBitmapFields(rows, dlg.bitmapHeader, [](uint32_t c) {
    // Here a compression of 4 or more is a four-character code, shown as text and hex.
    return c < 4 ? SnFormat("%s (%u)", kCompressions[c], c) : FourCC(c);
  });
  ListStreamHeader(rows, dlg.streamHeader2);
  const uint8_t *w = dlg.waveFormat.bytes;
  rows.Add("WAVEFORMATEX:");
  rows.Add("Format tag", SnFormat("0x%04X", U16(w, 0)));
  rows.Add("Channels", Signed(int16_t(U16(w, 2))));
  rows.Add("Samples per second", Unsigned(U32(w, 4)));
  rows.Add("Avg. bytes per second", Unsigned(U32(w, 8)));
  rows.Add("Block align", Unsigned(U16(w, 12)));
  rows.Add("Bits per sample", Unsigned(U16(w, 14)));
}
