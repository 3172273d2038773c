/*
 * Converts samples between little-endian stored containers and doubles on the integer scale of
 * their depth, and rounds values for integer depths through a per-output dither state. A writer
 * calls TDither::Start, then EncodeFrame or EncodeFrames, which call Encode and TDither::Quantize
 * per sample. Quantize draws from a TNoiseTable and keeps per-channel error history for the
 * shapers. When no dither is set, EncodeFrames bypasses Quantize with clamped half-away rounding,
 * and 16-bit data goes four samples at a time both ways. The noise table only reserves its draws
 * at start and computes them on first read.
 */
#include "framework/core/SampleCoding.h"

#include <cmath>
#include <cstring>

#include "framework/core/SampleVector.h"
#include "framework/core/Random.h"
#include "framework/core/WideClones.h"

// Start searches only rows 1..5, so row 0's rate is never matched, and rows 6 and 7 are reached
// only by adding 5 to row 1 or 2.
const uint32_t ShaperRates[kShaperRows] = {0, 48000, 44100, 37800, 32000, 22050, 48000, 44100};
const int32_t ShaperLengths[kShaperRows] = {1, 16, 20, 16, 16, 15, 16, 15};

// Single-precision coefficients held as doubles, as the shapers were designed.
#define F(x) double(x##f)
// Rows shorter than kShaperMaxLength are zero-filled by the initializer, and Quantize reads only
// the first ShaperLengths[row] entries.
const double ShaperCoefs[kShaperRows][kShaperMaxLength] = {
    {F(-1.0)},
    {F(-2.872073), F(5.041323), F(-6.2442994), F(5.8483987), F(-3.7067542), F(1.0495119),
     F(1.1830237), F(-2.1126792), F(1.9094532), F(-0.99913085), F(0.17090806), F(0.32615602),
     F(-0.39127645), F(0.26876462), F(-0.097676106), F(0.023473846)},
    {F(-2.6773198), F(4.8308926), F(-6.5701103), F(7.4572015), F(-6.7263274), F(4.848165),
     F(-2.041209), F(-0.7006359), F(2.9537566), F(-4.0800385), F(4.1845217), F(-3.3311813),
     F(2.1179926), F(-0.879303), F(0.031759147), F(0.4238279), F(-0.47882104), F(0.35490814),
     F(-0.17496839), F(0.06090817)},
    {F(-1.6335993), F(2.2615492), F(-2.407703), F(2.6341717), F(-2.1440363), F(1.8153259),
     F(-1.0816225), F(0.70302653), F(-0.15991993), F(-0.04154952), F(0.29416576),
     F(-0.25183168), F(0.27766478), F(-0.15785404), F(0.10165894), F(-0.016833892)},
    {F(-0.829013), F(0.9892266), F(-0.5982571), F(1.0028809), F(-0.59938216), F(0.7950245),
     F(-0.42723316), F(0.5449253), F(-0.30792606), F(0.368718), F(-0.18792048), F(0.22611271),
     F(-0.10573342), F(0.11435491), F(-0.03880068), F(0.040842198)},
    {F(-0.065229975), F(0.5498126), F(0.40278548), F(0.3178377), F(0.28201798), F(0.16985194),
     F(0.15433364), F(0.1250714), F(0.08903945), F(0.06441012), F(0.047146004), F(0.032805238),
     F(0.028495194), F(0.011695006), F(0.011831839)},
    {F(-2.3925774), F(3.4350297), F(-3.185371), F(1.8117272), F(0.2012477), F(-1.4759908),
     F(1.7210904), F(-0.977467), F(0.13790138), F(0.38185903), F(-0.27421242), F(-0.066584215),
     F(0.35223302), F(-0.37672344), F(0.23964277), F(-0.068674825)},
    {F(-2.0833917), F(3.041845), F(-3.2047899), F(2.7571926), F(-1.497863), F(0.34275946),
     F(0.7173375), F(-1.0737058), F(1.0225816), F(-0.56649995), F(0.20968692), F(0.06537853),
     F(-0.10322438), F(0.06744202), F(0.0049519734)},
};
#undef F

