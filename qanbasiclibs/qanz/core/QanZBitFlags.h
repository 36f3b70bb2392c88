#pragma once
// A bit set: bit n is bit n mod 32 of word n / 32. The words are either the
// caller's (Bits set by hand, never freed here) or the set's own (Alloc, copies).
#include <cstdint>

class QanZBitFlags {
public:
    static constexpr int16_t kErrAlloc = -10301;

    QanZBitFlags() = default;
    QanZBitFlags(const QanZBitFlags& other);
    QanZBitFlags& operator=(const QanZBitFlags& other);
    ~QanZBitFlags() { Free(); }

    // bits clear bits owned by the set: 0, or kErrAlloc (the set left empty) for
    // bits <= 0 or without memory.
    int16_t Alloc(int32_t bits);
    // Drops the words (frees them when owned) and empties the set.
    void Free();
    // Out-of-range values are ignored by Set and read as clear.
    void Set(int32_t v)
    {
        if (v >= 0 && v < Count && Bits)
            Bits[v >> 5] |= 1u << (v & 31);
    }
    bool Get(int32_t v) const { return v >= 0 && v < Count && Bits && (Bits[v >> 5] >> (v & 31)) & 1u; }
    // Index of the first bit at or after start that is set (wantSet) or clear, not
    // beyond last (-1: up to Count - 1); -1 when start is out of range or there is
    // none. Words at and beyond Words are never read.
    int32_t FindNext(int32_t start, bool wantSet, int32_t last) const;
    // Set bits among the first Count; -1 when Count is not above 0.
    int32_t CountSet() const;
    // Same bit count and the same bits.
    bool IsEqual(const QanZBitFlags& other) const;

    int32_t Count = 0;
    int32_t Words = 0;
    uint32_t* Bits = nullptr;

private:
    bool m_bOwned = false;
};
