// sn_vumeter: the VU-meter window of a console tool run with "-vumeter", in a
// process of its own. The tool starts it (see framework/VuMeter.cpp) with
// the block of levels it publishes at descriptor kVuShareFd and the scale
// and title as arguments, and speaks for it: this program writes nothing to
// its standard streams (the tool points them at /dev/null), it only tells
// its progress in the block's `state`.
//
// Whatever happens here (no memory, no thread, a display that goes away
// while the window is made or shown, a crash of the GUI library) ends this
// process only; the tool reads what happened from `state` and from how the
// process ended.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdlib>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/vumeter/DlgMonitor.h"
#include "platform/gui/GuiApp.h"

namespace {

// Threads of the GUI library get this stack instead of the stack limit's
// size: under a huge "ulimit -s" the default would reserve more than the
// address-space limit leaves, the library's helper threads would not start
// and the window would wait for them for good. The helpers (a painting pool
// of one thread per processor, the display's event reader) need little; a
// smaller stack than the usual 8 MiB leaves the window room to show under
// some 30 MB less of an address-space limit.
constexpr size_t kThreadStack = 2u << 20;

// Polls of the close request (10 ms apart) the window must be visible for
// before it counts as shown.
constexpr int kSettleTicks = 30;

TVuShare *share = nullptr;

// The GUI library ends the process with exit() when its display connection
// breaks (the window is killed, the X server ends).
void MarkLost() {
  int32_t shown = vsShown;
  share->state.compare_exchange_strong(shown, vsLost);
}

// The GUI library hands painting to helper threads and waits for them; one
// the system refused (no room for its stack) never comes, and the window
// would hang for good. The library only warns of it, so this program ends
// there: a window that cannot go on, which the tool tells as such.
QtMessageHandler libraryMessages = nullptr;
void WatchMessages(QtMsgType type, const QMessageLogContext &context, const QString &msg) {
  if (msg.startsWith(QLatin1String("QThread::start: Thread creation error"))) _exit(3);
  if (libraryMessages) libraryMessages(type, context, msg);
}

TVuShare *MapShare() {
  struct stat st {};
  if (fstat(kVuShareFd, &st) != 0 || st.st_size != off_t(sizeof(TVuShare))) return nullptr;
  void *block = mmap(nullptr, sizeof(TVuShare), PROT_READ | PROT_WRITE, MAP_SHARED, kVuShareFd, 0);
  close(kVuShareFd);
  return block == MAP_FAILED ? nullptr : static_cast<TVuShare *>(block);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  // Each thread that allocates would get a heap of its own, reserving
  // 64 MiB of address space; under an address-space limit the helper
  // threads of the GUI library would take the room the window needs.
  mallopt(M_ARENA_MAX, 1);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    pthread_attr_setstacksize(&attr, kThreadStack);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
  share = MapShare();
  if (!share) return 2;
  // The window goes with the tool, however the tool ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != share->toolPid.load()) return 2;

  const char *platform = SnGuiPlatform();
  if (!platform) {
    share->state.store(vsNoDisplay);
    return 0;
  }
  share->state.store(vsOpening);
  SnCreateApplication(platform);
  libraryMessages = qInstallMessageHandler(WatchMessages);
  {
    CDlgMonitor dialog(share);
    dialog.logarithmic = std::atoi(argv[1]) != 0;
    dialog.SetTitle(argv[2]);
    // The tool's request to close: the window goes without a word; the
    // user's own closing (Cancel) stops the meters first.
    // The window counts as shown once it has been on the display, painted
    // and refreshed, for a while: what fails before that (the GUI library
    // short of memory or threads for its first paintings, a display that
    // goes away meanwhile) is a window that could not start.
    QTimer poll;
    poll.setInterval(10);
    int visibleTicks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (share->closeRequested.load(std::memory_order_acquire)) {
        dialog.EndDialog(0);
      } else if (dialog.hwnd && dialog.hwnd->isVisible() && ++visibleTicks == kSettleTicks) {
        int32_t opening = vsOpening;
        if (share->state.compare_exchange_strong(opening, vsShown)) std::atexit(MarkLost);
      }
    });
    poll.start();
    if (!share->closeRequested.load(std::memory_order_acquire)) dialog.DoModal(nullptr);
  }
  share->state.store(vsEnded);
  // The window is closed; the GUI library's exit-time clean-up has nothing
  // left to do that anyone would see.
  std::fflush(nullptr);
  _exit(0);
}
