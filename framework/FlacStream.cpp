#include "framework/FlacStream.h"

#include "framework/FlacLib.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <new>
#include <unistd.h>

#include "framework/core/Numbers.h"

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

// The decoder of one open with the block it decoded last, kept as planes of
// 32-bit samples.
struct TFlacDecoding {
  const TFlacLib *flac = nullptr;
  FLAC__StreamDecoder *decoder = nullptr;
  std::unique_ptr<int32_t[]> samples;  // plane i starts at sample i * blocksize
  uint32_t capacity = 0;               // bytes allocated for `samples`
  uint32_t readPos = 0;                // byte offset of the next sample in each plane
  uint32_t planeBytes = 0;             // blocksize * 4 of the current block
  uint32_t decodeErrors = 0;           // error callbacks since the open
  // The format as the metadata and the first block announce it; it becomes
  // the stream's format once the open succeeds.
  struct {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint32_t mask = 0;
  } format;
  uint64_t totalSamples = 0;    // from STREAMINFO; 0 when unknown
  uint64_t decodedSamples = 0;  // samples per channel decoded so far
  bool ended = false;           // no more blocks will be asked for

  explicit TFlacDecoding(const TFlacLib *lib) : flac(lib) {}
  TFlacDecoding(const TFlacDecoding &) = delete;
  TFlacDecoding &operator=(const TFlacDecoding &) = delete;
  ~TFlacDecoding() {
    if (decoder) flac->decoder_delete(decoder);  // also closes the file
  }
};

namespace {
FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                             const FLAC__int32 *const buffer[], void *client) {
  TFlacDecoding &s = *static_cast<TFlacDecoding *>(client);
  const FLAC__FrameHeader &h = frame->header;
  // Only the stream's first block sets the format; a later block that calls
  // itself the first (damage, or a second stream glued on) must match it.
  const bool first = s.decodedSamples == 0 && (h.number_type == FLAC__FRAME_NUMBER_TYPE_FRAME_NUMBER
                                                   ? h.number.frame_number == 0
                                                   : h.number.sample_number == 0);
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
  // A damaged block can pass its checksums and still predict samples beyond
  // its depth; it ends the stream like any other damage.
  if (h.bits_per_sample < 32) {
    const int32_t top = int32_t((int64_t(1) << (h.bits_per_sample - 1)) - 1);
    const int32_t bottom = -top - 1;
    for (uint32_t c = 0; c < h.channels; ++c)
      for (uint32_t i = 0; i < h.blocksize; ++i)
        if (buffer[c][i] > top || buffer[c][i] < bottom) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }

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

void MetadataCallback(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata,
                      void *client) {
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  TFlacDecoding &s = *static_cast<TFlacDecoding *>(client);
  const FLAC__StreamMetadata_StreamInfo &info = metadata->data.stream_info;
  s.format.rate = info.sample_rate;
  s.format.channels = info.channels;
  s.format.bits = info.bits_per_sample;
  s.format.mask = 0;
  s.totalSamples = info.total_samples;
}

void ErrorCallback(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client) {
  ++static_cast<TFlacDecoding *>(client)->decodeErrors;
}
}  // namespace

TFLACStream::TFLACStream() = default;

TFLACStream::~TFLACStream() = default;

