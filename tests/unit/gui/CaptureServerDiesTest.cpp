// The recorder when its audio server dies in the middle of a recording: run
// by tests/e2e/jack_capture_server_dies.sh, which starts a server of its own
// for it and names its process in SN_CAPTURE_DYING_SERVER; skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestApp.h"
#include "framework/AudioDevices.h"
#include "gui/SnCapture/DlgRecording.h"
#include "platform/Riff.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> boxes;
int RecordBox(QWidget *, const std::string &text, const std::string &, unsigned) {
  boxes.push_back(text);
  return IDOK;
}

// The frames of a 16-bit stereo WAVE file whose sizes describe it exactly,
// or -1.
int64_t ValidWaveFrames(const std::string &name) {
  TRiffFile f;
  TRiffChunk riff, data;
  if (!f.Open(name, rmRead) || !f.Descend(riff, nullptr, rfRiff, SnFourCC("WAVE")) ||
      !f.Descend(data, &riff, rfChunk, SnFourCC("data")))
    return -1;
  if (riff.End() != f.FileSize() || data.End() != f.FileSize() || data.size % 4 != 0) return -1;
  return int64_t(data.size / 4);
}

}  // namespace

TEST(CaptureServerDies, TheRecordingEndsWithAMessageAndAValidFile) {
  const char *server = std::getenv("SN_CAPTURE_DYING_SERVER");
  if (!server) GTEST_SKIP() << "runs on a server of its own only";
  GuiTestApp();
  boxes.clear();
  SetMessageBoxHook(RecordBox);
  ASSERT_EQ(AudioLibraryInit(), 0);
  const int device = DeviceIndex("system");
  ASSERT_GE(device, 0);
  TTempDir scratch;

  TRecorderState state;
  {
    CDlgRecording d(state);
    d.deviceIndex = device;
    d.sampleRate = 48000;
    d.channels = 2;
    d.bitDepth = 16;
    d.basePath = scratch.path + "/take";
    ASSERT_NE(d.Create(), nullptr);
    ASSERT_TRUE(d.streamOpen) << (boxes.empty() ? "" : boxes[0]);
    d.Command(IDOK, BN_CLICKED);
    ASSERT_TRUE(d.recording);
    PumpUntil([] { return false; }, 1.5);

    ASSERT_EQ(kill(pid_t(std::atoi(server)), SIGKILL), 0);
    // The dialog notices by itself, ends the recording and says why.
    const bool ended = PumpUntil([&] { return !d.recording; }, 15);
    EXPECT_TRUE(ended) << "the recording still ran 15 s after its server died";
    if (!ended) d.Command(IDCANCEL, BN_CLICKED);  // Stop
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "system: audio device stopped responding! The recording was stopped; " +
                            scratch.path + "/take_0001.wav holds the frames recorded before.");
    EXPECT_FALSE(d.streamOpen);
    EXPECT_FALSE(d.GetDlgItem(IDOK)->isEnabled());
    EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "Cancel");
    // Closing the dialog and the audio library does not wait for the dead
    // device (the script's time limit ends a process that hangs here).
    d.Command(IDCANCEL, BN_CLICKED);
  }
  EXPECT_GE(ValidWaveFrames(scratch.path + "/take_0001.wav"), 48000);
  SetMessageBoxHook(nullptr);
  AudioLibraryTerminate();
}
