#pragma once
// Audio between two running tools through a named pipe. The writer creates
// the pipe and waits for its reader; a 12-byte little-endian header (rate,
// depth, channels, mask) is followed by frames of doubles, so values cross
// exactly on the integer scale of the announced depth. Data moves in blocks
// of up to 1 MiB of whole frames; the rest goes at Close.
//
// Nothing else is interleaved: the frames follow the header directly. A
// clean Close ends the stream with the 4 bytes "END!", fewer than one frame
// of any channel count, so a reader that takes only whole frames drops them.
// To tell a writer that died from one that ended, the writer never leaves
// the stream resting at a frame boundary once it has a frame: each send
// holds back the last byte of its last frame, which goes out with the next
// frame (or with the end mark). A writer killed after its first frame, at
// any point outside a send, therefore leaves a part-frame of frame size - 1
// bytes behind. The frames of a buffer still reach the reader as soon as
// the writer has the next frame. At the end of the data the
// reader keeps the whole frames and looks at what is left over: the end
// mark, or nothing at all (a writer that sends plain frames and no mark,
// whose stream thus arrives whole), is a clean end; anything else is a cut
// transfer, a read error.

#include <cstdint>
#include <memory>

#include "framework/BufferedStream.h"
#include "framework/Stream.h"
#include "platform/Pipe.h"

constexpr uint32_t kPipeHeaderBytes = 12;
constexpr uint32_t kPipeBlockBytes = 1048576;
// The end mark a clean Close sends after the last frame.
constexpr uint32_t kPipeEndMarkBytes = 4;
constexpr uint8_t kPipeEndMark[kPipeEndMarkBytes] = {'E', 'N', 'D', '!'};

// The header is the stream's format, field by field.
void EncodePipeHeader(const TStreamFormat &format, uint8_t out[kPipeHeaderBytes]);
// False when the header describes no stream that can be carried: rate 0,
// no channels or more than fit a frame of doubles, or an unknown depth.
bool DecodePipeHeader(const uint8_t in[kPipeHeaderBytes], TStreamFormat &format);

class TPIPStreamBase : public TBufferedStream<TDoubleFrames> {
public:
  // Connects to the writer of the name; fails at once when no writer waits.
  int OpenRead(const char *pipeName);
  // Creates the pipe and blocks until a reader connects.
  int OpenWrite(const char *pipeName, const TStreamFormat &format);
  int Close() override;
  int WriteFrame(const TSampleVector &frame) override;

  TPipe pipe;

protected:
  uint32_t WriteRun(const double *frames, uint32_t count) override;

private:
  int FillBuffer() override;
  void FlushBuffer(uint64_t bytes) override;
  // Sends the buffer's first frame but its last byte, behind the byte held
  // from the frames before, once the buffer has a frame.
  void SendAhead();
  // Sends bytes of the stream; a failure is kept as the write error.
  void Send(const uint8_t *data, size_t size);

  // Writer: the last byte of the data sent so far, not yet sent itself.
  bool holding = false;
  uint8_t held = 0;
  // Writer: the buffer's first frame is still to be sent ahead.
  bool ahead = false;
  // Writer: bytes at the start of the buffer already sent.
  uint64_t sentInBuffer = 0;
  // Writer: the held byte and the first frame's other bytes, sent as one.
  std::unique_ptr<uint8_t[]> firstFrame;
};

// Closing sends the last frames and the end mark.
using TPIPStream = TClosingStream<TPIPStreamBase>;
