#pragma once
// What an audio library's callbacks reach their owner through. An owner
// whose device stopped calling back leaves the library's stream unclosed
// (closing it would wait for the dead device), so a late callback could
// still come after the owner is gone or reused; the owner then retires the
// gate (no owner, no callback inside it) and leaves the gate to the end of
// the process instead of deleting it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

template <class T> struct TCallbackGateOf {
  std::atomic<T *> owner{nullptr};
  std::atomic<uint32_t> inside{0};

  explicit TCallbackGateOf(T *o) : owner(o) {}

  // Runs `work` on the owner, or returns `retired` once the gate is retired.
  // Entering is counted before the owner is looked at, so a retiring owner
  // either sees this callback inside or this callback sees no owner.
  template <class F> int Through(F work, int retired) {
    inside.fetch_add(1, std::memory_order_seq_cst);
    T *o = owner.load(std::memory_order_seq_cst);
    const int r = o ? work(*o) : retired;
    inside.fetch_sub(1, std::memory_order_release);
    return r;
  }

  // From now on no callback reaches the owner; returns once none is inside.
  void Retire() {
    owner.store(nullptr, std::memory_order_seq_cst);
    // A callback does no more than copy one buffer, so this wait is short.
    while (inside.load(std::memory_order_acquire) != 0)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
};
