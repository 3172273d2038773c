#pragma once
// Starting Qt in a process of this suite.

#include <cstddef>
#include <functional>
#include <string>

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

// The application object of a dialog program (one whose windows run on its
// main thread), made as SnCreateApplication makes it, with the program's end
// tied to its display. Qt ends the process with abort() when its display
// goes away while it starts, and with exit() when the connection breaks
// later; exit() would run the libraries' exit-time clean-up under windows
// that are still open. While this object lives, neither happens:
// - until the program's first window is up, a display that goes away prints
//   `noDisplayLine` and ends the process with exit code 1 at once, as a
//   display that is missing from the start ends it;
// - once a window was up, the process ends with 1 at once after
//   `lostLine`, or after the line the loss action gives (SetLossAction).
// Qt does not survive allocations that fail: with an address-space limit in
// force, the construction throws std::bad_alloc (the program's main reports
// "Memory error!") unless the limit leaves the library `room` bytes on top
// of its threads' stacks. `room` 0 leaves that unchecked.
class CDialogApplication {
public:
  CDialogApplication(const char *platform, const char *noDisplayLine, const char *lostLine,
                     std::size_t room);
  ~CDialogApplication();  // the program ends as it chooses from here on
  CDialogApplication(const CDialogApplication &) = delete;
  CDialogApplication &operator=(const CDialogApplication &) = delete;

  // Run on the main thread when the display goes away, before the line is
  // printed, with the program's other threads still running: it lets go of
  // what must not be left to the end of the process (an audio stream) and
  // returns the line to print once a window was up (empty: `lostLine`).
  // Before the first window is up the no-display line is printed instead.
  void SetLossAction(std::function<std::string()> action);

  QApplication *app = nullptr;

private:
  void Disarm();
};

// Whether the address space left under the process's limit holds `room`
// bytes for the GUI library on top of a default-sized stack for each thread
// it may start; true when no limit is in force. Under a limit, the threads
// started from here on share one allocation arena, so that they take no
// address space beyond that count. Call it on the thread that starts the
// library, before any thread of it runs.
bool SnGuiRoomAvailable(std::size_t room);
