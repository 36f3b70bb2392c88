#include "qanbasiclibs/qanz/core/QanZBitArray.h"

#include <cstdlib>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

int32_t WordsFor(int32_t bits)
{
    return static_cast<int32_t>((static_cast<int64_t>(bits) + 31) / 32);
}

} // namespace

int16_t QanZBitArray::Resize(int32_t n)
{
    if (n <= 0)
        return kErrVmSetup;
    Free();
    const int32_t words = WordsFor(n);
    m_pWords = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(words), sizeof(uint32_t)));
    if (!m_pWords)
        return kErrVmSetup;
    m_BitCount = n;
    m_WordCount = words;
    return 0;
}

int16_t QanZBitArray::SetSize(int32_t n)
{
    if (n < 0)
        return kErrVmSetup;
    const int32_t words = WordsFor(n);
    if (words > m_WordCount) {
        auto* fresh = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(words), sizeof(uint32_t)));
        if (!fresh)
            return kErrVmSetup;
        if (m_WordCount > 0)
            std::memcpy(fresh, m_pWords, static_cast<size_t>(m_WordCount) * sizeof(uint32_t));
        std::free(m_pWords);
        m_pWords = fresh;
    } else if (n < m_BitCount) {
        // Bits cut off must not come back set when the array grows again.
        if ((n & 31) != 0)
            m_pWords[n >> 5] &= (1u << (n & 31)) - 1;
        for (int32_t w = words; w < m_WordCount; ++w)
            m_pWords[w] = 0;
    }
    m_BitCount = n;
    m_WordCount = words;
    return 0;
}

void QanZBitArray::Free()
{
    std::free(m_pWords);
    m_pWords = nullptr;
    m_BitCount = 0;
    m_WordCount = 0;
}

int32_t QanZBitArray::Find(int32_t from, bool set, int32_t last) const
{
    if (from < 0 || from >= m_BitCount)
        return -1;
    if (last < 0 || last >= m_BitCount)
        last = m_BitCount - 1;
    if (last < from)
        return -1;
    int32_t word = from >> 5;
    const int32_t lastWord = last >> 5;
    // Invert the words when looking for a clear bit, so both searches look for a 1.
    const uint32_t flip = set ? 0u : ~0u;
    uint32_t bits = (m_pWords[word] ^ flip) & (~0u << (from & 31));
    for (;;) {
        if (bits != 0) {
            const int32_t i = (word << 5) + __builtin_ctz(bits);
            return i <= last ? i : -1;
        }
        if (++word > lastWord)
            return -1;
        bits = m_pWords[word] ^ flip;
    }
}
