/*
 * Implements the recorder's main dialog and the helpers it uses. The dialog keeps the chosen
 * device, format, file base and tone settings in its own fields, which are loaded from and saved
 * to an INI file. It shares a TRecorderState with the audio side. ApplyDevice checks the format
 * and opens a record stream. A 30 ms timer then reads the levels, record time and lost buffers
 * from the shared state, and notices a lost device or a writer result. Record and Stop start and
 * end the writing of numbered WAV files. The flags streamOpen, recording and toneOn track which
 * steps hold: the stream must be open before recording or the tone can start, and StopStream
 * closes it before a new device is applied.
 */
#include "gui/SnCapture/DlgRecording.h"

#include <QApplication>
#include <QIcon>
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <iterator>
#include <portaudio.h>
#include <unistd.h>

#include "framework/AudioDevices.h"
#include "framework/core/Numbers.h"
#include "gui/SnCapture/DlgDeviceParams.h"
#include "platform/Settings.h"
#include "platform/gui/WindowHelpers.h"

// Each mask sets one bit per speaker, so its set-bit count is the channel count the layout needs:
// 0x107 has bits 0, 1, 2 and 8 set, four channels, matching (3+1). Row 0 has mask 0, which
// MaskText turns into an empty field.
const TChannelLayout ChannelLayouts[9] = {
    {"", 0},
    {"FL + FR + FC   (3+0)", 0x7},
    {"FL + FR + BC   (2+1)", 0x103},
    {"FL + FR + BL + BR   (2+2)", 0x33},
    {"FL + FR + FC + BC   (3+1)", 0x107},
    {"FL + FR + FC + SUB + BC   (3+1+SUB)", 0x10F},
    {"FL + FR + FC + BL + BR   (3+2)", 0x37},
    {"FL + FR + FC + SUB + BL + BR   (3+2+SUB)", 0x3F},
    {"FL + FR + FC + SUB + BL + BR + SL + SR   (3+2+2+SUB)", 0x63F},
};

namespace {

// The caption of Cancel while recording.
const char kStopText[] = "Stop";
// Sections of the settings file: the last chosen values, and the test tone's level, frequency and
// channel mask.
const char kLastValues[] = "LastValues";
const char kTestTone[] = "TestTone";

void RegisterTemplate() {
  static const bool done = [] {
    TDlgTemplate t;
    t.name = "DLGSNCAPTURE";
    t.caption = "SnCapture";
    t.cx = 448;
    t.cy = 370;
    // Style for the display fields: disabled, bordered and read-only, so they show values the
    // dialog writes but the user cannot edit.
    const uint32_t shown = dsDisabled | dsBorder | dsReadOnly;
    t.controls = {
        {dcPushButton, IDC_DEVICE, "&Device", 8, 6, 68, 14},
        {dcEdit, IDC_DEVICEINFO, "", 80, 6, 360, 14, shown},
        {dcPushButton, IDC_FILE, "&File", 8, 24, 68, 14},
        {dcEdit, IDC_FILENAME, "", 80, 24, 360, 14, shown},
        {dcStatic, -1, "Channel &mask:", 8, 45, 64, 8},
        {dcEdit, IDC_CHANNELMASK, "", 80, 42, 64, 14, dsRight | dsBorder},
        {dcComboBox, IDC_LAYOUT, "", 148, 42, 292, 14},
        {dcStatic, -1, "Record time:", 8, 63, 64, 8},
        {dcEdit, IDC_RECORDTIME, "", 80, 60, 64, 14, shown | dsRight},
        {dcStatic, -1, "Lost buffers:", 160, 63, 52, 8},
        {dcEdit, IDC_LOSTBUFFERS, "", 216, 60, 64, 14, shown | dsRight},
        {dcDefPushButton, IDOK, "&Record", 300, 60, 68, 14},
        {dcPushButton, IDCANCEL, "Cancel", 372, 60, 68, 14},
        {dcCheckBox, IDC_LOGARITHMIC, "&Logarithmic [dB]", 80, 78, 88, 10},
        {dcCheckBox, IDC_TESTTONE, "&Test tone", 300, 78, 60, 10},
    };
    static const char *names[kMeterRows] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"};
    for (int k = 0; k < kMeterRows; ++k) {
      // Each channel row is 34 units tall, with the peak bar 16 units below the effective bar. Row
      // 7 starts at 94 + 238 = 332, and its peak bar ends at 362, inside the 370-unit height.
      // Control IDs go up by channel.
      const int y = 94 + 34 * k;
      t.controls.push_back({dcStatic, -1, names[k], 8, y + 3, 29, 8});
      t.controls.push_back({dcStatic, -1, "Effective:", 44, y + 3, 40, 8});
      t.controls.push_back({dcProgressBar, IDC_EFFECTIVEBAR + k, "", 80, y, 268, 14, dsBorder});
      t.controls.push_back({dcEdit, IDC_EFFECTIVETEXT + k, "", 352, y, 88, 14, shown | dsRight});
      t.controls.push_back({dcStatic, -1, "Peak:", 44, y + 19, 40, 8});
      t.controls.push_back({dcProgressBar, IDC_PEAKBAR + k, "", 80, y + 16, 268, 14, dsBorder});
      t.controls.push_back({dcEdit, IDC_PEAKTEXT + k, "", 352, y + 16, 88, 14, shown | dsRight});
    }
    RegisterDlgTemplate(t);
    return true;
  }();
  (void)done;
}

// A bar position from a level that may be far outside the range or NaN.
int BarPos(double v) {
  // NaN goes to INT_MIN, the same position ParkMeters uses for an empty bar. Other values are
  // clamped to ±1e6 before the int conversion, so an infinite or huge dB value stays within int.
  if (std::isnan(v)) return INT_MIN;
  return int(std::clamp(v, -1e6, 1e6));
}

// A zero mask gives an empty field rather than "x0"; 0x33 gives "x33".
std::string MaskText(uint32_t mask) { return mask ? SnFormat("x%X", mask) : std::string(); }

}  // namespace

