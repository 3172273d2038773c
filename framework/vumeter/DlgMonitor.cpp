/*
 * Builds and drives the VU-meter dialog over a TVuShare block that the streaming side fills. Two
 * layouts, of eight rows or two, are registered once per process. The constructor picks eight only
 * when the share reports more than two channels. OnInitDialog sets the scale and starts a 30 ms
 * timer; each OnTimer tick reads the running time, lost buffers and per-channel RMS and peak
 * levels from the share, and writes bars and texts scaled against the full-scale Reference.
 * Toggling the dB box resets the bar ranges, Cancel stops the meters, and the copy button builds
 * tab-separated text from the shown values.
 */
#include "framework/vumeter/DlgMonitor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/Numbers.h"

namespace {

// Y positions, in template units, of each row's RMS line (first) and peak line (second), indexed
// by row − 1.
const int kFirstLine[kMonitorRows] = {22, 56, 90, 124, 158, 192, 226, 260};
const int kSecondLine[kMonitorRows] = {38, 72, 106, 142, 174, 208, 242, 276};

void RegisterMonitorTemplates() {
  // A function-local static is initialized once even with several threads, so both templates are
  // registered only on the first call.
  static const bool done = [] {
    for (int rows : {8, 2}) {
      TDlgTemplate t;
      t.name = rows == 8 ? "DLGMONITOR" : "DLGMONITOR2";
      t.caption = "VU meter";
      t.cx = 448;
      t.cy = rows == 8 ? 294 : 90;
      const uint32_t valueStyle = dsDisabled | dsRight | dsBorder | dsReadOnly;
      t.controls = {
          {dcStatic, -1, "Time:", 8, 7, 64, 8},
          {dcEdit, kMonitorTime, "", 80, 4, 64, 14, valueStyle},
          {dcStatic, -1, "Lost buffers:", 156, 7, 40, 8},
          {dcEdit, kMonitorLost, "", 200, 4, 64, 14, valueStyle},
          {dcCheckBox, kMonitorLog, "&Logarithmic [dB]", 280, 6, 68, 10},
          {dcPushButton, kMonitorCopy, "&Copy to clipboard", 352, 4, 88, 14},
      };
      static const char *names[kMonitorRows] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"};
      // Each row k adds seven controls whose ids come from the Monitor*Bar and Monitor*Text
      // helpers, so row k's ids differ from row 1's by k − 1.
      for (int k = 1; k <= rows; ++k) {
        const int y1 = kFirstLine[k - 1], y2 = kSecondLine[k - 1];
        t.controls.push_back({dcStatic, -1, names[k - 1], 8, y1 + 3, 29, 8});
        t.controls.push_back({dcStatic, -1, "Effective:", 44, y1 + 3, 40, 8});
        t.controls.push_back({dcProgressBar, MonitorRmsBar(k), "", 80, y1, 268, 14, dsBorder});
        t.controls.push_back({dcEdit, MonitorRmsText(k), "", 352, y1, 88, 14, valueStyle});
        t.controls.push_back({dcStatic, -1, "Peak:", 44, y2 + 3, 40, 8});
        t.controls.push_back({dcProgressBar, MonitorPeakBar(k), "", 80, y2, 268, 14, dsBorder});
        t.controls.push_back({dcEdit, MonitorPeakText(k), "", 352, y2, 88, 14, valueStyle});
      }
      RegisterDlgTemplate(t);
    }
    return true;
  }();
  (void)done;
}

// The window's icon: a small level meter.
QIcon MonitorIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.fillRect(4, 6, 24, 8, QColor(0, 170, 0));
  p.fillRect(4, 18, 18, 8, QColor(255, 0, 0));
  p.setPen(Qt::black);
  p.drawRect(3, 5, 25, 9);
  p.drawRect(3, 17, 25, 9);
  return QIcon(pixmap);
}

// A bar position from a level that may be huge (float streams above full
// scale) or not a number at all.
int BarPos(double v) {
  // -200 lies below every lower bound SetMeterRanges sets (never under -60), so a NaN level sits
  // below the bar's range.
  if (std::isnan(v)) return -200;
  // The clamp keeps the double within int range before the conversion, which would otherwise be
  // undefined.
  return int(std::clamp(v, -1e6, 1e6));
}

}  // namespace

CDlgMonitor::CDlgMonitor(const TVuShare *s)
    : CDlgClass(s && s->channels.load(std::memory_order_relaxed) > 2 ? "DLGMONITOR" : "DLGMONITOR2"),
      share(s) {
  RegisterMonitorTemplates();
}

uint32_t CDlgMonitor::Channels() const {
  return share ? share->channels.load(std::memory_order_relaxed) : 0;
}

CDlgMonitor::~CDlgMonitor() = default;

void CDlgMonitor::SetTitle(const char *text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > sizeof title - 1) {
    n = sizeof title - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  if (n) std::memcpy(title, text, n);
  title[n] = '\0';
}

double CDlgMonitor::Reference() const {
  const int depth = share ? share->bitDepth.load(std::memory_order_relaxed) : 0;
  // Full scale of an integer depth is 2^(depth − 1) − 1, which is 32767 for 16 bits; float depths
  // and an unset depth use 1.0.
  return depth > 0 ? std::ldexp(1.0, depth - 1) - 1.0 : 1.0;
}

