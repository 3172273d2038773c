// The statistics dialog: minimum, maximum, average and effective value of
// every measured channel as values, ratios of full scale, dB of full scale
// or voltages.

#include "gui/SnInspect/Inspect.h"

#include <cmath>
#include <cstring>

#include "framework/core/Numbers.h"
#include "platform/gui/Grid.h"
#include "platform/gui/WindowHelpers.h"

namespace {

const char *const kTemplateName = "DLGSTAT";

// Registers the statistics dialog's layout under kTemplateName; the constructor calls it for every
// dialog it makes.
void RegisterTemplate() {
  TDlgTemplate t;
  t.name = kTemplateName;
  t.caption = "WAV Statistics";
  t.cx = 224;
  t.cy = 188;
  t.controls = {
      {dcGrid, IDC_STATGRID, "", 8, 8, 208, 90, dsBorder},
      {dcRadioButton, IDC_VALUES, "Va&lues", 8, 104, 40, 10, dsGroup},
      {dcRadioButton, IDC_PERCENTAGE, "&Percentage", 8, 118, 56, 10},
      {dcRadioButton, IDC_DB, "d&B", 8, 132, 40, 10},
      {dcRadioButton, IDC_VOLTAGE, "&Voltage", 8, 146, 40, 10},
      {dcEdit, IDC_REFERENCE, "", 52, 144, 64, 14, dsRight | dsBorder},
      {dcPushButton, IDC_COPY, "&Copy", 176, 104, 40, 14},
      {dcPushButton, IDCANCEL, "Cancel", 96, 166, 40, 14},
  };
  RegisterDlgTemplate(t);
}

const char *const kRowNames[4] = {"Minimum", "Maximum", "Average", "Effective"};

// Picks the statistic a grid row shows, in kRowNames order: row 0 minimum, 1 maximum, 2 average,
// and 3 or any other row the effective value.
double RowValue(const TChannelStats &s, int row) {
  return row == 0 ? s.minimum : row == 1 ? s.maximum : row == 2 ? s.average : s.effective;
}

}  // namespace

// Values mode keeps the raw number and the other modes divide by full scale. With v = 16384 and
// fullScale 32768, Percentage shows the ratio 0.5000, dB shows 20 * log10(0.5) = -6.0206, and
// Voltage with reference 2.0 shows 1.0000.
std::string FormatStatisticsCell(TStatMode mode, double v, uint16_t formatTag, double fullScale, double reference) {
  double shown = v;
  switch (mode) {
  case smValues:
    // A PCM file in Values mode prints TruncatedValue as an integer; a float file uses the %lg
    // format below.
    if (formatTag == kWaveFormatPcm) return SnFormat("%ld", TruncatedValue(v));
    shown = v;
    break;
  case smPercentage: shown = v / fullScale; break;
  // A zero value gets the fixed text -999.9999 instead of the logarithm of zero; a negative value
  // is measured by its magnitude.
  case smDb: shown = v == 0 ? -999.9999 : 20 * std::log10(std::fabs(v) / fullScale); break;
  case smVoltage: shown = v / fullScale * reference; break;
  }
  // A zero shows without a sign, whichever sign the arithmetic gave it (a
  // negative reference voltage, a float file holding -0).
  if (shown == 0) shown = 0;
  return SnFormat(mode == smValues ? "%10.8lg" : "%10.4lf", shown);
}

// The dialog binds references to both arguments, so they must outlive it.
CDlgWAVStatistics::CDlgWAVStatistics(const TWaveFormat &f, const TWaveStatistics &s)
    : CDlgClass(kTemplateName), format(f), statistics(s) {
  RegisterTemplate();
}

CGridCtl *CDlgWAVStatistics::Grid() const { return GridCtl(GetDlgItem(IDC_STATGRID)); }

TStatMode CDlgWAVStatistics::Mode() const {
  if (IsDlgButtonChecked(IDC_VALUES)) return smValues;
  if (IsDlgButtonChecked(IDC_PERCENTAGE)) return smPercentage;
  if (IsDlgButtonChecked(IDC_DB)) return smDb;
  if (IsDlgButtonChecked(IDC_VOLTAGE)) return smVoltage;
  return smValues;
}

int CDlgWAVStatistics::OnInitDialog() {
  CenterWindow(hwnd);
  CGridCtl *grid = Grid();
  grid->SetRowHeaderWidth(80);
  // FillCells indexes statistics.channel by grid column, so this cap on the columns also bounds
  // that index.
  const int channels = std::min(statistics.count, kMaxStatChannels);
  for (int c = 0; c < channels; ++c) grid->SetColumnWidth(grid->AddColumn(SnFormat("Channel %d", c + 1)), 100);
  for (int r = 0; r < 4; ++r) grid->InsertRow(r, kRowNames[r]);
  SetDlgItemText(IDC_REFERENCE, "1.0");
  CheckDlgButton(IDC_VALUES, true);
  // OnCommand answers this id with FillCells; Mode then still reads Values, the only checked
  // button.
  Command(IDC_PERCENTAGE, BN_CLICKED);
  return 1;
}

void CDlgWAVStatistics::OnCommand(int id, int) {
  switch (id) {
  case IDCANCEL: EndDialog(IDCANCEL); break;
  case IDC_COPY: CopyGridToClipboard(true, Grid()); break;
  case IDC_VALUES:
  case IDC_PERCENTAGE:
  case IDC_DB:
  case IDC_VOLTAGE:
  // Any notification from the reference field refills the grid, so the voltages follow each edit;
  // the code argument is not looked at.
  case IDC_REFERENCE: FillCells(); break;
  default: break;
  }
}

void CDlgWAVStatistics::FillCells() {
  const TStatMode mode = Mode();
  // The reference is read from the first 14 characters of the field.
  char text[15] = {};
  // text is zero-filled and one byte longer than the copy, so it stays NUL-terminated when strncpy
  // cuts the field at 14 characters.
  std::strncpy(text, GetDlgItemText(IDC_REFERENCE).c_str(), 14);
  const double reference = SnStrToD(text);
  CGridCtl *grid = Grid();
  for (int r = 0; r < grid->RowCount(); ++r) {
    for (int c = 0; c < grid->ColumnCount(); ++c) {
      grid->SetCellText(r, c, FormatStatisticsCell(mode, RowValue(statistics.channel[c], r), format.FormatTag(),
                                                   statistics.fullScale, reference));
      grid->SetCellAlignment(r, c, gaRight);
      grid->ProtectCell(r, c);
    }
  }
}
