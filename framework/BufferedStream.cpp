/*
 * Moves frames between callers and the byte buffer of every buffered stream kind, one frame or a
 * run at a time, while `Coding` converts the samples and each kind's FillBuffer and FlushBuffer
 * move whole buffers. bytePos counts the data bytes passed so far, and endPos bounds reads.
 * buffer.pos marks the next frame; on a read, a pos of 0 means the buffer must be filled first.
 * Only the two Coding kinds instantiated at the end are built.
 */
#include "framework/BufferedStream.h"

template <class Coding>
int TBufferedStream<Coding>::ReadFrame(TSampleVector &frame) {
  // A stream that cannot be read, is inactive, or has no whole frame left before endPos returns 0
  // and no error.
  if (!(OpenMode() & omRead) || !IsActive()) return 0;
  const uint32_t frameBytes = FrameBytes();
  if (bytePos + frameBytes > endPos) return 0;
  // A failed fill ends the read without moving bytePos.
  if (buffer.pos == 0 && !FillBuffer()) return 0;
  Coding::Decode(codec, buffer.Frame(), frameBytes, Channels(), frame);
  buffer.Step(frameBytes);
  bytePos += frameBytes;
  FrameRead(frame);
  return 1;
}

template <class Coding>
int TBufferedStream<Coding>::WriteFrame(const TSampleVector &frame) {
  if (!(OpenMode() & omWrite)) return 0;
  const uint32_t frameBytes = FrameBytes();
  MeterOutput(frame);
  Coding::Encode(codec, dither, frame, Channels(), buffer.Frame());
  bytePos += frameBytes;
  if (buffer.Step(frameBytes)) FlushBuffer(buffer.bytes);
  FrameWritten();
  return 1;
}

// Decodes whole runs of frames out of the buffer, refilling it at its start;
// endPos may drop after a short fill.
template <class Coding>
uint32_t TBufferedStream<Coding>::ReadRun(double *frames, uint32_t count, const TStopFlag *) {
  if (!(OpenMode() & omRead) || !IsActive()) return 0;
  const uint32_t fb = FrameBytes();
  const uint32_t channels = Channels();
  uint32_t done = 0;
  while (done < count && bytePos + fb <= endPos) {
    if (buffer.pos == 0 && !FillBuffer()) break;
    // k is the smallest of the frames left in the buffer, the frames before endPos and the frames
    // still wanted; e.g. 1024 of 4096 bytes used with 4-byte frames gives 768, then 400 frames
    // before the end and 100 wanted give 100.
    uint64_t k = (buffer.bytes - buffer.pos) / fb;
    const uint64_t left = (endPos - bytePos) / fb;
    if (left < k) k = left;
    if (count - done < k) k = count - done;
    if (k == 0) break;
    Coding::DecodeRun(codec, buffer.Frame(), fb, channels, frames + size_t(done) * channels,
                      uint32_t(k));
    buffer.pos += k * fb;
    // An emptied buffer goes back to pos 0, so the next pass refills it.
    if (buffer.pos == buffer.bytes) buffer.pos = 0;
    bytePos += k * fb;
    done += uint32_t(k);
  }
  FramesReadInBlock(done);
  return done;
}

// Encodes runs of frames into the buffer, writing out each full buffer.
template <class Coding>
uint32_t TBufferedStream<Coding>::WriteRun(const double *frames, uint32_t count) {
  if (!(OpenMode() & omWrite)) return 0;
  const uint32_t fb = FrameBytes();
  const uint32_t channels = Channels();
  uint32_t done = 0;
  while (done < count) {
    // Writes have no end bound: k is limited only by the room left in the buffer and by the frames
    // still to write.
    uint64_t k = (buffer.bytes - buffer.pos) / fb;
    if (count - done < k) k = count - done;
    Coding::EncodeRun(codec, dither, frames + size_t(done) * channels, channels, uint32_t(k),
                      buffer.Frame());
    buffer.pos += k * fb;
    bytePos += k * fb;
    done += uint32_t(k);
    // A full buffer is flushed at once; a partial one waits for more frames, or for FlushRest at
    // close.
    if (buffer.pos == buffer.bytes) {
      FlushBuffer(buffer.bytes);
      buffer.pos = 0;
    }
  }
  // Reports every frame as written even when a flush failed; a failure shows only as the stream's
  // WriteFailed mark.
  FrameWritten(count);
  return count;
}

template class TBufferedStream<TPackedFrames>;
template class TBufferedStream<TDoubleFrames>;
