#include "framework/VuMeter.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "framework/DeviceStream.h"
#include "framework/core/VuShare.h"
#include "platform/Library.h"

extern char **environ;

namespace {

// How long the tool waits for the window program's first answer (is there
// a display?); it comes within some milliseconds. A program that has not
// answered by then is taken as a refusal.
constexpr std::chrono::seconds kAnswerWait{5};
// How long the stop waits for the window to close; it takes some
// milliseconds. A window that needs longer is stuck, and is ended.
constexpr std::chrono::seconds kStopWait{2};
// The watcher thread only waits and writes one line.
constexpr size_t kWatcherStack = 64 * 1024;

const char kCannotStart[] = "***  Cannot start the VU-meter window; running without it.\n";
const char kLostDisplay[] = "***  The VU-meter window lost its display; running on without it.\n";

void Say(const char *line) {
  std::fflush(stdout);
  std::fputs(line, stderr);
}

void Warn(const std::string &text) {
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: %s\n", text.c_str());
}

enum TPhase { phAnswer, phRunning, phStopping };

}  // namespace

// The tool's side of a started window: the block the stream publishes into,
// the window's process and the thread that waits for its end.
class TVuMeterSession {
public:
  TAStream *stream = nullptr;
  // Never unmapped: a device's audio callback that took the block just
  // before the stream let go of it may still write into it. One page.
  TVuShare *share = nullptr;
  pid_t pid = -1;
  bool watching = false;
  pthread_t watcher{};
  std::mutex lock;
  std::condition_variable changed;
  // Under `lock`. Once `exited` is set, only the reaping is left: the
  // process stays a zombie until then, so its id is never another's.
  TPhase phase = phAnswer;
  bool exited = false;
  bool cleanExit = false;  // ended by itself with code 0
  bool killed = false;     // ended by the stop
  bool told = false;       // the one line about the window's end is out

  // What the user is told when the window's process has ended: during the
  // run, any end but the user's closing is news; at the stop, a window that
  // was shown, or that the stop itself ended, is not.
  const char *EndLine() const {
    switch (share->state.load()) {
      case vsNoDisplay:  // said at the start
      case vsEnded: return nullptr;
      case vsLost: return kLostDisplay;
      case vsShown: return phase == phStopping ? nullptr : kLostDisplay;
      default: return phase == phStopping && (killed || cleanExit) ? nullptr : kCannotStart;
    }
  }

  void Record(const siginfo_t &info) {
    exited = true;
    cleanExit = info.si_code == CLD_EXITED && info.si_status == 0;
  }

  // Under `lock`: whether the process has ended (without reaping it).
  bool Exited() {
    if (exited || watching) return exited;
    siginfo_t info{};
    const int rc = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid)
      Record(info);
    else if (rc != 0 && errno == ECHILD)
      exited = true;
    return exited;
  }

  // The line to say now about an end during the run, once.
  const char *TellEnd() {
    if (told || !exited || phase != phRunning) return nullptr;
    const char *line = EndLine();
    told = line != nullptr;
    return line;
  }
};

