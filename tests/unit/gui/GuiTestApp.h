#pragma once
// One Qt application for all GUI tests, offscreen.

#include <string>

class QApplication;
QApplication *GuiTestApp();
// Directory for screenshots kept as test artefacts.
const char *ArtefactDir();
// Number of the audio device called `name`, or -1.
int DeviceIndex(const std::string &name);
