#include "qanbasiclibs/qanz/core/QanZRandom.h"

namespace {

// 64-bit linear congruential generator (Knuth's MMIX constants); the top 15 bits
// are the value, the low bits of such a generator being weak.
constexpr uint64_t kMultiplier = 6364136223846793005ull;
constexpr uint64_t kIncrement = 1442695040888963407ull;

uint64_t StateOf(uint32_t seed)
{
    // One step away from the seed so that small seeds do not start near 0.
    return static_cast<uint64_t>(seed) * kMultiplier + kIncrement;
}

thread_local uint64_t t_State = StateOf(1);

} // namespace

int32_t QanZRand()
{
    t_State = t_State * kMultiplier + kIncrement;
    return static_cast<int32_t>(t_State >> 49);
}

void QanZSRand(uint32_t seed)
{
    t_State = StateOf(seed);
}
