// The recorder on a real audio server: run by tests/e2e/jack_capture.sh on
// the private JACK test server (SN_CAPTURE_JACK=1), with a client "metro"
// that only has an output port; skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestApp.h"
#include "tests/support/TempDir.h"
#include "framework/AudioDevices.h"
#include "framework/PortAudioLib.h"
#include "gui/SnCapture/DlgDeviceParams.h"
#include "gui/SnCapture/DlgRecording.h"
#include "platform/Riff.h"

namespace {

// Filled by RecordBox in place of real message boxes; SetUp clears it, so a test sees only its own
// boxes and can assert they are none or exactly these texts.
std::vector<std::string> jackBoxes;
// Answering IDOK lets the recorder go on as if the user had confirmed the box.
int RecordBox(QWidget *, const std::string &text, const std::string &, unsigned) {
  jackBoxes.push_back(text);
  return IDOK;
}

// Returns everything the command printed on standard output, read 255 characters at a time by
// fgets; if popen fails the result is empty.
std::string Run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// PortAudio's outputs straight into its inputs: what is played comes back
// in the same period, exactly.
void LoopPortAudioBack(int channels) {
  // A port counts as an output when its name holds ":out_" and as an input when it holds ":in_";
  // channel c joins the c-th output to the c-th input, in the order jack_lsp lists them.
  const std::string ports = Run("jack_lsp PortAudio");
  for (int c = 1; c <= channels; ++c) {
    std::string out, in;
    size_t at = 0;
    std::vector<std::string> outs, ins;
    while (at < ports.size()) {
      size_t end = ports.find('\n', at);
      const std::string p = ports.substr(at, end - at);
      if (p.find(":out_") != std::string::npos) outs.push_back(p);
      if (p.find(":in_") != std::string::npos) ins.push_back(p);
      // A last line without '\n' leaves end at npos, so substr took the rest and this jumps past
      // the end, ending the loop.
      at = end == std::string::npos ? ports.size() : end + 1;
    }
    // These guarantee that outs[c - 1] and ins[c - 1] exist before they are used.
    ASSERT_GE(outs.size(), size_t(c));
    ASSERT_GE(ins.size(), size_t(c));
    // The names are quoted for the shell; a nonzero exit of jack_connect fails the test.
    ASSERT_EQ(std::system(("jack_connect '" + outs[c - 1] + "' '" + ins[c - 1] + "'").c_str()), 0);
  }
}

// Values from the fmt chunk: tag 1 is integer PCM and tag 3 IEEE float; mask is read only from the
// 40-byte extensible form.
struct TWave {
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0, mask = 0;
  std::vector<uint8_t> data;
};

// True only for a RIFF/WAVE file with a fmt chunk of at least 16 bytes and a data chunk, both
// chunks ending exactly at the file's end, and all of data read into w.data.
bool ReadWave(const std::string &name, TWave &w) {
  TRiffFile f;
  TRiffChunk riff, fmt, data;
  if (!f.Open(name, rmRead) || !f.Descend(riff, nullptr, rfRiff, SnFourCC("WAVE"))) return false;
  uint8_t b[40] = {};
  // Offsets in fmt: 0 tag, 2 channels, 4 rate, 14 bits per sample and, in the 40-byte form, 20
  // channel mask.
  if (!f.Descend(fmt, &riff, rfChunk, SnFourCC("fmt ")) || f.Read(b, fmt.size) < 16) return false;
  w.tag = SnGetLE16(b);
  w.channels = SnGetLE16(b + 2);
  w.rate = SnGetLE32(b + 4);
  w.bits = SnGetLE16(b + 14);
  if (fmt.size == 40) w.mask = SnGetLE32(b + 20);
  f.Ascend(fmt);
  if (!f.Descend(data, &riff, rfChunk, SnFourCC("data"))) return false;
  w.data.resize(data.size);
  // Sizes in the headers must match the bytes on disk, so a file whose header sizes were left
  // stale, or that has bytes after data, is refused.
  if (riff.End() != f.FileSize() || data.End() != f.FileSize()) return false;
  return f.Read(w.data.data(), data.size) == ssize_t(data.size);
}

class TCaptureOnJack : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("SN_CAPTURE_JACK")) GTEST_SKIP() << "runs on the JACK test server only";
    GuiTestApp();
    jackBoxes.clear();
    SetMessageBoxHook(RecordBox);
    ASSERT_EQ(AudioLibraryInit(), 0);
    systemDevice = DeviceIndex("system");
    ASSERT_GE(systemDevice, 0);
  }
  void TearDown() override {
    // A skipped SetUp never initialised the library, so TearDown must not hook or terminate it
    // then.
    if (!std::getenv("SN_CAPTURE_JACK")) return;
    SetMessageBoxHook(nullptr);
    AudioLibraryTerminate();
  }
  // Pumps Qt events every 5 ms for ms milliseconds, so dialog timers and meters keep running while
  // the stream records.
  void Wait(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  TTempDir scratch;
  // A reference into scratch; it is declared after scratch, so member order makes it refer to an
  // already built path.
  const std::string &dir = scratch.path;
  int systemDevice = -1;
};

}  // namespace

