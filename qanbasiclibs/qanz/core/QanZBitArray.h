#pragma once
// Array of bits kept in 32-bit words: bit i is bit i % 32 of word i / 32. The
// used-slot map of the virtual-memory stores and the used-block map of their
// block pool.
#include <cstdint>

class QanZBitArray {
public:
    QanZBitArray() = default;
    ~QanZBitArray() { Free(); }
    QanZBitArray(const QanZBitArray&) = delete;
    QanZBitArray& operator=(const QanZBitArray&) = delete;

    // n bits, all clear: 0; -10301 for n of 0 or less, or when the words cannot
    // be had (the array is then empty).
    int16_t Resize(int32_t n);
    // n bits keeping the first ones: fewer bits keep the words (bits at n and
    // beyond are cleared); more words are allocated anew, new bits clear. -10301,
    // with nothing changed, for a negative n or when the words cannot be had.
    int16_t SetSize(int32_t n);
    // Releases the words; both counts 0.
    void Free();

    // First bit at or after from, up to last inclusive (last -1 or beyond the
    // array: to the end), that is set (set true) or clear; -1 when there is none
    // or from lies outside the array.
    int32_t Find(int32_t from, bool set, int32_t last) const;

    // Bits outside the array read as clear and are not written.
    bool GetBit(int32_t i) const
    {
        return i >= 0 && i < m_BitCount && (m_pWords[i >> 5] >> (i & 31) & 1u) != 0;
    }
    void SetBit(int32_t i)
    {
        if (i >= 0 && i < m_BitCount)
            m_pWords[i >> 5] |= 1u << (i & 31);
    }
    void ClearBit(int32_t i)
    {
        if (i >= 0 && i < m_BitCount)
            m_pWords[i >> 5] &= ~(1u << (i & 31));
    }

    int32_t GetBitCount() const { return m_BitCount; }

    int32_t m_BitCount = 0;
    int32_t m_WordCount = 0;
    uint32_t* m_pWords = nullptr;
};
