#include "platform/gui/GuiApp.h"

#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QThread>
#include <QWindow>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

bool XDisplayAnswers() {
  const char *display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  xcb_connection_t *c = xcb_connect(nullptr, nullptr);
  const bool ok = c && !xcb_connection_has_error(c);
  if (c) xcb_disconnect(c);
  return ok;
}

// What a dialog program does when its display goes away; one per process,
// armed while its CDialogApplication lives.
struct TDisplayTrap {
  std::atomic<bool> armed{false};
  std::atomic<bool> windowUp{false};
  std::atomic<bool> ending{false};
  std::string noDisplayLine;
  std::string lostLine;
  std::function<std::string()> action;
  std::thread::id owner;
  // Where the lines go: standard error, kept while Qt starts with standard
  // error set aside.
  std::atomic<int> errorFd{STDERR_FILENO};
  // A connection of our own to the X display until the program's first
  // window is up, which tells a crash of Qt's on a display that went away
  // from any other crash; its descriptor is -1 without one.
  xcb_connection_t *probe = nullptr;
  std::atomic<int> probeFd{-1};
  std::atomic<bool> probeRefused{false};  // the display did not take it
  struct sigaction oldSegv {}, oldBus {}, oldPipe {};
  int (*oldIoHandler)(void *) = nullptr;
};
TDisplayTrap trap;

void WriteLine(int fd, const char *text, std::size_t size) {
  while (size) {
    const ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= std::size_t(n);
  }
}

[[noreturn]] void EndOnDisplayLoss() {
  // Only one thread ends the process; another that comes here waits for it.
  if (trap.ending.exchange(true)) {
    for (;;) pause();
  }
  const bool up = trap.windowUp.load();
  std::string line = up ? trap.lostLine : trap.noDisplayLine;
  // The action works on the main thread's objects.
  if (trap.action && std::this_thread::get_id() == trap.owner) {
    std::string own = trap.action();
    if (up && !own.empty()) line = std::move(own);
  }
  line += '\n';
  std::fflush(nullptr);
  WriteLine(trap.errorFd.load(), line.data(), line.size());
  _exit(1);
}

// Whether the X server closed our probe connection, waiting up to
// `waitMs` for it: a server that ends closes its clients' connections one
// after another. Async-signal-safe.
bool ProbeSeesDisplayGone(int waitMs) {
  if (trap.probeRefused.load()) return true;
  const int fd = trap.probeFd.load();
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR)) return true;
  char c;
  const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Qt's X platform reads the replies to its start-up requests without
// looking for a broken connection, and crashes on a display that goes away
// while it starts. Such a crash ends the process as a missing display does;
// any other crash goes on to the handler that was there before.
void OnStartCrash(int sig) {
  if (trap.armed.load() && !trap.windowUp.load() && ProbeSeesDisplayGone(2000) &&
      !trap.ending.exchange(true)) {
    const std::string &line = trap.noDisplayLine;  // set before the handler was installed
    WriteLine(trap.errorFd.load(), line.data(), line.size());
    WriteLine(trap.errorFd.load(), "\n", 1);
    _exit(1);
  }
  sigaction(sig, sig == SIGSEGV ? &trap.oldSegv : &trap.oldBus, nullptr);
}

// A write on a broken X connection fails with EPIPE instead of killing the
// process by SIGPIPE, so that the connection's end is seen as the display's
// loss. A handler, unlike an ignored signal, is not passed on to programs
// started from here.
void OnBrokenPipe(int) {}

// Xlib's handler of a broken connection prints its own lines and calls
// exit(); the trap says it in the program's own words.
int OnXlibIoError(void *display) {
  if (trap.armed.load()) EndOnDisplayLoss();
  return trap.oldIoHandler ? trap.oldIoHandler(display) : 0;
}

// Qt ends the process with exit() when its display connection breaks, on
// the thread that runs the windows. exit() runs that thread's thread-local
// destructors before any exit-time handler: the process ends here first,
// while every window and thread is still as it was.
struct TExitWatch {
  bool watching = false;
  ~TExitWatch() {
    if (watching && trap.armed.load()) EndOnDisplayLoss();
  }
};
thread_local TExitWatch exitWatch;

// The first window of the program shown on the display.
class CWindowUpFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *object, QEvent *event) override {
    if (event->type() == QEvent::Expose && !trap.windowUp.load(std::memory_order_relaxed)) {
      if (auto *window = qobject_cast<QWindow *>(object); window && window->isExposed()) {
        trap.windowUp.store(true);
        trap.probeFd.store(-1);
        if (trap.probe) xcb_disconnect(trap.probe);
        trap.probe = nullptr;
      }
    }
    return false;
  }
};

// Qt's warnings about fonts, locales or threads are not the tool's business;
// only a fatal message is passed on. A fatal message while a dialog
// program's GUI starts means its display went away (Qt's text about
// reinstalling the application is wrong then): the program ends as it does
// without a display.
void QuietMessages(QtMsgType type, const QMessageLogContext &, const QString &msg) {
  if (type == QtFatalMsg) {
    if (trap.armed.load() && !trap.windowUp.load()) EndOnDisplayLoss();
    std::string line = msg.toLocal8Bit().toStdString() + '\n';
    std::fflush(stderr);
    WriteLine(trap.errorFd.load(), line.data(), line.size());
  }
}