int ContainerBytes(int16_t depth) {
  if (depth == -32) return 4;
  if (depth == -64) return 8;
  if (depth >= 1 && depth <= 8) return 1;
  if (depth >= 9 && depth <= 16) return 2;
  if (depth >= 17 && depth <= 24) return 3;
  if (depth >= 25 && depth <= 32) return 4;
  return 0;
}


// Offsets are channel times the container size, so `frame` must point at channel 0. For 24 bits,
// the bytes FF FF FF have bit 23 set and give 0xFFFFFF - 0x1000000 = -1.
double TSampleCodec::Decode(const uint8_t *frame, uint32_t channel) const {
  if (depth == -32) {
    float f;
    std::memcpy(&f, frame + 4 * size_t(channel), 4);
    return f;
  }
  if (depth == -64) {
    double v;
    std::memcpy(&v, frame + 8 * size_t(channel), 8);
    return v;
  }
  if (depth < 1) return 0.0;
  if (depth <= 8) return double(int(frame[channel]) - 128);
  if (depth <= 16) {
    int16_t v;
    std::memcpy(&v, frame + 2 * size_t(channel), 2);
    return v;
  }
  if (depth <= 24) {
    const uint8_t *p = frame + 3 * size_t(channel);
    int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
    if (v & 0x800000) v -= 0x1000000;
    return v;
  }
  if (depth <= 32) {
    int32_t v;
    std::memcpy(&v, frame + 4 * size_t(channel), 4);
    return v;
  }
  return 0.0;
}

namespace {
// Clamps to the container before the conversion so that no out-of-range
// double is ever cast to an integer.
inline int32_t ClampToInt(double y, double lo, double hi) {
  // !(y >= lo) is true both below lo and for NaN, and y != y then tells NaN apart. With hi 32767,
  // 40000 gives 32767.
  if (!(y >= lo)) return y != y ? 0 : int32_t(lo);  // NaN -> 0
  if (y > hi) return int32_t(hi);
  return int32_t(y);
}
}  // namespace

// Only integer depths go through dither.Quantize, which clips to the range set at Start. The 8-bit
// path then adds 128 and clamps again to the unsigned container.
void TSampleCodec::Encode(double value, uint32_t channel, uint8_t *frame, TDither &dither) const {
  if (std::isnan(value)) value = 0.0;
  if (depth == -32) {
    constexpr double kMaxFloat = 3.4028234663852886e38;
    if (value > kMaxFloat) value = kMaxFloat;
    else if (value < -kMaxFloat) value = -kMaxFloat;
    const float f = float(value);
    std::memcpy(frame + 4 * size_t(channel), &f, 4);
  } else if (depth == -64) {
    std::memcpy(frame + 8 * size_t(channel), &value, 8);
  } else if (depth < 1) {
    return;
  } else if (depth <= 8) {
    const double q = dither.Quantize(channel, value) + 128.0;
    frame[channel] = uint8_t(ClampToInt(q, 0.0, 255.0));
  } else if (depth <= 16) {
    const int16_t v = int16_t(ClampToInt(dither.Quantize(channel, value), -32768.0, 32767.0));
    std::memcpy(frame + 2 * size_t(channel), &v, 2);
  } else if (depth <= 24) {
    const int32_t v = ClampToInt(dither.Quantize(channel, value), -8388608.0, 8388607.0);
    uint8_t *p = frame + 3 * size_t(channel);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  } else if (depth <= 32) {
    const int32_t v =
        ClampToInt(dither.Quantize(channel, value), -2147483648.0, 2147483647.0);
    std::memcpy(frame + 4 * size_t(channel), &v, 4);
  }
}

