/*
 * Checks two parts of the dialog layer on one dialog built from a registered template: radio
 * buttons grouped by dsGroup, and the CGridCtl grid. CRadioDlg registers its template in its
 * constructor and records every OnCommand call, so user clicks can be compared with programmatic
 * CheckDlgButton calls. The grid case covers adding columns and rows, header and cell texts,
 * alignment, protection and calls outside the grid.
 */
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>
#include <utility>
#include <vector>

#include "GuiTestApp.h"
#include "platform/gui/DlgClass.h"
#include "platform/gui/Grid.h"

namespace {

enum { kGrid = 20, kA = 21, kB = 22, kC = 23, kD = 24, kE = 25 };

// Two radio groups (A B C, then D E after a group start) and a grid.
class CRadioDlg : public CDlgClass {
public:
  // The template is registered under templateName before Create looks it up; dsGroup on A and on D
  // starts a new group, so A B C and D E are separate.
  CRadioDlg() : CDlgClass("RADIOGRIDDLG") {
    TDlgTemplate t;
    t.name = templateName;
    t.caption = "Radio";
    t.cx = 200;
    t.cy = 160;
    t.controls = {
        {dcGrid, kGrid, "", 4, 4, 190, 60, dsBorder},
        {dcRadioButton, kA, "&A", 4, 70, 40, 10, dsGroup},
        {dcRadioButton, kB, "&B", 4, 82, 40, 10},
        {dcRadioButton, kC, "&C", 4, 94, 40, 10},
        {dcRadioButton, kD, "&D", 60, 70, 40, 10, dsGroup},
        {dcRadioButton, kE, "&E", 60, 82, 40, 10},
    };
    RegisterDlgTemplate(t);
  }
  std::vector<std::pair<int, int>> commands;

protected:
  // Every notification is kept in order as (id, code), so a click sequence can be compared
  // exactly.
  void OnCommand(int id, int code) override { commands.push_back({id, code}); }
};

void Click(CDlgClass &d, int id) {
  auto *b = static_cast<QRadioButton *>(d.GetDlgItem(id));
  // Clicked at x 4 so the click hits the indicator, not the label centre.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
}

}  // namespace

TEST(DlgClass, RadioButtonsFormGroupsThatADialogCanAlsoClear) {
  GuiTestApp();
  CRadioDlg dlg;
  ASSERT_NE(dlg.Create(), nullptr);
  Click(dlg, kA);
  Click(dlg, kD);
  // Clicking C unchecks A in its own group but leaves D in the other.
  Click(dlg, kC);
  EXPECT_FALSE(dlg.IsDlgButtonChecked(kA));
  EXPECT_TRUE(dlg.IsDlgButtonChecked(kC));
  EXPECT_TRUE(dlg.IsDlgButtonChecked(kD));  // the other group is untouched
  const std::vector<std::pair<int, int>> want = {{kA, BN_CLICKED}, {kD, BN_CLICKED}, {kC, BN_CLICKED}};
  EXPECT_EQ(dlg.commands, want);
  // A programmatic check sends no command; a group may end with none checked.
  dlg.CheckDlgButton(kB, true);
  EXPECT_FALSE(dlg.IsDlgButtonChecked(kC));
  dlg.CheckDlgButton(kB, false);
  for (int id : {kA, kB, kC}) EXPECT_FALSE(dlg.IsDlgButtonChecked(id)) << id;
  EXPECT_EQ(dlg.commands.size(), 3u);
  // ... and stays a group afterwards.
  Click(dlg, kA);
  Click(dlg, kB);
  EXPECT_FALSE(dlg.IsDlgButtonChecked(kA));
  EXPECT_TRUE(dlg.IsDlgButtonChecked(kB));
}

TEST(Grid, RowsColumnsCellsAndTheirTexts) {
  GuiTestApp();
  CRadioDlg dlg;
  ASSERT_NE(dlg.Create(), nullptr);
  // The radio button below shows GridCtl returning nullptr for a widget that is no grid.
  CGridCtl *grid = GridCtl(dlg.GetDlgItem(kGrid));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(GridCtl(dlg.GetDlgItem(kA)), nullptr);
  // AddColumn returns the new column's index.
  EXPECT_EQ(grid->AddColumn("Value"), 0);
  EXPECT_EQ(grid->AddColumn("Channel 2"), 1);
  grid->SetRowHeaderWidth(120);
  grid->SetColumnWidth(0, 100);
  grid->SetColumnWidth(1, 200);
  // Widths follow the font: never narrower here than the original's pixels.
  EXPECT_GE(grid->columnWidth(0), 100);
  EXPECT_NEAR(grid->columnWidth(1), 2 * grid->columnWidth(0), 1);
  // Positions 0 to RowCount are accepted: "second" at 0, "first" before it at 0, "third" at 2 as
  // the end; 4 past three rows and -1 are refused.
  EXPECT_TRUE(grid->InsertRow(0, "second"));
  EXPECT_TRUE(grid->InsertRow(0, "first"));
  EXPECT_TRUE(grid->InsertRow(2, "third"));
  EXPECT_FALSE(grid->InsertRow(4, "beyond"));
  EXPECT_FALSE(grid->InsertRow(-1, "before"));
  ASSERT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->ColumnCount(), 2);
  EXPECT_EQ(grid->RowHeaderText(0), "first");
  EXPECT_EQ(grid->RowHeaderText(2), "third");
  EXPECT_EQ(grid->ColumnHeaderText(1), "Channel 2");
  grid->SetCellText(1, 1, "µ-law");
  grid->SetCellAlignment(1, 1, gaRight);
  // Protecting a cell clears its editable flag.
  grid->ProtectCell(1, 1);
  EXPECT_EQ(grid->CellText(1, 1), "µ-law");
  EXPECT_EQ(grid->CellText(1, 0), "");  // never set
  EXPECT_EQ(grid->item(1, 1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_FALSE(grid->item(1, 1)->flags() & Qt::ItemIsEditable);
  // Outside the grid nothing happens and nothing is read.
  grid->SetCellText(3, 0, "x");
  grid->SetCellText(0, 2, "x");
  grid->ProtectCell(-1, 0);
  EXPECT_EQ(grid->CellText(3, 0), "");
  EXPECT_EQ(grid->RowHeaderText(5), "");
  EXPECT_EQ(grid->ColumnHeaderText(-1), "");
  EXPECT_EQ(grid->RowCount(), 3);
}
