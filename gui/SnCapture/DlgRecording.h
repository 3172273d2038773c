#pragma once
// The recorder's main dialog: device and format line, file name, channel
// mask and layout, record time and lost buffers, Record/Stop, the meter
// scale, the test tone, and an RMS and a peak meter for each of 8 channels.

#include <cstdint>
#include <string>

#include "framework/core/SampleVector.h"
#include "gui/SnCapture/Recorder.h"
#include "platform/gui/DlgClass.h"

constexpr int IDC_DEVICE = 1001;
constexpr int IDC_DEVICEINFO = 1002;
constexpr int IDC_FILE = 1003;
constexpr int IDC_FILENAME = 1004;
constexpr int IDC_CHANNELMASK = 1005;
constexpr int IDC_LAYOUT = 1006;
constexpr int IDC_TESTTONE = 1009;
constexpr int IDC_RECORDTIME = 1010;
constexpr int IDC_LOSTBUFFERS = 1011;
constexpr int IDC_LOGARITHMIC = 1012;
constexpr int IDC_EFFECTIVEBAR = 2020;  // + channel, 0 to 7
constexpr int IDC_EFFECTIVETEXT = 2030;
constexpr int IDC_PEAKBAR = 2040;
constexpr int IDC_PEAKTEXT = 2050;
constexpr int IDT_METERS = 100;

constexpr int kMeterRows = 8;

// Rows of the layout list: text and the channel mask it stands for.
struct TChannelLayout {
  const char *text;
  uint32_t mask;
};
extern const TChannelLayout ChannelLayouts[9];

// "<name>" without its extension (the part after the last dot of the last
// path component).
std::string RemoveExtension(const std::string &name);
// "%02d:%02d:%02d.%1d" of a time in seconds; hours may take more digits.
std::string FormatRecordTime(double seconds);
// The lowest position of a dB bar for a depth (0 or below: float).
int DbMeterFloor(int16_t bitDepth);

class CDlgRecording : public CDlgClass {
public:
  explicit CDlgRecording(TRecorderState &state = RecorderState());
  ~CDlgRecording() override;

  // A stop request (Ctrl+C, a termination request): a running recording
  // ends as Stop ends it, boxes and dialogs open over the dialog close, and
  // the dialog ends as Cancel ends it. Called again while those boxes
  // unwind, it closes any that opened since.
  void EndOnRequest();

  // The settings file: $HOME/SnCapture.ini.
  static std::string SettingsPath();
  void LoadSettings();
  void SaveSettings();

  std::string basePath;  // base of the recordings' names, without extension
  std::string fileName;  // the next or current recording
  int32_t deviceIndex = -1;
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  int16_t bitDepth = 0;
  uint32_t channelMask = 0;
  double toneLevel = 0.0;
  double toneFrequency = 0.0;
  int16_t toneChannelMask = 0;  // -1: all channels
  bool streamOpen = false;
  bool recording = false;
  bool toneOn = false;
  bool useLogar = false;
  bool formatValid = false;

protected:
  int OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnTimer(int id) override;
  void SetMeterRanges();

private:
  void ParkMeters(bool clearTexts);
  void ApplyDevice();
  void StopStream();
  void StartRecord();
  // Ends the running recording (the stream stays open); the writer's result.
  int EndRecording();
  // The controls of a recording back to those of no recording.
  void ShowRecordingEnded();
  // The device went away (its audio server died): the stream is abandoned,
  // a recording ends with the frames that came, and a message says so.
  void DeviceLost();
  void ToneOff();
  void EnableMaskControls();
  uint32_t MaskFromField() const;
  void ShowWriterProblem(int result);
  // The line that says why the device refused the format (after a newline),
  // for the codes that have such a cause; empty for others.
  std::string RefusalCause(int code) const;

  TRecorderState &state;
  // A stream of this run lost its device or did not let itself be closed:
  // the library's refusals of a new stream then mean the same.
  bool deviceLost = false;
  TSampleVector rmsDisplay, peakDisplay;
  std::string savedCancelCaption;
};

// Shows a message box with the caption "Error" over the active window.
void ShowError(const std::string &text);