namespace {
// Draws through the shuffle pool: index first, then the replacement.
struct TNoisePool {
  // The pool first takes kNoisePoolSize draws. Each Uniform spends two more, one to pick an index
  // and one to refill it, which is what Draws counts. Results are v / SN_RAND_MAX, so both 0 and 1
  // can occur.
  uint32_t state;
  int pool[kNoisePoolSize];
  explicit TNoisePool(uint32_t seed) : state(seed) {
    for (int &v : pool) v = SnRandNext(state);
  }
  double Uniform() {
    const int k = SnRandNext(state) % kNoisePoolSize;
    const int v = pool[k];
    pool[k] = SnRandNext(state);
    return double(v) / double(SN_RAND_MAX);
  }
};
}  // namespace

// Rect and Gauss take one uniform per entry (Gauss makes two entries from two uniforms), and Tri
// takes two per entry. For dpTri this is 97 + 2 × 131072 = 262241 draws, and an unknown pdf takes
// only the pool's draws.
uint64_t TNoiseTable::Draws(TDitherPdf pdf) {
  uint64_t uniforms = 0;
  switch (pdf) {
    case dpRect: uniforms = kNoiseTableSize; break;
    case dpTri: uniforms = 2 * uint64_t(kNoiseTableSize); break;
    case dpGauss: uniforms = kNoiseTableSize; break;
    default: break;
  }
  return kNoisePoolSize + 2 * uniforms;
}

void TNoiseTable::Prepare(TDitherPdf p, double a) {
  Reset();
  pdf = p;
  amplitude = a;
  // The shared generator is advanced by exactly these draws now, so later users see the same
  // sequence whether or not Fill ever runs. The returned start state replays them.
  seed = SnRandReserve(Draws(p));
  prepared = true;
}

void TNoiseTable::Reset() {
  values.reset();
  prepared = false;
}

const double *TNoiseTable::Fill() {
  // The () zero-initializes the table, and with zero amplitude no draws are replayed.
  values.reset(new double[kNoiseTableSize]());
  double *t = values.get();
  // A zero amplitude gives entries of +0 or -0, which add nothing to any
  // value and so quantize exactly like the zeros here.
  if (amplitude == 0.0) return t;
  // The pool steps its own copy of the state, so the shared generator is not touched here.
  TNoisePool pool(seed);
  const double a = amplitude;
  switch (pdf) {
    case dpRect:
      // Rect gives values in [-a/2, a/2]. Tri, below, takes the difference of two uniforms, which
      // lies in [-a, a].
      for (uint32_t i = 0; i < kNoiseTableSize; ++i) t[i] = (pool.Uniform() - 0.5) * a;
      break;
    case dpTri:
      for (uint32_t i = 0; i < kNoiseTableSize; ++i) {
        const double u1 = pool.Uniform();
        const double u2 = pool.Uniform();
        t[i] = (u1 - u2) * a;
      }
      break;
    case dpGauss:
      // The step is 2 because each pass writes entries i and i + 1. kNoiseTableSize is even, so i
      // + 1 stays in range.
      for (uint32_t i = 0; i < kNoiseTableSize; i += 2) {
        double u1 = pool.Uniform();
        const double u2 = pool.Uniform();
        // Uniform can return exactly 1, which would make log(0). Mapping it to 0 gives a radius of
        // 0.
        if (u1 >= 1.0) u1 = 0.0;
        const double r = std::sqrt(-2.0 * std::log(1.0 - u1));
        // The radius from u1 and an angle from u2 make a pair of Gaussian values through cos and
        // sin.
        const double w = u2 * 6.283185307179586;
        t[i] = std::cos(w) * a * r;
        t[i + 1] = std::sin(w) * a * r;
      }
      break;
    default:
      break;
  }
  return t;
}

std::string DitherFallbackWarning(uint32_t rate) {
  return "Warning: ATH based noise shaping for destination frequency " +
         std::to_string(int(rate)) + " Hz is not available, using triangular dither";
}

