/*
 * Runs the Audio Parameters dialog, where the user picks a PortAudio device, sample rate, bit
 * depth and channel count, and sees a property list for the chosen device. The constructor copies
 * the caller's block into params and registers the dialog template. OnInitDialog fills the lists,
 * selects the entries that match params, greys the locked lists, and then sends itself a device
 * selection change so the properties appear. OK writes the selections back into params, and
 * RunDeviceParamsDialog copies them to the caller's block only in that case. FillDeviceCombo,
 * ShowDeviceProperties and CheckRecordFormat query the audio library on their own, and the
 * recording dialog also uses CheckRecordFormat.
 */
#include "gui/SnCapture/DlgDeviceParams.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <portaudio.h>

#include "framework/AudioDevices.h"
#include "framework/DeviceStream.h"
#include "framework/PortAudioLib.h"
#include "framework/core/Numbers.h"
#include "gui/SnCapture/Recorder.h"
#include "platform/gui/WindowHelpers.h"

namespace {

// The fixed lists: the texts shown (null-terminated, for FillComboBox) and
// the values they stand for.
const char *const kRateTexts[] = {"8000",  "11025", "12000", "16000", "22050", "24000",
                                  "32000", "44100", "48000", "88200", "96000", nullptr};
// Each value list lines up with its text list, so combo row i stands for value i; FindEntry and
// SelectedValue depend on this.
const int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
const char *const kDepthTexts[] = {"8", "16", "24", "32", "32 float", "64 double", nullptr};
// Negative depths mark float formats: -32 is 32-bit float and -64 is 64-bit double, as in
// TDeviceParams.bitDepth.
const int32_t kDepths[] = {8, 16, 24, 32, -32, -64};
const char *const kChannelTexts[] = {"1 (mono)", "2 (stereo)", "3", "4", "5", "6", "7", "8",
                                     nullptr};
const int32_t kChannels[] = {1, 2, 3, 4, 5, 6, 7, 8};

// The first entry holding `value`, or -1.
template <size_t N> int FindEntry(const int32_t (&list)[N], int32_t value) {
  // A value that is not in the list, such as a rate of 44000, gives -1, which is passed to
  // SetComboSel as it is.
  for (size_t i = 0; i < N; ++i)
    if (list[i] == value) return int(i);
  return -1;
}

// The entry a list shows; no selection counts as the first.
template <size_t N> int32_t SelectedValue(const CDlgClass &dlg, int id, const int32_t (&list)[N]) {
  const int sel = dlg.GetComboSel(id);
  // Row 0, no selection (-1) and any out-of-range row all give entry 0, so OK with no depth chosen
  // yields 8.
  return list[sel >= 1 && sel < int(N) ? sel : 0];
}

void RegisterTemplate() {
  // The function-local static runs the lambda once per process, so only the first dialog
  // constructed registers the template.
  static const bool done = [] {
    TDlgTemplate t;
    t.name = "DLGPADEVICEPARAMS";
    t.caption = "Audio Parameters";
    t.cx = 415;
    t.cy = 151;
    t.controls = {
        {dcStatic, -1, "&Device:", 8, 8, 32, 8},
        {dcComboBox, IDC_PADEVICE, "", 48, 6, 200, 14},
        {dcListView, IDC_PAPROPERTIES, "", 48, 24, 200, 118, dsBorder},
        {dcStatic, IDC_PASAMPLERATELABEL, "&Sample rate:", 262, 8, 48, 8},
        {dcComboBox, IDC_PASAMPLERATE, "", 314, 6, 88, 14},
        {dcStatic, IDC_PABITDEPTHLABEL, "&Bit depth:", 262, 26, 48, 8},
        {dcComboBox, IDC_PABITDEPTH, "", 314, 24, 88, 14},
        {dcStatic, IDC_PACHANNELSLABEL, "Cha&nnels:", 262, 44, 48, 8},
        {dcComboBox, IDC_PACHANNELS, "", 314, 42, 88, 14},
        {dcDefPushButton, IDOK, "OK", 262, 127, 68, 14},
        {dcPushButton, IDCANCEL, "Cancel", 334, 127, 68, 14},
    };
    RegisterDlgTemplate(t);
    return true;
  }();
  (void)done;
}

// Turns a PortAudio error code into its text and shows it in an error box over the active window.
void ShowPaError(int code) {
  SnMessageBox(QApplication::activeWindow(), std::string(AudioErrorText(code)) + ".", "Error",
               MB_OK | MB_ICONERROR);
}

}  // namespace

