// The entry points of the VU-meter plugin. The window runs on a thread of
// its own with its own Qt application; it is ended cooperatively and the
// thread joined, never killed.

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <thread>
#include <type_traits>

#include "framework/vumeter/DlgMonitor.h"
#include "platform/gui/GuiApp.h"

struct TVuWindow {
  std::thread thread;
  std::atomic<bool> stop{false};
};

namespace {

void RunWindow(TVuWindow *window, const char *platform, const TVuShare *share, std::string title,
               int useLog) {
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

}  // namespace

extern "C" __attribute__((visibility("default"))) int SnVuMeterStart(const TVuShare *share,
                                                                     const char *title, int useLog,
                                                                     TVuWindow **window) {
  *window = nullptr;
  const char *platform = SnGuiPlatform();
  if (!platform) return 1;
  auto *w = new TVuWindow;
  w->thread = std::thread(RunWindow, w, platform, share, std::string(title ? title : ""), useLog);
  *window = w;
  return 0;
}

extern "C" __attribute__((visibility("default"))) void SnVuMeterStop(TVuWindow *window) {
  if (!window) return;
  window->stop.store(true, std::memory_order_release);
  if (window->thread.joinable()) window->thread.join();
  delete window;
}

// The entry points have the types the program calls them through.
static_assert(std::is_same_v<decltype(&SnVuMeterStart), TVuMeterStartFn>);
static_assert(std::is_same_v<decltype(&SnVuMeterStop), TVuMeterStopFn>);