namespace {
// The first bytes of a file; fewer when it is shorter or cannot be read.
size_t ReadHead(const char *fileName, char (&head)[12]) {
  FILE *f = std::fopen(fileName, "rb");
  const size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
  if (f) std::fclose(f);
  return got;
}

// What a file that the decoder refused is, by its first bytes.
std::string NotFlacCause(const char *fileName) {
  if (!fileName) return "not a FLAC stream";
  char head[12] = {};
  const size_t got = ReadHead(fileName, head);
  if (got == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
    return "a WAVE file, not a FLAC file: give it without -i:flac";
  if (got >= 4 && (std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0))
    return "an RF64 file, which the suite does not read";
  if (got == 12 && std::memcmp(head, "RIFF", 4) == 0)
    return "a RIFF file of form \"" + std::string(head + 8, 4) + "\", not a FLAC file";
  if (got >= 4 && std::memcmp(head, "OggS", 4) == 0) return "an Ogg file, which the suite does not read";
  if (got >= 4 && std::memcmp(head, "fLaC", 4) == 0) return "a damaged FLAC file";
  return "not a FLAC file";
}

// A file that is no FLAC file may still get past the decoder's open: it
// skips bytes until it finds what looks like a frame.
bool HasFlacMarker(const char *fileName) {
  char head[12] = {};
  return ReadHead(fileName, head) >= 4 && std::memcmp(head, "fLaC", 4) == 0;
}
}  // namespace

int TFLACStream::OpenRead(const char *fileName) {
  if (OpenMode() != omClosed) Close();
  const TFlacLib *flac = FlacLib();
  if (!flac) {
    std::fprintf(stderr, "The FLAC library cannot be loaded: %s\n", FlacLibError());
    return 0;
  }
  state.reset(new (std::nothrow) TFlacDecoding(flac));
  if (!state) return 0;
  TFlacDecoding &s = *state;
  s.decoder = flac->decoder_new();
  if (!s.decoder) {
    state.reset();
    return 0;
  }
  flac->set_md5_checking(s.decoder, true);

  FLAC__StreamDecoderInitStatus status;
  if (fileName) {
    status = flac->init_file(s.decoder, fileName, WriteCallback, MetadataCallback, ErrorCallback,
                             &s);
  } else {
    // The decoder closes the file it was given; hand it a duplicate so that
    // standard input itself stays open for the rest of the run.
    const int fd = dup(STDIN_FILENO);
    FILE *in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!in) {
      if (fd >= 0) close(fd);
      state.reset();
      return 0;
    }
    status = flac->init_FILE(s.decoder, in, WriteCallback, MetadataCallback, ErrorCallback, &s);
    // A decoder that stayed uninitialised never took the file; any other
    // failed one closes it when it is deleted.
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK &&
        flac->get_state(s.decoder) == FLAC__STREAM_DECODER_UNINITIALIZED)
      std::fclose(in);
  }
  if (status == FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE) {
    const int error = errno;
    state.reset();
    return RefuseOpen(std::strerror(error));
  }
  if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
      !flac->process_until_end_of_metadata(s.decoder)) {
    state.reset();
    return RefuseOpen(NotFlacCause(fileName));
  }
  s.samples.reset();
  s.capacity = s.readPos = s.planeBytes = 0;
  if (!flac->process_single(s.decoder)) {
    const bool cut = flac->get_state(s.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
    state.reset();
    return RefuseOpen(cut ? "a FLAC file that ends within its first frame" : "a damaged FLAC file");
  }
  // Whatever the file announces must make a stream the tools can carry.
  const uint32_t containerBytes = (s.format.bits + 7) / 8;
  const TStreamFormat format{.sampleRate = s.format.rate,
                             .bitDepth = int16_t(s.format.bits),
                             .channels = uint16_t(s.format.channels),
                             .channelMask = s.format.mask};
  // FLAC carries 4 to 32 bits; libFLAC decodes a smaller depth that a
  // damaged STREAMINFO declares without complaint.
  if (s.format.channels > UINT16_MAX || s.format.bits < 4 || s.format.bits > 32 ||
      !ValidStreamFormat(format, containerBytes)) {
    // The cause is read from the decoding state before the state goes.
    const std::string cause =
        fileName && !HasFlacMarker(fileName)
            ? NotFlacCause(fileName)
            : SnFormat("a FLAC stream the suite does not read: %u channels, %u bits, %u Hz",
                       unsigned(s.format.channels), unsigned(s.format.bits), unsigned(s.format.rate));
    state.reset();
    return RefuseOpen(cause);
  }
  FinishOpen(omRead, format, s.format.channels * containerBytes, fileName);
  return 1;
}

