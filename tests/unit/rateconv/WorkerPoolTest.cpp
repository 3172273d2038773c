#include <gtest/gtest.h>

#include <atomic>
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
        pool.Run(count, [&](size_t i) { runs[i].fetch_add(1); });
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << tasks << " " << count;
      }
  }
  // One task, or threads not allowed: no worker at all.
  EXPECT_EQ(TWorkerPool(1).Threads(), 1u);
  EXPECT_EQ(TWorkerPool(8, false).Threads(), 1u);
}
