// libsamplerate called directly, as bare as a program can be: a 16-bit PCM
// WAVE file in, blocks of 16384 frames through src_process (float), 16-bit
// PCM out. bench_signal_tools.sh measures SnSincRate's overhead against it,
// and sincrate_same_output.sh checks that SnSincRate, whose channels each
// have a state of their own, makes the very floats of this one state for
// all channels: with "f32" the output is 32-bit float WAVE data, the
// library's values divided by 32768 (exact in float).
//
//   bench_sincrate_lib in.wav out.wav output_rate [converter_type [f32]]

#include <samplerate.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t U32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void Header(FILE *f, uint32_t rate, uint16_t channels, uint32_t bytes, bool f32) {
  const uint32_t size = f32 ? 4 : 2;
  unsigned char h[44];
  auto put = [&](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h[at + i] = (v >> (8 * i)) & 0xFF;
  };
  std::memcpy(h, "RIFF", 4);
  put(4, 36 + bytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, f32 ? 3 : 1, 2);
  put(22, channels, 2);
  put(24, rate, 4);
  put(28, rate * channels * size, 4);
  put(32, channels * size, 2);
  put(34, 8 * size, 2);
  std::memcpy(h + 36, "data", 4);
  put(40, bytes, 4);
  std::fwrite(h, 1, 44, f);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4 || argc > 6) return 2;
  const int type = argc > 4 ? std::atoi(argv[4]) : SRC_SINC_BEST_QUALITY;
  const bool f32 = argc > 5 && std::strcmp(argv[5], "f32") == 0;
  FILE *in = std::fopen(argv[1], "rb");
  FILE *out = std::fopen(argv[2], "wb");
  if (!in || !out) return 1;
  unsigned char chunk[8], fmt[16];
  std::fread(chunk, 1, 4, in);
  std::fread(chunk, 1, 8, in);  // size, "WAVE"
  uint16_t channels = 0;
  uint32_t rate = 0;
  for (;;) {  // up to the data chunk
    if (std::fread(chunk, 1, 8, in) != 8) return 1;
    uint32_t size = U32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      std::fread(fmt, 1, 16, in);
      channels = fmt[2] | fmt[3] << 8;
      rate = U32(fmt + 4);
      std::fseek(in, long(size - 16 + (size & 1)), SEEK_CUR);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      break;
    } else {
      std::fseek(in, long(size + (size & 1)), SEEK_CUR);
    }
  }
  const uint32_t outRate = uint32_t(std::atol(argv[3]));
  const size_t block = 16384;
  int error = 0;
  SRC_STATE *state = src_new(type, channels, &error);
  std::vector<int16_t> raw(block * channels), pcm(block * channels);
  std::vector<float> floats(block * channels);
  std::vector<float> fin(block * channels), fout(block * channels);
  Header(out, outRate, channels, 0, f32);
  uint64_t written = 0;
  SRC_DATA data{};
  data.data_out = fout.data();
  data.output_frames = long(block);
  data.src_ratio = double(outRate) / rate;
  for (;;) {
    if (data.input_frames == 0 && !data.end_of_input) {
      size_t n = std::fread(raw.data(), size_t(channels) * 2, block, in);
      for (size_t i = 0; i < n * channels; ++i) fin[i] = raw[i];
      data.data_in = fin.data();
      data.input_frames = long(n);
      data.end_of_input = n < block;
    }
    if (src_process(state, &data)) return 1;
    if (data.end_of_input && data.output_frames_gen == 0) break;
    const size_t values = size_t(data.output_frames_gen) * channels;
    if (f32) {
      for (size_t i = 0; i < values; ++i) floats[i] = fout[i] / 32768.0f;
      std::fwrite(floats.data(), 4, values, out);
      written += values * 4;
    } else {
      for (size_t i = 0; i < values; ++i) {
        float v = std::nearbyint(fout[i]);
        pcm[i] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
      }
      std::fwrite(pcm.data(), 2, values, out);
      written += values * 2;
    }
    data.input_frames -= data.input_frames_used;
    data.data_in += data.input_frames_used * channels;
  }
  src_delete(state);
  std::fseek(out, 0, SEEK_SET);
  Header(out, outRate, channels, uint32_t(written), f32);
  std::fclose(out);
  std::fclose(in);
  return 0;
}