// Draws on a transparent 32x32 pixmap: a rounded body, then the holder as the lower half-arc
// (starting at 180° with a 180° span, in Qt's 1/16-degree units), then a stem and a base.
QIcon CaptureIcon(bool recording) {
  // A microphone; red while recording.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor body = recording ? QColor(220, 0, 0) : QColor(60, 60, 60);
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawRoundedRect(11, 2, 10, 18, 5, 5);
  p.setPen(QPen(body, 2));
  p.setBrush(Qt::NoBrush);
  p.drawArc(7, 8, 18, 16, 180 * 16, 180 * 16);
  p.drawLine(16, 24, 16, 29);
  p.drawLine(10, 29, 22, 29);
  return QIcon(pixmap);
}

CDlgDeviceParams::CDlgDeviceParams(const TDeviceParams &p)
    : CDlgClass("DLGPADEVICEPARAMS"), params(p) {
  // The dialog is built from the template name given to CDlgClass, so registration must happen
  // before DoModal.
  RegisterTemplate();
}

int CDlgDeviceParams::OnInitDialog() {
  SetWindowIcon(CaptureIcon(false));
  CenterWindow(hwnd);
  FillDeviceCombo(*this, IDC_PADEVICE);
  FillComboBox(GetDlgItem(IDC_PASAMPLERATE), kRateTexts);
  FillComboBox(GetDlgItem(IDC_PABITDEPTH), kDepthTexts);
  FillComboBox(GetDlgItem(IDC_PACHANNELS), kChannelTexts);
  InsertListColumn(IDC_PAPROPERTIES, 0, "Parameter", 148, false);
  InsertListColumn(IDC_PAPROPERTIES, 1, "Value", 148, true);
  // FillDeviceCombo adds one row per device index in order, so the stored index selects its own
  // row; -1 selects none.
  SetComboSel(IDC_PADEVICE, params.deviceIndex);
  SetComboSel(IDC_PASAMPLERATE, FindEntry(kRates, int32_t(params.sampleRate)));
  SetComboSel(IDC_PABITDEPTH, FindEntry(kDepths, params.bitDepth));
  SetComboSel(IDC_PACHANNELS, FindEntry(kChannels, params.channels));
  const struct {
    int32_t lock;
    int list, label;
  } locks[] = {{params.lockRate, IDC_PASAMPLERATE, IDC_PASAMPLERATELABEL},
               {params.lockChannels, IDC_PACHANNELS, IDC_PACHANNELSLABEL},
               {params.lockBits, IDC_PABITDEPTH, IDC_PABITDEPTHLABEL}};
  // Each lock greys both a list and its label, so the caller's fixed values cannot be changed
  // while the others can.
  for (const auto &l : locks) {
    EnableDlgItem(l.list, !l.lock);
    EnableDlgItem(l.label, !l.lock);
  }
  // Sends the same notification a user's choice sends, so the property list shows the preselected
  // device from the start.
  Command(IDC_PADEVICE, CBN_SELCHANGE);
  return 1;
}

void CDlgDeviceParams::OnCommand(int id, int code) {
  switch (id) {
    case IDOK:
      // The device is the raw row (-1 if none); the other three go through SelectedValue, so an
      // unselected list yields its first value.
      params.deviceIndex = GetComboSel(IDC_PADEVICE);
      params.sampleRate = uint32_t(SelectedValue(*this, IDC_PASAMPLERATE, kRates));
      params.bitDepth = int16_t(SelectedValue(*this, IDC_PABITDEPTH, kDepths));
      params.channels = uint16_t(SelectedValue(*this, IDC_PACHANNELS, kChannels));
      EndDialog(IDOK);
      break;
    // Cancel ends with 0, which RunDeviceParamsDialog treats as not OK.
    case IDCANCEL: EndDialog(0); break;
    case IDC_PADEVICE:
      if (code == CBN_SELCHANGE) ShowDeviceProperties(*this, IDC_PAPROPERTIES, GetComboSel(id));
      break;
    default: break;
  }
}

