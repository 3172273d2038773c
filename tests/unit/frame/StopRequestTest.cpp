// Ctrl+C, termination requests and hang-ups during a run, raised at the process
// itself: a request delivered twice at once (as `timeout` does, to the
// command and then to its process group) stops the run once and never kills
// the tool; a request well after the first ends a stuck tool.

#include "platform/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {
volatile sig_atomic_t requests = 0;
void CountRequest(int) { requests = requests + 1; }
}  // namespace

TEST(StopRequest, RepeatsAtOnceAreOneRequestAndRestoreGivesTheOldHandlersBack) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    TBreakHook hook;
    for (int round = 0; round < 2; ++round) {  // a second run in the same process starts afresh
      requests = 0;
      hook.Install(CountRequest);
      raise(SIGINT);
      raise(SIGINT);
      raise(SIGTERM);
      raise(SIGHUP);
      EXPECT_EQ(requests, 1) << "round " << round;
      hook.Restore();
    }
    hook.Install(CountRequest);
  }  // the destructor restores as well
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_NE(after.sa_handler, CountRequest);
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_NE(after.sa_handler, CountRequest);
}

// A hang-up alone (the terminal closed) is a stop request, as SIGTERM is.
TEST(StopRequest, AHangUpRequestsTheStop) {
  TBreakHook hook;
  requests = 0;
  hook.Install(CountRequest);
  raise(SIGHUP);
  EXPECT_EQ(requests, 1);
}

TEST(StopRequestDeathTest, ARequestWellAfterTheFirstEndsTheProcessByItsSignal) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          TBreakHook hook;
          hook.Install(CountRequest);
          raise(signal);
          std::this_thread::sleep_for(std::chrono::milliseconds(TBreakHook::kSameRequestMs + 100));
          raise(signal);
          std::_Exit(requests == 1 ? 3 : 4);  // reached only when the process survived
        },
        testing::KilledBySignal(signal), "");
  }
}
