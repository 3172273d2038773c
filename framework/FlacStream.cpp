#include "framework/FlacStream.h"

#include "framework/FlacLib.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

uint32_t FlacDefaultChannelMask(uint32_t channelCount) {
  switch (channelCount) {
    case 3: return 0x7;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0x70F;
    case 8: return 0x63F;
    default: return 0;
  }
}

TFLACStream::~TFLACStream() { Close(); }

FLAC__StreamDecoderWriteStatus TFLACStream::WriteCallback(const FLAC__StreamDecoder *,
                                                          const FLAC__Frame *frame,
                                                          const FLAC__int32 *const buffer[],
                                                          void *client) {
  TFLACStream &s = *static_cast<TFLACStream *>(client);
  const FLAC__FrameHeader &h = frame->header;
  const bool first = h.number_type == FLAC__FRAME_NUMBER_TYPE_FRAME_NUMBER
                         ? h.number.frame_number == 0
                         : h.number.sample_number == 0;
  if (first) {
    s.format.channels = h.channels;
    s.format.rate = h.sample_rate;
    s.format.bits = h.bits_per_sample;
    if (h.channel_assignment == FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT)
      s.format.mask = FlacDefaultChannelMask(h.channels);
  }
  if (h.sample_rate != s.format.rate || h.channels != s.format.channels ||
      h.bits_per_sample != s.format.bits)
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  for (uint32_t c = 0; c < h.channels; ++c)
    if (!buffer[c]) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

  const uint32_t blocksize = h.blocksize;
  const uint32_t need = h.channels * blocksize * uint32_t(sizeof(int32_t));
  if (s.capacity < need) {
    s.samples.reset(new (std::nothrow) int32_t[need / sizeof(int32_t)]);
    s.capacity = s.samples ? need : 0;
    if (!s.samples) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  for (uint32_t c = 0; c < h.channels; ++c)
    std::memcpy(s.samples.get() + size_t(c) * blocksize, buffer[c], blocksize * sizeof(int32_t));
  s.readPos = 0;
  s.planeBytes = blocksize * uint32_t(sizeof(int32_t));
  s.decodedSamples += blocksize;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void TFLACStream::MetadataCallback(const FLAC__StreamDecoder *,
                                   const FLAC__StreamMetadata *metadata, void *client) {
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  TFLACStream &s = *static_cast<TFLACStream *>(client);
  const FLAC__StreamMetadata_StreamInfo &info = metadata->data.stream_info;
  s.format.rate = info.sample_rate;
  s.format.channels = info.channels;
  s.format.bits = info.bits_per_sample;
  s.format.mask = 0;
  s.totalSamples = info.total_samples;
}

void TFLACStream::ErrorCallback(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus,
                                void *client) {
  ++static_cast<TFLACStream *>(client)->decodeErrors;
}

void TFLACStream::Release() {
  if (decoder) flac->decoder_delete(decoder);  // also closes the file
  decoder = nullptr;
  samples.reset();
  capacity = readPos = planeBytes = 0;
}

int TFLACStream::OpenRead(const char *fileName) {
  if (openMode != omClosed) Close();
  if (!(flac = FlacLib())) {
    std::fprintf(stderr, "The FLAC library cannot be loaded: %s\n", FlacLibError());
    return 0;
  }
  decoder = flac->decoder_new();
  if (!decoder) return 0;
  decodeErrors = 0;
  format = TFormat{};
  totalSamples = decodedSamples = 0;
  ended = false;
  flac->set_md5_checking(decoder, true);

  FLAC__StreamDecoderInitStatus status;
  if (fileName) {
    status = flac->init_file(decoder, fileName, WriteCallback, MetadataCallback, ErrorCallback,
                             this);
  } else {
    // The decoder closes the file it was given; hand it a duplicate so that
    // standard input itself stays open for the rest of the run.
    const int fd = dup(STDIN_FILENO);
    FILE *in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!in) {
      if (fd >= 0) close(fd);
      Release();
      return 0;
    }
    status = flac->init_FILE(decoder, in, WriteCallback, MetadataCallback, ErrorCallback, this);
    // A decoder that stayed uninitialised never took the file; any other
    // failed one closes it when it is deleted.
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK &&
        flac->get_state(decoder) == FLAC__STREAM_DECODER_UNINITIALIZED)
      std::fclose(in);
  }
  if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
      !flac->process_until_end_of_metadata(decoder)) {
    Release();
    return 0;
  }
  samples.reset();
  capacity = readPos = planeBytes = 0;
  if (!flac->process_single(decoder)) {
    Release();
    return 0;
  }
  // Whatever the file announces must make a stream the tools can carry.
  const uint32_t containerBytes = (format.bits + 7) / 8;
  if (!ValidStreamFormat(format.rate, int32_t(format.bits), format.channels, containerBytes)) {
    Release();
    return 0;
  }
  FinishOpen(omRead, format.rate, int16_t(format.bits), uint16_t(format.channels),
             format.channels * containerBytes, format.mask, fileName);
  return 1;
}

