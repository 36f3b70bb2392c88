#pragma once
// The engine's pseudo-random numbers in the range of the classic C generator
// (0..32767). Each thread has its own generator, so a thread that seeds and draws
// gets the same sequence every run, whatever other threads do.
#include <cstdint>

inline constexpr int32_t kQanZRandMax = 32767;

// Next value of the calling thread's generator, 0..32767.
int32_t QanZRand();
// Restarts the calling thread's generator; a thread that never seeds starts as if
// seeded with 1.
void QanZSRand(uint32_t seed);
