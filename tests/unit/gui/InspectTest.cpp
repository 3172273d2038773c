// The information viewer on files written by sox and ffmpeg: every row of
// the three listings, Copy, the frame-rate options, damaged files, and the
// statistics dialog in its four modes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "GuiTestApp.h"
#include "tests/support/TempDir.h"
#include "framework/core/Numbers.h"
#include "gui/SnInspect/Inspect.h"
#include "platform/gui/Grid.h"

namespace {

// 24000/1001 ≈ 23.976, the default rate TViewer passes, which gives the "SMPTE 23.976 fps" rows.
const double kFilm = 24000.0 / 1001.0;

// ---- fixtures --------------------------------------------------------------

std::string Dir() {
  // One temporary directory per process, made on first call and shared by all fixtures and
  // mutants, so a fixture generated once is reused by every later case.
  static const TTempDir dir;
  return dir.path;
}

// Collects all the command prints; a command that cannot start yields "", and a non-zero exit
// status fails the case but still returns the output.
std::string Shell(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << command;
  return out;
}

// A file made once by a command ("%s" stands for its path).
std::string Fixture(const std::string &name, const std::string &command) {
  const std::string path = Dir() + "/" + name;
  // The command runs only when the file cannot be opened, so each fixture is generated at most
  // once per directory.
  if (!std::ifstream(path)) {
    char line[1024];
    // The command string is the format, with the path for its single "%s"; the result is limited
    // to 1023 characters.
    std::snprintf(line, sizeof line, command.c_str(), path.c_str());
    // Errors are merged into the discarded output, so a failing tool shows only through Shell's
    // exit check and the missing file later.
    Shell(std::string(line) + " 2>&1");
  }
  return path;
}

// One second of stereo 16-bit at 44100 Hz: 44100 frames of 4 bytes, 176400 bytes a second.
std::string Pcm16() { return Fixture("pcm16.wav", "sox -n -r 44100 -c 2 -b 16 %s synth 1 sine 440 sine 660 gain -3"); }
std::string Float32() {
  return Fixture("float32.wav", "sox -n -r 44100 -c 2 -e floating-point -b 32 %s synth 0.1 sine 440 gain -6");
}
// Mono 64-bit float has block align 8 like the stereo 32-bit file, so both list 4410 frames for
// 0.1 s.
std::string Float64() { return Fixture("float64.wav", "sox -n -r 44100 -c 1 -e floating-point -b 64 %s synth 0.1 sine 440"); }
// Four 24-bit channels at 48000 Hz for half a second: 24000 frames of 12 bytes, listed as
// WAVEFORMATEXTENSIBLE.
std::string Extensible() { return Fixture("ext24.wav", "sox -n -r 48000 -c 4 -b 24 %s synth 0.5 sine 440 gain -1"); }
std::string MuLaw() { return Fixture("ulaw.wav", "sox -n -r 8000 -c 1 -e u-law %s synth 0.25 sine 440"); }
// Ten MJPEG frames at 10 fps and one second of mono 16-bit PCM at 8000 Hz: the two streams the AVI
// listing expects.
std::string Avi() {
  return Fixture("tiny.avi",
                 "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=32x24:rate=10 -f lavfi "
                 "-i sine=frequency=440:sample_rate=8000 -t 1 -c:v mjpeg -c:a pcm_s16le %s");
}
// A single video stream, so the listing's second stream block stays at zeros.
std::string AviVideoOnly() {
  return Fixture("video.avi",
                 "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=32x24:rate=25 -t 0.2 -c:v mjpeg %s");
}
std::string Bmp() {
  return Fixture("rgb.bmp", "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=16x8 -frames:v 1 %s");
}
std::string BmpBitfields() {
  // The same picture as 16-bit RGB565, which the listing shows with BI_BITFIELDS compression.
  return Fixture("rgb565.bmp",
                 "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=16x8 -frames:v 1 -pix_fmt rgb565 %s");
}

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string WriteMutant(const std::string &name, const std::string &bytes) {
  const std::string path = Dir() + "/" + name;
  // Any earlier file of that name is truncated, so mutants can be rewritten under the same name.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

// A 32-bit field read straight from the bytes after the n-th occurrence of a
// tag, apart from any chunk walking.
uint32_t Field(const std::string &bytes, const char *tag, int occurrence, size_t offset) {
  size_t at = 0;
  // Each later search starts 4 bytes past the previous match, so occurrence 1 is the tag's second
  // appearance anywhere in the bytes.
  for (int k = 0; k <= occurrence; ++k) {
    at = bytes.find(tag, k ? at + 4 : 0);
    if (at == std::string::npos) {
      ADD_FAILURE() << tag << " #" << occurrence;
      return 0;
    }
  }
  // Skips the 4-byte tag and the 4-byte chunk size, then reads little-endian: Field(bytes, "strh",
  // 1, 36) reads byte 36 of the second stream header's body.
  const auto *p = reinterpret_cast<const uint8_t *>(bytes.data() + at + 8 + offset);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- the viewer ------------------------------------------------------------

struct TViewer {
  // The dialog member is built from the path and frame rate; Create must then return a window.
  explicit TViewer(const std::string &path, double rate = kFilm) : dlg(path, rate) {
    GuiTestApp();
    EXPECT_NE(dlg.Create(), nullptr);
  }
  // false leaves out the grid's header line, giving the same text Copy puts on the clipboard.
  std::string Text() const { return GridToText(dlg.Grid(), false); }
  bool StatisticsOffered() const {
    QWidget *b = dlg.GetDlgItem(IDC_STATISTICS);
    // Offered means visible and enabled.
    return !b->isHidden() && b->isEnabled();
  }
  CDlgSnInspect dlg;
};

// rfind gives npos for a name without '/', and npos + 1 wraps to 0, so the whole name is kept; a
// directory path yields its last component.
std::string Name(const std::string &path) { return path.substr(path.rfind('/') + 1); }

void Shot(QWidget *w, const char *name) {
  const std::string path = std::string(ArtefactDir()) + "/" + name + ".png";
  EXPECT_TRUE(w->grab().save(QString::fromStdString(path))) << path;
}

}  // namespace

// ---- WAVE ------------------------------------------------------------------

TEST(Inspect, WaveListingsOfSoxFiles) {
  struct TCase {
    std::string path;
    std::string rows;  // after "File name"
    bool statistics;
  };
  const std::string head = "WAVEFORMATEX:\t\n";
  // One second is a whole second at every rate, so all three time codes read frame 00.
  const std::string tail1s = "Sound length\t00:00:01.000\nSMPTE 23.976 fps\t00:00:01:00\n"
                             "SMPTE 24 fps\t00:00:01:00\nSMPTE 25 fps\t00:00:01:00\n";
  // 0.1 s is 2.4 frames at 23.976 and 24 fps and 2.5 at 25 fps; the frame part drops the fraction,
  // giving 02 each time.
  const std::string tail01s = "Sound length\t00:00:00.100\nSMPTE 23.976 fps\t00:00:00:02\n"
                              "SMPTE 24 fps\t00:00:00:02\nSMPTE 25 fps\t00:00:00:02\n";
  // The extensible file's 0.5 s is 11.99, 12 and 12.5 frames at the three rates, shown as 11, 12
  // and 12, and its 576000 bytes a second are 48000 frames of 12 bytes; the mu-law file's 2000
  // samples are 8000 Hz times 0.25 s.
  const std::vector<TCase> cases = {
      {Pcm16(),
       head + "Format tag\t0x0001 (PCM)\nChannels\t2\nSamples per second\t44100\nAvg. bytes per second\t176400\n"
              "Block align\t4\nBits per sample\t16\nDURATION:\t\nNumber of samples\t44100\n" + tail1s,
       true},
      {Float32(),
       head + "Format tag\t0x0003 (IEEE_FLOAT)\nChannels\t2\nSamples per second\t44100\n"
              "Avg. bytes per second\t352800\nBlock align\t8\nBits per sample\t32\nDURATION:\t\n"
              "Number of samples\t4410\n" + tail01s,
       true},
      // Eight bytes a sample: the count agrees with the length.
      {Float64(),
       head + "Format tag\t0x0003 (IEEE_FLOAT)\nChannels\t1\nSamples per second\t44100\n"
              "Avg. bytes per second\t352800\nBlock align\t8\nBits per sample\t64\nDURATION:\t\n"
              "Number of samples\t4410\n" + tail01s,
       true},
      {Extensible(),
       "WAVEFORMATEXTENSIBLE:\t\nFormat tag\t0xFFFE (EXTENSIBLE)\nChannels\t4\nSamples per second\t48000\n"
       "Avg. bytes per second\t576000\nBlock align\t12\nBits per sample\t24\nValid bits per sample\t24\n"
       "Channel mask\t0x0033\nSubformat\t0x0001 (PCM)\nDURATION:\t\nNumber of samples\t24000\n"
       "Sound length\t00:00:00.500\nSMPTE 23.976 fps\t00:00:00:11\nSMPTE 24 fps\t00:00:00:12\n"
       "SMPTE 25 fps\t00:00:00:12\n",
       true},
      // No length or time codes beyond the sample count, no statistics.
      {MuLaw(),
       head + "Format tag\t0x0007 (8-bit ITU-T G.711 \u00b5-law)\nChannels\t1\nSamples per second\t8000\n"
              "Avg. bytes per second\t8000\nBlock align\t1\nBits per sample\t8\nDURATION:\t\n"
              "Number of samples\t2000\n",
       false},
  };
  for (const TCase &c : cases) {
    TViewer v(c.path);
    // Every listing starts with the file-name row before the format rows.
    EXPECT_EQ(v.Text(), "File name\t" + Name(c.path) + "\n" + c.rows) << c.path;
    EXPECT_EQ(v.StatisticsOffered(), c.statistics) << c.path;
    EXPECT_EQ(v.dlg.GetDlgItemText(IDC_STATUS), "");
    EXPECT_EQ(v.dlg.hwnd->windowTitle(), "SnInspect");
    if (c.path == Extensible()) Shot(v.dlg.hwnd, "sninspect_wave");
  }
}

TEST(Inspect, CopyPutsTheListingWithoutHeaderLineOnTheClipboard) {
  TViewer v(Pcm16());
  // Clearing first makes sure the text read back was put there by Copy.
  QApplication::clipboard()->clear();
  QTest::mouseClick(static_cast<QPushButton *>(v.dlg.GetDlgItem(IDC_COPY)), Qt::LeftButton);
  const std::string text = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(text.rfind("File name\tpcm16.wav\nWAVEFORMATEX:\t\nFormat tag\t", 0), 0u) << text;
  EXPECT_NE(text.find("\nChannels\t2\n"), std::string::npos);
  // Lines end with '\n' only.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text, v.Text());
}

TEST(Inspect, FrameRateOptionsAndTheProgramEntry) {
  GuiTestApp();
  struct TCase {
    std::vector<const char *> options;
    const char *label;
    const char *code;  // at 00:00:00.500
  };
  const std::vector<TCase> cases = {
      {{}, "SMPTE 23.976 fps", "00:00:00:11"},
      {{"-pal", "-ntsc"}, "SMPTE 25 fps", "00:00:00:12"},
      {{"-NTSC", "-film"}, "SMPTE 29.97 fps", "00:00:00:14"},
      {{"-fps:30"}, "SMPTE 30 fps", "00:00:00:15"},
      {{"-fps:30", "-film"}, "SMPTE 23.976 fps", "00:00:00:11"},
  };
  for (const TCase &c : cases) {
    // A command line in the usual order: program name, the options, then the file; the const_casts
    // only fit the char * signature.
    std::vector<char *> argv = {const_cast<char *>("SnInspect")};
    for (const char *o : c.options) argv.push_back(const_cast<char *>(o));
    const std::string file = Extensible();
    argv.push_back(const_cast<char *>(file.c_str()));
    std::string text;
    // A zero-delay timer runs once RunSnInspect's modal dialog has its event loop: it reads the
    // grid, then presses Escape so RunSnInspect returns. A failing ASSERT here leaves only the
    // lambda.
    QTimer::singleShot(0, [&] {
      QWidget *w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      text = GridToText(w->findChild<CGridCtl *>(), false);
      QTest::keyClick(w, Qt::Key_Escape);
    });
    // The code row is 0.5 s times the chosen rate, fraction dropped: 25 gives 12, 29.97 gives
    // 14.985 and so 14, 30 gives 15; the table also fixes which option wins when two are given.
    EXPECT_EQ(RunSnInspect(int(argv.size()), argv.data()), 0);
    EXPECT_NE(text.find(std::string("\n") + c.label + "\t" + c.code + "\n"), std::string::npos) << c.label << text;
  }
  // Without a file name: the usage box.
  static std::string seen;
  SetMessageBoxHook([](QWidget *owner, const std::string &text, const std::string &caption, unsigned flags) {
    // Records caption, flags, whether an owner was passed, and the text, joined by '|'; returning
    // IDOK answers the box.
    seen = caption + "|" + std::to_string(flags) + "|" + (owner ? "owned" : "") + "|" + text;
    return IDOK;
  });
  char *argv[] = {const_cast<char *>("SnInspect"), const_cast<char *>("-pal"), nullptr};
  // With an option but no file the program shows the usage box and still returns 0.
  EXPECT_EQ(RunSnInspect(2, argv), 0);
  // Unhooks so later message boxes are shown normally.
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(seen,
            "SnInspect|64||Displays basic information about AVI, WAV and BMP files.\n\n"
            "Usage:\tSnInspect  [-options] filename.avi\n\noptions (for WAV files):\n"
            "\t-film\t23.976 fps (default)\n\t-pal\t25 fps\n\t-ntsc\t29.97 fps\n"
            "\t-fps:N\tset frame rate to N fps\n\n(build: Mar 29 2016)");
}

// ---- BMP and AVI -----------------------------------------------------------

TEST(Inspect, BitmapListings) {
  const std::string fields = "Width\t16\nHeight\t8\nPlanes\t1\n";
  TViewer rgb(Bmp());
  // 16 pixels of 3 bytes make 48-byte rows, already a multiple of 4, so 8 rows hold 384 bytes; the
  // 16-bit variant holds 16·2·8 = 256.
  EXPECT_EQ(rgb.Text(), "File name\trgb.bmp\n---  BITMAPINFOHEADER  ---\t\n" + fields +
                            "Bit count\t24\nCompression\t0 (BI_RGB)\nSize image\t384\nX pixels per meter\t0\n"
                            "Y pixels per meter\t0\nColors used\t0\nColors important\t0\n");
  EXPECT_FALSE(rgb.StatisticsOffered());
  TViewer bitfields(BmpBitfields());
  const std::string text = bitfields.Text();
  EXPECT_NE(text.find(fields + "Bit count\t16\nCompression\t3 (BI_BITFIELDS)\nSize image\t256\n"), std::string::npos)
      << text;
  // Compression values without a name show in hex.
  std::string bytes = ReadAll(Bmp());
  // The info header follows the 14-byte file header, and its compression field sits at offset 16;
  // only the field's low byte is changed.
  bytes[14 + 16] = 0x12;
  TViewer odd(WriteMutant("odd.bmp", bytes));
  // A value without a name shows as bare hex instead of "n (NAME)".
  EXPECT_NE(odd.Text().find("\nCompression\t0x0012\n"), std::string::npos) << odd.Text();
}

TEST(Inspect, AviListingOfAnFfmpegFile) {
  const std::string bytes = ReadAll(Avi());
  // Values that depend on ffmpeg's choices are read from the file itself with Field; fixed values
  // are written out.
  auto F = [&](const char *tag, int n, size_t offset) { return SnFormat("%u", Field(bytes, tag, n, offset)); };
  const std::string stream = "Flags\t0x00000000\nPriority\t0\nLanguage\t0\nInitialFrames\t0\n";
  const std::string want =
      "File name\ttiny.avi\nMainAVIHeader:\t\nMicrosec. per frame\t100000\n"
      "Max. bytes per second\t" + F("avih", 0, 4) + "\nPadding granularity\t" + F("avih", 0, 8) +
      "\nFlags\t" + SnFormat("0x%08X", Field(bytes, "avih", 0, 12)) + "\nTotal frames\t10\nInitial frames\t0\n"
      "Streams\t2\nSuggested buffer size\t" + F("avih", 0, 28) + "\nWidth\t32\nHeight\t24\n"
      "AVIStreamHeader:\t\nfccType\tvids (0x73646976)\nfccHandler\tMJPG (0x47504A4D)\n" + stream +
      "Frame rate\t10.00 (10/1)\nStart\t0\nLength\t10\nSuggested buffer size\t" + F("strh", 0, 36) +
      "\nQuality\t" + F("strh", 0, 40) + "\nSample size\t0\n"
      "BITMAPINFOHEADER:\t\nWidth\t32\nHeight\t24\nPlanes\t1\nBit count\t24\nCompression\tMJPG (0x47504A4D)\n"
      "Size image\t" + F("strf", 0, 20) + "\nX pixels per meter\t0\nY pixels per meter\t0\nColors used\t0\n"
      "Colors important\t0\n"
      "AVIStreamHeader:\t\nfccType\tauds (0x73647561)\nfccHandler\t. (0x0001)\n" + stream +
      "Frame rate\t8000.00 (8000/1)\nStart\t0\nLength\t8000\nSuggested buffer size\t" + F("strh", 1, 36) +
      "\nQuality\t" + F("strh", 1, 40) + "\nSample size\t2\n"
      "WAVEFORMATEX:\t\nFormat tag\t0x0001\nChannels\t1\nSamples per second\t8000\nAvg. bytes per second\t16000\n"
      "Block align\t2\nBits per sample\t16\n";
  TViewer v(Avi());
  const std::string text = v.Text();
  EXPECT_EQ(text, want);
  EXPECT_EQ(v.dlg.Grid()->RowCount(), 56);  // "File name" and 55 rows
  EXPECT_FALSE(v.StatisticsOffered());
  Shot(v.dlg.hwnd, "sninspect_avi");
}

TEST(Inspect, AviWithOneStreamListsZerosForTheSecond) {
  TViewer v(AviVideoOnly());
  const std::string text = v.Text();
  EXPECT_NE(text.find("\nStreams\t1\n"), std::string::npos);
  EXPECT_NE(text.find("\nfccType\tvids (0x73646976)\n"), std::string::npos);
  // The stream header after the first BITMAPINFOHEADER is the second stream's block.
  const size_t second = text.find("AVIStreamHeader:", text.find("BITMAPINFOHEADER:"));
  ASSERT_NE(second, std::string::npos);
  // A zero FOURCC shows an empty name and the frame rate reads 0.00 (0/0).
  EXPECT_EQ(text.substr(second),
            "AVIStreamHeader:\t\nfccType\t (0x0000)\nfccHandler\t (0x0000)\nFlags\t0x00000000\nPriority\t0\n"
            "Language\t0\nInitialFrames\t0\nFrame rate\t0.00 (0/0)\nStart\t0\nLength\t0\n"
            "Suggested buffer size\t0\nQuality\t0\nSample size\t0\n"
            "WAVEFORMATEX:\t\nFormat tag\t0x0000\nChannels\t0\nSamples per second\t0\nAvg. bytes per second\t0\n"
            "Block align\t0\nBits per sample\t0\n");
}

TEST(Inspect, FilesOfNoKnownKind) {
  const std::string notAvi = "\nFormat type\tNot an AVI file\n";
  const std::string text = "plain text, not a header of any kind\n";
  for (const std::string &path :
       {WriteMutant("notes.txt", text), Dir() + "/missing.wav", Dir(), std::string("/dev/null")}) {
    TViewer v(path);
    EXPECT_EQ(v.Text(), "File name\t" + Name(path) + notAvi) << path;
    EXPECT_FALSE(v.StatisticsOffered());
  }
}

// ---- damaged files ---------------------------------------------------------

namespace {
// Little-endian writes at a byte offset; the caller keeps the offset inside the string.
void Put32(std::string &b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = char(v >> (8 * k));
}
void Put16(std::string &b, size_t at, uint16_t v) {
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}
}  // namespace

TEST(Inspect, DamagedFilesListWhatTheyHold) {
  struct TCase {
    const char *name;
    std::function<std::string()> base;
    std::function<void(std::string &)> mutate;
    std::vector<std::string> rows;  // each must appear as "\n<row>\n"
    bool statistics = false;
  };
  const std::string notAvi = "Format type\tNot an AVI file";
  // cut(n) keeps at most n bytes, so it also works on a file shorter than n.
  auto cut = [](size_t n) { return [n](std::string &b) { b.resize(std::min(n, b.size())); }; };
  // Offsets in sox's files: "fmt " at 12, its fields from 20; "data" of the
  // 16-bit file at 36.
  const std::vector<TCase> cases = {
      {"wav_empty", Pcm16, cut(0), {notAvi}},
      {"wav_riff_only", Pcm16, cut(12), {"Format tag\t0x0000", "Channels\t0", "Number of samples\t"}},
      {"wav_cut_in_fmt", Pcm16, cut(26), {"Format tag\t0x0001 (PCM)", "Channels\t2", "Samples per second\t44100",
                                          "Number of samples\t0", "Sound length\t"}, true},
      {"wav_cut_in_data", Pcm16, cut(1000), {"Number of samples\t44100"}, true},
      {"wav_fmt_size_huge", Pcm16, [](std::string &b) { Put32(b, 16, 0xFFFFFFFF); },
       {"Channels\t2", "Number of samples\t0"}, true},
      {"wav_data_size_huge", Pcm16, [](std::string &b) { Put32(b, 40, 0xFFFFFFFF); },
       {"Number of samples\t1073741823", "Sound length\t06:45:47.887"}, true},
      {"wav_no_channels", Pcm16, [](std::string &b) { Put16(b, 22, 0); },
       {"Channels\t0", "Number of samples\t", "Sound length\t", "SMPTE 25 fps\t"}, true},
      {"wav_rate_zero", Pcm16, [](std::string &b) { Put32(b, 24, 0); },
       {"Samples per second\t0", "Number of samples\t44100", "Sound length\t", "SMPTE 24 fps\t"}, true},
      {"wav_four_bits", Pcm16, [](std::string &b) { Put16(b, 34, 4); },
       {"Bits per sample\t4", "Number of samples\t88200", "Sound length\t"}, true},
      {"wav_riff_size_small", Pcm16, [](std::string &b) { Put32(b, 4, 20); },
       {"Channels\t2", "Number of samples\t0"}, true},
      {"wav_ext_short", Extensible, [](std::string &b) { Put16(b, 36, 6); },
       {"Channel mask\t0x0033", "Number of samples\t24000"}, false},
      {"avi_riff_only", Avi, cut(12), {notAvi}},
      {"avi_cut_in_avih", Avi, cut(60), {notAvi}},
      {"avi_avih_short", Avi, [](std::string &b) { Put32(b, b.find("avih") + 4, 40); }, {notAvi}},
      {"avi_cut_after_avih", Avi, [](std::string &b) { b.resize(b.find("avih") + 64); },
       {"Streams\t2", "fccType\t (0x0000)", "Compression\tBI_RGB (0)", "Format tag\t0x0000"}},
      {"avi_cut_in_strh", Avi, [](std::string &b) { b.resize(b.find("strh") + 30); },
       {"Width\t32", "fccType\t (0x0000)"}},
      {"avi_one_stream_counted", Avi, [](std::string &b) { Put32(b, b.find("avih") + 8 + 24, 1); },
       {"Streams\t1", "fccType\tvids (0x73646976)", "Channels\t0"}},
      {"avi_streams_huge", Avi, [](std::string &b) { Put32(b, b.find("avih") + 8 + 24, 0xFFFFFFFF); },
       {"Streams\t4294967295", "fccType\tauds (0x73647561)", "Channels\t1"}},
      {"avi_strl_size_huge", Avi, [](std::string &b) { Put32(b, b.find("strl") - 4, 0xFFFFFFF0); },
       {"fccType\tvids (0x73646976)", "Compression\tMJPG (0x47504A4D)"}},
      {"avi_strf_short", Avi, [](std::string &b) { Put32(b, b.find("strf") + 4, 39); },
       {"Compression\tBI_RGB (0)", "Bit count\t0"}},
      {"avi_compression_bitfields", Avi, [](std::string &b) { Put32(b, b.find("strf") + 8 + 16, 3); },
       {"Compression\tBI_BITFIELDS (3)"}},
      {"avi_fourcc_controls", Avi, [](std::string &b) { Put32(b, b.find("strh") + 8 + 4, 0x0A090D41); },
       {"fccHandler\tA... (0xA090D41)"}},
      {"bmp_header_only", Bmp, cut(14), {notAvi}},
      {"bmp_cut_in_info", Bmp, cut(53), {notAvi}},
      {"bmp_info_only", Bmp, cut(54), {"Width\t16", "Colors important\t0"}},
      {"bmp_negative_height", Bmp, [](std::string &b) { Put32(b, 22, uint32_t(-8)); }, {"Height\t-8"}},
  };
  // In wav_data_size_huge, 0xFFFFFFFF bytes at block align 4 are 1073741823 frames, which at 44100
  // Hz is 24347.887 s, or 06:45:47.887. In wav_four_bits, 88200 is the 176400 data bytes counted
  // at two bytes a frame.
  for (const TCase &c : cases) {
    // Each case starts from the unmodified fixture; mutate changes only this copy.
    std::string bytes = ReadAll(c.base());
    // The AVI stream-count cases patch avih body offset 24: with 1 the second block lists zeros,
    // with 0xFFFFFFFF both real streams are still listed. bmp_cut_in_info stops one byte short of
    // the 54 that the 14-byte file header and 40-byte info header take.
    c.mutate(bytes);
    // The file is named after the case, which the first row must show.
    const std::string path = WriteMutant(c.name, bytes);
    TViewer v(path);
    const std::string text = v.Text();
    EXPECT_EQ(text.rfind(std::string("File name\t") + c.name + "\n", 0), 0u) << c.name;
    for (const std::string &row : c.rows)
      EXPECT_NE(text.find("\n" + row + "\n"), std::string::npos) << c.name << ": " << row << "\n" << text;
    EXPECT_EQ(v.StatisticsOffered(), c.statistics) << c.name;
    // The statistics pass over a damaged file ends, whatever it claims.
    TWaveStatistics stats;
    if (c.statistics) {
      EXPECT_EQ(ComputeWaveStatistics(path, stats), 1) << c.name;
    }
  }
}

// A file the suite wrote beyond 4 GiB saturates its data size at 0xFFFFFFFF:
// the frames count from the file's length, as the stream reader counts them.
// Sparse, so the 4.8 GB take no disk space.
TEST(Inspect, WaveBeyondFourGiBCountsItsFramesFromTheFileLength) {
  // Stereo 32-bit float at 48000 Hz, both sizes saturated.
  std::string header = std::string("RIFF....WAVEfmt ") + std::string(20, '\0') + "data....";
  Put32(header, 4, 0xFFFFFFFF);
  // The fields follow at their usual offsets from 20: tag, channels, rate, byte rate 48000·8 =
  // 384000, block align 8 and 32 bits.
  Put32(header, 16, 16);
  Put16(header, 20, 3);
  Put16(header, 22, 2);
  Put32(header, 24, 48000);
  Put32(header, 28, 48000 * 8);
  Put16(header, 32, 8);
  Put16(header, 34, 32);
  Put32(header, 40, 0xFFFFFFFF);
  const std::string path = WriteMutant("huge.wav", header);
  const uint64_t frames = 600048000;
  // The file grows to 44 + 600048000·8 = 4800384044 bytes.
  ASSERT_EQ(truncate(path.c_str(), off_t(44 + frames * 8)), 0);
  TViewer v(path);
  const std::string text = v.Text();
  // (4800384044 − 44)/8 = 600048000 frames; at 48000 Hz that is 12501 s, or 3 h 28 min 21 s.
  EXPECT_NE(text.find("\nNumber of samples\t600048000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nSound length\t03:28:21.000\n"), std::string::npos) << text;
}

// ---- statistics ------------------------------------------------------------

namespace {

// A WAVE file sox writes from raw samples given here.
std::string SoxFromRaw(const char *name, const std::string &raw, const char *format) {
  // sox reads the raw bytes from <name>.raw; format supplies the rate, channels and encoding that
  // raw data lacks.
  const std::string rawPath = WriteMutant(std::string(name) + ".raw", raw);
  const std::string path = Dir() + "/" + name + ".wav";
  Shell(std::string("sox -t raw ") + format + " " + rawPath + " " + path + " 2>&1");
  return path;
}

std::string Int16Frames(std::initializer_list<int16_t> samples) {
  std::string raw;
  // Little-endian, low byte first.
  for (int16_t s : samples) raw += std::string{char(s & 0xFF), char((s >> 8) & 0xFF)};
  return raw;
}

std::string FloatFrames(std::initializer_list<float> samples) {
  std::string raw;
  // Host byte order.
  for (float s : samples) raw.append(reinterpret_cast<const char *>(&s), 4);
  return raw;
}

struct TStatistics {
  // Reads the header and the statistics directly, then builds the dialog from both.
  explicit TStatistics(const std::string &path) {
    GuiTestApp();
    uint64_t dataSize;
    EXPECT_EQ(ReadWaveHeader(path, format, dataSize), 1);
    EXPECT_EQ(ComputeWaveStatistics(path, stats), 1);
    dlg = std::make_unique<CDlgWAVStatistics>(format, stats);
    EXPECT_NE(dlg->Create(), nullptr);
  }
  // true includes the header line, as the dialog's Copy does.
  std::string Text() const { return GridToText(dlg->Grid(), true); }
  std::string Mode(int radio) {
    auto *b = static_cast<QRadioButton *>(dlg->GetDlgItem(radio));
    // Clicked at x 4 on the indicator; the returned text is the grid after the mode change.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    return Text();
  }
  void Reference(const char *text) {
    auto *e = static_cast<QLineEdit *>(dlg->GetDlgItem(IDC_REFERENCE));
    // Each character is typed as a key, so the dialog sees every intermediate text.
    e->clear();
    QTest::keyClicks(e, text);
  }
  TWaveFormat format;
  TWaveStatistics stats;
  std::unique_ptr<CDlgWAVStatistics> dlg;
};

// The header row for two channels, starting with an empty corner cell.
const std::string kStatHeader = "\tChannel 1\tChannel 2\n";

}  // namespace

TEST(InspectStatistics, FullScaleAndSilent16BitInEveryMode) {
  // Channel 1 goes to both ends of the range; channel 2 is silent.
  TStatistics s(SoxFromRaw("fullscale", Int16Frames({-32768, 0, 32767, 0, 0, 0, 0, 0}),
                           "-r 8000 -c 2 -e signed -b 16"));
  // Values is the initial mode, with reference 1.0.
  EXPECT_EQ(s.dlg->Mode(), smValues);
  EXPECT_EQ(s.dlg->GetDlgItemText(IDC_REFERENCE), "1.0");
  EXPECT_EQ(s.dlg->hwnd->windowTitle(), "WAV Statistics");
  // Channel 1's average is (−32768 + 32767)/4 = −0.25, shown as 0; its effective value is
  // √((32768² + 32767²)/4) ≈ 23170.1.
  EXPECT_EQ(s.Text(), kStatHeader + "Minimum\t-32768\t0\nMaximum\t32767\t0\nAverage\t0\t0\nEffective\t23170\t0\n");
  Shot(s.dlg->hwnd, "sninspect_statistics");
  // Percentage divides by 32768: 32767 gives 0.99997, shown 1.0000, and the average −0.25 shows as
  // -0.0000.
  EXPECT_EQ(s.Mode(IDC_PERCENTAGE), kStatHeader +
                                        "Minimum\t   -1.0000\t    0.0000\nMaximum\t    1.0000\t    0.0000\n"
                                        "Average\t   -0.0000\t    0.0000\nEffective\t    0.7071\t    0.0000\n");
  // dB is 20·log10(|v|/32768): −32768 gives 0, 32767 gives −0.0003, the average 0.25 gives
  // −102.35; the silent channel sits at −999.9999.
  EXPECT_EQ(s.Mode(IDC_DB), kStatHeader +
                                "Minimum\t    0.0000\t -999.9999\nMaximum\t   -0.0003\t -999.9999\n"
                                "Average\t -102.3502\t -999.9999\nEffective\t   -3.0104\t -999.9999\n");
  s.Reference("2.5");
  EXPECT_EQ(s.dlg->Mode(), smDb);  // typing keeps the mode and fills again
  // Voltage scales the fraction by the reference: 2.5·32767/32768 = 2.49992 shows 2.4999, and
  // 2.5·0.70711 = 1.7677.
  EXPECT_EQ(s.Mode(IDC_VOLTAGE), kStatHeader +
                                     "Minimum\t   -2.5000\t    0.0000\nMaximum\t    2.4999\t    0.0000\n"
                                     "Average\t   -0.0000\t    0.0000\nEffective\t    1.7677\t    0.0000\n");
  // A negative reference makes the silent channel's zeros negative zeros;
  // they show without a sign.
  s.Reference("-1");
  EXPECT_EQ(s.Text(), kStatHeader +
                          "Minimum\t    1.0000\t    0.0000\nMaximum\t   -1.0000\t    0.0000\n"
                          "Average\t    0.0000\t    0.0000\nEffective\t   -0.7071\t    0.0000\n");
  // Text that is no number acts as a zero reference.
  s.Reference("volts");
  EXPECT_EQ(s.Text(), kStatHeader +
                          "Minimum\t    0.0000\t    0.0000\nMaximum\t    0.0000\t    0.0000\n"
                          "Average\t    0.0000\t    0.0000\nEffective\t    0.0000\t    0.0000\n");
  // Only the first 14 characters of the reference count.
  s.Reference("00000000000002.5");
  EXPECT_NE(s.Text().find("\nMaximum\t    1.9999\t"), std::string::npos) << s.Text();
  // None checked counts as Values.
  s.dlg->CheckDlgButton(IDC_VOLTAGE, false);
  s.dlg->Command(IDC_VALUES, BN_CLICKED);
  EXPECT_EQ(s.dlg->Mode(), smValues);
  EXPECT_NE(s.Text().find("Minimum\t-32768\t0\n"), std::string::npos);
}

TEST(InspectStatistics, FloatAndExtensibleFilesShowEightDigits) {
  TStatistics f(SoxFromRaw("float", FloatFrames({1.0f, 0, -0.5f, 0, 0.5f, 0, -1.0f, 0}),
                           "-r 8000 -c 2 -e floating-point -b 32"));
  // Channel 1 holds 1, −0.5, 0.5, −1: average 0 and effective √(2.5/4) = 0.79056942; float values
  // show unscaled.
  EXPECT_EQ(f.Text(), kStatHeader +
                          "Minimum\t        -1\t         0\nMaximum\t         1\t         0\n"
                          "Average\t         0\t         0\nEffective\t0.79056942\t         0\n");
  f.Reference("2.5");
  // Float full scale is 1, so the maximum 1 at reference 2.5 gives 2.5000.
  EXPECT_NE(f.Mode(IDC_VOLTAGE).find("Maximum\t    2.5000\t    0.0000\n"), std::string::npos);
  // A float -0 is a zero like any other.
  EXPECT_EQ(FormatStatisticsCell(smValues, -0.0, kWaveFormatFloat, 1, 1), "         0");
  EXPECT_EQ(FormatStatisticsCell(smPercentage, -0.0, kWaveFormatFloat, 1, 1), "    0.0000");
  EXPECT_EQ(FormatStatisticsCell(smVoltage, -0.0, kWaveFormatFloat, 1, 2.5), "    0.0000");
  EXPECT_EQ(FormatStatisticsCell(smDb, -0.0, kWaveFormatFloat, 1, 1), " -999.9999");
  // An extensible PCM file shows its values as numbers, not as integers.
  TStatistics e(Extensible());
  const std::string text = e.Text();
  EXPECT_EQ(text.find("\tChannel 1\tChannel 2\tChannel 3\tChannel 4\n"), 0u) << text;
  // Row 3 is Effective; channel 1's value must be seven digits, a point and one decimal, with an
  // optional leading space.
  const std::string effective = e.dlg->Grid()->CellText(3, 0);
  EXPECT_TRUE(QString::fromStdString(effective).contains(QRegularExpression("^ ?[0-9]{7}\\.[0-9]$"))) << effective;
}

TEST(InspectStatistics, ValuesEqualSnListsForTheSameFiles) {
  for (const std::string &path : {Pcm16(), Float32(), Extensible()}) {
    // SnList's labels start lines whose numbers begin 24 characters after the label, one per
    // channel.
    const std::string list = Shell(std::string(SN_BIN_DIR) + "/SnList -stat " + path);
    TStatistics s(path);
    const char *labels[4] = {"Minimum value", "Maximum value", "Average value", "Effective value"};
    for (int row = 0; row < 4; ++row) {
      const size_t at = list.find(labels[row]);
      ASSERT_NE(at, std::string::npos) << list;
      std::istringstream line(list.substr(at + 24, list.find('\n', at) - at - 24));
      for (int c = 0; c < s.stats.count; ++c) {
        double listed;
        ASSERT_TRUE(line >> listed) << path << " " << labels[row];
        const double shown = SnStrToD(s.dlg->Grid()->CellText(row, c).c_str());
        // SnList truncates an extensible PCM file's values to integers.
        EXPECT_NEAR(shown, listed, path == Extensible() && row >= 2 ? 1.0 : std::fabs(listed) * 1e-7)
            << path << " " << labels[row] << " channel " << c + 1;
      }
    }
  }
}

TEST(InspectStatistics, SeventyChannelsShowSixtyFourColumns) {
  TStatistics s(Fixture("c70.wav", "sox -n -r 8000 -c 70 -b 16 %s synth 0.01 sine 440"));
  // 70 channels are cut to 64 columns, the last headed "Channel 64"; the four statistic rows
  // remain.
  EXPECT_EQ(s.dlg->Grid()->ColumnCount(), 64);
  EXPECT_EQ(s.dlg->Grid()->ColumnHeaderText(63), "Channel 64");
  EXPECT_EQ(s.dlg->Grid()->RowCount(), 4);
}

TEST(InspectStatistics, DataChunkLongerThanTheFileEndsAtTheFileEnd) {
  // The first 1000 frames of a file whose header still claims all 44100.
  std::string bytes = ReadAll(Pcm16());
  // sox's 16-bit file has its data from byte 44, so 4000 bytes are exactly 1000 frames of 4 bytes.
  bytes.resize(44 + 4000);
  TWaveStatistics cut, whole;
  ASSERT_EQ(ComputeWaveStatistics(WriteMutant("claims_more.wav", bytes), cut), 1);
  const std::string first = Dir() + "/first1000.wav";
  // A file trimmed by sox to its first 1000 frames, with a header that matches its data.
  Shell("sox " + Pcm16() + " " + first + " trim 0 1000s 2>&1");
  ASSERT_EQ(ComputeWaveStatistics(first, whole), 1);
  // Both files must give equal extremes and averages within double rounding.
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(cut.channel[c].minimum, whole.channel[c].minimum);
    EXPECT_EQ(cut.channel[c].maximum, whole.channel[c].maximum);
    EXPECT_DOUBLE_EQ(cut.channel[c].average, whole.channel[c].average);
    EXPECT_DOUBLE_EQ(cut.channel[c].effective, whole.channel[c].effective);
  }
}

namespace {
// Records the texts a label shows when it paints.
class TPaintedTexts : public QObject {
public:
  std::vector<std::string> texts;
  // Keeps a label's text when it paints, skipping a repeat of the last entry, so the list is the
  // sequence of distinct texts drawn; returning false lets painting proceed.
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::Paint)
      if (auto *l = qobject_cast<QLabel *>(o))
        if (texts.empty() || texts.back() != l->text().toStdString()) texts.push_back(l->text().toStdString());
    return false;
  }
};
}  // namespace

