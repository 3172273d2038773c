// The recorder's dialogs on real Qt widgets, offscreen and without an audio
// library: controls, texts, enable rules, meters, and the device dialog's
// lists, locks and Cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "tests/support/TempDir.h"
#include "framework/AudioDevices.h"
#include "gui/SnCapture/DlgDeviceParams.h"
#include "gui/SnCapture/DlgRecording.h"

namespace {

std::vector<std::string> boxes;
int RecordBox(QWidget *, const std::string &text, const std::string &caption, unsigned flags) {
  EXPECT_EQ(caption, "Error");
  EXPECT_EQ(flags & 0xF0, MB_ICONERROR);
  boxes.push_back(text);
  return IDOK;
}

class TCaptureGui : public ::testing::Test {
protected:
  void SetUp() override {
    GuiTestApp();
    boxes.clear();
    SetMessageBoxHook(RecordBox);
    ASSERT_FALSE(AudioLibraryReady());
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
  }
  void Settings(const std::string &text) { home.Write("SnCapture.ini", text); }
  TTempHome home;
  const std::string &dir = home.path;
};

class TTestRecording : public CDlgRecording {
public:
  using CDlgRecording::CDlgRecording;
  using CDlgRecording::OnCommand;
  using CDlgRecording::OnTimer;
  using CDlgRecording::SetMeterRanges;
};

QProgressBar *Bar(CDlgClass &d, int id) { return qobject_cast<QProgressBar *>(d.GetDlgItem(id)); }

}  // namespace

TEST(CaptureHelpers, NamesTimesAndMeterFloors) {
  const std::pair<const char *, const char *> names[] = {
      {"/rec/take.wav", "/rec/take"}, {"/rec.d/take", "/rec.d/take"}, {"take.x.wav", "take.x"},
      {"take", "take"}};
  for (const auto &n : names) EXPECT_EQ(RemoveExtension(n.first), n.second);
  const std::pair<double, const char *> times[] = {
      {3725.7, "01:02:05.7"}, {0, "00:00:00.0"}, {59.99, "00:00:59.9"}, {-1, "00:00:00.0"},
      {360000.5, "100:00:00.5"}};
  for (const auto &t : times) EXPECT_EQ(FormatRecordTime(t.first), t.second) << t.first;
  const std::pair<int16_t, int> floors[] = {{8, -42}, {4, -18}, {12, -60}, {16, -60}, {24, -60},
                                            {-32, -60}};
  for (const auto &f : floors) EXPECT_EQ(DbMeterFloor(f.first), f.second) << f.first;
}

TEST_F(TCaptureGui, MainDialogWithoutADevice) {
  Settings("[LastValues]\nFileRecord=" + dir + "/take.wav\nBitDepth=-32\nSampleRate=48000\n");
  TRecorderState state;
  TTestRecording d(state);
  d.LoadSettings();
  ASSERT_NE(d.Create(), nullptr);
  EXPECT_EQ(d.hwnd->windowTitle().toStdString(), "SnCapture");
  // The device is refused at once (no audio library): the box says why.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Invalid device.");
  EXPECT_FALSE(d.streamOpen);
  EXPECT_EQ(d.GetDlgItemText(IDC_DEVICEINFO), " / 48000 Hz / 32 bits (float) / 2 channels");
  EXPECT_EQ(d.GetDlgItemText(IDC_FILENAME), dir + "/take_0000.wav");
  EXPECT_EQ(d.GetDlgItemText(IDC_CHANNELMASK), "x0");
  EXPECT_EQ(d.GetDlgItemText(IDOK), "&Record");
  EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "Cancel");
  for (int id : {IDC_CHANNELMASK, IDC_LAYOUT, IDC_DEVICEINFO, IDC_FILENAME, IDC_RECORDTIME,
                 IDC_LOSTBUFFERS})
    EXPECT_FALSE(d.GetDlgItem(id)->isEnabled()) << id;
  auto *layout = qobject_cast<QComboBox *>(d.GetDlgItem(IDC_LAYOUT));
  ASSERT_EQ(layout->count(), 9);
  EXPECT_EQ(layout->currentIndex(), -1);
  EXPECT_EQ(layout->itemText(8).toStdString(),
            "FL + FR + FC + SUB + BL + BR + SL + SR   (3+2+2+SUB)");
  for (int k = 0; k < kMeterRows; ++k) {
    EXPECT_EQ(Bar(d, IDC_PEAKBAR + k)->value(), Bar(d, IDC_PEAKBAR + k)->minimum());
    EXPECT_EQ(Bar(d, IDC_EFFECTIVEBAR + k)->value(), 0);
  }
  // Without a stream the test tone does not stay on and Record does nothing.
  d.CheckDlgButton(IDC_TESTTONE, true);
  d.OnCommand(IDC_TESTTONE, BN_CLICKED);
  EXPECT_FALSE(d.IsDlgButtonChecked(IDC_TESTTONE));
  d.OnCommand(IDOK, BN_CLICKED);
  EXPECT_FALSE(d.recording);
  EXPECT_FALSE(std::filesystem::exists(dir + "/take_0001.wav"));
  d.hwnd->grab().save(QString(ArtefactDir()) + "/SnCapture_main.png");
  // Cancel takes the meter mode and ends the dialog.
  d.CheckDlgButton(IDC_LOGARITHMIC, true);
  d.OnCommand(IDCANCEL, BN_CLICKED);
  EXPECT_TRUE(d.useLogar);
  EXPECT_FALSE(d.hwnd->isVisible());
}

