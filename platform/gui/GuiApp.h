#pragma once
// Starting Qt in a process of this suite.

class QApplication;

// The platform Qt can show windows on: the value of QT_QPA_PLATFORM when it
// is set, else "xcb" when an X display answers; null when there is no
// display at all (Qt would abort the process if it were started then).
const char *SnGuiPlatform();

// Creates the application object on the calling thread for `platform`.
// Qt's own diagnostics are kept off standard error, and the numeric locale
// is set back to "C" (Qt sets the process locale from the environment), so
// numbers in text stay independent of the user's locale.
QApplication *SnCreateApplication(const char *platform);