std::string RemoveExtension(const std::string &name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // A dot counts only if it comes after the last slash: /a.b/c stays as it is, /a/c.wav becomes
  // /a/c, and a name with no dot is returned whole.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

std::string FormatRecordTime(double e) {
  // The negated test also catches NaN, so negative, zero and NaN times all read 00:00:00.0. The
  // 1e15 cap keeps the tenths within long long. Example: 3725.7 s is 37257 tenths, shown as
  // 01:02:05.7.
  if (!(e > 0.0)) e = 0.0;
  // Counted in tenths first: 3725.7 s is 3725.6999... in binary and must
  // still read .7.
  const long long tenths = (long long)(std::min(e, 1e15) * 10);
  const long long seconds = tenths / 10;
  return SnFormat("%02lld:%02lld:%02lld.%1lld", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  tenths % 10);
}

int DbMeterFloor(int16_t bitDepth) {
  if (bitDepth > 0) {
    // The floor is the dB size of one step of a signed integer depth, 2^-(bits-1), truncated
    // toward zero. For 8 bits, 20·log10(2^-7) ≈ -42.1 gives -42. For 16 bits, ≈ -90.3 is below
    // -59, so the result is -60, the same as for float depths.
    const int floor = int(20.0 * std::log10(std::pow(2.0, -(bitDepth - 1))));
    if (floor >= -59) return floor;
  }
  return -60;
}

void ShowError(const std::string &text) {
  SnMessageBox(QApplication::activeWindow(), text, "Error", MB_OK | MB_ICONERROR);
}

CDlgRecording::CDlgRecording(TRecorderState &s) : CDlgClass("DLGSNCAPTURE"), state(s) {
  RegisterTemplate();
  // Puts the shared state's phase back to idle and clears its tone flag before this dialog opens
  // any stream.
  state.phase.store(rpIdle, std::memory_order_relaxed);
  state.testToneActive.store(false, std::memory_order_relaxed);
}

CDlgRecording::~CDlgRecording() {
  // Closes a stream that no other path (Cancel, StopStream, DeviceLost) has closed by the time the
  // dialog is destroyed.
  if (streamOpen) CloseRecordStream(state);
}

std::string CDlgRecording::SettingsPath() { return SnSettingsPath("SnCapture.ini"); }

void CDlgRecording::LoadSettings() {
  const std::string file = SettingsPath();
  // Defaults when a key is missing: device 0, 44100 Hz, 2 channels, 16 bits, no mask, linear
  // meters.
  deviceIndex = SnGetProfileInt(file, kLastValues, "DeviceIndex", 0);
  sampleRate = uint32_t(SnGetProfileInt(file, kLastValues, "SampleRate", 44100));
  channels = uint16_t(SnGetProfileInt(file, kLastValues, "NumberChannels", 2));
  bitDepth = int16_t(SnGetProfileInt(file, kLastValues, "BitDepth", 16));
  channelMask = uint32_t(SnGetProfileInt(file, kLastValues, "ChannelMask", 0));
  useLogar = SnGetProfileInt(file, kLastValues, "UseLogar", 0) != 0;
  basePath = SnGetProfileString(file, kLastValues, "FileRecord", "");
  // The level is a fraction of full scale in 1/32767: anything outside
  // 0..32767 would drive the integer formats past their range.
  const double level = SnStrToD(SnGetProfileString(file, kTestTone, "Level", "10000").c_str());
  toneLevel = std::isfinite(level) ? std::clamp(level, 0.0, 32767.0) : 0.0;
  const double frequency =
      SnStrToD(SnGetProfileString(file, kTestTone, "Frequency", "440").c_str());
  toneFrequency = std::isfinite(frequency) ? frequency : 0.0;
  // The tone's channel mask is parsed as a number and narrowed to 16 bits. 0, the default, becomes
  // -1, which means all channels.
  toneChannelMask =
      int16_t(ParseNumber(SnGetProfileString(file, kTestTone, "ChannelMask", "0").c_str()));
  if (toneChannelMask == 0) toneChannelMask = -1;
}

void CDlgRecording::SaveSettings() {
  const std::string file = SettingsPath();
  // One row per key. DeviceName is written, but LoadSettings reads back only DeviceIndex. The tone
  // mask is written as hex of its 32-bit sign extension, so -1 is saved as xFFFFFFFF.
  const struct {
    const char *section, *key;
    std::string value;
  } values[] = {
      {kLastValues, "DeviceName", GetDeviceName(deviceIndex)},
      {kLastValues, "DeviceIndex", SnFormat("%d", deviceIndex)},
      {kLastValues, "SampleRate", SnFormat("%d", int32_t(sampleRate))},
      {kLastValues, "NumberChannels", SnFormat("%d", int(channels))},
      {kLastValues, "BitDepth", SnFormat("%d", int(bitDepth))},
      {kLastValues, "ChannelMask", SnFormat("%d", int32_t(channelMask))},
      {kLastValues, "UseLogar", SnFormat("%d", useLogar ? 1 : 0)},
      {kLastValues, "FileRecord", basePath},
      {kTestTone, "Level", SnFormat("%lg", toneLevel)},
      {kTestTone, "Frequency", SnFormat("%lg", toneFrequency)},
      {kTestTone, "ChannelMask", SnFormat("x%02X", uint32_t(int32_t(toneChannelMask)))},
  };
  for (const auto &v : values) SnWriteProfileString(file, v.section, v.key, v.value);
}

int CDlgRecording::OnInitDialog() {
  // The array is one entry longer than the layouts and zero-initialized, so its last entry is the
  // null terminator that FillComboBox expects.
  const char *layouts[std::size(ChannelLayouts) + 1] = {};
  for (size_t i = 0; i < std::size(ChannelLayouts); ++i) layouts[i] = ChannelLayouts[i].text;
  FillComboBox(GetDlgItem(IDC_LAYOUT), layouts);
  SetWindowIcon(CaptureIcon(false));
  CenterWindow(hwnd);
  for (int k = 0; k < kMeterRows; ++k) SetProgressBarColor(IDC_PEAKBAR + k, QColor(255, 0, 0));
  // A base loaded from the settings may carry an extension; stripping it makes the shown name
  // <base>_0000.wav.
  basePath = RemoveExtension(basePath);
  fileName = basePath + "_0000.wav";
  SetDlgItemText(IDC_FILENAME, fileName);
  SetDlgItemText(IDC_CHANNELMASK, SnFormat("x%X", channelMask));
  // The mask controls follow the loaded channel count first. ApplyDevice then checks the format
  // and opens the stream, enabling Record and the tone if it succeeds.
  EnableMaskControls();
  ApplyDevice();
  CheckDlgButton(IDC_LOGARITHMIC, useLogar);
  CheckDlgButton(IDC_TESTTONE, toneOn);
  return 1;
}

void CDlgRecording::EnableMaskControls() {
  // A mask matters only above stereo, so the field and the layout list are greyed for 1 or 2
  // channels, and MaskFromField returns 0 for those counts.
  EnableDlgItem(IDC_CHANNELMASK, channels > 2);
  EnableDlgItem(IDC_LAYOUT, channels > 2);
}

void CDlgRecording::ApplyDevice() {
  const std::string name = GetDeviceName(deviceIndex);
  // A depth below 1 is float and is shown by its magnitude: -32 reads "32 bits (float)".
  SetDlgItemText(IDC_DEVICEINFO,
                 bitDepth < 1 ? SnFormat("%s / %lu Hz / %d bits (float) / %u channels",
                                         name.c_str(), (unsigned long)sampleRate, -bitDepth,
                                         unsigned(channels))
                              : SnFormat("%s / %lu Hz / %d bits / %u channels", name.c_str(),
                                         (unsigned long)sampleRate, int(bitDepth),
                                         unsigned(channels)));
  // A stream whose close was let go is still in the library: nothing else
  // is asked of the library beside it.
  int rc = RecordStreamStillClosing(state)
               ? paTimedOut
               : CheckRecordFormat(sampleRate, deviceIndex, channels, bitDepth);
  // formatValid must be set before SetMeterRanges, which uses it to choose between the dB and
  // linear scales.
  formatValid = rc == 0;
  SetMeterRanges();
  if (rc == 0) {
    // The display vectors are resized to the channel count before the stream is opened.
    rmsDisplay.Resize(channels);
    peakDisplay.Resize(channels);
    rc = OpenRecordStream(state, sampleRate, deviceIndex, channels, bitDepth);
  }
  // On success, Record and the test tone are enabled, the 30 ms meter timer starts, and deviceLost
  // is cleared because this stream answered.
  if (rc == 0) {
    EnableDlgItem(IDOK, true);
    EnableDlgItem(IDC_TESTTONE, true);
    SetTimer(IDT_METERS, 30);
    streamOpen = true;
    deviceLost = false;
    return;
  }
  // Any refusal empties the meters and their texts before the error box.
  ParkMeters(true);
  // A device that stopped answering, or whose audio server died, refuses a
  // stream with whatever code the library's host has for it (JACK's:
  // insufficient memory); it is named as the stream's loss names it.
  if (rc == paTimedOut || (deviceLost && rc == paInsufficientMemory)) {
    ShowError(GetDeviceName(deviceIndex) + ": audio device stopped responding!");
    return;
  }
  // Other codes show the library's text and, for device, rate or channel refusals, the cause line
  // from RefusalCause.
  ShowError(std::string(AudioErrorText(rc)) + "." + RefusalCause(rc));
}

std::string CDlgRecording::RefusalCause(int code) const {
  // Only refusals of the device, the rate or the channel count have a cause line; every other code
  // yields an empty string.
  if (code != paInvalidDevice && code != paInvalidSampleRate && code != paInvalidChannelCount)
    return {};
  if (!AudioLibraryReady()) return {};
  // The settings hold -1 while no device was ever chosen.
  if (deviceIndex < 0) return "\nNo device is chosen.";
  // The line the console tools print under a refused open; the devices
  // are listed in this program's device dialog, not by "-help".
  return "\n" + DeviceLabel(deviceIndex) + ": " +
         DeviceOpenCause(deviceIndex, duRecord, sampleRate, channels, bitDepth, code, "");
}

void CDlgRecording::SetMeterRanges() {
  // dB mode needs a valid format because its floor depends on the depth: with 8 bits the bars span
  // -42..0. Otherwise they span 0..255 linearly.
  const int lower = formatValid && useLogar ? DbMeterFloor(bitDepth) : 0;
  const int upper = formatValid && useLogar ? 0 : 255;
  for (int k = 0; k < kMeterRows; ++k) {
    SetProgressRange(IDC_EFFECTIVEBAR + k, lower, upper);
    SetProgressRange(IDC_PEAKBAR + k, lower, upper);
  }
  // With no open stream or no valid format, the bars move to the bottom of the new range and their
  // texts are kept.
  if (!formatValid || !streamOpen) ParkMeters(false);
}

void CDlgRecording::ParkMeters(bool clearTexts) {
  // The lowest position of the range: an empty bar in dB mode too.
  for (int k = 0; k < kMeterRows; ++k) {
    SetProgressPos(IDC_EFFECTIVEBAR + k, INT_MIN);
    SetProgressPos(IDC_PEAKBAR + k, INT_MIN);
    if (clearTexts) {
      SetDlgItemText(IDC_EFFECTIVETEXT + k, "");
      SetDlgItemText(IDC_PEAKTEXT + k, "");
    }
  }
}

void CDlgRecording::OnTimer(int id) {
  if (id != IDT_METERS) return;
  // Device loss is checked first and ends the tick, because DeviceLost kills the timer and resets
  // the controls.
  if (streamOpen && RecordStreamGone(state)) {
    DeviceLost();
    return;
  }
  if (recording) {
    const int result = state.writerResult.load(std::memory_order_acquire);
    // Any writer result other than wrNone ends the recording and is reported at once.
    if (result != wrNone) {
      ShowWriterProblem(EndRecording());
      return;
    }
    // Elapsed time is the stream's clock minus the start time kept in the shared state.
    const double elapsed =
        RecordStreamTime(state) - state.recordStartTime.load(std::memory_order_relaxed);
    SetDlgItemText(IDC_RECORDTIME, FormatRecordTime(elapsed));
    SetDlgItemText(IDC_LOSTBUFFERS,
                   SnFormat("%u", state.ring.lostBuffers.load(std::memory_order_acquire)));
  }
  // Levels are copied out of the shared state into the dialog's own vectors, so each tick draws
  // from one snapshot.
  state.rmsLevels.CopyTo(rmsDisplay);
  state.peakLevels.CopyTo(peakDisplay);
  // full is the largest sample of a signed integer depth, 2^(bits-1) - 1, which is 32767 for 16
  // bits. Float depths use 1.0 as full scale.
  const double full = bitDepth > 0 ? std::ldexp(1.0, bitDepth - 1) - 1.0 : 1.0;
  for (int k = 0; k < kMeterRows; ++k) {
    const struct {
      double v;
      int bar, text;
    } meters[] = {{rmsDisplay.Get(k), IDC_EFFECTIVEBAR + k, IDC_EFFECTIVETEXT + k},
                  {peakDisplay.Get(k), IDC_PEAKBAR + k, IDC_PEAKTEXT + k}};
    for (const auto &m : meters) {
      if (useLogar) {
        if (m.v > 0) {
          // dB relative to full scale: an RMS of 3276.7 at 16 bits gives 20·log10(0.1) = -20.0.
          const double db = 20.0 * std::log10(m.v / full);
          SetProgressPos(m.bar, BarPos(db));
          SetDlgItemText(m.text, SnFormat("%.1lf", db));
        } else {
          // Zero or less has no logarithm. -200 lies below every floor DbMeterFloor returns (-60
          // at the lowest).
          SetProgressPos(m.bar, -200);
          SetDlgItemText(m.text, "-----");
        }
      } else {
        // Linear mode maps full scale to 255: a peak of 16383.5 at 16 bits gives 127.5, truncated
        // to 127.
        SetProgressPos(m.bar, BarPos(m.v / full * 255));
        SetDlgItemText(m.text, SnFormat("%.1lf", m.v));
      }
    }
  }
}

uint32_t CDlgRecording::MaskFromField() const {
  if (channels < 3) return 0;
  // Only the first 30 characters of the field are parsed.
  return uint32_t(ParseNumber(GetDlgItemText(IDC_CHANNELMASK).substr(0, 30).c_str()));
}

void CDlgRecording::OnCommand(int id, int code) {
  switch (id) {
    case IDC_DEVICE: {
      // The block is filled from the dialog's current values with no locks set, so every list can
      // be changed.
      TDeviceParams p;
      p.size = 28;
      p.deviceIndex = deviceIndex;
      p.sampleRate = sampleRate;
      p.bitDepth = bitDepth;
      p.channels = channels;
      if (!RunDeviceParamsDialog(p, hwnd)) break;
      // The old stream is stopped only after OK in the device dialog; cancelling there leaves the
      // running stream as it was.
      StopStream();
      deviceIndex = p.deviceIndex;
      sampleRate = p.sampleRate;
      bitDepth = p.bitDepth;
      channels = p.channels;
      EnableMaskControls();
      ApplyDevice();
      break;
    }
    case IDC_FILE: {
      std::string path = basePath;
      // The name is only the base of new numbered files, which never
      // replace one: there is nothing to ask about a name that exists.
      if (!SnGetSaveFileName(hwnd, "Record Wave File", "Wave files (*.wav)", path, false)) break;
      // The chosen name becomes the base, and the shown name becomes the first numbered file.
      // StartRecord later shows the name CreateRecordingFile actually returns.
      basePath = RemoveExtension(path);
      fileName = basePath + "_0000.wav";
      SetDlgItemText(IDC_FILENAME, fileName);
      break;
    }
    case IDC_LAYOUT: {
      // Only a row chosen writes its mask: passing through the list, or a
      // notification while no row is chosen, keeps the mask typed.
      const int sel = GetComboSel(IDC_LAYOUT);
      if (code != CBN_SELCHANGE || sel < 0 || sel >= int(std::size(ChannelLayouts))) break;
      SetDlgItemText(IDC_CHANNELMASK, MaskText(ChannelLayouts[sel].mask));
      break;
    }
    case IDC_TESTTONE:
      // The tone needs an open stream; without one, the box is unchecked again. toneOn keeps the
      // tone from being started or stopped twice when the box already matches.
      if (!streamOpen) {
        CheckDlgButton(IDC_TESTTONE, false);
      } else if (IsDlgButtonChecked(IDC_TESTTONE) && !toneOn) {
        SetTestTone(state, true, toneLevel, toneFrequency, toneChannelMask);
        toneOn = true;
      } else if (!IsDlgButtonChecked(IDC_TESTTONE) && toneOn) {
        ToneOff();
      }
      break;
    case IDC_LOGARITHMIC:
      useLogar = IsDlgButtonChecked(IDC_LOGARITHMIC);
      // Switching the scale resets the bar ranges at once; the next tick places the bars.
      SetMeterRanges();
      break;
    case IDOK:
      // Record does nothing without an open stream or while a recording runs.
      if (streamOpen && !recording) StartRecord();
      break;
    case IDCANCEL:
      // While recording, Cancel is the Stop button: it ends the recording and reports the writer's
      // result, but the dialog stays open.
      if (recording) {
        ShowWriterProblem(EndRecording());
        break;
      }
      // Otherwise the tone, the timer and the stream are shut down before the dialog ends. The
      // mask and scale are read back so the fields hold what the controls showed.
      ToneOff();
      CheckDlgButton(IDC_TESTTONE, false);
      if (streamOpen) {
        KillTimer(IDT_METERS);
        CloseRecordStream(state);
        streamOpen = false;
      }
      channelMask = MaskFromField();
      useLogar = IsDlgButtonChecked(IDC_LOGARITHMIC);
      EndDialog(IDCANCEL);
      break;
    default: break;
  }
}

void CDlgRecording::EndOnRequest() {
  if (recording) EndRecording();
  for (QWidget *w : QApplication::topLevelWidgets()) {
    auto *box = qobject_cast<QDialog *>(w);
    if (box && box != hwnd && box->isVisible() && box->isModal()) box->reject();
  }
  // Cancel is sent only while the dialog is still shown, so a repeated request after it ended only
  // closes boxes.
  if (hwnd && hwnd->isVisible()) OnCommand(IDCANCEL, BN_CLICKED);
}

void CDlgRecording::StartRecord() {
  channelMask = MaskFromField();
  // A nonzero mask must have one bit per channel: 0x33 has four bits set, so it passes only with 4
  // channels.
  if (channelMask != 0 && std::popcount(channelMask) != int(channels)) {
    ShowError("Channel mask does not comply with number of channels.");
    return;
  }
  if (basePath.empty()) {
    ShowError("Output file not defined.");
    return;
  }
  std::string name;
  // On success, name receives the created file's name; a negative descriptor means no file was
  // created.
  const int fd = CreateRecordingFile(basePath, name);
  if (fd < 0) {
    ShowError("Cannot create output file.");
    return;
  }
  fileName = name;
  SetDlgItemText(IDC_FILENAME, fileName);
  TWriterParams params;
  params.sampleRate = sampleRate;
  params.channels = channels;
  params.bitDepth = bitDepth;
  params.channelMask = channelMask;
  params.fileName = fileName;
  recording = true;
  // If the writer cannot start, the stream is closed too, so Record does nothing until a device is
  // applied again.
  if (!StartRecording(state, params, fd)) {
    CloseRecordStream(state);
    recording = false;
    streamOpen = false;
    return;
  }
  // While recording, the device, mask, layout, file and Record controls are greyed;
  // ShowRecordingEnded restores them.
  for (int id : {IDC_DEVICE, IDC_CHANNELMASK, IDC_LAYOUT, IDC_FILE, IDOK}) EnableDlgItem(id, false);
  SetWindowIcon(CaptureIcon(true));
  // Cancel's caption (up to 30 characters) is kept so ShowRecordingEnded can put it back after
  // Stop.
  savedCancelCaption = GetDlgItemText(IDCANCEL).substr(0, 30);
  SetDlgItemText(IDCANCEL, kStopText);
  SetDlgItemFocus(IDCANCEL);
}

int CDlgRecording::EndRecording() {
  recording = false;
  // The stream stays open, so the meters keep running after Stop.
  const int result = StopRecording(state);
  ShowRecordingEnded();
  return result;
}

void CDlgRecording::ShowRecordingEnded() {
  SetWindowIcon(CaptureIcon(false));
  SetDlgItemText(IDCANCEL, savedCancelCaption);
  for (int id : {IDC_DEVICE, IDC_FILE, IDOK}) EnableDlgItem(id, true);
  // The mask controls go through EnableMaskControls rather than plain enabling, so they stay grey
  // for 1 or 2 channels.
  EnableMaskControls();
}

void CDlgRecording::DeviceLost() {
  // The timer stops first and all flags are cleared, so nothing else touches the abandoned stream.
  // deviceLost lets later refusals be named as a stopped device.
  KillTimer(IDT_METERS);
  deviceLost = true;
  const bool wasRecording = recording;
  recording = false;
  streamOpen = false;
  toneOn = false;
  // The writer's result from the abandoned stream is reported after the loss message.
  const int result = AbandonRecordStream(state);
  if (wasRecording) ShowRecordingEnded();
  CheckDlgButton(IDC_TESTTONE, false);
  EnableDlgItem(IDC_TESTTONE, false);
  EnableDlgItem(IDOK, false);
  ParkMeters(true);
  std::string text = GetDeviceName(deviceIndex) + ": audio device stopped responding!";
  if (wasRecording)
    text += " The recording was stopped; " + fileName + " holds the frames recorded before.";
  ShowError(text);
  ShowWriterProblem(result);
}

void CDlgRecording::ShowWriterProblem(int result) {
  // wrNone shows nothing; any result not named here is shown as a failure to create the file.
  if (result == wrSizeLimit)
    ShowError("The recording was stopped: " + fileName +
              " reached the 4 GiB size limit of WAVE files.");
  else if (result == wrWriteError)
    ShowError("File write error! The recording was stopped; " + fileName +
              " holds the frames written before the error.");
  else if (result != wrNone)
    ShowError("Cannot create output file.");
}

void CDlgRecording::ToneOff() {
  toneOn = false;
  SetTestTone(state, false, 0, 0, 0);
}

void CDlgRecording::StopStream() {
  KillTimer(IDT_METERS);
  // A running recording ends here without a message; its writer result is not reported.
  if (recording) {
    recording = false;
    StopRecording(state);
  }
  ToneOff();
  CheckDlgButton(IDC_TESTTONE, false);
  if (streamOpen) {
    // A close that times out marks the device as lost, so ApplyDevice names a following
    // paInsufficientMemory refusal as a stopped device.
    if (CloseRecordStream(state) == paTimedOut) deviceLost = true;
    streamOpen = false;
  }
  // The tone and Record stay greyed until ApplyDevice opens a new stream.
  EnableDlgItem(IDC_TESTTONE, false);
  EnableDlgItem(IDOK, false);
  ParkMeters(true);
}
