#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "rateconv/lib/WorkerPool.h"

TEST(WorkerPool, RunsEveryTaskOnceAndReturnsWhenAllHaveRun) {
  for (size_t tasks : {1u, 2u, 3u, 8u}) {
    TWorkerPool pool(tasks);
    EXPECT_LE(pool.Threads(), std::max<size_t>(1, std::thread::hardware_concurrency()));
    EXPECT_LE(pool.Threads(), tasks);
    for (size_t count : {0u, 1u, 2u, 5u, 17u})
      for (int round = 0; round < 200; ++round) {
        std::vector<std::atomic<int>> runs(count);
        const std::function<void(size_t)> task = [&](size_t i) { runs[i].fetch_add(1); };
        // Run, and Start with the calling thread busy elsewhere before Wait.
        if (round % 2 == 0) {
          pool.Run(count, task);
        } else {
          pool.Start(count, task);
          if (round % 4 == 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
          pool.Wait();
        }
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << tasks << " " << count;
      }
  }
  // One task, or threads not allowed: no worker at all.
  EXPECT_EQ(TWorkerPool(1).Threads(), 1u);
  EXPECT_EQ(TWorkerPool(8, false).Threads(), 1u);
}
