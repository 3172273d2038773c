// Helper of bench_rateconv.sh: makes test tones, runs libsamplerate's best
// sinc converter as a peer, and measures converted files with the suite's
// own FFT.
//
//   bench_rateconv_tool tone RATE FREQ SECONDS DBFS OUT.wav   (mono, 64-bit float)
//   bench_rateconv_tool src IN.wav OUT.wav RATE              (16-bit or 64-bit float)
//   bench_rateconv_tool level IN.wav FREQ                    (dBFS of the tone)
//   bench_rateconv_tool thdn IN.wav FREQ                     (dB)
//   bench_rateconv_tool stopband IN.wav FREQ DBFS            (dB: highest peak away
//                                                             from FREQ against a tone of DBFS)
// Measurements skip 0.75 s at both ends, where the long filters ring.
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/rateconv/ConverterFixture.h"
#include "rateconv/lib/KaiserDesign.h"
#include "rateconv/lib/RealFft.h"

namespace {

// A WAVE file decoded to doubles; bits keeps the stored form, so Write puts the data back in the
// same form it came in.
struct TWave {
  uint32_t rate = 0;
  uint16_t channels = 0;
  int bits = 0;  // 16 or -64
  std::vector<double> samples;  // interleaved, full scale 1.0
};

// Ends the process with status 2 after one line on standard error, so no command prints a partial
// result.
[[noreturn]] void Fail(const std::string &what) {
  std::fprintf(stderr, "bench_rateconv_tool: %s\n", what.c_str());
  std::exit(2);
}

// Reads are little-endian; the top byte is widened to uint32_t before the shift of 24, so a byte
// of 0x80 or more does not shift into the sign bit of int.
uint32_t U32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }

// The format chunk must come before the data chunk: data is decoded with whatever tag and bits
// were seen so far, and with none seen both are 0 and the file is refused.
TWave Read(const char *path) {
  FILE *f = std::fopen(path, "rb");
  if (!f) Fail(std::string("cannot open ") + path);
  std::vector<unsigned char> d;
  unsigned char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) Fail("not a WAVE file");
  TWave w;
  uint16_t tag = 0, bits = 0;
  // Each chunk is an 8-byte id and size followed by its body; a chunk running past the end of the
  // file is cut to what is there (avail), so a truncated data chunk still gives its whole samples.
  for (size_t pos = 12; pos + 8 <= d.size();) {
    const uint32_t size = U32(&d[pos + 4]);
    const unsigned char *body = &d[pos + 8];
    const size_t avail = std::min<size_t>(size, d.size() - pos - 8);
    if (!std::memcmp(&d[pos], "fmt ", 4)) {
      tag = U16(body);
      w.channels = U16(body + 2);
      w.rate = U32(body + 4);
      bits = U16(body + 14);
      // For the extensible format tag 0xFFFE, the real tag is the first two bytes of the subformat
      // GUID at offset 24 of the fmt body.
      if (tag == 0xFFFE) tag = U16(body + 24);
    } else if (!std::memcmp(&d[pos], "data", 4)) {
      if (tag == 1 && bits == 16) {
        w.bits = 16;
        // Scaled so that -32768 maps to -1.0 and 32767 to about 0.99997; an odd trailing byte is
        // dropped.
        for (size_t i = 0; i + 1 < avail; i += 2) w.samples.push_back(int16_t(U16(body + i)) / 32768.0);
      } else if (tag == 3 && bits == 64) {
        w.bits = -64;
        // The doubles are copied as raw bytes in host byte order, and a partial 8-byte tail is
        // dropped.
        w.samples.resize(avail / 8);
        std::memcpy(w.samples.data(), body, w.samples.size() * 8);
      } else {
        Fail("only 16-bit PCM and 64-bit float WAVE files");
      }
      return w;
    }
    // Chunks are padded to even sizes, so an odd size skips one extra byte.
    pos += 8 + size + (size & 1);
  }
  Fail("no data chunk");
}