TEST_F(TCaptureOnJack, ToneComesBackExactlyInAFloatRecording) {
  TRecorderState state;
  CDlgRecording d(state);
  d.deviceIndex = systemDevice;
  d.sampleRate = 48000;
  d.channels = 2;
  // With -32 the file holds 32-bit floats, as tag 3 and 32 bits are checked below.
  d.bitDepth = -32;
  d.basePath = dir + "/take.wav";
  // 16383.5 / 32767 gives a crest of exactly 0.5 in float.
  d.toneLevel = 16383.5;  // half of full scale
  d.toneFrequency = 1000;
  // Mask 1 puts the tone on the first channel only; the second must record as 0.0.
  d.toneChannelMask = 1;
  // With take_0001.wav already taken, the recording must go to take_0002.wav and leave this file's
  // "keep" untouched.
  std::ofstream(dir + "/take_0001.wav") << "keep";
  ASSERT_NE(d.Create(), nullptr);
  ASSERT_TRUE(jackBoxes.empty()) << jackBoxes[0];
  ASSERT_TRUE(d.streamOpen);
  // Looping only after the stream is open makes the played tone reach the recorded inputs.
  LoopPortAudioBack(2);
  d.CheckDlgButton(IDC_TESTTONE, true);
  d.Command(IDC_TESTTONE, BN_CLICKED);
  Wait(200);
  d.Command(IDOK, BN_CLICKED);
  ASSERT_TRUE(d.recording);
  EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "Stop");
  EXPECT_FALSE(d.GetDlgItem(IDC_DEVICE)->isEnabled());
  EXPECT_EQ(d.GetDlgItemText(IDC_FILENAME), dir + "/take_0002.wav");
  // 1.5 s at 48000 Hz is about 72000 frames; the bounds below are 4800 (0.1 s) and 144000 (3 s).
  Wait(1500);
  const std::string shown = d.GetDlgItemText(IDC_RECORDTIME);
  d.Command(IDCANCEL, BN_CLICKED);  // Stop
  EXPECT_FALSE(d.recording);
  EXPECT_TRUE(d.streamOpen);
  EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "Cancel");
  EXPECT_TRUE(d.GetDlgItem(IDC_DEVICE)->isEnabled());
  EXPECT_EQ(d.GetDlgItemText(IDC_LOSTBUFFERS), "0");
  EXPECT_NE(shown, "00:00:00.0");
  // The peak meter saw the tone.
  EXPECT_EQ(d.GetDlgItemText(IDC_PEAKTEXT), "0.5");
  // The first Cancel stopped the recording; this second one closes the dialog.
  d.Command(IDCANCEL, BN_CLICKED);  // ends the dialog and closes the stream
  EXPECT_FALSE(d.streamOpen);
  // Read after the stream closed, this caps the search for the first frame's tone index.
  const uint64_t played = state.toneCounter.load();

  std::ifstream kept(dir + "/take_0001.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  TWave w;
  ASSERT_TRUE(ReadWave(dir + "/take_0002.wav", w));
  EXPECT_EQ(w.tag, 3);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.bits, 32);
  EXPECT_EQ(w.rate, 48000u);
  // Eight bytes per frame: two channels of 4-byte floats.
  const size_t frames = w.data.size() / 8;
  // A late dummy server runs fewer periods than the clock, never more.
  EXPECT_GT(frames, 4800u);
  EXPECT_LE(frames, 48000u * 3);
  std::vector<float> v(frames * 2);
  std::memcpy(v.data(), w.data.data(), frames * 8);
  // Every frame is the tone sample the callback produced for it: find the
  // tone counter of the first frame, then all must match bit for bit.
  auto tone = [](uint64_t k) {
    // Sample k of the 1000 Hz sine; e.g. k = 12 gives sin(pi/2) = 1, so 16383.5 / 32767 = 0.5, the
    // crest of each 48-sample period.
    return float(std::sin(2 * M_PI * 1000 * double(k) / 48000) * 16383.5 / 32767);
  };
  int64_t first = -1;
  // A match needs 64 successive left samples, not one, so a single equal value such as a zero does
  // not place the start wrongly.
  for (uint64_t k0 = 0; k0 < played && first < 0; ++k0) {
    bool match = true;
    for (size_t i = 0; i < 64 && match; ++i) match = v[2 * i] == tone(k0 + i);
    if (match) first = int64_t(k0);
  }
  ASSERT_GE(first, 0) << "the recording does not hold the tone";
  size_t bad = 0;
  for (size_t i = 0; i < frames; ++i)
    if (v[2 * i] != tone(first + i) || v[2 * i + 1] != 0.0f) {
      // Only the first mismatch is reported in detail; bad counts them all.
      if (bad++ == 0) ADD_FAILURE() << "frame " << i << " of " << frames << ": " << v[2 * i];
    }
  EXPECT_EQ(bad, 0u);
  float peak = 0;
  for (size_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(v[2 * i]));
  EXPECT_EQ(peak, 0.5f);
}

