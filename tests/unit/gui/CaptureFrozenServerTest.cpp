// The recorder's dialog when its audio server stops answering or dies, in
// process: run by tests/e2e/jack_capture_frozen.sh, which starts a server of
// its own for each test and names its process in SN_CAPTURE_FROZEN_SERVER;
// skipped elsewhere. The script resumes and kills a frozen server after the
// test, and its time limit ends a test that hangs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestApp.h"
#include "framework/AudioDevices.h"
#include "gui/SnCapture/DlgRecording.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> boxes;
int RecordBox(QWidget *, const std::string &text, const std::string &, unsigned) {
  boxes.push_back(text);
  return IDOK;
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// OK in the device dialog, once it shows, with the choice it opened with.
void AnswerDeviceDialogOk() {
  QTimer::singleShot(100, [] {
    if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) d->accept();
  });
}

// The server of this test, and the recorder's dialog open on its "system"
// device at 48000 Hz, 16 bits, stereo.
class TFrozenServer : public ::testing::Test {
protected:
  void SetUp() override {
    const char *pid = std::getenv("SN_CAPTURE_FROZEN_SERVER");
    if (!pid) GTEST_SKIP() << "runs on a server of its own only";
    server = pid_t(std::atoi(pid));
    GuiTestApp();
    boxes.clear();
    SetMessageBoxHook(RecordBox);
    ASSERT_EQ(AudioLibraryInit(), 0);
    device = DeviceIndex("system");
    ASSERT_GE(device, 0);
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    if (server) AudioLibraryTerminate();
  }
  void Configure(CDlgRecording &d) const {
    d.deviceIndex = device;
    d.sampleRate = 48000;
    d.channels = 2;
    d.bitDepth = 16;
    d.basePath = scratch.path + "/take";
  }

  pid_t server = 0;
  int device = -1;
  TTempDir scratch;
};

}  // namespace

// After the server died, the device dialog's OK tries the device again: the
// library's host refuses it with a code of its own, and the message says
// what happened to the device.
TEST_F(TFrozenServer, DeviceDialogOkAfterTheServerDiedSaysTheDeviceStoppedResponding) {
  TRecorderState state;
  CDlgRecording d(state);
  Configure(d);
  ASSERT_NE(d.Create(), nullptr);
  ASSERT_TRUE(d.streamOpen) << (boxes.empty() ? "" : boxes[0]);
  ASSERT_EQ(kill(server, SIGKILL), 0);
  ASSERT_TRUE(PumpUntil([&] { return !d.streamOpen; }, 15)) << "the loss went unnoticed";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "system: audio device stopped responding!");

  AnswerDeviceDialogOk();
  d.Command(IDC_DEVICE, BN_CLICKED);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "system: audio device stopped responding!");
  EXPECT_FALSE(d.streamOpen);
  EXPECT_FALSE(d.GetDlgItem(IDOK)->isEnabled());
  d.Command(IDCANCEL, BN_CLICKED);
}

// A device change on a server that stopped answering: the old stream's
// close does not wait for the server, no new stream is opened beside it,
// and the message names the device; Cancel and the library's end then do
// not wait either.
TEST_F(TFrozenServer, ADeviceChangeOnAFrozenServerEndsWithinSeconds) {
  TRecorderState state;
  CDlgRecording d(state);
  Configure(d);
  ASSERT_NE(d.Create(), nullptr);
  ASSERT_TRUE(d.streamOpen) << (boxes.empty() ? "" : boxes[0]);
  PumpUntil([] { return false; }, 0.3);
  ASSERT_EQ(kill(server, SIGSTOP), 0);
  PumpUntil([] { return false; }, 0.5);

  auto start = std::chrono::steady_clock::now();
  AnswerDeviceDialogOk();
  d.Command(IDC_DEVICE, BN_CLICKED);
  EXPECT_LT(SecondsSince(start), 10.0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "system: audio device stopped responding!");
  EXPECT_FALSE(d.streamOpen);
  EXPECT_FALSE(d.GetDlgItem(IDOK)->isEnabled());

  start = std::chrono::steady_clock::now();
  d.Command(IDCANCEL, BN_CLICKED);
  AudioLibraryTerminate();
  server = 0;  // terminated here, timed with the rest
  EXPECT_LT(SecondsSince(start), 10.0);
  EXPECT_EQ(boxes.size(), 1u);
}
