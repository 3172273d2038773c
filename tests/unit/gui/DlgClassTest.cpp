/*
 * Tests CDlgClass through a small dialog, with no sound device involved. RegisterTestTemplate
 * describes a dialog with one control of each of five kinds. CTestDlg records every command it
 * receives and ends only from its own timer, so each test can drive the dialog and then compare
 * the recorded (id, code) pairs. Each test calls GuiTestApp first. The hook tests reset their hook
 * to nullptr so later code shows real boxes again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <clocale>
#include <utility>
#include <vector>

#include "GuiTestApp.h"
#include "platform/gui/DlgClass.h"
#include "platform/gui/GuiApp.h"

namespace {

// Control ids used in the template and by the tests.
enum { kEdit = 10, kCheck = 11, kButton = 12, kBar = 13, kCombo = 14 };

void RegisterTestTemplate() {
  TDlgTemplate t;
  t.name = "TESTDLG";
  t.caption = "Test";
  t.cx = 200;
  t.cy = 100;
  // Only the edit has dsBorder; the combo's height of 60 includes room for its list.
  t.controls = {
      {dcEdit, kEdit, "", 4, 4, 80, 14, dsBorder},
      {dcCheckBox, kCheck, "Check", 4, 22, 80, 10},
      {dcPushButton, kButton, "Button", 4, 36, 60, 14},
      {dcProgressBar, kBar, "", 4, 54, 120, 14},
      {dcComboBox, kCombo, "", 4, 72, 80, 60},
  };
  RegisterDlgTemplate(t);
}

// Records every command; ends the dialog only when told.
class CTestDlg : public CDlgClass {
public:
  // The base constructor only stores the name; the template is registered here, before Create or
  // DoModal looks it up.
  CTestDlg() : CDlgClass("TESTDLG") { RegisterTestTemplate(); }
  std::vector<std::pair<int, int>> commands;
  int ticks = 0;
  int endOnTick = 0;

protected:
  int OnInitDialog() override {
    AddComboString(kCombo, "one");
    AddComboString(kCombo, "two");
    // Timer 7 starts only when a test asks for it, so the other tests get no ticks.
    if (endOnTick) SetTimer(7, 5);
    return 1;
  }
  // Records the command without calling EndDialog, so no way of closing ends the dialog by itself.
  void OnCommand(int id, int code) override { commands.push_back({id, code}); }
  void OnTimer(int id) override {
    // With endOnTick 3 the third tick ends the dialog and DoModal returns 42.
    if (id == 7 && ++ticks == endOnTick) EndDialog(42);
  }
};

}  // namespace

TEST(DlgClass, EveryWayOfClosingIsCancel) {
  GuiTestApp();
  CTestDlg dlg;
  ASSERT_NE(dlg.Create(), nullptr);
  // Escape and the window's close both arrive as IDCANCEL, Return as IDOK.
  QTest::keyClick(dlg.hwnd, Qt::Key_Escape);
  dlg.hwnd->close();
  QTest::keyClick(dlg.hwnd, Qt::Key_Return);
  const std::vector<std::pair<int, int>> want = {{IDCANCEL, BN_CLICKED}, {IDCANCEL, BN_CLICKED},
                                                 {IDOK, BN_CLICKED}};
  EXPECT_EQ(dlg.commands, want);
  // The handler did not end the dialog, so it is still there.
  EXPECT_TRUE(dlg.hwnd->isVisible());
}

TEST(DlgClass, NotificationsArriveAsCommands) {
  GuiTestApp();
  CTestDlg dlg;
  ASSERT_NE(dlg.Create(), nullptr);
  QTest::mouseClick(static_cast<QPushButton *>(dlg.GetDlgItem(kButton)), Qt::LeftButton);
  auto *check = static_cast<QCheckBox *>(dlg.GetDlgItem(kCheck));
  // The click lands at x = 5, mid height, on the box's indicator.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
  // Two keystrokes give two EN_CHANGE commands, one per character.
  QTest::keyClicks(static_cast<QLineEdit *>(dlg.GetDlgItem(kEdit)), "ab");
  auto *combo = static_cast<QComboBox *>(dlg.GetDlgItem(kCombo));
  EXPECT_EQ(dlg.GetComboSel(kCombo), -1);  // no selection at the start
  combo->setFocus();
  // From no selection, Down selects row 0 and sends one CBN_SELCHANGE.
  QTest::keyClick(combo, Qt::Key_Down);
  const std::vector<std::pair<int, int>> want = {{kButton, BN_CLICKED}, {kCheck, BN_CLICKED},
                                                 {kEdit, EN_CHANGE},    {kEdit, EN_CHANGE},
                                                 {kCombo, CBN_SELCHANGE}};
  EXPECT_EQ(dlg.commands, want);
  EXPECT_TRUE(dlg.IsDlgButtonChecked(kCheck));
  EXPECT_EQ(dlg.GetDlgItemText(kEdit), "ab");
  EXPECT_EQ(dlg.GetComboSel(kCombo), 0);
  // Row 5 does not exist among the two items, so the combo ends with no selection.
  dlg.SetComboSel(kCombo, 5);
  EXPECT_EQ(dlg.GetComboSel(kCombo), -1);
  // Absent controls are ignored.
  EXPECT_EQ(dlg.GetDlgItem(999), nullptr);
  dlg.SetDlgItemText(999, "x");
  EXPECT_EQ(dlg.GetDlgItemText(999), "");
}

TEST(DlgClass, ProgressBarsClampToTheirRange) {
  GuiTestApp();
  CTestDlg dlg;
  ASSERT_NE(dlg.Create(), nullptr);
  auto *bar = static_cast<QProgressBar *>(dlg.GetDlgItem(kBar));
  // With range -60..0, -200 clamps to -60, 7 clamps to 0 and -12 stays.
  dlg.SetProgressRange(kBar, -60, 0);
  dlg.SetProgressPos(kBar, -200);
  EXPECT_EQ(bar->value(), -60);
  dlg.SetProgressPos(kBar, 7);
  EXPECT_EQ(bar->value(), 0);
  dlg.SetProgressPos(kBar, -12);
  EXPECT_EQ(bar->value(), -12);
}

TEST(DlgClass, ModalDialogEndsFromItsTimer) {
  GuiTestApp();
  CTestDlg dlg;
  dlg.endOnTick = 3;
  EXPECT_EQ(dlg.DoModal(), 42);
  EXPECT_EQ(dlg.ticks, 3);
  // An unregistered template makes DoModal return -1 and Create nullptr.
  CDlgClass missing("NO_SUCH_TEMPLATE");
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_EQ(missing.Create(), nullptr);
}

TEST(DlgClass, MessageBoxesAndSaveDialogGoThroughHooks) {
  GuiTestApp();
  // Static, so the lambda can write it without a capture.
  static std::string seen;
  SetMessageBoxHook([](QWidget *, const std::string &text, const std::string &caption,
                       unsigned flags) {
    seen = caption + ":" + text + ":" + std::to_string(flags);
    return IDNO;
  });
  EXPECT_EQ(SnMessageBox(nullptr, "Really?", "Error", MB_YESNO | MB_ICONERROR), IDNO);
  // The hook gets the caption, the text and the flags unchanged, the flags shown as their combined
  // number.
  EXPECT_EQ(seen, "Error:Really?:20");
  SetMessageBoxHook(nullptr);
  // Appending ".wav" and returning true stands for a user who accepted the save dialog.
  SetSaveFileHook([](QWidget *, const std::string &, const std::string &, std::string &path) {
    path += ".wav";
    return true;
  });
  std::string path = "take1";
  EXPECT_TRUE(SnGetSaveFileName(nullptr, "Save", "*.wav", path));
  EXPECT_EQ(path, "take1.wav");
  SetSaveFileHook(nullptr);
}

TEST(GuiApp, NumericLocaleStaysC) {
  GuiTestApp();
  // A C numeric locale keeps '.' as the decimal point in texts such as the "0.5" peak.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(SnGuiPlatform(), "offscreen");
}
