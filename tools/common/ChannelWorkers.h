#pragma once
// Worker threads that run the same task for every channel of a block side
// by side, while the calling thread reads the next block and writes the
// one before. The task is fixed at construction; a round runs task(j) once
// for every job j (0 .. jobs - 1), job j on thread j mod threads. What the
// caller sets before Start is seen by the tasks, and what the tasks leave
// is seen by the caller after Wait.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TChannelWorkers {
public:
  // `jobs` jobs per round on as many threads as there are jobs, at most
  // one per core; fewer when the system refuses a thread, and none (the
  // calling thread runs the jobs in Start) when it refuses them all.
  TChannelWorkers(uint32_t jobs, std::function<void(uint32_t)> task);
  ~TChannelWorkers();
  TChannelWorkers(const TChannelWorkers &) = delete;
  TChannelWorkers &operator=(const TChannelWorkers &) = delete;

  // Starts a round; the round before must have been waited for.
  void Start();
  // Waits until every task of the round has returned. A task that threw
  // (memory that could not be had) ends its thread's share of the round,
  // and Wait throws it again on the calling thread, where the run ends as
  // it ends for the same failure there.
  void Wait();

private:
  void Work(uint32_t first);
  // Runs jobs first, first + step, ...; what a job threw, which ends the
  // share.
  std::exception_ptr RunShare(uint32_t first, uint32_t step);

  uint32_t jobs = 0;
  uint32_t threads = 0;
  std::function<void(uint32_t)> task;
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake, done;
  uint64_t round = 0;
  uint32_t busy = 0;
  bool quit = false;
  std::exception_ptr failure;  // the first a task threw in the round
};
