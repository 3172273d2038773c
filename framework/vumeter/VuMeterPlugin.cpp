// The entry points of the VU-meter plugin. The window runs on a thread of
// its own with its own Qt application; it is ended cooperatively and the
// thread joined, never killed.

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <thread>

#include "framework/vumeter/DlgMonitor.h"
#include "platform/gui/GuiApp.h"

class TVuMeterSession {
public:
  std::thread thread;
  std::atomic<bool> stop{false};
};

namespace {

void RunWindow(TVuMeterSession *session, const char *platform, TAStream *stream,
               TAStream *device, std::string title, int useLog) {
  QApplication *app = SnCreateApplication(platform);
  {
    CDlgMonitor dialog(stream, device);
    dialog.logarithmic = useLog;
    dialog.SetTitle(title.c_str());
    // The owner's request to close: the window goes without a word; the
    // user's own closing (Cancel) stops the meters first.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (session->stop.load(std::memory_order_acquire)) dialog.EndDialog(0);
    });
    poll.start();
    if (!session->stop.load(std::memory_order_acquire)) dialog.DoModal(nullptr);
  }
  delete app;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int SnVuMeterStart(
    TAStream *stream, TAStream *device, const char *title, int useLog,
    TVuMeterSession **session) {
  *session = nullptr;
  const char *platform = SnGuiPlatform();
  if (!platform) return 1;
  auto *s = new TVuMeterSession;
  s->thread = std::thread(RunWindow, s, platform, stream, device, std::string(title ? title : ""),
                          useLog);
  *session = s;
  return 0;
}

extern "C" __attribute__((visibility("default"))) void SnVuMeterStop(TVuMeterSession *session) {
  if (!session) return;
  session->stop.store(true, std::memory_order_release);
  if (session->thread.joinable()) session->thread.join();
  delete session;
}