void TDither::Reset() {
  errorHistory.reset();
  noiseTable.Reset();
  type = dtNone;
  clipMin = clipMax = 0.0;
  shaperRow = shaperLength = 0;
  fellBack = false;
  noiseIndex = 0;
}

void TDither::Start(const TDitherSettings &settings, const TStreamFormat &format) {
  Reset();
  const int16_t depth = format.bitDepth;
  // A negative (floating-point) depth returns after Reset, so the type stays dtNone and no noise
  // is prepared.
  if (depth < 0) return;
  type = settings.type;
  if (depth <= 8) {
    clipMin = -128.0;
    clipMax = 127.0;
  } else if (depth <= 16) {
    clipMin = -32768.0;
    clipMax = 32767.0;
  } else if (depth <= 24) {
    clipMin = -8388608.0;
    clipMax = 8388607.0;
  } else {
    clipMin = -2147483648.0;
    clipMax = 2147483647.0;
  }

  // Rows 1..5 are the ATH shapers of their rates; 6 and 7 are the gentler
  // variants of rows 1 and 2.
  int row = kNoShaperRow;
  // For example, ATH shaping at 96000 matches no row, so it falls back to triangular dither on row
  // 0 and sets fellBack.
  for (int i = 1; i <= 5; ++i) {
    if (ShaperRates[i] == format.sampleRate) {
      row = i;
      break;
    }
  }
  if ((type == dtAth || type == dtAthLess) && row == kNoShaperRow) {
    fellBack = true;
    type = dtTriangular;
  }
  // Standard and no-dither types also get row 0 at an unmatched rate, so shaperLength is never
  // read from row -1.
  if (type == dtTriangular || row == kNoShaperRow) row = 0;
  // ATH-less at 48000 takes row 1 + 5 = 6.
  if (type == dtAthLess && (row == 1 || row == 2)) row += 5;
  shaperRow = row;
  shaperLength = ShaperLengths[row];
  // Each channel's history is shaperLength zeros starting at c × shaperLength, so Quantize needs a
  // channel below format.channels.
  errorHistory.reset(new double[size_t(format.channels) * size_t(shaperLength)]());

  // Noise is reserved for every integer depth, dtNone included, so each such start advances the
  // shared generator.
  noiseTable.Prepare(settings.pdf, settings.amplitude);
  noiseIndex = 0;
}

double TDither::Quantize(uint32_t c, double x) {
  // A NaN would otherwise stay in the error history and silence the channel.
  if (std::isnan(x)) x = 0.0;
  switch (type) {
    case dtNone:
      return RoundHalfAway(x);
    case dtStandard: {
      // A single noiseIndex serves all channels. It wraps at 2^32, a multiple of kNoiseTableSize,
      // so the modulo stays continuous.
      const double h = x + noiseTable[noiseIndex++ % kNoiseTableSize];
      if (h < clipMin) return clipMin;
      if (h > clipMax) return clipMax;
      return RoundHalfAway(h);
    }
    case dtTriangular:
    case dtAth:
    case dtAthLess: {
      const int32_t len = shaperLength;
      double *e = errorHistory.get() + size_t(c) * size_t(len);
      const double *coef = ShaperCoefs[shaperRow];
      double sum = 0.0;
      // e[0] is the newest error. With row 0 (coefficient -1), zero noise and x = 10.2 on each
      // call: 10.2 rounds to 10 with error -0.2, then v = 10.4 rounds to 10 with error -0.4, then
      // v = 10.6 rounds to 11 with error 0.4.
      for (int32_t k = 0; k < len; ++k) sum += coef[k] * e[k];
      const double v = x + sum;
      const double h = v + noiseTable[noiseIndex++ % kNoiseTableSize];
      for (int32_t k = len - 1; k >= 1; --k) e[k] = e[k - 1];
      double y;
      if (h < clipMin || h > clipMax) {
        y = h < clipMin ? clipMin : clipMax;
        double err = y - v;
        // The error of a clipped sample is limited to ±1, so a run of clipping does not pile large
        // values into the feedback.
        if (err < -1.0) err = -1.0;
        else if (err > 1.0) err = 1.0;
        e[0] = err;
      } else {
        y = RoundHalfAway(h);
        e[0] = y - v;
      }
      return y;
    }
  }
  // This is reached only for a type outside the enumerated cases.
  return RoundHalfAway(x);
}