TEST(InspectStatistics, TheButtonRunsThePassAndOpensTheDialog) {
  // 3528000 bytes of data: four reads of at most 1 MiB, a step of 5 percent
  // shown after each of the last three, while the pass runs.
  TViewer v(Fixture("long.wav", "sox -n -r 44100 -c 2 -b 16 %s synth 20 sine 440"));
  // The viewer must be on screen before its status label can paint.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v.dlg.hwnd));
  TPaintedTexts painted;
  v.dlg.GetDlgItem(IDC_STATUS)->installEventFilter(&painted);
  std::string text, status;
  // Fires once the statistics dialog runs its modal loop, after the pass; by then the status must
  // be empty again.
  QTimer::singleShot(0, [&] {
    QWidget *w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "WAV Statistics");
    text = GridToText(w->findChild<CGridCtl *>(), true);
    status = v.dlg.GetDlgItemText(IDC_STATUS);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  // The click returns only after Escape closes the statistics dialog.
  QTest::mouseClick(static_cast<QPushButton *>(v.dlg.GetDlgItem(IDC_STATISTICS)), Qt::LeftButton);
  EXPECT_EQ(text.find(kStatHeader + "Minimum\t-"), 0u) << text;
  EXPECT_EQ(status, "");
  // 3528000 is 20 s · 44100 Hz · 4 bytes; only the first four distinct texts are compared.
  const std::vector<std::string> progress = {"Calculating statistics (0 %)", "Calculating statistics (5 %)",
                                             "Calculating statistics (10 %)", "Calculating statistics (15 %)"};
  ASSERT_GE(painted.texts.size(), progress.size()) << painted.texts[0];
  EXPECT_EQ(std::vector<std::string>(painted.texts.begin(), painted.texts.begin() + 4), progress);
  // Copy in the statistics dialog has the header line.
  TStatistics s(Pcm16());
  QApplication::clipboard()->clear();
  QTest::mouseClick(static_cast<QPushButton *>(s.dlg->GetDlgItem(IDC_COPY)), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), s.Text());
}