TEST_F(TCaptureGui, MaskLayoutAndRecordChecks) {
  Settings("[LastValues]\nNumberChannels=6\nChannelMask=63\n");
  TRecorderState state;
  TTestRecording d(state);
  d.LoadSettings();
  d.Create();
  boxes.clear();
  EXPECT_TRUE(d.GetDlgItem(IDC_CHANNELMASK)->isEnabled());
  EXPECT_TRUE(d.GetDlgItem(IDC_LAYOUT)->isEnabled());
  EXPECT_EQ(d.GetDlgItemText(IDC_CHANNELMASK), "x3F");
  const std::pair<int, const char *> rows[] = {{7, "x3F"}, {1, "x7"}, {8, "x63F"}, {0, ""}};
  for (const auto &r : rows) {
    d.SetComboSel(IDC_LAYOUT, r.first);
    d.OnCommand(IDC_LAYOUT, CBN_SELCHANGE);
    EXPECT_EQ(d.GetDlgItemText(IDC_CHANNELMASK), r.second) << r.first;
  }
  // Record's checks come before any file is made (the stream stands open
  // for the checks' sake only).
  d.streamOpen = true;
  const std::pair<const char *, const char *> records[] = {
      {"x7", "Channel mask does not comply with number of channels."},
      {"b111", "Channel mask does not comply with number of channels."},
      {"x3F", "Output file not defined."},
      {"63", "Output file not defined."},
      {"", "Output file not defined."},
      {"x0", "Output file not defined."}};
  for (const auto &r : records) {
    boxes.clear();
    d.SetDlgItemText(IDC_CHANNELMASK, r.first);
    d.OnCommand(IDOK, BN_CLICKED);
    ASSERT_EQ(boxes.size(), 1u) << r.first;
    EXPECT_EQ(boxes[0], r.second) << r.first;
  }
  EXPECT_EQ(d.channelMask, 0u);  // from the last text, "x0"
  d.streamOpen = false;
}

TEST_F(TCaptureGui, MeterRangesAndReadings) {
  TRecorderState state;
  ASSERT_EQ(PrepareRecorder(state, 48000, 2, 16), 0);
  TTestRecording d(state);
  d.LoadSettings();
  d.Create();
  const struct {
    int16_t depth;
    bool valid, dB;
    int lower, upper;
  } cases[] = {{8, true, true, -42, 0},   {16, true, true, -60, 0}, {-32, true, true, -60, 0},
               {24, true, false, 0, 255}, {8, false, true, 0, 255}};
  for (const auto &c : cases) {
    d.bitDepth = c.depth;
    d.formatValid = c.valid;
    d.useLogar = c.dB;
    d.SetMeterRanges();
    for (int k = 0; k < kMeterRows; ++k) {
      EXPECT_EQ(Bar(d, IDC_PEAKBAR + k)->minimum(), c.lower) << c.depth;
      EXPECT_EQ(Bar(d, IDC_EFFECTIVEBAR + k)->maximum(), c.upper) << c.depth;
      EXPECT_EQ(Bar(d, IDC_PEAKBAR + k)->value(), c.lower) << "parked";
    }
  }
  // Readings of a 16-bit stream: channel 0 at half scale, channel 1 silent.
  d.bitDepth = 16;
  d.formatValid = true;
  state.rmsLevels.Set(0, 32767 / 2.0);
  state.peakLevels.Set(0, 32767);
  d.useLogar = true;
  d.SetMeterRanges();
  d.OnTimer(IDT_METERS);
  EXPECT_EQ(d.GetDlgItemText(IDC_EFFECTIVETEXT), "-6.0");
  EXPECT_EQ(Bar(d, IDC_EFFECTIVEBAR)->value(), -6);
  EXPECT_EQ(d.GetDlgItemText(IDC_PEAKTEXT), "0.0");
  EXPECT_EQ(d.GetDlgItemText(IDC_PEAKTEXT + 1), "-----");
  EXPECT_EQ(Bar(d, IDC_PEAKBAR + 1)->value(), -60);  // -200, held at the bottom
  EXPECT_EQ(d.GetDlgItemText(IDC_PEAKTEXT + 7), "-----");  // beyond the channel count
  d.useLogar = false;
  d.SetMeterRanges();
  d.OnTimer(IDT_METERS);
  EXPECT_EQ(d.GetDlgItemText(IDC_EFFECTIVETEXT), "16383.5");
  EXPECT_EQ(Bar(d, IDC_EFFECTIVEBAR)->value(), 127);
  EXPECT_EQ(Bar(d, IDC_PEAKBAR)->value(), 255);
  EXPECT_EQ(d.GetDlgItemText(IDC_PEAKTEXT + 1), "0.0");
  d.hwnd->grab().save(QString(ArtefactDir()) + "/SnCapture_meters.png");
  d.formatValid = false;
}

