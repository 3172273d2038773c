#include "framework/core/Random.h"

#include <atomic>

namespace {
std::atomic<uint32_t> state{1};
}

int SnRand() {
  uint32_t s = state.load(std::memory_order_relaxed);
  s = s * 214013u + 2531011u;
  state.store(s, std::memory_order_relaxed);
  return int((s >> 16) & 0x7FFF);
}

void SnSeedRand(uint32_t seed) { state.store(seed, std::memory_order_relaxed); }
