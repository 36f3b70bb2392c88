#pragma once
// A bit set over caller-owned 32-bit words: bit n is bit n mod 32 of word n / 32.
#include <cstdint>

class QanZBitFlags {
public:
    // Index of the first bit at or after start that is set (wantSet) or clear, not
    // beyond last (-1: up to Count - 1); -1 when start is out of range or there is
    // none. Words at and beyond Words are never read.
    int32_t FindNext(int32_t start, bool wantSet, int32_t last) const;
    // Set bits among the first Count; -1 when Count is not above 0.
    int32_t CountSet() const;

    int32_t Count = 0;
    int32_t Words = 0;
    const uint32_t* Bits = nullptr;
};
