#pragma once
// SnInspect: shows the header fields of a BMP, WAVE or AVI file in a grid,
// copies them as text, and shows per-channel statistics of PCM and float
// WAVE files.

#include <cstdint>
#include <string>

#include "platform/gui/DlgClass.h"
#include "utilities/common/WaveInfo.h"

class CGridCtl;

// Control ids of both dialogs.
constexpr int IDC_INFOGRID = 1010;
constexpr int IDC_STATUS = 1011;
constexpr int IDC_STATISTICS = 1012;
constexpr int IDC_COPY = 1013;
constexpr int IDC_STATGRID = 1014;
constexpr int IDC_VALUES = 1015;
constexpr int IDC_PERCENTAGE = 1016;
constexpr int IDC_DB = 1017;
constexpr int IDC_VOLTAGE = 1018;
constexpr int IDC_REFERENCE = 1019;

// ---- headers ---------------------------------------------------------------

// Sizes of the header areas: "avih", the first 48 bytes of an "strh" (in a
// 64-byte area), a BITMAPINFOHEADER (or an AVI video "strf").
constexpr size_t kAviHeaderSize = 56;
constexpr size_t kStreamHeaderSize = 64;
constexpr size_t kStreamHeaderRead = 48;
constexpr size_t kBitmapHeaderSize = 40;

// 1 when the file is a RIFF "AVI " file whose "LIST" "hdrl" holds an "avih"
// of at least 56 bytes (read into `aviHeader`), else 0. The stream areas are
// zeroed first; the first two "LIST" "strl" of "hdrl" fill them as far as
// the stream count of "avih" asks: their "strh" (48 bytes when it has that
// many) and "strf" (40 bytes from the first stream, 16 from the second, when
// it has that many). Every read stays inside its chunk and the file.
int ReadAviHeaders(const std::string &path, uint8_t *bitmapHeader, uint8_t *waveFormat, uint8_t *aviHeader,
                   uint8_t *streamHeader1, uint8_t *streamHeader2);

// 1 when the file begins with a 14-byte header starting "BM" followed by 40
// more bytes (copied into `bitmapHeader`), else 0.
int ReadBitmapHeader(const std::string &path, uint8_t *bitmapHeader);

// ---- grid texts ------------------------------------------------------------

// Inserts a row with a header text at `row` and sets its value cell
// (left-aligned, protected).
void AddInfoRow(const std::string &header, int row, CGridCtl *grid, const std::string &value);

// The grid as text: with a header line, a TAB and the header text of each
// column, then LF; then for each row its header text, a TAB and the text of
// each cell, then LF.
std::string GridToText(const CGridCtl *grid, bool withHeader);
// Puts GridToText on the clipboard (UTF-8 text), under the wait cursor.
void CopyGridToClipboard(bool withHeader, const CGridCtl *grid);

// ---- main dialog -----------------------------------------------------------

class CDlgSnInspect : public CDlgClass {
public:
  CDlgSnInspect(std::string fileName, double frameRate);

  std::string fileName;
  double frameRate;
  uint8_t aviHeader[kAviHeaderSize] = {};
  uint8_t streamHeader1[kStreamHeaderSize] = {};
  uint8_t streamHeader2[kStreamHeaderSize] = {};
  uint8_t bitmapHeader[kBitmapHeaderSize] = {};
  TWaveFormat waveFormat;  // or the second AVI stream's 16-byte "strf"
  uint64_t dataSize = 0;
  TWaveStatistics statistics;

  CGridCtl *Grid() const;

protected:
  int OnInitDialog() override;
  void OnCommand(int id, int code) override;

private:
  void ShowStatistics();
};

// The rows of each file type, appended at `row`, which moves past them.
void ListBitmapHeader(const CDlgSnInspect &dlg, int &row);
void ListWaveFormat(const CDlgSnInspect &dlg, int &row);
void ListAviHeaders(const CDlgSnInspect &dlg, int &row);

// ---- statistics dialog -----------------------------------------------------

enum TStatMode { smValues, smPercentage, smDb, smVoltage };

// The text of one statistics cell: value `v` of a file with format tag
// `formatTag` and full scale `fullScale` in `mode`, with the reference
// voltage `reference` for smVoltage.
std::string FormatStatisticsCell(TStatMode mode, double v, uint16_t formatTag, double fullScale, double reference);

class CDlgWAVStatistics : public CDlgClass {
public:
  CDlgWAVStatistics(const TWaveFormat &format, const TWaveStatistics &statistics);

  const TWaveFormat &format;
  const TWaveStatistics &statistics;

  CGridCtl *Grid() const;
  // The mode of the checked radio button (Values when none is checked).
  TStatMode Mode() const;

protected:
  int OnInitDialog() override;
  void OnCommand(int id, int code) override;

private:
  void FillCells();
};

// The program: the usage box without a file name, else the main dialog.
// Returns the exit code.
int RunSnInspect(int argc, char **argv);
