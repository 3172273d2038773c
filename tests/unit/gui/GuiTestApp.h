#pragma once
// One Qt application for all GUI tests, offscreen.

class QApplication;
QApplication *GuiTestApp();
// Directory for screenshots kept as test artefacts.
const char *ArtefactDir();
