#include "qanbasiclibs/qanz/core/QanZBitFlags.h"

#include <bit>
#include <cstring>
#include <new>

QanZBitFlags::QanZBitFlags(const QanZBitFlags& other)
{
    *this = other;
}

QanZBitFlags& QanZBitFlags::operator=(const QanZBitFlags& other)
{
    if (this == &other)
        return *this;
    Free();
    if (other.m_nBits > 0 && Alloc(other.m_nBits) == 0)
        std::memcpy(m_pWords, other.m_pWords, sizeof(uint32_t) * static_cast<size_t>(m_nWords));
    return *this;
}

int16_t QanZBitFlags::Alloc(int32_t bits)
{
    Free();
    if (bits <= 0)
        return kErrAlloc;
    const int32_t words = static_cast<int32_t>((static_cast<int64_t>(bits) + 31) / 32);
    m_pWords = new (std::nothrow) uint32_t[static_cast<size_t>(words)]();
    if (!m_pWords)
        return kErrAlloc;
    m_nBits = bits;
    m_nWords = words;
    return 0;
}

void QanZBitFlags::Free()
{
    delete[] m_pWords;
    m_pWords = nullptr;
    m_nBits = 0;
    m_nWords = 0;
}

int32_t QanZBitFlags::CountSet() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < m_nWords; ++i)
        n += std::popcount(m_pWords[i]);
    return n;
}

bool QanZBitFlags::IsEqual(const QanZBitFlags& other) const
{
    return m_nBits == other.m_nBits &&
           (m_nWords == 0 || std::memcmp(m_pWords, other.m_pWords, sizeof(uint32_t) * m_nWords) == 0);
}