namespace {

void *Watch(void *arg) {
  auto *session = static_cast<TVuMeterSession *>(arg);
  siginfo_t info{};
  int rc;
  while ((rc = waitid(P_PID, session->pid, &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
  }
  const char *line = nullptr;
  {
    std::lock_guard<std::mutex> hold(session->lock);
    if (rc == 0)
      session->Record(info);
    else
      session->exited = true;
    line = session->TellEnd();
  }
  session->changed.notify_all();
  if (line) Say(line);
  return nullptr;
}

// A thread that tells the window's end as it happens. Refused (no memory,
// no thread), the stop tells it. The thread takes no signal: Ctrl+C must
// interrupt the tool's own blocking calls, as without a window.
void StartWatcher(TVuMeterSession *session) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  sigset_t all, old;
  sigfillset(&all);
  if (pthread_attr_setstacksize(&attr, kWatcherStack) == 0 &&
      pthread_sigmask(SIG_SETMASK, &all, &old) == 0) {
    session->watching = pthread_create(&session->watcher, &attr, Watch, session) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  pthread_attr_destroy(&attr);
}

// Children that end are kept for waitid only when SIGCHLD is not ignored;
// a tool started with it ignored would otherwise lose track of its window.
void KeepChildren() {
  struct sigaction now {};
  if (sigaction(SIGCHLD, nullptr, &now) != 0) return;
  if (now.sa_handler == SIG_IGN || (now.sa_flags & SA_NOCLDWAIT)) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGCHLD, &dfl, nullptr);
  }
}

// The block in shared memory, filled before the window starts; null when
// the system refuses it. `fd` is close-on-exec.
TVuShare *MapShare(int &fd) {
  fd = memfd_create("sn-vumeter", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void *block = MAP_FAILED;
  if (ftruncate(fd, sizeof(TVuShare)) == 0)
    block = mmap(nullptr, sizeof(TVuShare), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (block == MAP_FAILED) {
    close(fd);
    fd = -1;
    return nullptr;
  }
  return new (block) TVuShare;
}

// Starts the window program on the block at `fd`; 0 or an errno value. The
// program gets the block at kVuShareFd and /dev/null for its standard
// streams, and no other descriptor of the tool (a pipe's reader must not
// see its writer kept open by the window). Signals are as for a new
// program, and it is in a process group of its own, so Ctrl+C at the
// terminal goes to the tool, which then closes the window. A crash of the
// window leaves no core file.
int Spawn(const std::string &path, int fd, const char *title, int useLog, pid_t &pid) {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  if (int rc = posix_spawn_file_actions_init(&files)) return rc;
  if (int rc = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&files);
    return rc;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  int rc = posix_spawn_file_actions_adddup2(&files, fd, kVuShareFd);
  if (!rc) rc = posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  if (!rc) rc = posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  if (!rc) rc = posix_spawn_file_actions_adddup2(&files, 1, 2);
  if (!rc) rc = posix_spawn_file_actions_addclosefrom_np(&files, kVuShareFd + 1);
  if (!rc) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                    POSIX_SPAWN_SETPGROUP);
  if (!rc) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (!rc) rc = posix_spawnattr_setsigdefault(&attr, &all);
  if (!rc) rc = posix_spawnattr_setpgroup(&attr, 0);
  if (!rc) {
    std::string scale = useLog ? "1" : "0";
    char *const argv[] = {const_cast<char *>(path.c_str()), scale.data(), const_cast<char *>(title),
                          nullptr};
    // The child takes the limit with it; the tool has it back at once.
    struct rlimit core {}, none {};
    const bool lowered = getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur != 0 &&
                         (none.rlim_max = core.rlim_max, setrlimit(RLIMIT_CORE, &none) == 0);
    rc = posix_spawn(&pid, path.c_str(), &files, &attr, argv, environ);
    if (lowered) setrlimit(RLIMIT_CORE, &core);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  return rc;
}

// Ends the window's process when it has not ended by itself, and reaps it.
void Finish(TVuMeterSession *session) {
  {
    std::lock_guard<std::mutex> hold(session->lock);
    if (!session->Exited()) {
      kill(session->pid, SIGKILL);
      session->killed = true;
    }
  }
  if (session->watching) pthread_join(session->watcher, nullptr);
  while (waitpid(session->pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

TVuMeterSession *Start(TAStream *stream, const char *title, int useLog) {
  const std::string path = SnProgramDir() + "/" SN_PLUGIN_RELDIR "/" + VuMeterProgramName();
  if (access(path.c_str(), X_OK) != 0) {
    Warn("the VU-meter window cannot be loaded (" + path + ": " + std::strerror(errno) +
         "); running without it.");
    return nullptr;
  }
  auto *session = new (std::nothrow) TVuMeterSession;
  int fd = -1;
  if (session) session->share = MapShare(fd);
  if (!session || !session->share) {
    delete session;
    Say(kCannotStart);
    return nullptr;
  }
  session->stream = stream;
  session->share->countsLostBuffers.store(AsDeviceStream(stream) != nullptr);
  session->share->toolPid.store(int32_t(getpid()));
  stream->ShareOutput(session->share);
  KeepChildren();
  const int refused = Spawn(path, fd, title ? title : "", useLog, session->pid);
  close(fd);
  if (refused) {
    stream->ShareOutput(nullptr);
    delete session;
    Say(kCannotStart);
    return nullptr;
  }
  StartWatcher(session);

  // The first answer: a display, or none at all. The process may end
  // instead, or say nothing.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  int32_t state;
  for (;;) {
    state = session->share->state.load();
    if (state != vsStarting) break;
    {
      std::lock_guard<std::mutex> hold(session->lock);
      if (session->Exited()) break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const char *line = nullptr;
  bool keep = false;
  {
    std::lock_guard<std::mutex> hold(session->lock);
    session->phase = phRunning;
    // Read again: a process that answered and ended at once did both.
    if (session->Exited()) state = session->share->state.load();
    if (state == vsStarting)
      line = kCannotStart;  // no answer, or the process ended first
    else if (state == vsNoDisplay)
      line = nullptr;
    else if (session->Exited())
      line = session->EndLine();  // the display went away at once
    else
      keep = true;
    // The watcher tells a later end; this one is told here.
    session->told = !keep;
  }
  if (keep) return session;
  Finish(session);
  stream->ShareOutput(nullptr);
  delete session;
  if (state == vsNoDisplay)
    Warn("no display; running without the VU-meter window.");
  else if (line)
    Say(line);
  return nullptr;
}

}  // namespace

const char *VuMeterProgramName() { return "sn_vumeter"; }

TAStream *AsDeviceStream(TAStream *stream) {
  // The null sink shows its count (always 0) like a device.
  if (dynamic_cast<TASIOStream *>(stream) || dynamic_cast<TNULLStream *>(stream)) return stream;
  return nullptr;
}

TVuMeterSession *StartVuMeter(TAStream *stream, const char *title, int useLogScale) {
  if (!stream) return nullptr;
  try {
    return Start(stream, title, useLogScale);
  } catch (const std::bad_alloc &) {
    // Only the text of the window's path can fail here, before anything
    // was started.
    Say(kCannotStart);
    return nullptr;
  }
}

void StopVuMeter(TVuMeterSession *session) {
  if (!session) return;
  const char *early = nullptr, *late = nullptr;
  {
    std::unique_lock<std::mutex> hold(session->lock);
    // An end during the run that no watcher told.
    if (session->Exited()) early = session->TellEnd();
    session->phase = phStopping;
    session->share->closeRequested.store(1, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (!session->Exited() && std::chrono::steady_clock::now() < deadline) {
      if (session->watching) {
        session->changed.wait_until(hold, deadline);
      } else {
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hold.lock();
      }
    }
  }
  Finish(session);
  if (!session->told) late = session->EndLine();
  session->stream->ShareOutput(nullptr);
  delete session;
  if (early) Say(early);
  if (late) Say(late);
}

