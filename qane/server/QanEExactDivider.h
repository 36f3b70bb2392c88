#pragma once
// Truncating division of unsigned 32-bit numerators by a fixed divisor through one
// 128-bit multiplication: m = floor(2^s / d) + 1 with s = 32 + ceil(log2 d) gives
// floor(n / d) = (n × m) >> s for every n below 2^32. Exact, unlike a 2^31
// reciprocal, so full-scale values keep full scale.
#include <cstdint>

struct QanEExactDivider {
    // Divisor 0 counts as 1.
    explicit QanEExactDivider(uint32_t divisor = 1) { Set(divisor); }

    void Set(uint32_t divisor)
    {
        m_Divisor = divisor ? divisor : 1;
        int32_t log2 = 0;
        while ((uint64_t{1} << log2) < m_Divisor)
            ++log2;
        m_Shift = 32 + log2;
        m_Multiplier = static_cast<uint64_t>((static_cast<unsigned __int128>(1) << m_Shift) / m_Divisor) + 1;
    }

    uint32_t Divide(uint32_t n) const
    {
        return static_cast<uint32_t>((static_cast<unsigned __int128>(n) * m_Multiplier) >> m_Shift);
    }

    uint32_t m_Divisor = 1;
    int32_t m_Shift = 32;
    uint64_t m_Multiplier = 0;
};
