#pragma once
// Sample coding of one stored format, usable without a stream: a codec turns
// stored samples of one bit depth into values on the integer scale of that
// depth (float formats: full scale 1) and back, and a dither state rounds
// values for integer depths with the noise and shaping an output asked for.
//
// Any reader of PCM data (WAVE helpers, recorder, viewer) decodes with a
// TSampleCodec; any writer owns one TDither per open and encodes through it.
// A default TDither rounds half away from zero without noise.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/DitherTypes.h"
#include "framework/core/Formats.h"

class TSampleVector;

// Noise-shaper tables: the rate that selects each row, the coefficient count
// of each row, and the coefficients (coefficient k weighs the error made
// k + 1 samples earlier). Row 0 is plain first-order feedback.
constexpr int kShaperRows = 8;
constexpr int kShaperMaxLength = 21;
extern const uint32_t ShaperRates[kShaperRows];
extern const int32_t ShaperLengths[kShaperRows];
extern const double ShaperCoefs[kShaperRows][kShaperMaxLength];

constexpr uint32_t kNoiseTableSize = 65536;
constexpr int kNoisePoolSize = 97;

// The dither noise of one write-open: kNoiseTableSize values drawn through
// a shuffle pool from the process's generator. Most runs never dither, and
// filling the table costs more than starting the tool, so Prepare only takes
// the table's draws off the shared generator (whoever draws next sees the
// numbers they always saw) and the values are computed from the remembered
// state on the first read.
class TNoiseTable {
public:
  void Prepare(TDitherPdf pdf, double amplitude);
  void Reset();
  double operator[](uint32_t i) { return (values ? values.get() : Fill())[i]; }
  // True while no table is prepared (closed stream, floating-point depth).
  bool operator==(std::nullptr_t) const { return !prepared; }

  // Draws a table for `pdf` takes off the generator.
  static uint64_t Draws(TDitherPdf pdf);

private:
  const double *Fill();

  std::unique_ptr<double[]> values;
  uint32_t seed = 0;
  TDitherPdf pdf = dpRect;
  double amplitude = 0.0;
  bool prepared = false;
};

// Bytes of one sample in storage for a depth: -32 -> 4, -64 -> 8, 1..8 -> 1,
// 9..16 -> 2, 17..24 -> 3, 25..32 -> 4; 0 for every other depth.
int ContainerBytes(int16_t depth);

// floor(x + 0.5) for x >= 0, -floor(0.5 - x) below; the sum is taken in
// double as written, and the truncation avoids a library call on the
// per-sample path.
inline double RoundHalfAway(double x) {
  constexpr double kExact = 9.0e18;  // below 2^63: the cast truncates exactly
  if (x >= 0.0) {
    const double y = x + 0.5;
    return y < kExact ? double(int64_t(y)) : __builtin_floor(y);
  }
  const double y = 0.5 - x;
  return -(y < kExact ? double(int64_t(y)) : __builtin_floor(y));
}

// The shaper row of a rate that has none of its own.
constexpr int kNoShaperRow = -1;

// Rounding state of one output: noise, shaper and per-channel error history.
class TDither {
public:
  TDither() = default;
  TDither(const TDither &) = delete;
  TDither &operator=(const TDither &) = delete;

  // Prepares the state for an output of `format`. A floating-point depth
  // never dithers; ATH-based shaping at a rate without a shaper falls back
  // to triangular dither (FellBack tells, for the owner to report).
  void Start(const TDitherSettings &settings, const TStreamFormat &format);
  // Back to plain rounding, the noise table and history released.
  void Reset();

  // Integer-valued quantization of one value of `channel`.
  double Quantize(uint32_t channel, double value);

  TDitherType Type() const { return type; }
  int32_t ShaperRow() const { return shaperRow; }
  int32_t ShaperLength() const { return shaperLength; }
  double ClipMin() const { return clipMin; }
  double ClipMax() const { return clipMax; }
  bool FellBack() const { return fellBack; }
  double Noise(uint32_t i) { return noiseTable[i]; }
  bool NoisePrepared() const { return !(noiseTable == nullptr); }

private:
  TDitherType type = dtNone;
  double clipMin = 0.0, clipMax = 0.0;
  int32_t shaperRow = 0;
  int32_t shaperLength = 0;
  bool fellBack = false;
  std::unique_ptr<double[]> errorHistory;
  TNoiseTable noiseTable;
  uint32_t noiseIndex = 0;
};

// The warning an owner gives when TDither::FellBack() after a start at `rate`.
std::string DitherFallbackWarning(uint32_t rate);

// Coding of one stored sample format (a bit depth in 1..32, -32 or -64; any
// other depth decodes as 0 and stores nothing). Samples are little-endian;
// 1..8 bits are unsigned with 128 as zero; smaller depths keep the value as
// stored in their container (no shift).
class TSampleCodec {
public:
  TSampleCodec() = default;
  explicit TSampleCodec(int16_t depth) : depth(depth), bytes(uint32_t(ContainerBytes(depth))) {}

  int16_t Depth() const { return depth; }
  // Bytes of one stored sample; 0 for an unknown depth.
  uint32_t Bytes() const { return bytes; }

  // One channel's sample of a packed frame.
  double Decode(const uint8_t *frame, uint32_t channel) const;
  // Stores one channel's sample, quantized through `dither` for integer
  // depths. NaN is stored as 0.
  void Encode(double value, uint32_t channel, uint8_t *frame, TDither &dither) const;

  // A whole packed frame of `channels` samples: decodes into elements
  // 0..min(count, channels)-1 and zeroes the rest of `frame`; encodes the
  // frame's values and 0.0 for the channels it lacks. `frameBytes` is the
  // stored frame's size (at least channels x Bytes()).
  void DecodeFrame(const uint8_t *packed, uint32_t frameBytes, uint32_t channels,
                   TSampleVector &frame) const;
  void EncodeFrame(const TSampleVector &frame, uint32_t channels, uint8_t *packed,
                   TDither &dither) const;

  // Runs of whole frames of exactly `channels` values, interleaved in
  // memory; stored frames lie `frameBytes` apart when decoding and packed
  // without gaps when encoding.
  void DecodeFrames(const uint8_t *packed, uint32_t frameBytes, uint32_t channels, double *values,
                    uint32_t frames) const;
  void EncodeFrames(const double *values, uint32_t channels, uint32_t frames, uint8_t *packed,
                    TDither &dither) const;

private:
  int16_t depth = 0;
  uint32_t bytes = 0;
};
