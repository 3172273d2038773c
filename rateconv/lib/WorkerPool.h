#pragma once
// A small pool of std::threads for the converters: the channels of a block
// (or the branches of a mono block) are independent, so they are handed out
// to the workers and the calling thread together, or to the workers alone
// while the calling thread reads and writes the streams (Start, Wait). The
// pool's threads live only as long as the pool: its destructor asks them to
// stop and joins them. All reading and writing of streams stays on the
// calling thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerPool {
public:
  // Up to `tasks` - 1 workers, bounded by the processor's cores; none when
  // `tasks` is 1 or the machine has one core. `allow` false keeps every
  // task on the calling thread.
  explicit TWorkerPool(size_t tasks, bool allow = true);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool &) = delete;
  TWorkerPool &operator=(const TWorkerPool &) = delete;

  // Runs task(i) for every i < count and returns when all have run. A task
  // that throws (memory that could not be had) ends the round: the tasks
  // not yet begun are left, and once every worker is done the first
  // exception is thrown again on the calling thread.
  void Run(size_t count, const std::function<void(size_t)> &task);
  // The same in two halves: Start hands the tasks to the workers and
  // returns at once (without workers it runs them all itself, and a task's
  // exception leaves Start); Wait takes on the tasks no worker has begun,
  // returns when all have run and throws a task's exception. `task` must
  // live until Wait returns; every Start is followed by one Wait.
  void Start(size_t count, const std::function<void(size_t)> &task);
  void Wait();
  size_t Threads() const { return workers.size() + 1; }
  static size_t Cores();

private:
  void Work();
  void Loop();

  // A thread that finds nothing to do waits this long for the next tasks
  // or the last worker, watching, before it sleeps: a converter hands out
  // its next tasks within microseconds, far sooner than a sleeping thread
  // is woken on a virtual machine.
  static constexpr int64_t kWatchNanoseconds = 50000;
  // True when `ready` held within the watch time.
  template <class Ready>
  static bool Watch(Ready &&ready);

  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake, done;
  // Written under no lock: the tasks and their count are set before the
  // generation moves on, which publishes them.
  std::atomic<uint64_t> generation{0};
  std::atomic<size_t> busy{0};
  std::atomic<int> sleepers{0};  // workers asleep on `wake`, or about to be
  std::atomic<bool> stop{false};
  const std::function<void(size_t)> *job = nullptr;
  size_t jobCount = 0;
  std::atomic<size_t> next{0};
  bool started = false;  // by Start, until Wait
  std::exception_ptr failure;  // under `mutex`: the first a task of the round threw
  std::atomic<bool> failed{false};
};

// Whether a run that filters `blocks` blocks of `size` points (-1: not
// known) is worth workers. A short run is over before the workers would pay
// for their start, their stacks and the second set of buffers the steps
// need to run beside the reading and writing; it stays on the calling
// thread, which gives the same output bit for bit. On a busy 8-core
// virtual machine one thread was the faster up to 30 s of stereo audio; the
// bound brings the workers in from about 20 s (per channel, 10 s from 96 to
// 44.1 kHz filter some 1.5 million points, 30 s from 44.1 to 48 kHz 2.2).
constexpr int64_t kPointsOnOneThread = int64_t(1) << 21;
inline bool WorthWorkers(bool allow, int64_t blocks, int64_t size) {
  return allow && (blocks < 0 || blocks > kPointsOnOneThread / size);
}

// The pools of a conversion: one for the channels of a block, with a
// worker for every channel so that the calling thread is free to read and
// write meanwhile, and, while the cores allow every channel its own, one per
// channel for the branches of its long filter (a mono run thus splits its
// branches).
struct TConverterPools {
  TConverterPools(size_t channels, int branches, bool allow) : channels(channels + 1, allow) {
    if (allow && branches > 1 && channels * size_t(branches) <= TWorkerPool::Cores())
      for (size_t c = 0; c < channels; ++c) perChannel.push_back(std::make_unique<TWorkerPool>(size_t(branches)));
  }
  // The branch pool of channel c, or null.
  TWorkerPool *Branches(size_t c) { return c < perChannel.size() ? perChannel[c].get() : nullptr; }

  TWorkerPool channels;
  std::vector<std::unique_ptr<TWorkerPool>> perChannel;
};
