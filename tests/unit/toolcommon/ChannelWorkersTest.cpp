#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

#include "tools/common/ChannelWorkers.h"

TEST(ChannelWorkers, RunsEveryJobOnceARoundAndHandsAFailureToTheCaller) {
  for (uint32_t jobs : {1u, 3u, 17u}) {
    std::vector<std::atomic<int>> runs(jobs);
    std::atomic<int> failing{-1};
    TChannelWorkers workers(jobs, [&](uint32_t j) {
      runs[j].fetch_add(1);
      if (int(j) == failing.load()) throw std::bad_alloc();
    });
    for (int round = 0; round < 50; ++round) {
      // Every fifth round a job fails: Wait throws its exception here, and
      // the next round runs as any other.
      failing.store(round % 5 == 4 ? int(uint32_t(round) % jobs) : -1);
      workers.Start();
      if (failing.load() < 0) {
        workers.Wait();
        for (uint32_t j = 0; j < jobs; ++j) ASSERT_EQ(runs[j].load(), 1) << jobs << " " << round;
      } else {
        EXPECT_THROW(workers.Wait(), std::bad_alloc) << jobs << " " << round;
      }
      for (auto &r : runs) r.store(0);
    }
  }
}
