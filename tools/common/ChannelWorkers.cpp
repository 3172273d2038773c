#include "tools/common/ChannelWorkers.h"

#include <algorithm>
#include <utility>

TChannelWorkers::TChannelWorkers(uint32_t count, std::function<void(uint32_t)> work)
    : jobs(count), task(std::move(work)) {
  const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t wanted = std::min(jobs, cores);
  workers.reserve(wanted);
  // A thread the system refuses (no memory for its stack, a limit on
  // threads) leaves its jobs to the threads there are, and with none the
  // calling thread runs every job: the same result, later.
  try {
    for (uint32_t k = 0; k < wanted; ++k) workers.emplace_back([this, k] { Work(k); });
  } catch (...) {
  }
  // Read by the workers only after Start, which publishes it.
  threads = uint32_t(workers.size());
}

TChannelWorkers::~TChannelWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
  }
  wake.notify_all();
  for (std::thread &t : workers) t.join();
}

void TChannelWorkers::Start() {
  if (threads == 0) {
    failure = RunShare(0, 1);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    busy = threads;
    ++round;
  }
  wake.notify_all();
}

void TChannelWorkers::Wait() {
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [this] { return busy == 0; });
  if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
}

std::exception_ptr TChannelWorkers::RunShare(uint32_t first, uint32_t step) {
  try {
    for (uint32_t j = first; j < jobs; j += step) task(j);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

void TChannelWorkers::Work(uint32_t first) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this, seen] { return quit || round != seen; });
      if (quit) return;
      seen = round;
    }
    std::exception_ptr thrown = RunShare(first, threads);
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (thrown && !failure) failure = thrown;
      if (--busy == 0) done.notify_one();
    }
  }
}
