// A named-pipe reader fed by a writer that sends the fuzzed bytes as they
// are: the 12-byte header, then whatever follows, then the end.
//
// Invariants: an accepted header describes a format a stream can carry; the
// reader delivers whole frames only, each the exact image of the bytes
// sent, and never more than were sent.

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "framework/PipeStream.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
// The writer's end runs on one thread for the whole run (a thread per
// input would cost more than the input): it takes the reader of each
// input and sends the bytes.
class TWriter {
public:
  TWriter() : thread([this] { Serve(); }) {}
  // Sends the bytes to the next reader of `server`, which listens already.
  void Start(TPipe &server, const uint8_t *data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    job = {&server, data, size};
    busy = true;
    wake.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [this] { return !busy; });
  }

private:
  struct TJob {
    TPipe *server;
    const uint8_t *data;
    size_t size;
  };
  void Serve() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] { return busy; });
      const TJob j = job;
      lock.unlock();
      if (j.server->Accept()) j.server->Write(j.data, j.size);
      j.server->Close();
      lock.lock();
      busy = false;
      wake.notify_all();
    }
  }
  std::mutex mutex;
  std::condition_variable wake;
  TJob job{};
  bool busy = false;
  std::thread thread;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TWriter *writer = new TWriter;  // never ends: the process exits with it waiting
  static const std::string name = "sn-fuzz-" + std::to_string(getpid());
  TPipe server;
  if (!server.Create(name)) std::abort();
  writer->Start(server, data, size);

  TPIPStream pipe;
  if (pipe.OpenRead(name.c_str())) {
    SN_FUZZ_CHECK(size >= kPipeHeaderBytes);
    SN_FUZZ_CHECK(ValidStreamFormat(pipe.Format(), sizeof(double)));
    const uint32_t channels = pipe.Channels();
    SN_FUZZ_CHECK(pipe.FrameBytes() == channels * sizeof(double));
    TSampleVector frame;
    frame.Resize(channels);
    const uint8_t *next = data + kPipeHeaderBytes;
    const uint8_t *end = data + size;
    while (pipe.ReadFrame(frame)) {
      SN_FUZZ_CHECK(size_t(end - next) >= channels * sizeof(double));
      SN_FUZZ_CHECK(std::memcmp(frame.data, next, channels * sizeof(double)) == 0);
      next += channels * sizeof(double);
    }
    pipe.Close();
  }
  writer->Wait();
  return 0;
}