int TFLACStream::Close() {
  if (openMode == omClosed) return 1;
  Release();
  return BaseClose();
}

void TFLACStream::Fail() {
  SetReadFailed();
  ended = true;
}

// At the regular end: a stream shorter than its STREAMINFO says was cut
// off, and the decoder's MD5 verdict covers damage no frame CRC caught.
void TFLACStream::FinishStream() {
  ended = true;
  if (totalSamples != 0 && decodedSamples != totalSamples) SetReadFailed();
  if (!flac->finish(decoder)) SetReadFailed();
}

// Decodes the next block; false when there is none or the stream failed.
bool TFLACStream::DecodeNext() {
  if (ended) return false;
  if (!flac->process_single(decoder)) {
    Fail();
    return false;
  }
  // A block decoded after an error would come after a gap.
  if (decodeErrors != 0) {
    Fail();
    return false;
  }
  if (readPos < planeBytes) return true;
  if (flac->get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
    FinishStream();
  else
    Fail();
  return false;
}

int TFLACStream::ReadFrame(TSampleVector &frame) {
  if (!(openMode & omRead) || !IsActive()) return 0;
  if (decodeErrors != 0) {
    Fail();
    return 0;
  }
  if (readPos >= planeBytes && !DecodeNext()) return 0;
  const uint32_t blocksize = planeBytes / uint32_t(sizeof(int32_t));
  const int32_t *sample = samples.get() + readPos / sizeof(int32_t);
  const uint32_t n = frame.count < channels ? frame.count : channels;
  for (uint32_t c = 0; c < n; ++c) frame.data[c] = double(sample[size_t(c) * blocksize]);
  ZeroRest(frame, n);
  FrameRead(frame);
  readPos += uint32_t(sizeof(int32_t));
  return 1;
}

uint32_t TFLACStream::ReadFrames(double *frames, uint32_t count) {
  if (!(openMode & omRead) || !IsActive()) return 0;
  if (decodeErrors != 0) {
    Fail();
    return 0;
  }
  uint32_t done = 0;
  while (done < count) {
    if (readPos >= planeBytes && !DecodeNext()) break;
    const uint32_t blocksize = planeBytes / uint32_t(sizeof(int32_t));
    const uint32_t first = readPos / uint32_t(sizeof(int32_t));
    uint32_t k = blocksize - first;
    if (count - done < k) k = count - done;
    double *out = frames + size_t(done) * channels;
    for (uint32_t c = 0; c < channels; ++c) {
      const int32_t *plane = samples.get() + size_t(c) * blocksize + first;
      for (uint32_t i = 0; i < k; ++i) out[size_t(i) * channels + c] = double(plane[i]);
    }
    readPos += k * uint32_t(sizeof(int32_t));
    done += k;
  }
  FramesReadInBlock(done);
  return done;
}
