#include "platform/Signals.h"

#include <atomic>
#include <cstdint>
#include <ctime>

namespace {
// Written before the handler is installed, read only inside it.
void (*runHandler)(int) = nullptr;
// Monotonic milliseconds of the first request, 0 before it. Lock-free, so
// the signal handler may use it.
std::atomic<int64_t> firstRequestMs{0};
static_assert(std::atomic<int64_t>::is_always_lock_free);

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void OnStopRequest(int signal) {
  const int64_t now = NowMs();
  const int64_t first = firstRequestMs.load(std::memory_order_relaxed);
  if (first == 0) {
    firstRequestMs.store(now > 0 ? now : 1, std::memory_order_relaxed);
    if (runHandler) runHandler(signal);
    return;
  }
  if (now - first < TBreakHook::kSameRequestMs) return;
  // The signal stays blocked until this handler returns and is then
  // delivered with its default action.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}
}  // namespace

void TBreakHook::Install(void (*handler)(int)) {
  Restore();
  runHandler = handler;
  firstRequestMs.store(0, std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = OnStopRequest;
  // One request's handler never interrupts the other's.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  // No SA_RESTART: a blocking read or wait returns, so the run can stop.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  sigaction(SIGHUP, &action, &oldHup);
  installed = true;
}

void TBreakHook::Restore() {
  if (!installed) return;
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  installed = false;
}

void SnIgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}