TEST_F(TCaptureGui, DeviceDialogListsAndLocks) {
  TDeviceParams p;
  p.deviceIndex = 2;
  p.sampleRate = 192000;
  p.bitDepth = -32;
  p.channels = 6;
  p.lockRate = 1;
  p.lockBits = 1;
  CDlgDeviceParams d(p);
  ASSERT_NE(d.Create(), nullptr);
  EXPECT_EQ(d.hwnd->windowTitle().toStdString(), "Audio Parameters");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "PortAudio not initialized.");
  auto *devices = qobject_cast<QComboBox *>(d.GetDlgItem(IDC_PADEVICE));
  auto *rates = qobject_cast<QComboBox *>(d.GetDlgItem(IDC_PASAMPLERATE));
  auto *depths = qobject_cast<QComboBox *>(d.GetDlgItem(IDC_PABITDEPTH));
  auto *counts = qobject_cast<QComboBox *>(d.GetDlgItem(IDC_PACHANNELS));
  EXPECT_EQ(devices->count(), 0);
  EXPECT_EQ(devices->currentIndex(), -1);
  ASSERT_EQ(rates->count(), 11);
  EXPECT_EQ(rates->itemText(10).toStdString(), "96000");
  EXPECT_EQ(rates->currentIndex(), -1);  // 192000 is not in the list
  EXPECT_EQ(depths->currentText().toStdString(), "32 float");
  EXPECT_EQ(counts->currentText().toStdString(), "6");
  EXPECT_EQ(counts->itemText(0).toStdString(), "1 (mono)");
  auto *header = qobject_cast<QTreeWidget *>(d.GetDlgItem(IDC_PAPROPERTIES))->headerItem();
  EXPECT_EQ(header->text(0).toStdString(), "Parameter");
  EXPECT_EQ(header->text(1).toStdString(), "Value");
  EXPECT_EQ(d.GetListRowCount(IDC_PAPROPERTIES), 0);
  // Locked lists are greyed with their labels; the free one is not.
  EXPECT_FALSE(rates->isEnabled());
  EXPECT_FALSE(d.GetDlgItem(IDC_PASAMPLERATELABEL)->isEnabled());
  EXPECT_FALSE(depths->isEnabled());
  EXPECT_FALSE(d.GetDlgItem(IDC_PABITDEPTHLABEL)->isEnabled());
  EXPECT_TRUE(counts->isEnabled());
  EXPECT_TRUE(d.GetDlgItem(IDC_PACHANNELSLABEL)->isEnabled());
  d.hwnd->grab().save(QString(ArtefactDir()) + "/SnCapture_device.png");
  // OK: no device gives -1, the rate without a selection the first entry.
  d.Command(IDOK, BN_CLICKED);
  EXPECT_EQ(d.params.deviceIndex, -1);
  EXPECT_EQ(d.params.sampleRate, 8000u);
  EXPECT_EQ(d.params.bitDepth, -32);
  EXPECT_EQ(d.params.channels, 6);
}

