#pragma once
// One Qt application for all GUI tests, offscreen.

#include <QApplication>
#include <chrono>
#include <string>
#include <thread>

QApplication *GuiTestApp();
// Directory for screenshots kept as test artefacts.
const char *ArtefactDir();
// Number of the audio device called `name`, or -1.
int DeviceIndex(const std::string &name);

// Runs the event loop until `done` holds or `limit` seconds passed.
template <class F> bool PumpUntil(F done, double limit) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
