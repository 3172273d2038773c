#pragma once
// Conversion between stored samples and frame values, with rounding, dither
// and noise shaping on the way out.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/DitherTypes.h"

class TAStream;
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

// True for the depths a stream may carry: 1..32, -32 and -64.
inline bool ValidBitDepth(int32_t depth) {
  return (depth >= 1 && depth <= 32) || depth == -32 || depth == -64;
}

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

// One channel's sample of a packed frame, by the stream's depth.
void DecodeSample(const uint8_t *frame, uint32_t channel, double &value, const TAStream &stream);
// Stores one channel's sample into a packed frame, quantized (and dithered)
// for integer depths. NaN is stored as 0.
void EncodeSample(TAStream &stream, double value, uint32_t channel, uint8_t *frame);

// Prepares the dither state of a stream that was just opened for writing.
int InitDither(TAStream &stream);
// Integer-valued quantization of one value by the stream's dither type.
double Quantize(TAStream &stream, uint32_t channel, double value);

// A whole packed frame of the stream's `channels` samples: decodes into
// elements 0..min(count, channels)-1 and zeroes the rest of the frame;
// encodes the frame's values and 0.0 for the channels it lacks.
void DecodeFrame(const uint8_t *packed, TSampleVector &frame, const TAStream &stream);
void EncodeFrame(TAStream &stream, const TSampleVector &frame, uint8_t *packed);

// Runs of whole frames of exactly `channels` values: `frameBytes` apart in
// storage (at least channels x container bytes), interleaved in memory.
void DecodeFrames(const uint8_t *packed, uint32_t frameBytes, double *values, uint32_t frames,
                  const TAStream &stream);
void EncodeFrames(TAStream &stream, const double *values, uint32_t frames, uint8_t *packed);