void TSampleCodec::DecodeFrame(const uint8_t *packed, uint32_t frameBytes, uint32_t channels,
                               TSampleVector &frame) const {
  // A vector with room for every channel takes the run decoder and zeroes its extra slots. A
  // shorter one gets only its first count channels.
  if (frame.count >= channels) {
    DecodeFrames(packed, frameBytes, channels, frame.data, 1);
    for (uint32_t c = channels; c < frame.count; ++c) frame.data[c] = 0.0;
    return;
  }
  for (uint32_t c = 0; c < frame.count; ++c) frame.data[c] = Decode(packed, c);
}

namespace {
// Plain rounding without dither, as RoundHalfAway and the container clamp
// give it: clamping first to integer bounds rounds the same, and keeps the
// per-sample path free of branches. NaN becomes 0.
inline int32_t RoundClamped(double v, double lo, double hi) {
  // NaN fails v == v and becomes 0. Clamping before the cast keeps the sum inside int32: hi + 0.5
  // truncates to hi, and -2.5 becomes -3.0, then -3.
  v = v == v ? v : 0.0;
  v = v < lo ? lo : v;
  v = v > hi ? hi : v;
  return int32_t(v + std::copysign(0.5, v));
}

// 16-bit samples four at a time, with the operations of RoundClamped in
// every lane.
typedef double TFourDoubles __attribute__((vector_size(32)));
typedef int64_t TFourMasks __attribute__((vector_size(32)));
typedef int32_t TFourInts __attribute__((vector_size(16)));
typedef int16_t TFourShorts __attribute__((vector_size(8)));

// Returns how many samples were done, a multiple of 4, and the caller finishes the tail. The
// vector ternaries select per lane.
SN_WIDE_CLONES size_t EncodeShorts(const double *values, size_t n, uint8_t *packed) {
  const TFourDoubles lo = {-32768.0, -32768.0, -32768.0, -32768.0};
  const TFourDoubles hi = {32767.0, 32767.0, 32767.0, 32767.0};
  const TFourDoubles zero = {};
  const TFourDoubles half = {0.5, 0.5, 0.5, 0.5};
  const TFourMasks sign = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    TFourDoubles v;
    std::memcpy(&v, values + i, sizeof v);
    v = v == v ? v : zero;
    v = v < lo ? lo : v;
    v = v > hi ? hi : v;
    // The sign bit of v ORed into 0.5 gives ±0.5, as copysign does: -1.5 + -0.5 = -2.0, and
    // truncation gives -2.
    const TFourDoubles rounder = (TFourDoubles)(((TFourMasks)v & sign) | (TFourMasks)half);
    const TFourShorts s = __builtin_convertvector(__builtin_convertvector(v + rounder, TFourInts),
                                                  TFourShorts);
    std::memcpy(packed + 2 * i, &s, sizeof s);
  }
  return i;
}

// memcpy loads and stores without alignment demands, and the returned count is again a multiple of
// 4.
SN_WIDE_CLONES size_t DecodeShorts(const uint8_t *packed, size_t n, double *values) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    TFourShorts s;
    std::memcpy(&s, packed + 2 * i, sizeof s);
    const TFourDoubles v = __builtin_convertvector(s, TFourDoubles);
    std::memcpy(values + i, &v, sizeof v);
  }
  return i;
}

