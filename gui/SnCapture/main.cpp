// SnCapture: records up to eight channels from an audio device into numbered
// WAVE files, with level meters and a test tone.
#include <QApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <string>
#include <strings.h>

#include "framework/AudioDevices.h"
#include "framework/core/Errors.h"
#include "gui/SnCapture/DlgRecording.h"
#include "gui/SnCapture/Recorder.h"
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

const char kNoDisplay[] = "SnCapture: no display; the recorder needs a graphical display.";

// The display went away (the X server ended, the window was killed), with
// the window idle, a recording running or any box open over it: a running
// recording ends as Stop ends it, since closing the stream stops it first
// and the writer writes what came and patches the header. The stream is
// closed as Cancel closes it, so no client of the program is left on the
// audio server (which does not take a client that vanishes mid-period
// well). Returns the line that says so.
std::string ReleaseOnDisplayLoss(const std::string &fileName) {
  TRecorderState &state = RecorderState();
  const bool recording = state.writer.joinable();
  // A device that stopped answering would never hand over its last buffer,
  // nor let its stream close; the recording then ends with the frames that
  // came.
  if (RecordStreamGone(state))
    AbandonRecordStream(state);
  else if (state.stream)
    CloseRecordStream(state);
  AudioLibraryTerminate();
  if (!recording) return "SnCapture: the display was lost.";
  return "SnCapture: the display was lost; the recording was stopped; " + fileName +
         " holds the frames recorded before.";
}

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
    std::fprintf(stderr, "%s\n", kNoDisplay);
    return 1;
  }
  CDialogApplication gui(platform, kNoDisplay, "SnCapture: the display was lost.", 0);
  if (help) {
    SnMessageBox(nullptr, kHelpText, "SnCapture", MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  const int rc = AudioLibraryInit();
  if (rc != 0) {
    ShowError(std::string(AudioErrorText(rc)) + ".");
    return 0;
  }
  const CDlgRecording *shown = nullptr;
  gui.SetLossAction([&shown] { return ReleaseOnDisplayLoss(shown ? shown->fileName : std::string()); });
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
    shown = &dlg;
    dlg.DoModal(nullptr);
    shown = nullptr;
    dlg.SaveSettings();
  }
  gui.SetLossAction(nullptr);
  AudioLibraryTerminate();
  return 0;
}

int main(int argc, char **argv) {
  return SnMainGuardingMemory([&] { return RunCapture(argc, argv); });
}
