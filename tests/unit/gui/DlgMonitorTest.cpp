/*
 * Exercises the level-meter window CDlgMonitor against streams that publish their meters into a
 * TVuShare. Each case opens a stream, writes frames so its meters fill, hands the share to the
 * dialog through Share or ShareOutput, then creates the window and waits for its timer to copy
 * levels, running time and lost-buffer count into the controls. The cases cover the dB and linear
 * scales, the Copy button's clipboard table, closing by Escape, the dB range per bit depth, and
 * the static TimeText and SetTitle helpers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <string>

#include "GuiTestApp.h"
#include "framework/DeviceStream.h"
#include "framework/VuMeter.h"
#include "framework/vumeter/DlgMonitor.h"

namespace {

// A file-like stream (not a device) whose format and meters the test sets.
class TPlainStream : public TAStream {
public:
  // Opens for writing with a format and no further resource; the depth passes unchanged into the
  // format, which DbRangeFollowsTheDepth reads back as the bar range.
  void Open(uint32_t rate, int16_t depth, uint16_t n) {
    FinishOpen(omWrite, {.sampleRate = rate, .bitDepth = depth, .channels = n}, n * 2, nullptr);
  }
  // Each frame is metered before it counts as written, so the running time the dialog shows grows
  // by one frame per call.
  int WriteFrame(const TSampleVector &frame) override {
    MeterOutput(frame);
    FrameWritten();
    return 1;
  }
};

// One second of a full-scale sine on channel 1 and half of it on channel 2.
void WriteSine(TAStream &s, double amplitude) {
  // Only the first two values are set, so the stream needs at least two channels.
  TSampleVector f;
  f.Resize(s.Channels());
  for (uint32_t i = 0; i < s.SampleRate(); ++i) {
    // At 48000 Hz one 1000 Hz cycle spans 48 frames, so the second holds 1000 whole cycles:
    // channel 1 peaks at the amplitude with an RMS of amplitude/√2, and channel 2 has half of
    // both.
    const double x = amplitude * std::sin(2 * M_PI * 1000.0 * i / s.SampleRate());
    f[0] = x;
    f[1] = x / 2;
    s.WriteFrame(f);
  }
}

// What StartVuMeter hands the window: the stream publishes into `share`.
void Share(TAStream &s, TVuShare &share) {
  // Only a stream AsDeviceStream recognises sets the flag: the null sink then shows "0" lost
  // buffers, while the plain stream leaves the box empty.
  share.countsLostBuffers.store(AsDeviceStream(&s) != nullptr);
  s.ShareOutput(&share);
}

// GetDlgItem yields nullptr for an id the template lacks, and the cast keeps it nullptr.
QProgressBar *Bar(CDlgMonitor &d, int id) { return static_cast<QProgressBar *>(d.GetDlgItem(id)); }

void Shot(CDlgMonitor &d, const char *name) {
  const std::string path = std::string(ArtefactDir()) + "/" + name + ".png";
  EXPECT_TRUE(d.hwnd->grab().save(QString::fromStdString(path))) << path;
}

}  // namespace

TEST(DlgMonitor, ShowsLevelsTimeAndLostBuffersOfANullSink) {
  GuiTestApp();
  TVuShare share;
  TNULLStream null;
  ASSERT_EQ(null.SetMeters(48000 / 20 * 6, 48000), 1);
  ASSERT_EQ(null.OpenWrite({.sampleRate = 48000, .bitDepth = 16, .channels = 2}), 1);
  // This second is written before the share exists, yet the window shows it, so the meters keep
  // what was written earlier.
  WriteSine(null, 32767);
  Share(null, share);
  CDlgMonitor dlg(&share);
  // The null sink gets the two-row DLGMONITOR2 template; the plain stream in
  // FileStreamWithThreeChannels gets DLGMONITOR.
  EXPECT_EQ(dlg.templateName, "DLGMONITOR2");
  dlg.SetTitle("Mix");
  ASSERT_NE(dlg.Create(), nullptr);
  // The 30 ms timer fills the boxes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.GetDlgItemText(MonitorRmsText(2)) != ""; }, 5000));
  EXPECT_EQ(dlg.hwnd->windowTitle().toStdString(), "Mix");
  EXPECT_EQ(dlg.GetDlgItemText(kMonitorTime), "00:00:01.0");
  EXPECT_EQ(dlg.GetDlgItemText(kMonitorLost), "0");
  // dB scale: full-scale sine peaks at 0 dB with an RMS of -3 dB.
  EXPECT_TRUE(dlg.IsDlgButtonChecked(kMonitorLog));
  // 20·log10(1/√2) = -3.01 dB shows as "-3.0"; halving the amplitude subtracts 6.02 dB, so channel
  // 2 reads -6.0 peak and -9.0 RMS.
  EXPECT_EQ(dlg.GetDlgItemText(MonitorPeakText(1)), "0.0");
  EXPECT_EQ(dlg.GetDlgItemText(MonitorRmsText(1)), "-3.0");
  EXPECT_EQ(dlg.GetDlgItemText(MonitorPeakText(2)), "-6.0");
  EXPECT_EQ(dlg.GetDlgItemText(MonitorRmsText(2)), "-9.0");
  // For 16 bits the bars span -60 to 0 dB and take the level as a whole dB: -3.01 becomes -3 and
  // -6.02 becomes -6.
  EXPECT_EQ(Bar(dlg, MonitorRmsBar(1))->minimum(), -60);
  EXPECT_EQ(Bar(dlg, MonitorRmsBar(1))->maximum(), 0);
  EXPECT_EQ(Bar(dlg, MonitorRmsBar(1))->value(), -3);
  EXPECT_EQ(Bar(dlg, MonitorPeakBar(2))->value(), -6);
  EXPECT_EQ(dlg.GetDlgItem(MonitorRmsBar(3)), nullptr);  // two rows only
  Shot(dlg, "vumeter-db");
  // What is written later reaches the window through the share.
  WriteSine(null, 32767);
  // Another 48000 frames must raise the time to 00:00:02.0 through the share alone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.GetDlgItemText(kMonitorTime) == "00:00:02.0"; }, 5000));

  // Copy writes a tab-separated table, a header and then one row per channel with RMS before peak;
  // the unit appears in the header only in dB mode.
  QTest::mouseClick(dlg.GetDlgItem(kMonitorCopy), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "Channel\tRMS [dB]\tPeak [dB]\n1\t-3.0\t0.0\n2\t-9.0\t-6.0\n");

  // Linear scale: the levels on the 16-bit scale, bars up to 255.
  auto *check = static_cast<QCheckBox *>(dlg.GetDlgItem(kMonitorLog));
  // Clicked at x 5 so the click lands on the check indicator rather than the middle of the label.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
  EXPECT_EQ(dlg.logarithmic, 0);
  // The boxes change only on the next timer tick, hence the wait; channel 2's linear RMS is
  // 16383.5/√2 = 11584.9.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.GetDlgItemText(MonitorRmsText(2)) == "11584.9"; }, 5000));
  EXPECT_EQ(Bar(dlg, MonitorPeakBar(1))->maximum(), 255);
  EXPECT_EQ(Bar(dlg, MonitorPeakBar(1))->value(), 255);
  // Bars scale the level to 0..255: the peak 32767 fills to 255, and channel 1's RMS gives
  // 23169.8/32767·255 = 180.3, shown as 180.
  EXPECT_EQ(Bar(dlg, MonitorRmsBar(1))->value(), 180);
  QTest::mouseClick(dlg.GetDlgItem(kMonitorCopy), Qt::LeftButton);
  const std::string text = QApplication::clipboard()->text().toStdString();

  EXPECT_EQ(text, "Channel\tRMS\tPeak\n1\t23169.8\t32767.0\n2\t11584.9\t16383.5\n");
  Shot(dlg, "vumeter-linear");

  // Closing by the user stops the meters and empties the boxes.
  QTest::keyClick(dlg.hwnd, Qt::Key_Escape);
  // These hold right after the key, without waiting for a timer tick.
  EXPECT_EQ(dlg.running, 0);
  EXPECT_FALSE(dlg.hwnd->isVisible());
  EXPECT_EQ(dlg.GetDlgItemText(MonitorRmsText(1)), "");
}

TEST(DlgMonitor, FileStreamWithThreeChannels) {
  GuiTestApp();
  TVuShare share;
  TPlainStream wav;
  wav.SetMeters(4, 10);
  wav.Open(44100, 16, 3);
  Share(wav, share);
  CDlgMonitor dlg(&share);
  EXPECT_EQ(share.countsLostBuffers.load(), 0);
  EXPECT_EQ(dlg.templateName, "DLGMONITOR");
  ASSERT_NE(dlg.Create(), nullptr);
  // The wait polls row 8 although only three channels exist, so this template has at least eight
  // rows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.GetDlgItemText(MonitorRmsText(8)) != ""; }, 5000));
  // No device: the lost-buffer box stays empty. Silence reads "-----".
  EXPECT_EQ(dlg.GetDlgItemText(kMonitorLost), "");
  // Rows past the third channel (4 and 8) read like silent ones: "-----" and the peak bar at its
  // -60 bottom.
  for (int k : {1, 3, 4, 8}) {
    EXPECT_EQ(dlg.GetDlgItemText(MonitorRmsText(k)), "-----") << k;
    EXPECT_EQ(Bar(dlg, MonitorPeakBar(k))->value(), -60) << k;
  }
  Shot(dlg, "vumeter-3ch");
}

TEST(DlgMonitor, DbRangeFollowsTheDepth) {
  GuiTestApp();
  struct {
    int16_t depth;
    int lower;
  } cases[] = {{16, -60}, {8, -42}, {-32, -60}, {24, -60}, {4, -16}};
  for (auto c : cases) {
    TVuShare share;
    TPlainStream s;
    s.Open(48000, c.depth, 1);
    // ShareOutput is called without the device check that Share performs.
    s.ShareOutput(&share);
    CDlgMonitor dlg(&share);
    ASSERT_NE(dlg.Create(), nullptr);
    EXPECT_EQ(Bar(dlg, MonitorRmsBar(1))->minimum(), c.lower) << c.depth;
    EXPECT_EQ(Bar(dlg, MonitorRmsBar(1))->maximum(), 0) << c.depth;
  }
}

TEST(DlgMonitor, RunningTimeDoesNotWrap) {
  // 90061 s is 25 h 1 min 1 s: the hours go past 24 instead of wrapping.
  EXPECT_EQ(CDlgMonitor::TimeText(uint64_t(90061) * 48000, 48000), "25:01:01.0");
  // 48000·3600·30 exceeds 32 bits, hence uint64_t; the extra 24000 frames are half a second.
  EXPECT_EQ(CDlgMonitor::TimeText(uint64_t(48000) * 3600 * 30 + 24000, 48000), "30:00:00.5");
  EXPECT_EQ(CDlgMonitor::TimeText(4410, 44100), "00:00:00.1");
  // A zero rate yields zero time instead of a division by zero.
  EXPECT_EQ(CDlgMonitor::TimeText(5, 0), "00:00:00.0");
}

TEST(DlgMonitor, TitleIsAlwaysTerminated) {
  CDlgMonitor dlg(nullptr);
  const std::string longTitle(300, 'x');
  dlg.SetTitle(longTitle.c_str());
  // The title keeps at most 255 bytes before its terminator.
  EXPECT_EQ(std::string(dlg.title), std::string(255, 'x'));
  // A character of several bytes is never cut in half.
  std::string utf8(254, 'y');
  // A two-byte character that starts at byte 254 would end past byte 255, so it and all after it
  // are dropped, which leaves 254 bytes.
  utf8 += "\xc3\xa4zz";
  dlg.SetTitle(utf8.c_str());
  EXPECT_EQ(std::string(dlg.title), std::string(254, 'y'));
  dlg.SetTitle(nullptr);
  EXPECT_EQ(std::string(dlg.title), "");
}