TEST_F(TCaptureOnJack, ShortRecordingInputOnlyAndFormatErrors) {
  // Shorter than one buffer: every frame reaches the file.
  {
    TRecorderState state;
    // Calls the recording functions directly, without the dialog.
    ASSERT_EQ(OpenRecordStream(state, 48000, systemDevice, 2, 16), 0);
    std::string name;
    // The file is created from the base path and its chosen name is returned in name, which
    // ReadWave opens below.
    const int fd = CreateRecordingFile(dir + "/short", name);
    TWriterParams p;
    p.sampleRate = 48000;
    p.channels = 2;
    p.bitDepth = 16;
    p.fileName = name;
    ASSERT_TRUE(StartRecording(state, p, fd));
    Wait(300);
    EXPECT_EQ(StopRecording(state), wrNone);
    CloseRecordStream(state);
    TWave w;
    ASSERT_TRUE(ReadWave(name, w));
    EXPECT_EQ(w.tag, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_GT(w.data.size(), 0u);
    // 300 ms is about 14400 frames of 4 bytes (16-bit stereo), well under this bound.
    EXPECT_LT(w.data.size() / 4, 47104u);
  }
  // A device that cannot play (the client "metro" has one output port and no
  // input): opened for input only, the meters and the recording work.
  {
    const int metro = DeviceIndex("metro");
    ASSERT_GE(metro, 0);
    TRecorderState state;
    CDlgRecording d(state);
    d.deviceIndex = metro;
    d.sampleRate = 48000;
    d.channels = 1;
    d.bitDepth = 24;
    d.basePath = dir + "/metro";
    d.Create();
    ASSERT_TRUE(jackBoxes.empty()) << jackBoxes[0];
    ASSERT_TRUE(d.streamOpen);
    d.CheckDlgButton(IDC_TESTTONE, true);
    d.Command(IDC_TESTTONE, BN_CLICKED);
    // The tone is switched on but this device has no output, so the recording holds only the
    // metronome's input.
    d.Command(IDOK, BN_CLICKED);
    Wait(800);
    // The first Cancel stops the recording and the next one closes the dialog, as in the first
    // test.
    d.Command(IDCANCEL, BN_CLICKED);
    EXPECT_NE(d.GetDlgItemText(IDC_PEAKTEXT), "0.0");  // the metronome's clicks
    d.Command(IDCANCEL, BN_CLICKED);
    TWave w;
    ASSERT_TRUE(ReadWave(dir + "/metro_0001.wav", w));
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 24);
    EXPECT_GT(w.data.size(), 0u);
  }
  // Devices and formats refused, with PortAudio's texts and under them the
  // line the console tools print for the same refusal: what the device
  // offers (the server's rate), or the devices there are.
  const std::string system = "device " + std::to_string(systemDevice + 1) + " (system): ";
  // Valid indices run from 0 to count - 1, so count is just out of range; the texts number devices
  // from 1.
  const int count = PortAudio()->GetDeviceCount();
  const std::string none = "device " + std::to_string(count + 1) + ": not one of the " +
                           std::to_string(count) + " devices";
  const struct {
    int device;
    uint32_t rate;
    uint16_t channels;
    int16_t depth;
    std::string text;
  } refused[] = {
      {systemDevice, 48000, 4, 16,
       "Invalid number of channels.\n" + system + "the device offers at most 2 input channels, not 4"},
      {systemDevice, 44100, 2, 16,
       "Invalid sample rate.\n" + system + "the device does not offer 44100 Hz (it offers 48000 Hz)"},
      {systemDevice, 48000, 2, -64, "Invalid flag."},
      {systemDevice, 0, 2, 16, "Invalid sample rate.\n" + system + "a sample rate of 0 Hz"},
      {count, 48000, 2, 16, "Invalid device.\n" + none},
      {-1, 48000, 2, 16, "Invalid device.\nNo device is chosen."}};
  // Each refusal must give exactly one box with exactly its text and leave no stream open.
  for (const auto &r : refused) {
    jackBoxes.clear();
    TRecorderState state;
    CDlgRecording d(state);
    d.deviceIndex = r.device;
    d.sampleRate = r.rate;
    d.channels = r.channels;
    d.bitDepth = r.depth;
    d.Create();
    ASSERT_EQ(jackBoxes.size(), 1u) << r.text;
    EXPECT_EQ(jackBoxes[0], r.text);
    EXPECT_FALSE(d.streamOpen);
    d.Command(IDCANCEL, BN_CLICKED);
  }
}

