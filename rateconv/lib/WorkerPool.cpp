#include "rateconv/lib/WorkerPool.h"

#include <algorithm>
#include <chrono>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <utility>

size_t TWorkerPool::Cores() { return std::max<size_t>(1, std::thread::hardware_concurrency()); }

TWorkerPool::TWorkerPool(size_t tasks, bool allow) {
  const size_t threads = allow ? std::min(tasks, Cores()) : 1;
  if (threads > 1) workers.reserve(threads - 1);
  // A thread the system refuses (or the memory to start one) leaves its
  // share to the others.
  try {
    for (size_t i = 1; i < threads; ++i) workers.emplace_back([this] { Loop(); });
  } catch (...) {
  }
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop.store(true);
  }
  wake.notify_all();
  for (std::thread &t : workers) t.join();
}

template <class Ready>
bool TWorkerPool::Watch(Ready &&ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kWatchNanoseconds);
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      _mm_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

void TWorkerPool::Work() {
  try {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobCount;) (*job)(i);
  } catch (...) {
    // The first failure is kept for Wait; the tasks nobody has begun are
    // left, since the caller ends on the failure anyway.
    next.store(jobCount, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = std::current_exception();
    failed.store(true);
  }
}

void TWorkerPool::Loop() {
  uint64_t seen = 0;
  for (;;) {
    const auto moved = [&] { return stop.load() || generation.load() != seen; };
    if (!Watch(moved)) {
      // Counted as asleep before the last look at the generation: Start
      // moves the generation on before it counts the sleepers, so either
      // this look sees the new tasks or Start wakes this thread.
      std::unique_lock<std::mutex> lock(mutex);
      sleepers.fetch_add(1);
      wake.wait(lock, moved);
      sleepers.fetch_sub(1);
    }
    if (stop.load()) return;
    seen = generation.load();
    Work();
    if (busy.fetch_sub(1) == 1) {
      // Under the lock: Wait looks at `busy` under it before it sleeps.
      std::lock_guard<std::mutex> lock(mutex);
      done.notify_one();
    }
  }
}

void TWorkerPool::Run(size_t count, const std::function<void(size_t)> &task) {
  if (workers.empty() || count <= 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  Start(count, task);
  Wait();
}

void TWorkerPool::Start(size_t count, const std::function<void(size_t)> &task) {
  if (workers.empty()) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  job = &task;
  jobCount = count;
  next.store(0, std::memory_order_relaxed);
  busy.store(workers.size());
  generation.fetch_add(1);
  started = true;
  if (sleepers.load() > 0) {
    { std::lock_guard<std::mutex> lock(mutex); }
    wake.notify_all();
  }
}

void TWorkerPool::Wait() {
  if (!started) return;
  started = false;
  Work();
  const auto finished = [&] { return busy.load() == 0; };
  if (!Watch(finished)) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, finished);
  }
  // Every worker is done with the tasks: the failure may unwind the caller,
  // and with it what the tasks use.
  if (failed.load()) {
    std::lock_guard<std::mutex> lock(mutex);
    failed.store(false);
    std::rethrow_exception(std::exchange(failure, nullptr));
  }
}
