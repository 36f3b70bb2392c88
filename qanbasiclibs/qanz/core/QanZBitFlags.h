#pragma once
// A set of bits, one per value of a range (which values occur in a channel).
// Bit v lives in word v / 32 at position v mod 32.
#include <cstdint>

class QanZBitFlags {
public:
    static constexpr int16_t kErrAlloc = -10301;

    QanZBitFlags() = default;
    QanZBitFlags(const QanZBitFlags& other);
    QanZBitFlags& operator=(const QanZBitFlags& other);
    ~QanZBitFlags() { Free(); }

    // bits clear bits: 0, or kErrAlloc (the set left empty) for bits <= 0 or
    // without memory.
    int16_t Alloc(int32_t bits);
    void Free();
    // Out-of-range values are ignored by Set and read as clear.
    void Set(int32_t v)
    {
        if (v >= 0 && v < m_nBits)
            m_pWords[v >> 5] |= 1u << (v & 31);
    }
    bool Get(int32_t v) const { return v >= 0 && v < m_nBits && (m_pWords[v >> 5] >> (v & 31)) & 1u; }
    // Number of set bits.
    int32_t CountSet() const;
    bool IsEqual(const QanZBitFlags& other) const;

    int32_t m_nBits = 0;
    int32_t m_nWords = 0;
    uint32_t* m_pWords = nullptr;
};