TEST_F(TCaptureGui, DeviceDialogOkAndCancel) {
  TDeviceParams p;
  p.deviceIndex = 0;
  p.sampleRate = 44100;
  p.bitDepth = 24;
  p.channels = 2;
  const TDeviceParams before = p;
  // The dialog is modal: its answer is scheduled before it opens.
  auto answer = [](int key) {
    QTimer::singleShot(50, [key] {
      if (QWidget *w = QApplication::activeModalWidget()) {
        auto *d = qobject_cast<QDialog *>(w);
        if (key == IDCANCEL) d->reject();  // Escape and the close box do the same
        else d->accept();
      }
    });
  };
  answer(IDCANCEL);
  EXPECT_FALSE(RunDeviceParamsDialog(p));
  EXPECT_EQ(p.sampleRate, before.sampleRate);
  EXPECT_EQ(p.deviceIndex, 0);
  answer(IDOK);
  EXPECT_TRUE(RunDeviceParamsDialog(p));
  EXPECT_EQ(p.deviceIndex, -1);  // no device list without the library
  EXPECT_EQ(p.sampleRate, 44100u);
  EXPECT_EQ(p.bitDepth, 24);
  EXPECT_EQ(p.channels, 2);
}

TEST_F(TCaptureGui, LayoutListActsOnAChoiceOnly) {
  Settings("[LastValues]\nNumberChannels=6\nChannelMask=63\n");
  TRecorderState state;
  TTestRecording d(state);
  d.LoadSettings();
  d.Create();
  auto *layout = qobject_cast<QComboBox *>(d.GetDlgItem(IDC_LAYOUT));
  ASSERT_TRUE(layout->isEnabled());
  ASSERT_EQ(layout->currentIndex(), -1);
  // Entering the list and leaving it without a choice: by the mouse, which
  // opens it, then Escape; by the keyboard, the focus passing through it;
  // and any notification it sends while no row is chosen.
  QTest::mouseClick(layout, Qt::LeftButton);
  QWidget *popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(popup, Qt::Key_Escape);
  d.SetDlgItemFocus(IDC_CHANNELMASK);
  QTest::keyClick(d.GetDlgItem(IDC_CHANNELMASK), Qt::Key_Tab);
  QTest::keyClick(layout, Qt::Key_Tab);
  for (int code : {CBN_SELCHANGE, BN_CLICKED, EN_CHANGE}) d.OnCommand(IDC_LAYOUT, code);
  EXPECT_EQ(layout->currentIndex(), -1);
  EXPECT_EQ(d.GetDlgItemText(IDC_CHANNELMASK), "x3F");
  // A row chosen by the keyboard writes its mask; the empty row empties it.
  layout->setFocus();
  QTest::keyClick(layout, Qt::Key_End);
  EXPECT_EQ(d.GetDlgItemText(IDC_CHANNELMASK), "x63F");
  QTest::keyClick(layout, Qt::Key_Up);
  EXPECT_EQ(d.GetDlgItemText(IDC_CHANNELMASK), "x3F");
  QTest::keyClick(layout, Qt::Key_Home);
  EXPECT_EQ(d.GetDlgItemText(IDC_CHANNELMASK), "");
  // Only a change of the choice acts: another notification leaves a mask
  // typed since alone.
  d.SetDlgItemText(IDC_CHANNELMASK, "x3F");
  d.OnCommand(IDC_LAYOUT, BN_CLICKED);
  EXPECT_EQ(d.GetDlgItemText(IDC_CHANNELMASK), "x3F");
}

TEST_F(TCaptureGui, FileDialogTakesAnExistingNameWithoutAQuestion) {
  // The chosen name is only the base of new numbered files, which never
  // replace one: choosing a name that exists asks nothing and changes it not.
  std::ofstream(dir + "/take.wav") << "keep";
  Settings("[LastValues]\nFileRecord=" + dir + "/old.wav\n");
  TRecorderState state;
  TTestRecording d(state);
  d.LoadSettings();
  d.Create();
  bool chosen = false, asked = false;
  // The real file dialog, answered as a user would: the existing name, then
  // Save; a question about replacing it is counted and answered No.
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto *box = qobject_cast<QMessageBox *>(w)) {
        asked = true;
        box->reject();
        return;
      }
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *files = qobject_cast<QFileDialog *>(w);
      if (!files || !files->isVisible()) continue;
      if (chosen) {
        files->reject();
      } else {
        chosen = true;
        EXPECT_EQ(files->windowTitle().toStdString(), "Record Wave File");
        files->selectFile(QString::fromStdString(dir + "/take.wav"));
        // Save, outside this handler, so that a question it asks is seen.
        QTimer::singleShot(0, files, [files] { static_cast<QDialog *>(files)->accept(); });
      }
      return;
    }
  });
  user.start(20);
  d.OnCommand(IDC_FILE, BN_CLICKED);
  user.stop();
  EXPECT_TRUE(chosen);
  EXPECT_FALSE(asked);
  EXPECT_EQ(d.basePath, dir + "/take");
  EXPECT_EQ(d.GetDlgItemText(IDC_FILENAME), dir + "/take_0000.wav");
  std::ifstream kept(dir + "/take.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}
