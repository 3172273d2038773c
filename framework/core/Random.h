#pragma once
// The runtime's random generator as the suite has always used it: a linear
// congruential generator with results 0..32767, first seed 1, never seeded by
// the suite, so equal runs write equal noise. One generator per process, like
// the C runtime's.

#include <cstdint>

constexpr int SN_RAND_MAX = 0x7FFF;

int SnRand();
void SnSeedRand(uint32_t seed);  // tests only: restore a known state
