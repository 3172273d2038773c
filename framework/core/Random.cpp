#include "framework/core/Random.h"

#include <atomic>

namespace {
std::atomic<uint32_t> state{1};
}

int SnRand() {
  uint32_t s = state.load(std::memory_order_relaxed);
  const int r = SnRandNext(s);
  state.store(s, std::memory_order_relaxed);
  return r;
}

void SnSeedRand(uint32_t seed) { state.store(seed, std::memory_order_relaxed); }

uint32_t SnRandSkip(uint32_t s, uint64_t steps) {
  // Each step is the affine map x -> a x + c (mod 2^32); squaring the map
  // doubles the steps it makes, so the bits of `steps` pick the powers.
  uint32_t a = 214013u, c = 2531011u;
  for (; steps; steps >>= 1) {
    if (steps & 1) s = a * s + c;
    c = a * c + c;
    a = a * a;
  }
  return s;
}

uint32_t SnRandReserve(uint64_t draws) {
  uint32_t s = state.load(std::memory_order_relaxed);
  while (!state.compare_exchange_weak(s, SnRandSkip(s, draws), std::memory_order_relaxed)) {
  }
  return s;
}