uint64_t TFLACStream::FramesAhead() const {
  if (OpenMode() != omRead || !state || state->totalSamples == 0) return kFramesUnknown;
  const uint64_t read = framesRead.load(std::memory_order_relaxed);
  return state->totalSamples > read ? state->totalSamples - read : 0;
}

int TFLACStream::Close() {
  if (OpenMode() == omClosed) return 1;
  state.reset();
  return BaseClose();
}

void TFLACStream::Fail() {
  SetReadFailed();
  state->ended = true;
}

// At the regular end: a stream shorter than its STREAMINFO says was cut
// off, and the decoder's MD5 verdict covers damage no frame CRC caught.
void TFLACStream::FinishStream() {
  TFlacDecoding &s = *state;
  s.ended = true;
  if (s.totalSamples != 0 && s.decodedSamples != s.totalSamples) SetReadFailed();
  if (!s.flac->finish(s.decoder)) SetReadFailed();
}

// Decodes the next block; false when there is none or the stream failed.
bool TFLACStream::DecodeNext() {
  TFlacDecoding &s = *state;
  if (s.ended) return false;
  const bool decoded = s.flac->process_single(s.decoder);
  // A block decoded after an error would come after a gap.
  if (decoded && s.decodeErrors != 0) {
    Fail();
    return false;
  }
  if (decoded && s.readPos < s.planeBytes) return true;
  if (decoded && s.flac->get_state(s.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
    FinishStream();
  // The decoder gives up on a read that a signal broke; under a stop request
  // that was the wait for input that did not come, and the stream ends with
  // the blocks it has.
  else if (StopRequested())
    s.ended = true;
  else
    Fail();
  return false;
}

int TFLACStream::ReadFrame(TSampleVector &frame) {
  if (!(OpenMode() & omRead) || !IsActive()) return 0;
  TFlacDecoding &s = *state;
  if (s.decodeErrors != 0) {
    Fail();
    return 0;
  }
  if (s.readPos >= s.planeBytes && !DecodeNext()) return 0;
  const uint32_t blocksize = s.planeBytes / uint32_t(sizeof(int32_t));
  const int32_t *sample = s.samples.get() + s.readPos / sizeof(int32_t);
  const uint32_t n = frame.count < Channels() ? frame.count : Channels();
  for (uint32_t c = 0; c < n; ++c) frame.data[c] = double(sample[size_t(c) * blocksize]);
  ZeroRest(frame, n);
  FrameRead(frame);
  s.readPos += uint32_t(sizeof(int32_t));
  return 1;
}

uint32_t TFLACStream::ReadRun(double *frames, uint32_t count, const TStopFlag *) {
  if (!(OpenMode() & omRead) || !IsActive()) return 0;
  TFlacDecoding &s = *state;
  if (s.decodeErrors != 0) {
    Fail();
    return 0;
  }
  const uint32_t channels = Channels();
  uint32_t done = 0;
  while (done < count) {
    if (s.readPos >= s.planeBytes && !DecodeNext()) break;
    const uint32_t blocksize = s.planeBytes / uint32_t(sizeof(int32_t));
    const uint32_t first = s.readPos / uint32_t(sizeof(int32_t));
    uint32_t k = blocksize - first;
    if (count - done < k) k = count - done;
    double *out = frames + size_t(done) * channels;
    for (uint32_t c = 0; c < channels; ++c) {
      const int32_t *plane = s.samples.get() + size_t(c) * blocksize + first;
      for (uint32_t i = 0; i < k; ++i) out[size_t(i) * channels + c] = double(plane[i]);
    }
    s.readPos += k * uint32_t(sizeof(int32_t));
    done += k;
  }
  FramesReadInBlock(done);
  return done;
}