void Write(const char *path, const TWave &w) {
  // Data bytes are 2 per 16-bit sample and 8 per double; e.g. one second of mono doubles at 48000
  // Hz gives 384000 bytes.
  const uint32_t bytes = uint32_t(w.samples.size() * (w.bits == 16 ? 2 : 8));
  const uint16_t align = uint16_t(w.channels * (w.bits == 16 ? 2 : 8));
  std::vector<unsigned char> h;
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) h.push_back(uint8_t(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { h.push_back(uint8_t(v)); h.push_back(uint8_t(v >> 8)); };
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and
  // 8 for the data chunk header, hence 36 plus the data.
  put32(36 + bytes);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(w.bits == 16 ? 1 : 3);
  put16(w.channels);
  put32(w.rate);
  // Byte rate is rate times block align, e.g. 48000 * 8 = 384000 for mono doubles.
  put32(w.rate * align);
  put16(align);
  put16(w.bits == 16 ? 16 : 64);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put32(bytes);
  FILE *f = std::fopen(path, "wb");
  if (!f) Fail(std::string("cannot create ") + path);
  std::fwrite(h.data(), 1, h.size(), f);
  if (w.bits == 16) {
    std::vector<int16_t> s(w.samples.size());
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = int16_t(std::clamp(std::lround(w.samples[i] * 32768.0), -32768L, 32767L));
    std::fwrite(s.data(), 2, s.size(), f);
  } else {
    std::fwrite(w.samples.data(), 8, w.samples.size(), f);
  }
  // The fclose result is checked because buffered write errors may only show there.
  if (std::fclose(f) != 0) Fail("write error");
}

// Least-squares amplitude of a tone at a known frequency (with DC), the
// same fit the converter tests measure with.
double ToneAmplitude(const std::vector<double> &y, double freq, double rate, size_t first, size_t count) {
  return FitSine(y, freq, rate, first, count).amplitude;
}

struct TStretch {
  size_t first;
  int n;
};
// Skips 0.75 s at each end and takes the largest power of two, at most 65536, that fits between
// them. E.g. 3 s at 48000 Hz: 144000 frames, skip 36000, room 72000, n = 65536; at 2 s the room is
// 24000 and n = 16384. The length check keeps n at 1024 or more.
TStretch Middle(const TWave &w) {
  const size_t frames = w.samples.size() / w.channels;
  const size_t skip = size_t(0.75 * w.rate);
  if (frames < 2 * skip + 1024) Fail("signal too short to measure");
  int n = 1 << 16;
  while (size_t(n) > frames - 2 * skip) n /= 2;
  return {skip, n};
}

// Only the first channel is measured; a stereo file is judged by its first channel alone.
std::vector<double> FirstChannel(const TWave &w) {
  std::vector<double> y;
  for (size_t i = 0; i < w.samples.size(); i += w.channels) y.push_back(w.samples[i]);
  return y;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) Fail("no command");
  const std::string cmd = argv[1];
  if (cmd == "tone" && argc == 7) {
    TWave w;
    w.rate = uint32_t(std::atol(argv[2]));
    w.channels = 1;
    w.bits = -64;
    // Amplitude is 10^(dBFS/20), e.g. -6 dBFS gives about 0.501; the frame count is truncated.
    const double freq = std::atof(argv[3]), amp = std::pow(10.0, std::atof(argv[5]) / 20.0);
    const size_t frames = size_t(std::atof(argv[4]) * w.rate);
    for (size_t k = 0; k < frames; ++k) w.samples.push_back(amp * std::sin(2.0 * M_PI * freq * double(k) / w.rate));
    Write(argv[6], w);
  } else if (cmd == "src" && argc == 5) {
    const TWave in = Read(argv[2]);
    TWave out = in;
    out.rate = uint32_t(std::atol(argv[4]));
    // e.g. 44100 to 48000 Hz gives a ratio of about 1.0884, and one second of input is given room
    // for 48000 + 16 frames.
    const double ratio = double(out.rate) / in.rate;
    // The samples are narrowed to float, the only form src_simple takes, and the whole file is
    // converted in one call.
    std::vector<float> fin(in.samples.begin(), in.samples.end());
    const long frames = long(fin.size() / in.channels);
    std::vector<float> fout(size_t((frames * ratio + 16) * in.channels));
    SRC_DATA data{};
    data.data_in = fin.data();
    data.input_frames = frames;
    data.data_out = fout.data();
    data.output_frames = long(fout.size() / in.channels);
    data.src_ratio = ratio;
    const int err = src_simple(&data, SRC_SINC_BEST_QUALITY, in.channels);
    if (err) Fail(src_strerror(err));
    // Only the frames the library produced are kept; the output keeps the input's channel count
    // and stored form.
    out.samples.assign(fout.begin(), fout.begin() + data.output_frames_gen * in.channels);
    Write(argv[3], out);
  } else if (cmd == "level" && argc == 4) {
    const TWave w = Read(argv[2]);
    const TStretch s = Middle(w);
    // 20 log10 of the fitted amplitude, so a full-scale tone reads 0.
    const double amp = ToneAmplitude(FirstChannel(w), std::atof(argv[3]), w.rate, s.first, size_t(s.n));
    std::printf("%.10f\n", 20.0 * std::log10(amp));
  } else if (cmd == "thdn" && argc == 4) {
    const TWave w = Read(argv[2]);
    const TStretch s = Middle(w);
    const std::vector<double> p = PowerSpectrum(FirstChannel(w), s.first, s.n);
    // The tone's bin index is freq * n / rate, e.g. 1000 Hz at 48000 Hz with n = 65536 gives about
    // 1365.3.
    const double centre = std::atof(argv[3]) * s.n / w.rate;
    double tone = 0, rest = 0;
    // Bins within 16 of the tone's bin count as the tone and all others as distortion plus noise;
    // the ratio is printed in dB.
    for (size_t k = 0; k < p.size(); ++k) (std::fabs(double(k) - centre) <= 16 ? tone : rest) += p[k];
    std::printf("%.1f\n", 10.0 * std::log10(rest / tone));
  } else if (cmd == "stopband" && argc == 5) {
    const TWave w = Read(argv[2]);
    const TStretch s = Middle(w);
    const std::vector<double> p = PowerSpectrum(FirstChannel(w), s.first, s.n);
    const double centre = std::atof(argv[3]) * s.n / w.rate;
    // The floor keeps the logarithm finite when every off-tone bin is zero.
    double peak = 1e-300;
    for (size_t k = 0; k < p.size(); ++k)
      if (std::fabs(double(k) - centre) > 16) peak = std::max(peak, p[k]);
    // The peak bin of a tone of the reference level under the same window.
    const double amp = std::pow(10.0, std::atof(argv[4]) / 20.0);
    std::vector<double> ref(size_t(s.n));
    // The reference tone is always 1000 Hz whatever FREQ is, with the same length and spectrum
    // function as the measurement.
    for (int k = 0; k < s.n; ++k) ref[size_t(k)] = amp * std::sin(2.0 * M_PI * 1000.0 * k / w.rate);
    const std::vector<double> rp = PowerSpectrum(ref, 0, s.n);
    // dB of the highest bin away from the tone against the reference tone's highest bin.
    std::printf("%.1f\n", 10.0 * std::log10(peak / *std::max_element(rp.begin(), rp.end())));
  } else {
    // Any other command, or a wrong argument count, ends the tool with status 2.
    Fail("unknown command or wrong arguments");
  }
  return 0;
}
