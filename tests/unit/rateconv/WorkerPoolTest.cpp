#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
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

TEST(WorkerPool, HandsAFailedTaskToTheCallingThreadOnceNoTaskRuns) {
  // The task that fails runs on a worker or on the calling thread; either
  // way the calling thread gets the exception, only after every task has
  // returned (the tasks use what the caller unwinds), and the pool serves
  // the next round.
  for (size_t tasks : {1u, 2u, 8u})
    for (size_t count : {1u, 5u, 64u})
      for (size_t failing : {size_t(0), count - 1})
        for (bool halves : {false, true}) {
          TWorkerPool pool(tasks);
          std::atomic<int> running{0};
          const std::function<void(size_t)> task = [&](size_t i) {
            running.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            running.fetch_sub(1);
            if (i == failing) throw std::bad_alloc();
          };
          bool thrown = false;
          try {
            if (halves) {
              pool.Start(count, task);
              pool.Wait();
            } else {
              pool.Run(count, task);
            }
          } catch (const std::bad_alloc &) {
            thrown = true;
            EXPECT_EQ(running.load(), 0) << tasks << " " << count << " " << failing;
          }
          EXPECT_TRUE(thrown) << tasks << " " << count << " " << failing;
          std::vector<std::atomic<int>> runs(count);
          pool.Run(count, [&](size_t i) { runs[i].fetch_add(1); });
          for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << tasks << " " << count;
        }
}
