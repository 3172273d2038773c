// The main dialog and the program entry.

#include "gui/SnInspect/Inspect.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "framework/core/Numbers.h"
#include "platform/gui/GuiApp.h"
#include "platform/gui/Grid.h"
#include "platform/gui/WindowHelpers.h"

namespace {

const char *const kTemplateName = "DLGSNINSPECT";

void RegisterTemplate() {
  TDlgTemplate t;
  t.name = kTemplateName;
  t.caption = "SnInspect";
  t.cx = 288;
  t.cy = 248;
  t.controls = {
      {dcGrid, IDC_INFOGRID, "", 8, 8, 272, 172, dsBorder},
      {dcPushButton, IDC_COPY, "&Copy", 240, 188, 40, 14},
      {dcPushButton, IDC_STATISTICS, "&Statistics", 240, 206, 40, 14},
      {dcStatic, IDC_STATUS, "STAT", 8, 209, 222, 8, dsCenter},
      {dcPushButton, IDCANCEL, "Cancel", 124, 227, 40, 14},
  };
  RegisterDlgTemplate(t);
}

// The window's icon: a page with a table on it.
QIcon InspectIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.fillRect(5, 2, 22, 28, Qt::white);
  p.setPen(Qt::black);
  p.drawRect(5, 2, 22, 28);
  p.setPen(QColor(0, 0, 160));
  for (int y = 8; y <= 24; y += 4) p.drawLine(8, y, 24, y);
  p.drawLine(14, 6, 14, 26);
  return QIcon(pixmap);
}

const char *const kUsage =
    "Displays basic information about AVI, WAV and BMP files.\n\n"
    "Usage:\tSnInspect  [-options] filename.avi\n\n"
    "options (for WAV files):\n"
    "\t-film\t23.976 fps (default)\n"
    "\t-pal\t25 fps\n"
    "\t-ntsc\t29.97 fps\n"
    "\t-fps:N\tset frame rate to N fps\n\n"
    "(build: Mar 29 2016)";

const char *const kNoDisplay =
    "SnInspect: no display to show the window on (DISPLAY is not set or does not answer).";
const char *const kDisplayLost = "SnInspect: the display was lost.";

// Address space the windows need once Qt starts, besides its threads'
// stacks: about 10 MiB on an X display with the statistics window open and
// its table copied, 2.5 MiB offscreen. The rest is the margin for what
// differs between machines (font caches, plugins).
constexpr std::size_t kWindowRoom = std::size_t(32) << 20;

}  // namespace

CDlgSnInspect::CDlgSnInspect(std::string name, double rate)
    : CDlgClass(kTemplateName), fileName(std::move(name)), frameRate(rate) {
  RegisterTemplate();
}

CGridCtl *CDlgSnInspect::Grid() const { return GridCtl(GetDlgItem(IDC_INFOGRID)); }

int CDlgSnInspect::OnInitDialog() {
  SetWindowIcon(InspectIcon());
  CenterWindow(hwnd);
  SetDlgItemText(IDC_STATUS, "");
  CGridCtl *grid = Grid();
  grid->SetRowHeaderWidth(120);
  grid->SetColumnWidth(grid->AddColumn("Value"), 120);
  AddInfoRow("File name", 0, grid, DisplayName(fileName));

  int row = 1;
  // Only a regular file is read: a named pipe or a device would block the
  // dialog or never end.
  std::error_code error;
  const bool regular = std::filesystem::is_regular_file(fileName, error);
  bool statistics = false;
  if (regular && ReadBitmapHeader(fileName, bitmapHeader)) {
    ListBitmapHeader(*this, row);
  } else if (regular && ReadWaveHeader(fileName, waveFormat, dataSize)) {
    ListWaveFormat(*this, row);
    const uint16_t resolved = waveFormat.Resolved();
    statistics = resolved == kWaveFormatPcm || resolved == kWaveFormatFloat;
  } else if (regular && ReadAviHeaders(fileName, bitmapHeader, waveFormat.bytes, aviHeader, streamHeader1,
                                       streamHeader2)) {
    ListAviHeaders(*this, row);
  } else {
    AddInfoRow("Format type", row++, grid, "Not an AVI file");
  }
  ShowDlgItem(IDC_STATISTICS, statistics);
  EnableDlgItem(IDC_STATISTICS, statistics);
  return 1;
}

void CDlgSnInspect::OnCommand(int id, int) {
  switch (id) {
  case IDCANCEL: EndDialog(IDCANCEL); break;
  case IDC_COPY: CopyGridToClipboard(false, Grid()); break;
  case IDC_STATISTICS: ShowStatistics(); break;
  default: break;
  }
}

void CDlgSnInspect::ShowStatistics() {
  // Only a listing that offers statistics runs the pass.
  QWidget *button = GetDlgItem(IDC_STATISTICS);
  if (!button || !button->isEnabled()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto progress = [this](int percent) {
    SetDlgItemText(IDC_STATUS, SnFormat("Calculating statistics (%d %%)", percent));
    // The pass runs on this thread: show the text now, not after the pass.
    if (QWidget *status = GetDlgItem(IDC_STATUS)) status->repaint();
  };
  progress(0);
  const int done = ComputeWaveStatistics(fileName, statistics, progress);
  SetDlgItemText(IDC_STATUS, "");
  QApplication::restoreOverrideCursor();
  if (!done) return;
  CDlgWAVStatistics dlg(waveFormat, statistics);
  dlg.DoModal(hwnd);
}

int RunSnInspect(int argc, char **argv) {
  const char *platform = SnGuiPlatform();
  if (!platform) {
    std::fprintf(stderr, "%s\n", kNoDisplay);
    return 1;
  }
  // A caller that runs Qt already (a test) keeps its application.
  std::optional<CDialogApplication> app;
  if (!QApplication::instance()) app.emplace(platform, kNoDisplay, kDisplayLost, kWindowRoom);
  TOptionList options;
  options.CollectOptions(argc, argv);
  const char *file = nullptr;
  for (int k = 1; k < argc && !file; ++k)
    if (argv[k][0] != '-') file = argv[k];
  if (!file) {
    SnMessageBox(nullptr, kUsage, "SnInspect", MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  auto dlg = std::make_unique<CDlgSnInspect>(file, options.SelectFrameRate());
  dlg->DoModal(nullptr);
  return 0;
}
