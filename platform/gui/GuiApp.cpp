#include "platform/gui/GuiApp.h"

#include <QApplication>
#include <QStyleFactory>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

bool XDisplayAnswers() {
  const char *display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  xcb_connection_t *c = xcb_connect(nullptr, nullptr);
  const bool ok = c && !xcb_connection_has_error(c);
  if (c) xcb_disconnect(c);
  return ok;
}

// Qt's warnings about fonts, locales or threads are not the tool's business;
// only a fatal message is passed on.
void QuietMessages(QtMsgType type, const QMessageLogContext &, const QString &msg) {
  if (type == QtFatalMsg) {
    std::fputs(msg.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
  }
}

}  // namespace

const char *SnGuiPlatform() {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) {
    if (std::strncmp(platform, "xcb", 3) == 0) return XDisplayAnswers() ? platform : nullptr;
    return platform;
  }
  return XDisplayAnswers() ? "xcb" : nullptr;
}

QApplication *SnCreateApplication(const char *platform) {
  // Qt keeps pointers to these for the application's lifetime.
  static int argc = 3;
  static char arg0[] = "sonitra", arg1[] = "-platform";
  static char arg2[64];
  std::snprintf(arg2, sizeof arg2, "%s", platform ? platform : "offscreen");
  static char *argv[] = {arg0, arg1, arg2, nullptr};
  argc = 3;
  qInstallMessageHandler(QuietMessages);
  auto *app = new QApplication(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (QStyle *style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
  return app;
}
