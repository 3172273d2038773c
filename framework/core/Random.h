#pragma once
// The runtime's random generator as the suite has always used it: a linear
// congruential generator with results 0..32767, first seed 1, never seeded by
// the suite, so equal runs write equal noise. One generator per process, like
// the C runtime's.

#include <cstdint>

constexpr int SN_RAND_MAX = 0x7FFF;

int SnRand();
void SnSeedRand(uint32_t seed);  // tests only: restore a known state

// One step of the generator on a state of one's own: advances `state` and
// returns the draw, exactly as SnRand does on the shared one.
inline int SnRandNext(uint32_t &state) {
  state = state * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFF);
}

// The state `steps` draws after `state`, in O(log steps).
uint32_t SnRandSkip(uint32_t state, uint64_t steps);

// Takes `draws` draws off the shared generator at once without computing
// them: returns the state they start from (for SnRandNext), and leaves the
// shared generator where it would be after drawing them one by one.
uint32_t SnRandReserve(uint64_t draws);
