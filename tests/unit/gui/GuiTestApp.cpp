/*
 * Shared GUI test setup: one offscreen QApplication made on first call, a screenshot directory,
 * and a device lookup by name.
 */
#include "GuiTestApp.h"

#include <QApplication>
#include <cstdlib>
#include <sys/stat.h>

#include "framework/AudioDevices.h"
#include "platform/gui/GuiApp.h"

QApplication *GuiTestApp() {
  static QApplication *app = [] {
    // Set before the application exists, which is when the platform is chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A user locale with its own decimal separator must not reach numbers.
    setenv("LC_ALL", "C.UTF-8", 1);
    return SnCreateApplication(SnGuiPlatform());
  }();
  return app;
}

const char *ArtefactDir() {
  static const char *dir = [] {
    const char *d = SN_BIN_DIR "/../artefacts";
    mkdir(d, 0755);
    return d;
  }();
  return dir;
}

int DeviceIndex(const std::string &name) {
  // Only indices 0 to 63 are searched.
  for (int i = 0; i < 64; ++i)
    if (GetDeviceName(i) == name) return i;
  return -1;
}