std::string CDlgMonitor::TimeText(uint64_t frames, uint32_t rate) {
  // Example: 66150 frames at 44100 Hz is 1.5 s, shown as "00:00:01.5". Tenths are truncated, and a
  // rate of 0 shows zero time.
  const double t = rate ? double(frames) / rate : 0.0;
  const int64_t hours = int64_t(t / 3600);
  const int64_t minutes = int64_t(t / 60) % 60;
  const int64_t seconds = int64_t(t) % 60;
  const int tenths = int((t - double(hours * 3600 + minutes * 60 + seconds)) * 10);
  return SnFormat("%02lld:%02lld:%02lld.%1d", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), tenths);
}

int CDlgMonitor::OnInitDialog() {
  SetWindowIcon(MonitorIcon());
  SetWindowText(title);
  for (int k = 1; k <= kMonitorRows; ++k) SetProgressBarColor(MonitorPeakBar(k), QColor(255, 0, 0));
  // The box shows the scale held in logarithmic before the dialog opened.
  CheckDlgButton(kMonitorLog, logarithmic != 0);
  SetMeterRanges();
  // Refreshes every 30 ms; running records that the meters are live, which Cancel checks.
  SetTimer(kMonitorTimer, 30);
  running = 1;
  return 1;
}

void CDlgMonitor::OnCommand(int id, int) {
  switch (id) {
    case IDCANCEL:
      // The checkbox state is read back before the dialog ends, so the caller sees the scale the
      // user left.
      if (running) StopMonitor();
      logarithmic = IsDlgButtonChecked(kMonitorLog);
      EndDialog(0);
      break;
    case kMonitorLog:
      logarithmic = IsDlgButtonChecked(kMonitorLog);
      SetMeterRanges();
      break;
    case kMonitorCopy:
      if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(ClipboardText()));
      break;
    default: break;
  }
}

std::string CDlgMonitor::ClipboardText() const {
  std::string text = logarithmic ? "Channel\tRMS [dB]\tPeak [dB]\n" : "Channel\tRMS\tPeak\n";
  // Only the rows the share reports, at most eight; each value text is cut to 31 characters.
  const int n = std::min<int>(Channels(), kMonitorRows);
  for (int k = 1; k <= n; ++k) {
    text += SnFormat("%d\t", k);
    text += GetDlgItemText(MonitorRmsText(k)).substr(0, 31) + "\t";
    text += GetDlgItemText(MonitorPeakText(k)).substr(0, 31) + "\n";
  }
  return text;
}

void CDlgMonitor::OnTimer(int id) {
  // Without a share the window stays empty.
  if (id != kMonitorTimer || !share) return;
  // framesWritten is loaded with acquire; the other fields use relaxed loads.
  SetDlgItemText(kMonitorTime, TimeText(share->framesWritten.load(std::memory_order_acquire),
                                        share->sampleRate.load(std::memory_order_relaxed)));
  // Without lost-buffer counting this field is never written.
  if (share->countsLostBuffers.load(std::memory_order_relaxed))
    SetDlgItemText(kMonitorLost,
                   SnFormat("%u", share->lostBuffers.load(std::memory_order_relaxed)));
  const double ref = Reference();
  const int n = int(std::min(Channels(), kVuShareChannels));
  for (int k = 1; k <= kMonitorRows; ++k) {
    // Rows beyond the channel count read as level 0: in dB they show "-----", in linear scale 0.0.
    const bool shown = k <= n;
    const double levels[2] = {shown ? share->rms[k - 1].load(std::memory_order_relaxed) : 0.0,
                              shown ? share->peak[k - 1].load(std::memory_order_relaxed) : 0.0};
    const int bars[2] = {MonitorRmsBar(k), MonitorPeakBar(k)};
    const int texts[2] = {MonitorRmsText(k), MonitorPeakText(k)};
    for (int j = 0; j < 2; ++j) {
      const double x = levels[j];
      if (logarithmic) {
        if (x > 0) {
          // Example: a 16-bit peak of 3277 against 32767 gives about -20 dB.
          const double v = 20.0 * std::log10(x / ref);
          SetProgressPos(bars[j], BarPos(v));
          SetDlgItemText(texts[j], SnFormat("%.1lf", v));
        } else {
          SetProgressPos(bars[j], -200);
          SetDlgItemText(texts[j], "-----");
        }
      } else {
        // Linear bars span 0..255 of full scale: half of Reference gives 127.
        SetProgressPos(bars[j], BarPos(x / ref * 255));
        SetDlgItemText(texts[j], SnFormat("%.1lf", x));
      }
    }
  }
}

void CDlgMonitor::SetMeterRanges() {
  int lower = 0, upper = 255;
  if (logarithmic) {
    upper = 0;
    // Float depths get a fixed -60 dB floor. Integer depths start at the level of one step: 8 bits
    // gives -20·log10(127), which becomes -42, while 16 bits (-90) is limited to -60.
    if (share && share->bitDepth.load(std::memory_order_relaxed) < 0) {
      lower = -60;
    } else {
      lower = int(-20.0 * std::log10(Reference()));
      if (lower <= -60) lower = -60;
    }
  }
  for (int k = 1; k <= kMonitorRows; ++k) {
    SetProgressRange(MonitorRmsBar(k), lower, upper);
    SetProgressRange(MonitorPeakBar(k), lower, upper);
  }
}

void CDlgMonitor::StopMonitor() {
  // The timer is killed first so that no later tick refills the cleared bars and texts.
  KillTimer(kMonitorTimer);
  running = 0;
  for (int k = 1; k <= kMonitorRows; ++k) {
    SetProgressPos(MonitorRmsBar(k), 0);
    SetProgressPos(MonitorPeakBar(k), 0);
    SetDlgItemText(MonitorRmsText(k), "");
    SetDlgItemText(MonitorPeakText(k), "");
  }
}
