#include "platform/gui/WindowHelpers.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QWidget>

void CenterWindow(QWidget *window) {
  if (!window) return;
  QScreen *screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  // Before the window is shown its frame is not known; its size is.
  const QSize size = window->isVisible() ? window->frameGeometry().size() : window->size();
  window->move(area.x() + area.width() / 2 - size.width() / 2,
               area.y() + area.height() / 2 - size.height() / 2);
}

void FillComboBox(QWidget *list, const char *const *strings) {
  auto *box = dynamic_cast<QComboBox *>(list);
  if (!box) return;
  // Qt selects the first entry added to an empty list; a dialog's list
  // starts without a selection, and filling it is no user's choice.
  const QSignalBlocker quiet(box);
  box->clear();
  for (const char *const *s = strings; s && *s; ++s) box->addItem(QString::fromUtf8(*s));
  box->setCurrentIndex(-1);
}
