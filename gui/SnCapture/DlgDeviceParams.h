#pragma once
// The device parameters dialog ("Audio Parameters"): device, rate, depth and
// channel count of the recordings, with the properties of the chosen device.

#include <cstdint>
#include <string>

#include "platform/gui/DlgClass.h"

constexpr int IDC_PADEVICE = 5001;
constexpr int IDC_PAPROPERTIES = 5002;
constexpr int IDC_PASAMPLERATE = 5003;
constexpr int IDC_PABITDEPTH = 5004;
constexpr int IDC_PACHANNELS = 5005;
// The labels in front of the three lists, greyed with them.
constexpr int IDC_PASAMPLERATELABEL = 5013;
constexpr int IDC_PABITDEPTHLABEL = 5014;
constexpr int IDC_PACHANNELSLABEL = 5015;

struct TDeviceParams {
  int32_t size = sizeof(TDeviceParams);
  int32_t deviceIndex = -1;  // PortAudio device index; -1: none
  uint32_t sampleRate = 0;
  int16_t bitDepth = 0;   // 8, 16, 24, 32, -32 (float), -64 (double)
  uint16_t channels = 0;  // 1 to 8
  int32_t lockRate = 0;   // the lists that are not to be changed
  int32_t lockBits = 0;
  int32_t lockChannels = 0;
};

class CDlgDeviceParams : public CDlgClass {
public:
  explicit CDlgDeviceParams(const TDeviceParams &params);
  TDeviceParams params;  // the working copy

protected:
  int OnInitDialog() override;
  void OnCommand(int id, int code) override;
};

// Runs the dialog on the caller's block: true on OK (the block holds the
// choice), false otherwise (the block is unchanged).
bool RunDeviceParamsDialog(TDeviceParams &params, QWidget *owner = nullptr);

// Fills a list with every device's name, so that a position is a device index.
void FillDeviceCombo(CDlgClass &dlg, int id);
// The eight property rows of a device; nothing changes for an unknown index.
void ShowDeviceProperties(CDlgClass &dlg, int id, int deviceIndex);

// 0 when the device can record the format, else a PortAudio code.
int CheckRecordFormat(uint32_t rate, int device, uint16_t channels, int16_t bitDepth);

// The program's icons: idle, and recording.
class QIcon;
QIcon CaptureIcon(bool recording);
