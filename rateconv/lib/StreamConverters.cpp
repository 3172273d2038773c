/*
 * Connects the converters to pairs of TAStream. Each entry point wraps the two streams in a
 * TStreamIo, fills TConvertParams from the streams' rates, channel count, full scale and known
 * length, and passes both to the TFrameIo form of Upsample or Downsample. TStreamIo hands frames
 * straight through. After each write it checks the stop flag and ends the input once the output
 * has failed. RatePairRefusal reads the rates through the same Rate conversion as the converters
 * do.
 */
#include "rateconv/lib/StreamConverters.h"

#include "framework/FrameLoop.h"
#include "framework/Stream.h"
#include "rateconv/lib/RateConverter.h"

namespace {

class TStreamIo : public TFrameIo {
public:
  // Block transfer is offered only when both streams can move blocks and have the same channel
  // count, since ReadFrames and WriteFrames carry interleaved frames of one width for both ends.
  TStreamIo(TAStream *input, TAStream *output, const TStopFlag &stop)
      : input(input),
        output(output),
        stop(stop),
        blocks(CanMoveBlocks(input, output) && input->Channels() == output->Channels()) {}
  int ReadFrame(TSampleVector &frame) override { return input->ReadFrame(frame); }
  void WriteFrame(TSampleVector &frame) override {
    output->WriteFrame(frame);
    Written();
  }
  bool BlockIo() const override { return blocks; }
  uint32_t ReadFrames(double *frames, uint32_t count) override { return input->ReadFrames(frames, count); }
  void WriteFrames(const double *frames, uint32_t count) override {
    output->WriteFrames(frames, count);
    Written();
  }

private:
  // Called after every frame or block written, so a stop or a failed output is seen within one
  // write.
  void Written() {
    CheckStop(stop, input, output);
    // Nothing more can reach the output: end the input so the run stops
    // within a block instead of converting the rest for nobody.
    if (output->WriteFailed()) input->Deactivate();
  }

  TAStream *input;
  TAStream *output;
  const TStopFlag &stop;
  bool blocks;
};

// Rates are signed 32-bit values: "-sro -1" arrives as 4294967295 and is
// refused as -1.
int64_t Rate(const TAStream *stream) { return int32_t(stream->SampleRate()); }

TConvertParams MakeParams(TAStream *input, TAStream *output, int dd, uint32_t factor,
                          const TSampleVector &offset, const TSampleVector &gain) {
  TConvertParams p;
  p.inRate = Rate(input);
  p.outRate = Rate(output);
  p.channels = input->Channels();
  p.depthDifference = dd;
  p.depthFactor = factor;
  p.offset = offset;
  p.gain = gain;
  p.bound = InputBound(input->FullScale());
  // An unknown length, or one above INT64_MAX, leaves inputFrames at -1. That changes only the
  // block size the plan picks, not the output.
  const uint64_t ahead = input->FramesAhead();
  if (ahead != TAStream::kFramesUnknown && ahead <= uint64_t(INT64_MAX)) p.inputFrames = int64_t(ahead);
  return p;
}

}  // namespace

// Returns what the TFrameIo converter returns: 0 on success, 1 when the pair is refused and
// nothing was read or written.
int Upsample(TAStream *input, TAStream *output, int dd, uint32_t factor, const TSampleVector &offset,
             const TSampleVector &gain, const TStopFlag &stop) {
  TStreamIo io(input, output, stop);
  return Upsample(io, MakeParams(input, output, dd, factor, offset, gain));
}

int Downsample(TAStream *input, TAStream *output, int dd, uint32_t factor, const TSampleVector &offset,
               const TSampleVector &gain, const TStopFlag &stop) {
  TStreamIo io(input, output, stop);
  return Downsample(io, MakeParams(input, output, dd, factor, offset, gain));
}

std::string RatePairRefusal(const TAStream *input, const TAStream *output) {
  return RatePairRefusal(Rate(input), Rate(output), input->Channels());
}