// Threads the GUI library starts besides its drawing pool (one per core):
// the X event reader and the D-Bus connection, with two to spare.
constexpr std::size_t kLibraryThreads = 4;

}  // namespace

const char *SnGuiPlatform() {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) {
    if (std::strncmp(platform, "xcb", 3) == 0) return XDisplayAnswers() ? platform : nullptr;
    return platform;
  }
  return XDisplayAnswers() ? "xcb" : nullptr;
}

QApplication *SnCreateApplication(const char *platform) {
  // Qt keeps pointers to these for the application's lifetime.
  static int argc = 3;
  static char arg0[] = "sonitra", arg1[] = "-platform";
  static char arg2[64];
  std::snprintf(arg2, sizeof arg2, "%s", platform ? platform : "offscreen");
  static char *argv[] = {arg0, arg1, arg2, nullptr};
  argc = 3;
  qInstallMessageHandler(QuietMessages);
  auto *app = new QApplication(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (QStyle *style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
  return app;
}

bool SnGuiRoomAvailable(std::size_t room) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  // A thread's first allocation sets up an arena of its own, reserving
  // 64 MiB of address space, whenever the limit still leaves that much: the
  // arenas would take the room that the stacks of later threads need (a
  // drawing thread the library cannot start hangs its window). With one
  // arena, what the threads take is their stacks alone.
  mallopt(M_ARENA_MAX, 1);
  std::size_t stack = 8 << 20, guard = 4096;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
  }
  const std::size_t threads = std::size_t(QThread::idealThreadCount()) + kLibraryThreads;
  const std::size_t perThread = stack + guard;
  if (perThread && threads > (SIZE_MAX - room) / perThread) return false;
  const std::size_t need = room + threads * perThread;
  // The limit counts every mapping, inaccessible ones too: a mapping of the
  // whole need succeeds exactly when the limit leaves that much.
  void *probe = mmap(nullptr, need, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return false;
  munmap(probe, need);
  return true;
}

CDialogApplication::CDialogApplication(const char *platform, const char *noDisplayLine,
                                       const char *lostLine, std::size_t room) {
  if (room && !SnGuiRoomAvailable(room)) throw std::bad_alloc();
  trap.noDisplayLine = noDisplayLine;
  trap.lostLine = lostLine;
  trap.action = nullptr;
  trap.owner = std::this_thread::get_id();
  trap.windowUp.store(false);
  trap.ending.store(false);
  exitWatch.watching = true;
  const bool x = platform && std::strncmp(platform, "xcb", 3) == 0;
  if (x) {
    trap.probe = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(trap.probe) == 0)
      trap.probeFd.store(xcb_get_file_descriptor(trap.probe));
    else
      trap.probeRefused.store(true);
  }
  struct sigaction act {};
  sigemptyset(&act.sa_mask);
  act.sa_handler = OnStartCrash;
  act.sa_flags = SA_NODEFER;
  sigaction(SIGSEGV, &act, &trap.oldSegv);
  sigaction(SIGBUS, &act, &trap.oldBus);
  act.sa_handler = OnBrokenPipe;
  act.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &act, &trap.oldPipe);
  trap.armed.store(true);
  // Xlib prints lines of its own when the display goes away while Qt opens
  // it, before Qt's handlers take over: standard error is set aside while
  // Qt starts, and the program's lines go to the real one.
  const int savedError = x ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
  const int null = savedError >= 0 ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  if (null >= 0) {
    std::fflush(stderr);
    trap.errorFd.store(savedError);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  auto restoreError = [&] {
    if (null >= 0) {
      std::fflush(stderr);
      dup2(savedError, STDERR_FILENO);
      trap.errorFd.store(STDERR_FILENO);
    }
    if (savedError >= 0) close(savedError);
  };
  try {
    app = SnCreateApplication(platform);
  } catch (...) {
    // A failed start ends as the program chooses (Memory error!), not as
    // a lost display.
    restoreError();
    Disarm();
    throw;
  }
  restoreError();
  if (x) {
    using THandler = int (*)(void *);
    using TSetter = THandler (*)(THandler);
    if (auto set = reinterpret_cast<TSetter>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler")))
      trap.oldIoHandler = set(OnXlibIoError);
  }
  app->installEventFilter(new CWindowUpFilter(app));
}

CDialogApplication::~CDialogApplication() {
  trap.armed.store(false);
  delete app;
  Disarm();
}

void CDialogApplication::Disarm() {
  trap.armed.store(false);
  trap.action = nullptr;
  sigaction(SIGSEGV, &trap.oldSegv, nullptr);
  sigaction(SIGBUS, &trap.oldBus, nullptr);
  sigaction(SIGPIPE, &trap.oldPipe, nullptr);
  trap.probeFd.store(-1);
  trap.probeRefused.store(false);
  if (trap.probe) xcb_disconnect(trap.probe);
  trap.probe = nullptr;
}

void CDialogApplication::SetLossAction(std::function<std::string()> action) {
  trap.action = std::move(action);
}
