// The entry points of the VU-meter plugin. The window runs on a thread of
// its own with its own Qt application; it is ended cooperatively and the
// thread joined, never killed (a stuck one is let go).
//
// The window must never cost the tool its run: no exception leaves an entry
// point (it would end the process at the C boundary), and a window whose
// display goes away (the X server ends, the window is killed) is let go
// while the tool runs on. The GUI library ends the process with exit() from
// the window's thread when its display connection breaks; that thread is
// stopped for good inside exit(), before any of the process's exit-time
// clean-up, and the tool's own end (which never returns through exit()
// after a window was shown) finishes the output as usual.

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unistd.h>

#include "framework/vumeter/DlgMonitor.h"
#include "platform/gui/GuiApp.h"

struct TVuWindow {
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;  // the thread's work is done: it can be joined
  bool lost = false;   // the thread is held for good: it is let go
};

namespace {

// How long Stop waits for the window to close; it takes some milliseconds.
// A window's thread that needs longer is stuck (the GUI library can wait
// for good for a helper thread the system refused it) and is let go.
constexpr std::chrono::seconds kStopWait{2};

void Settle(TVuWindow *window, bool lost) {
  {
    std::lock_guard<std::mutex> hold(window->lock);
    (lost ? window->lost : window->ended) = true;
  }
  window->changed.notify_all();
}

// Armed while the window's thread runs its window. exit() runs the calling
// thread's thread-local destructors first, ahead of every exit-time handler;
// when that happens while armed, the GUI library is ending the process
// because the window lost its display. The thread then says so, hands the
// window back and waits for the end of the process, which the tool brings
// when its work is done.
struct TExitTrap {
  TVuWindow *window = nullptr;
  ~TExitTrap() {
    TVuWindow *w = window;
    if (!w) return;
    window = nullptr;
    std::fflush(stdout);
    std::fputs("***  The VU-meter window lost its display; running on without it.\n", stderr);
    Settle(w, true);
    for (;;) pause();
  }
};

void ShowWindow(TVuWindow *window, const char *platform, const TVuShare *share,
                const std::string &title, int useLog) {
  QApplication *app = SnCreateApplication(platform);
  {
    CDlgMonitor dialog(share);
    dialog.logarithmic = useLog;
    dialog.SetTitle(title.c_str());
    // The owner's request to close: the window goes without a word; the
    // user's own closing (Cancel) stops the meters first.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (window->stop.load(std::memory_order_acquire)) dialog.EndDialog(0);
    });
    poll.start();
    if (!window->stop.load(std::memory_order_acquire)) dialog.DoModal(nullptr);
  }
  delete app;
}

void RunWindow(TVuWindow *window, const char *platform, const TVuShare *share, std::string title,
               int useLog) {
  thread_local TExitTrap trap;
  trap.window = window;
  // A window that cannot be made (no memory, no thread for the GUI
  // library) is no reason to end the tool.
  try {
    ShowWindow(window, platform, share, title, useLog);
  } catch (...) {
  }
  trap.window = nullptr;
  Settle(window, false);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int SnVuMeterStart(const TVuShare *share,
                                                                     const char *title, int useLog,
                                                                     TVuWindow **window) {
  *window = nullptr;
  TVuWindow *w = nullptr;
  try {
    const char *platform = SnGuiPlatform();
    if (!platform) return 1;
    w = new TVuWindow;
    w->thread = std::thread(RunWindow, w, platform, share, std::string(title ? title : ""), useLog);
  } catch (...) {
    delete w;
    return 2;
  }
  *window = w;
  return 0;
}

extern "C" __attribute__((visibility("default"))) int SnVuMeterStop(TVuWindow *window) {
  if (!window) return 0;
  try {
    window->stop.store(true, std::memory_order_release);
    bool ended, lost;
    {
      std::unique_lock<std::mutex> hold(window->lock);
      window->changed.wait_for(hold, kStopWait, [&] { return window->ended || window->lost; });
      ended = window->ended;
      lost = window->lost;
    }
    if (ended) {
      window->thread.join();
      delete window;
      return 0;
    }
    // The thread stays where it is until the process ends. Held for good it
    // reads nothing more; one that is only late may still read the share.
    window->thread.detach();
    return lost ? 0 : 1;
  } catch (...) {
    // A thread that cannot be joined is left to the end of the process.
    return 1;
  }
}

// The entry points have the types the program calls them through.
static_assert(std::is_same_v<decltype(&SnVuMeterStart), TVuMeterStartFn>);
static_assert(std::is_same_v<decltype(&SnVuMeterStop), TVuMeterStopFn>);
