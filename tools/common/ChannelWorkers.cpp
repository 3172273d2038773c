#include "tools/common/ChannelWorkers.h"

#include <algorithm>
#include <utility>

TChannelWorkers::TChannelWorkers(uint32_t count, std::function<void(uint32_t)> work)
    : jobs(count), task(std::move(work)) {
  const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(jobs, cores);
  workers.reserve(threads);
  for (uint32_t k = 0; k < threads; ++k) workers.emplace_back([this, k] { Work(k); });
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

void TChannelWorkers::Work(uint32_t first) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this, seen] { return quit || round != seen; });
      if (quit) return;
      seen = round;
    }
    std::exception_ptr thrown;
    try {
      for (uint32_t j = first; j < jobs; j += threads) task(j);
    } catch (...) {
      thrown = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (thrown && !failure) failure = thrown;
      if (--busy == 0) done.notify_one();
    }
  }
}
