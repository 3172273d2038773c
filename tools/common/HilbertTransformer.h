#pragma once
// Turns each channel into two signals 90 degrees apart: the in-phase output
// (the input delayed by N - 1 frames) and the quadrature output (the input
// through an N-tap Hamming-windowed FIR Hilbert filter, unit gain at a
// quarter of the sample rate), both centred on the same delay. The
// quadrature signal leads the in-phase signal by 90 degrees.
//
// The filter's taps sit at the even delays 0, 2, ..., 2N - 2. Long filters
// are split: the delays below one block (kBlock frames) are summed directly
// at every frame, the rest by FFT convolution once per block, in partitions
// of one block each, from the spectra of earlier blocks. Every output still
// depends only on the frames up to the current one, and equals the direct
// sum within rounding.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/SampleVector.h"

class TFftFilter;

class THilbertTransformer {
public:
  THilbertTransformer() = default;
  THilbertTransformer(const THilbertTransformer &) = delete;
  THilbertTransformer &operator=(const THilbertTransformer &) = delete;

  // N = tap rounded down to even, at least 2 (the shortest filter there
  // is); drops the state of an earlier design.
  int Design(int32_t tap);
  void MakeCoefficients();
  void ApplyWindow();
  void ComputeGain();

  // One frame. The channel count is fixed by the first frame after Design;
  // channels beyond an output's count are computed and dropped.
  int Process(const TSampleVector &in, TSampleVector &inPhase, TSampleVector &quadrature);
  // The same on plain arrays of `channels` values each, `channels` being the
  // count of the first frame; the outputs must not overlap the input.
  void Process(const double *in, uint32_t channels, double *inPhase, double *quadrature);

  int32_t Taps() const { return taps; }
  // In-phase and quadrature outputs lag the input by this many frames.
  int32_t Delay() const { return taps - 1; }
  const std::vector<double> &Coefficients() const { return coefficients; }
  double Gain() const { return gain; }

  // Frames per block of the FFT part (a power of two).
  static constexpr int32_t kBlock = 256;

private:
  struct TChannel;
  void Allocate(uint32_t channels);
  // One frame: get(c) gives channel c's input, put(c, inPhase, quadrature)
  // takes its outputs.
  template <class Get, class Put> void Step(Get get, Put put);
  // End of a block: the FFT part of the next block's outputs.
  void FinishBlock(TChannel &ch);

  int32_t taps = 0;
  std::vector<double> coefficients;  // taps values, c[j] at delay 2j
  double gain = 0.0;

  // Direct part: the delays 0 .. headDelays - 1, headTaps of them even.
  int64_t headDelays = 0;
  int64_t headTaps = 0;
  // FFT part: `partitions` split spectra of 2 kBlock points, partition p
  // holding the filter's delays (p + 1) kBlock .. (p + 2) kBlock - 1,
  // divided by the gain and scaled for the unnormalised inverse transform.
  int64_t partitions = 0;
  std::vector<double> filterSpectra;

  // Inputs are kept apart by the parity of their frame number, so the even
  // delays of the filter are neighbours: ring q holds the last `ringLength`
  // values of the frames of parity q, written twice so that a window of them
  // is always one run (the newest at ring[position[q]]).
  struct TChannel {
    std::unique_ptr<double[]> rings;  // two rings of 2 ringLength values
    // The previous and the current block of input (2 kBlock values), the
    // split spectra (kBins real parts, then kBins imaginary parts) of the
    // last `partitions` segments, newest at `newest`, and the FFT part of
    // the outputs of the current block.
    std::unique_ptr<double[]> segment, spectra, tail;
    int64_t newest = 0;
  };
  uint32_t channels = 0;
  int64_t ringLength = 0;
  int64_t position[2] = {0, 0};
  int parity = 0;       // of the current frame
  int64_t inBlock = 0;  // frames of the current block done
  std::unique_ptr<TChannel[]> state;
  // FFT work space.
  std::vector<double> work, sum, fftTable;
  std::vector<int> fftInts;
};

// The same filter over whole blocks of frames, by overlap-save FFT
// convolution on a transform about four times the filter's span: every
// block costs one forward and one inverse transform per channel, whatever
// the filter's length. Outputs equal the direct sum within rounding, as
// those of THilbertTransformer do. Allocates at Design only.
class THilbertBlocks {
public:
  THilbertBlocks();
  ~THilbertBlocks();
  // The filter of `design` on `channels` channels.
  void Design(const THilbertTransformer &design, uint32_t channels);
  // Frames per transform.
  uint32_t BlockFrames() const { return blockFrames; }
  // `frames` frames of `channels` values each: frame f's in-phase values go
  // to out[f * outChannels + c] and its quadrature values to
  // out[f * outChannels + channels + c], as far as outChannels reaches, and
  // the rest of each output frame is 0. The filter keeps no history: the
  // Kept() frames before `in` are its input's frames before the first
  // (zeros at the start), and `work` holds WorkValues() values. Calls with
  // work spaces of their own may run at once.
  void Filter(const double *in, uint32_t frames, double *out, uint32_t outChannels,
              double *work) const;
  uint32_t Kept() const { return uint32_t(span - 1); }
  size_t WorkValues() const { return size_t(fft); }

private:
  int32_t taps = 0;
  uint32_t channels = 0;
  int64_t span = 0;  // filter delays 0 .. span - 1
  int fft = 0;
  uint32_t blockFrames = 0;
  // Built at Design and only read after, so that calls at once share it.
  std::unique_ptr<const TFftFilter> filter;
};

