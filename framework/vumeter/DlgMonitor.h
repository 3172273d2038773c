#pragma once
// The VU-meter window: RMS and peak levels of up to eight channels of one
// stream, its running time and, for a device stream or the null sink, the
// lost buffers; linear or dB scale; the values can be copied as text.

#include <cstdint>
#include <string>

#include "framework/core/VuShare.h"
#include "platform/gui/DlgClass.h"

// Control ids of the window.
constexpr int kMonitorTime = 1011;
constexpr int kMonitorLost = 1012;
constexpr int kMonitorLog = 1013;
constexpr int kMonitorCopy = 1014;
constexpr int kMonitorTimer = 100;
constexpr int kMonitorRows = 8;
// Row k (1..8): RMS bar, RMS value, peak bar, peak value.
constexpr int MonitorRmsBar(int k) { return 2019 + k; }
constexpr int MonitorRmsText(int k) { return 2029 + k; }
constexpr int MonitorPeakBar(int k) { return 2039 + k; }
constexpr int MonitorPeakText(int k) { return 2049 + k; }

class CDlgMonitor : public CDlgClass {
public:
  // Shows what a stream publishes into `share` (null: an empty window).
  explicit CDlgMonitor(const TVuShare *share);
  ~CDlgMonitor() override;

  // Copies at most 255 bytes (never splitting a character), always
  // terminated.
  void SetTitle(const char *text);

  char title[256] = {};
  int32_t logarithmic = 1;
  int32_t running = 0;
  const TVuShare *share;

  // The text "Copy to clipboard" puts on the clipboard.
  std::string ClipboardText() const;
  void SetMeterRanges();
  void StopMonitor();
  // Running time of `frames` at `rate` as the window shows it.
  static std::string TimeText(uint64_t frames, uint32_t rate);

protected:
  int OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnTimer(int id) override;

private:
  double Reference() const;
  uint32_t Channels() const;
};
