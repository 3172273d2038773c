#include "rateconv/lib/WorkerPool.h"

#include <algorithm>
#include <system_error>

size_t TWorkerPool::Cores() { return std::max<size_t>(1, std::thread::hardware_concurrency()); }

TWorkerPool::TWorkerPool(size_t tasks, bool allow) {
  const size_t threads = allow ? std::min(tasks, Cores()) : 1;
  // A thread the system refuses leaves its share to the others.
  try {
    for (size_t i = 1; i < threads; ++i) workers.emplace_back([this] { Loop(); });
  } catch (const std::system_error &) {
  }
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  wake.notify_all();
  for (std::thread &t : workers) t.join();
}

void TWorkerPool::Work() {
  for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobCount;) (*job)(i);
}

void TWorkerPool::Loop() {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return stop || generation != seen; });
      if (stop) return;
      seen = generation;
    }
    Work();
    std::lock_guard<std::mutex> lock(mutex);
    if (--busy == 0) done.notify_one();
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
  {
    std::lock_guard<std::mutex> lock(mutex);
    job = &task;
    jobCount = count;
    next.store(0, std::memory_order_relaxed);
    busy = workers.size();
    ++generation;
  }
  started = true;
  wake.notify_all();
}

void TWorkerPool::Wait() {
  if (!started) return;
  started = false;
  Work();
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return busy == 0; });
}
