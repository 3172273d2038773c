#pragma once
// RIFF WAVE file stream: integer PCM, IEEE float and the extensible format
// with a channel mask, read and written through a buffer of whole frames.

#include <cstdint>
#include <memory>

#include "framework/BufferedStream.h"
#include "framework/Stream.h"
#include "platform/Riff.h"

class TWAVStreamBase : public TBufferedFileStream {
public:
  int OpenRead(const char *name);
  // A depth <= 0 other than -64 writes 32-bit float.
  int OpenWrite(const char *name, const TStreamFormat &format);
  int Close() override;

  TRiffFile riff;
  TRiffChunk riffChunk;
  TRiffChunk chunk;

private:
  int FillBuffer() override;
  void FlushBuffer(uint64_t bytes) override;
  void Release();
};

// Closing writes the buffered frames and the header's sizes.
using TWAVStream = TClosingStream<TWAVStreamBase>;

// The "fmt " chunk of a WAVE file written by this suite: 16 bytes (integer
// PCM), 18 (float, empty extension) or, with a channel mask, the 40-byte
// extensible form. The depth must be one ContainerBytes maps and
// channels x container x rate must fit 32 bits. Returns the size used.
constexpr uint32_t kWaveFormatMax = 40;
uint32_t WaveFormatBlock(uint8_t (&fmt)[kWaveFormatMax], int16_t depth, uint32_t rate,
                         uint16_t channelCount, uint32_t mask);

// Writes the header of a new WAVE file at the start of an open `riff`: the
// "RIFF" form, the "fmt " chunk of WaveFormatBlock and the "data" chunk's
// header, leaving the position at the data. `form` and `data` are then
// ended by EndWaveFile. Returns the "fmt " size, 0 when a write failed.
uint32_t BeginWaveFile(TRiffFile &riff, TRiffChunk &form, TRiffChunk &data, int16_t depth,
                       uint32_t rate, uint16_t channelCount, uint32_t mask);
// Patches the sizes of the data chunk and the form at the current position.
// After a failed write the frames on disk stay readable: the file is cut to
// the whole frames of `blockAlign` bytes that reached it and the header
// states them. True when every write succeeded.
bool EndWaveFile(TRiffFile &riff, TRiffChunk &form, TRiffChunk &data, uint32_t blockAlign);

// Rewrites the RIFF and data sizes of a WAVE file from its real length (for
// files past 2 GiB that the 32-bit size fields of the writer may not hold).
// 0 or an error code: 101 cannot open, 100 4 GiB or more, 105 read error or
// no data chunk, 106 write error, 107 not a RIFF WAVE file.
int FixWaveSizes(const char *name);

// Data larger than this is repaired by FixWaveSizes after writing.
constexpr uint32_t kWaveSizeRepairLimit = 2147483579u;