template <int Bytes>
void EncodePlainRun(const double *values, size_t n, uint8_t *packed) {
  // For one byte, values clamp to -128..127 and 128 is added afterwards, matching the unsigned
  // container that Encode fills.
  constexpr double lo = Bytes == 1 ? -128.0 : Bytes == 2 ? -32768.0 : Bytes == 3 ? -8388608.0 : -2147483648.0;
  constexpr double hi = Bytes == 1 ? 127.0 : Bytes == 2 ? 32767.0 : Bytes == 3 ? 8388607.0 : 2147483647.0;
  size_t i = 0;
  // 16-bit runs take the vector loop first, and the scalar loop then finishes the samples it left.
  if constexpr (Bytes == 2) i = EncodeShorts(values, n, packed);
  for (; i < n; ++i) {
    const int32_t s = RoundClamped(values[i], lo, hi);
    uint8_t *p = packed + Bytes * i;
    if constexpr (Bytes == 1) {
      p[0] = uint8_t(s + 128);
    } else if constexpr (Bytes == 2) {
      const int16_t v = int16_t(s);
      std::memcpy(p, &v, 2);
    } else if constexpr (Bytes == 3) {
      // The three low bytes are written in little-endian order.
      p[0] = uint8_t(s), p[1] = uint8_t(s >> 8), p[2] = uint8_t(s >> 16);
    } else {
      std::memcpy(p, &s, 4);
    }
  }
}

}  // namespace

void TSampleCodec::EncodeFrame(const TSampleVector &frame, uint32_t channels, uint8_t *packed,
                               TDither &dither) const {
  // Frames with at least `channels` values take the run encoder and use only the first `channels`.
  // Shorter frames are padded with 0.0, which still passes through dither.
  if (frame.count >= channels) return EncodeFrames(frame.data, channels, 1, packed, dither);
  for (uint32_t c = 0; c < frame.count; ++c) Encode(frame.data[c], c, packed, dither);
  for (uint32_t c = frame.count; c < channels; ++c) Encode(0.0, c, packed, dither);
}

void TSampleCodec::DecodeFrames(const uint8_t *packed, uint32_t frameBytes, uint32_t channels,
                                double *values, uint32_t frames) const {
  // Only gap-free 16-bit frames can be read as one run of frames × channels samples. Otherwise
  // each frame is stepped by frameBytes.
  if (depth > 8 && depth <= 16 && frameBytes == 2 * channels) {
    const size_t n = size_t(frames) * channels;
    for (size_t i = DecodeShorts(packed, n, values); i < n; ++i) {
      int16_t v;
      std::memcpy(&v, packed + 2 * i, 2);
      values[i] = v;
    }
    return;
  }
  for (uint32_t f = 0; f < frames; ++f, packed += frameBytes, values += channels)
    for (uint32_t c = 0; c < channels; ++c) values[c] = Decode(packed, c);
}

void TSampleCodec::EncodeFrames(const double *values, uint32_t channels, uint32_t frames,
                                uint8_t *packed, TDither &dither) const {
  const size_t n = size_t(frames) * channels;
  // Without dither, every sample gets the same clamped half-away rounding, so Quantize is
  // bypassed. Float depths always go per sample.
  if (dither.Type() == dtNone && depth > 0) {
    if (depth <= 8) return EncodePlainRun<1>(values, n, packed);
    if (depth <= 16) return EncodePlainRun<2>(values, n, packed);
    if (depth <= 24) return EncodePlainRun<3>(values, n, packed);
    if (depth <= 32) return EncodePlainRun<4>(values, n, packed);
  }
  // Encoded frames are packed back to back, `channels` containers each.
  const uint32_t frameBytes = channels * bytes;
  for (uint32_t f = 0; f < frames; ++f, packed += frameBytes, values += channels)
    for (uint32_t c = 0; c < channels; ++c) Encode(values[c], c, packed, dither);
}
