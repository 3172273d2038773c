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

#include <FLAC/stream_decoder.h>

#include "framework/Stream.h"

struct TFlacLib;

class TFLACStream : public TAStream {
public:
  TFLACStream() = default;
  ~TFLACStream() override;

  // A file by name; standard input when the name is null.
  int OpenRead(const char *fileName);
  int Close() override;
  int ReadFrame(TSampleVector &frame) override;
  bool BlockIo() const override { return true; }
  uint32_t ReadFrames(double *frames, uint32_t count) override;

  FLAC__StreamDecoder *decoder = nullptr;
  std::unique_ptr<int32_t[]> samples;  // plane i starts at sample i * blocksize
  uint32_t capacity = 0;               // bytes allocated for `samples`
  uint32_t readPos = 0;                // byte offset of the next sample in each plane
  uint32_t planeBytes = 0;             // blocksize * 4 of the current block
  uint32_t decodeErrors = 0;           // error callbacks since the open

private:
  const TFlacLib *flac = nullptr;  // loaded by the first open

  // The format as the metadata and the first block announce it; it becomes
  // the stream's format once the open succeeds.
  struct TFormat {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint32_t mask = 0;
  } format;
  uint64_t totalSamples = 0;    // from STREAMINFO; 0 when unknown
  uint64_t decodedSamples = 0;  // samples per channel decoded so far
  bool ended = false;           // no more blocks will be asked for

  bool DecodeNext();
  void Fail();
  void FinishStream();
  void Release();

  static FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder *,
                                                      const FLAC__Frame *frame,
                                                      const FLAC__int32 *const buffer[],
                                                      void *client);
  static void MetadataCallback(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata,
                               void *client);
  static void ErrorCallback(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus,
                            void *client);
};

// Speaker mask of independently coded channels in the FLAC channel order;
// 0 for counts without a defined order.
uint32_t FlacDefaultChannelMask(uint32_t channelCount);
