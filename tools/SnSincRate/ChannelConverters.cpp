#include "tools/SnSincRate/ChannelConverters.h"

#include <algorithm>

namespace {
// Output room per library call, as the one-state loop gives it.
constexpr long kRoom = 16384;
}  // namespace

TChannelConverters::TChannelConverters(uint32_t n, int type, double ratio) : count(n) {
  const uint32_t width = count <= 2 ? count : 2;
  for (uint32_t first = 0; first < count; first += width) {
    TGroup &g = groups.emplace_back();
    g.first = first;
    g.width = std::min(width, count - first);
  }
  for (TGroup &g : groups) {
    g.state = src_new(type, int(g.width), &error);
    if (!g.state) return;
    g.data.src_ratio = ratio;
  }
  const bool sinc = type == SRC_SINC_BEST_QUALITY || type == SRC_SINC_MEDIUM_QUALITY ||
                    type == SRC_SINC_FASTEST;
  if (sinc && groups.size() > 1) {
    counter = src_new(SRC_SINC_FASTEST, int(count), &error);
    if (!counter) return;
    counterData.src_ratio = ratio;
    zeros.assign(size_t(kRoom) * count, 0.0f);
    scratch.resize(size_t(kRoom) * count);
    // A state of one or two channels stops once fewer than 1 / ratio + 1
    // frames are left; twice that past the end covers every frame a state
    // of more channels makes. A ratio outside the library's range fails at
    // the first call anyway.
    if (ratio >= 1.0 / 256.0 && ratio <= 256.0) padding = uint32_t(2.0 / ratio) + 16;
  }
  const uint32_t jobs = uint32_t(groups.size()) + (counter ? 1 : 0);
  workers = std::make_unique<TChannelWorkers>(jobs, [this](uint32_t j) {
    if (j < groups.size()) Convert(j);
    else Count();
  });
}

TChannelConverters::~TChannelConverters() {
  workers.reset();
  for (TGroup &g : groups)
    if (g.state) src_delete(g.state);
  if (counter) src_delete(counter);
}

void TChannelConverters::Start(const double *in, uint32_t n, bool end, int to) {
  block = in;
  blockFrames = n;
  last = end;
  slot = to;
  workers->Start();
}

void TChannelConverters::Wait() {
  workers->Wait();
  // Every state takes the same steps, so every group made as many frames.
  size_t made = groups[0].made[slot];
  for (const TGroup &g : groups) {
    made = std::min(made, g.made[slot]);
    if (error == 0) error = g.error;
  }
  // Past the end, as many as a state of all the channels makes.
  if (counter && last && error == 0) made = std::min<uint64_t>(made, counted - handed);
  frames[slot] = uint32_t(made);
  handed += made;
}

void TChannelConverters::Convert(uint32_t k) {
  TGroup &ch = groups[k];
  if (ch.error != 0) {
    ch.made[slot] = 0;
    return;
  }
  const uint32_t pad = last ? padding : 0, width = ch.width;
  ch.in.resize((size_t(blockFrames) + pad) * width);
  // The library's stock interface carries floats: 8- to 24-bit samples
  // exactly, 32-bit integer and 64-bit float ones to 24 significant bits.
  for (uint32_t i = 0; i < blockFrames; ++i)
    for (uint32_t c = 0; c < width; ++c)
      ch.in[size_t(i) * width + c] = float(block[size_t(i) * count + ch.first + c]);
  std::fill(ch.in.begin() + size_t(blockFrames) * width, ch.in.end(), 0.0f);
  SRC_DATA &d = ch.data;
  d.data_in = ch.in.data();
  d.input_frames = long(blockFrames) + pad;
  d.end_of_input = last ? 1 : 0;
  std::vector<float> &out = ch.out[slot];
  size_t made = 0;
  // The calls of the one-state loop: until the block is used up, or after
  // the last block until a call makes nothing.
  for (;;) {
    if (out.size() < (made + size_t(kRoom)) * width) out.resize((made + size_t(kRoom)) * width);
    d.data_out = out.data() + made * width;
    d.output_frames = kRoom;
    if ((ch.error = src_process(ch.state, &d)) != 0) break;
    made += size_t(d.output_frames_gen);
    if (d.end_of_input && d.output_frames_gen == 0) break;
    d.input_frames -= d.input_frames_used;
    d.data_in += d.input_frames_used * width;
    if (d.input_frames == 0 && !d.end_of_input) break;
  }
  ch.made[slot] = made;
}

void TChannelConverters::Count() {
  // The calls of the one-state loop on zeros, counting what comes out.
  SRC_DATA &d = counterData;
  d.data_in = zeros.data();
  d.input_frames = blockFrames;
  d.end_of_input = last ? 1 : 0;
  for (;;) {
    d.data_out = scratch.data();
    d.output_frames = kRoom;
    if (src_process(counter, &d) != 0) break;
    counted += uint64_t(d.output_frames_gen);
    if (d.end_of_input && d.output_frames_gen == 0) break;
    d.input_frames -= d.input_frames_used;
    d.data_in += d.input_frames_used * count;
    if (d.input_frames == 0 && !d.end_of_input) break;
  }
}

void TChannelConverters::Interleave(int from, std::vector<float> &out) const {
  const size_t n = frames[from];
  out.resize(n * count);
  for (const TGroup &g : groups) {
    const float *v = g.out[from].data();
    for (size_t i = 0; i < n; ++i)
      for (uint32_t c = 0; c < g.width; ++c) out[i * count + g.first + c] = v[i * g.width + c];
  }
}