bool RunDeviceParamsDialog(TDeviceParams &params, QWidget *owner) {
  CDlgDeviceParams dlg(params);
  // The dialog works on its own copy, so the caller's block changes only on IDOK. With no owner,
  // the dialog is shown over the active window.
  if (dlg.DoModal(owner ? owner : QApplication::activeWindow()) != IDOK) return false;
  params = dlg.params;
  return true;
}

void FillDeviceCombo(CDlgClass &dlg, int id) {
  FillComboBox(dlg.GetDlgItem(id), nullptr);
  // The list is refilled with no entries first. If the library is not ready, or the count is
  // negative (a PortAudio error code), the function stops there after an error box.
  if (!AudioLibraryReady()) {
    ShowPaError(paNotInitialized);
    return;
  }
  const TPortAudio *pa = PortAudio();
  const int count = pa->GetDeviceCount();
  if (count < 0) {
    ShowPaError(count);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const PaDeviceInfo *info = pa->GetDeviceInfo(i);
    // A device without info or a name still gets an empty row, so row i stays device i.
    dlg.AddComboString(id, info && info->name ? info->name : "");
  }
}

void ShowDeviceProperties(CDlgClass &dlg, int id, int deviceIndex) {
  // For a negative or too-large index, or a device without info, the function returns before
  // DeleteAllListRows, so the old rows stay.
  if (!AudioLibraryReady() || deviceIndex < 0) return;
  const TPortAudio *pa = PortAudio();
  if (deviceIndex >= pa->GetDeviceCount()) return;
  const PaDeviceInfo *info = pa->GetDeviceInfo(deviceIndex);
  if (!info) return;
  const PaHostApiInfo *host = pa->GetHostApiInfo(info->hostApi);
  dlg.DeleteAllListRows(id);
  dlg.AddListRow(id, {"Host API", host && host->name ? host->name : ""});
  dlg.AddListRow(id, {"Max input channels", SnFormat("%d", info->maxInputChannels)});
  dlg.AddListRow(id, {"Max output channels", SnFormat("%d", info->maxOutputChannels)});
  dlg.AddListRow(id, {"Low input latency", SnFormat("%lg", info->defaultLowInputLatency)});
  dlg.AddListRow(id, {"Low output latency", SnFormat("%lg", info->defaultLowOutputLatency)});
  dlg.AddListRow(id, {"High input latency", SnFormat("%lg", info->defaultHighInputLatency)});
  dlg.AddListRow(id, {"High output latency", SnFormat("%lg", info->defaultHighOutputLatency)});
  // The default rate is truncated to an int: 22050.5 would read 22050.
  dlg.AddListRow(id, {"Default sample rate", SnFormat("%d", int(info->defaultSampleRate))});
}

int CheckRecordFormat(uint32_t rate, int device, uint16_t channels, int16_t bitDepth) {
  const TPortAudio *pa = AudioLibraryReady() ? PortAudio() : nullptr;
  // Cheap checks come before the library is asked. A missing library or an index outside
  // 0..count-1 gives paInvalidDevice, and rate 0 gives paInvalidSampleRate.
  if (!pa || device < 0 || device >= pa->GetDeviceCount()) return paInvalidDevice;
  if (rate == 0) return paInvalidSampleRate;
  const PaDeviceInfo *info = pa->GetDeviceInfo(device);
  if (!info) return paInvalidDevice;
  // For example, 3 channels on a device with maxInputChannels 2 is refused here without querying a
  // stream.
  if (channels == 0 || channels > info->maxInputChannels) return paInvalidChannelCount;
  // A depth without a stream format (64-bit float) is refused as the stream
  // open would refuse it, rather than handing the library a format of 0.
  const unsigned long format = BitsToSampleFormat(bitDepth);
  if (format == 0) return paInvalidFlag;
  // Only input parameters are built; the output side is null, so only recording is checked. 0
  // means the format is supported.
  const PaStreamParameters in = RecordStreamParameters(*info, device, channels, format);
  return pa->IsFormatSupported(&in, nullptr, rate);
}