// The device dialog alone, opened on the system device, with no recorder and no stream.
TEST_F(TCaptureOnJack, DeviceDialogShowsTheDevices) {
  TDeviceParams p;
  p.deviceIndex = systemDevice;
  p.sampleRate = 48000;
  p.bitDepth = 16;
  p.channels = 2;
  CDlgDeviceParams d(p);
  d.Create();
  EXPECT_TRUE(jackBoxes.empty());
  auto *devices = qobject_cast<QComboBox *>(d.GetDlgItem(IDC_PADEVICE));
  EXPECT_EQ(devices->currentText().toStdString(), "system");
  const char *rows[] = {"Host API",           "Max input channels", "Max output channels",
                        "Low input latency",  "Low output latency", "High input latency",
                        "High output latency", "Default sample rate"};
  // Eight property rows, named in the first column and valued in the second.
  ASSERT_EQ(d.GetListRowCount(IDC_PAPROPERTIES), 8);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(d.GetListItemText(IDC_PAPROPERTIES, r, 0), rows[r]);
  EXPECT_EQ(d.GetListItemText(IDC_PAPROPERTIES, 0, 1), "JACK Audio Connection Kit");
  EXPECT_EQ(d.GetListItemText(IDC_PAPROPERTIES, 1, 1), "2");
  EXPECT_EQ(d.GetListItemText(IDC_PAPROPERTIES, 7, 1), "48000");
  // Saves a picture of the dialog among the test artefacts.
  d.hwnd->grab().save(QString(ArtefactDir()) + "/SnCapture_device_jack.png");
  // Another device refreshes the rows.
  const int metro = DeviceIndex("metro");
  ASSERT_GE(metro, 0);
  // The combo position passed is the device index itself, so the combo must list devices in index
  // order.
  d.SetComboSel(IDC_PADEVICE, metro);
  d.Command(IDC_PADEVICE, CBN_SELCHANGE);
  ASSERT_EQ(d.GetListRowCount(IDC_PAPROPERTIES), 8);
  // The metronome's one output port is a source PortAudio can capture, hence 1 input and 0 output
  // channels.
  EXPECT_EQ(d.GetListItemText(IDC_PAPROPERTIES, 1, 1), "1");
  EXPECT_EQ(d.GetListItemText(IDC_PAPROPERTIES, 2, 1), "0");
  d.Command(IDOK, BN_CLICKED);
  // OK copies the chosen device back into params.
  EXPECT_EQ(d.params.deviceIndex, metro);
}
