#pragma once
// FLAC input (native FLAC, not Ogg) through libFLAC's stream decoder. One
// decoded block is kept as planes of 32-bit samples and handed out a frame
// at a time, on the integer scale of the file's bit depth.
//
// A decoder error (lost sync, bad header, CRC mismatch), a block whose
// format changes, a stream cut short of the length its STREAMINFO announces,
// or an MD5 mismatch at the end stops the stream and marks it ReadFailed();
// the frames delivered before the fault stand and nothing after it is
// delivered.

#include <cstdint>
#include <memory>

#include "framework/Stream.h"

// The decoder and its current block; libFLAC's types stay in the .cpp.
struct TFlacDecoding;

class TFLACStream : public TAStream {
public:
  TFLACStream();
  ~TFLACStream() override;

  // A file by name; standard input when the name is null.
  int OpenRead(const char *fileName);
  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  bool BlockIo() const override { return true; }
protected:
  uint32_t ReadRun(double *frames, uint32_t count, const TStopFlag *stop) override;
public:
  // From the length STREAMINFO announces, where it does.
  uint64_t FramesAhead() const override;

private:
  // Released (decoder deleted, file closed) by Close or with the stream.
  std::unique_ptr<TFlacDecoding> state;

  bool DecodeNext();
  void Fail();
  void FinishStream();
};

// Speaker mask of independently coded channels in the FLAC channel order;
// 0 for counts without a defined order.
uint32_t FlacDefaultChannelMask(uint32_t channelCount);
