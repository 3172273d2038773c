// SnCapture: records up to eight channels from an audio device into numbered
// WAVE files, with level meters and a test tone.
#include <QApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <strings.h>

#include "framework/AudioDevices.h"
#include "framework/core/Errors.h"
#include "gui/SnCapture/DlgRecording.h"
#include "gui/SnCapture/Recorder.h"
#include "platform/Library.h"
#include "platform/Signals.h"
#include "platform/gui/GuiApp.h"

namespace {

const char kHelpText[] =
    "SnCapture records up to eight channels from an audio device (ALSA or JACK, through "
    "PortAudio) into numbered WAVE files, with level meters and a test tone.\n\n"
    "(build: Mar 29 2016)";

// Set by a stop request; the dialog's thread takes it up.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void OnStopRequest(int) { stopRequested.store(true, std::memory_order_relaxed); }

// How often the dialog's thread looks for a stop request.
constexpr int kStopPollMs = 50;

// Armed while the dialog runs. The GUI library ends the process with exit()
// when the display connection breaks (the X server ends, the window is
// killed); exit() runs the calling thread's thread-local destructors before
// any exit-time handler, so a running recording is ended here first, as
// Stop ends it: the writer writes what came and patches the header. The
// stream is closed as Cancel closes it (an audio server does not take a
// client that vanishes mid-period well), and the process ends at once,
// without the GUI library's own clean-up of a dialog that is still open.
struct TDisplayLossGuard {
  CDlgRecording *dialog = nullptr;
  ~TDisplayLossGuard() {
    CDlgRecording *dlg = dialog;
    dialog = nullptr;
    if (!dlg) return;
    TRecorderState &state = RecorderState();
    if (!state.writer.joinable()) return;
    // A device that stopped answering would never hand over its last
    // buffer, nor let its stream close; the recording then ends with the
    // frames that came.
    if (RecordStreamGone(state))
      AbandonRecordStream(state);
    else
      CloseRecordStream(state);  // stops the recording first, as Stop does
    AudioLibraryTerminate();
    std::fflush(stdout);
    std::fprintf(stderr,
                 "SnCapture: the display was lost; the recording was stopped; %s holds the "
                 "frames recorded before.\n",
                 dlg->fileName.c_str());
    SnExitNow(1);
  }
};

bool AsksForHelp(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (a[0] == '-' && (strcasecmp(a + 1, "h") == 0 || strcasecmp(a + 1, "help") == 0))
      return true;
  }
  return false;
}

}  // namespace

static int RunCapture(int argc, char **argv) {
  const bool help = AsksForHelp(argc, argv);
  const char *platform = SnGuiPlatform();
  if (!platform) {
    if (help) {
      std::printf("%s\n", kHelpText);
      return 0;
    }
    std::fputs("SnCapture: no display; the recorder needs a graphical display.\n", stderr);
    return 1;
  }
  QApplication *app = SnCreateApplication(platform);
  if (help) {
    SnMessageBox(nullptr, kHelpText, "SnCapture", MB_OK | MB_ICONINFORMATION);
    delete app;
    return 0;
  }
  const int rc = AudioLibraryInit();
  if (rc != 0) {
    ShowError(std::string(AudioErrorText(rc)) + ".");
    delete app;
    return 0;
  }
  // Ctrl+C and termination requests end the program as Cancel does, and
  // first a running recording as Stop does, so its file is complete. The
  // hook is installed after the audio library has set up its own handling.
  TBreakHook breakHook;
  breakHook.Install(OnStopRequest);
  {
    CDlgRecording dlg;
    dlg.LoadSettings();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&dlg] {
      if (stopRequested.load(std::memory_order_relaxed)) dlg.EndOnRequest();
    });
    poll.start(kStopPollMs);
    thread_local TDisplayLossGuard guard;
    guard.dialog = &dlg;
    dlg.DoModal(nullptr);
    guard.dialog = nullptr;
    dlg.SaveSettings();
  }
  AudioLibraryTerminate();
  delete app;
  return 0;
}

int main(int argc, char **argv) {
  return SnMainGuardingMemory([&] { return RunCapture(argc, argv); });
}
