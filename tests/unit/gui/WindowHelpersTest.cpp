/*
 * Checks two window helpers against the primary screen's geometry: CenterWindow must centre a
 * widget without resizing it, and FillComboBox must replace a combo box's entries silently and
 * leave nothing selected.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>

#include "GuiTestApp.h"
#include "platform/gui/WindowHelpers.h"

TEST(WindowHelpers, CenterWindowKeepsTheSizeAndCentresOnTheScreen) {
  GuiTestApp();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The last size is wider than the screen, so the expected x falls left of the screen's edge; no
  // clamping is expected.
  for (const QSize size : {QSize(301, 155), QSize(40, 40), QSize(screen.width() + 100, 10)}) {
    QWidget w;
    w.resize(size);
    CenterWindow(&w);
    EXPECT_EQ(w.size(), size);
    // Integer halves: on a 1920-wide screen at x 0, width 301 gives 960 - 150 = 810.
    EXPECT_EQ(w.x(), screen.x() + screen.width() / 2 - size.width() / 2);
    EXPECT_EQ(w.y(), screen.y() + screen.height() / 2 - size.height() / 2);
  }
  CenterWindow(nullptr);  // no window: nothing happens
}

TEST(WindowHelpers, FillComboBoxReplacesTheEntriesWithoutSelectingOrNotifying) {
  GuiTestApp();
  QComboBox box;
  box.addItem("old");
  box.setCurrentIndex(0);
  QSignalSpy activated(&box, &QComboBox::activated);
  QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
  // The nullptr ends the list, so three entries are added.
  static const char *const rates[] = {"8000", "11025", "48000", nullptr};
  FillComboBox(&box, rates);
  ASSERT_EQ(box.count(), 3);
  EXPECT_EQ(box.itemText(0), "8000");
  EXPECT_EQ(box.itemText(2), "48000");
  // The old selection is dropped, not moved onto the new first entry.
  EXPECT_EQ(box.currentIndex(), -1);
  EXPECT_EQ(activated.count(), 0);
  EXPECT_EQ(changed.count(), 0);
  static const char *const none[] = {nullptr};
  FillComboBox(&box, none);
  EXPECT_EQ(box.count(), 0);
  QLabel notAList;
  FillComboBox(&notAList, rates);  // ignored
}
