// A named-pipe reader fed by a writer that sends the fuzzed bytes as they
// are: the 12-byte header, then whatever follows (frames of doubles, in a
// good transfer, with or without the end mark), then the end of the
// connection.
//
// Invariants: every carriable header is accepted and nothing else; the
// reader delivers every whole frame that came, in order the exact image of
// the bytes, and nothing more; the read fails exactly when what is left
// after the whole frames is neither nothing nor the end mark.

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "framework/PipeStream.h"
#include "platform/Riff.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
// The writer's end runs on one thread for the whole run (a thread per
// input would cost more than the input). Between two inputs it claims the
// name again, so a reader finds it listening; it takes each reader and
// sends a copy of that input's bytes.
class TWriter {
public:
  explicit TWriter(std::string pipeName) : name(std::move(pipeName)), thread([this] { Serve(); }) {}
  // Waits until the name is claimed, then hands over the bytes for the
  // next reader.
  void Offer(const uint8_t *data, size_t size) {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [this] { return listening; });
    bytes.assign(data, data + size);
    listening = false;
  }

private:
  void Serve() {
    std::vector<uint8_t> sending;
    for (;;) {
      TPipe server;
      if (!server.Create(name)) std::abort();
      {
        std::lock_guard<std::mutex> lock(mutex);
        listening = true;
        wake.notify_all();
      }
      if (!server.Accept()) continue;
      {
        // The reader connected after the bytes were offered.
        std::lock_guard<std::mutex> lock(mutex);
        sending = bytes;
      }
      server.Write(sending.data(), sending.size());
      server.Close();
    }
  }
  const std::string name;
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<uint8_t> bytes;
  bool listening = false;
  std::thread thread;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string name = "sn-fuzz-" + std::to_string(getpid());
  // Never ends: the process exits with it waiting for a reader.
  static TWriter *const writer = new TWriter(name);
  writer->Offer(data, size);

  TPIPStream pipe;
  SN_FUZZ_CHECK(pipe.OpenRead(name.c_str()) || size < kPipeHeaderBytes ||
                !ValidStreamFormat({.sampleRate = SnGetLE32(data), .bitDepth = int16_t(SnGetLE16(data + 4)),
                                    .channels = SnGetLE16(data + 6)}, sizeof(double)));
  if (pipe.OpenMode() == omRead) {
    SN_FUZZ_CHECK(ValidStreamFormat(pipe.Format(), sizeof(double)));
    const uint32_t channels = pipe.Channels();
    const size_t frameBytes = channels * sizeof(double);
    SN_FUZZ_CHECK(pipe.FrameBytes() == frameBytes);
    const uint8_t *body = data + kPipeHeaderBytes;
    const size_t bodyBytes = size - kPipeHeaderBytes;
    const size_t rest = bodyBytes % frameBytes;
    const bool cleanEnd = rest == 0 || (rest == kPipeEndMarkBytes &&
                                        std::memcmp(body + bodyBytes - rest, kPipeEndMark, rest) == 0);
    TSampleVector frame;
    frame.Resize(channels);
    size_t next = 0;
    while (pipe.ReadFrame(frame)) {
      SN_FUZZ_CHECK(bodyBytes - next >= frameBytes);
      SN_FUZZ_CHECK(std::memcmp(frame.data, body + next, frameBytes) == 0);
      next += frameBytes;
    }
    SN_FUZZ_CHECK(next == bodyBytes - rest);
    SN_FUZZ_CHECK(pipe.ReadFailed() == !cleanEnd);
    pipe.Close();
  }
  return 0;
}
