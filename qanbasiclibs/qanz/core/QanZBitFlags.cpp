#include "qanbasiclibs/qanz/core/QanZBitFlags.h"

#include <bit>
#include <cstring>
#include <new>

QanZBitFlags::QanZBitFlags(const QanZBitFlags& other)
{
    *this = other;
}

// A copy always owns its words, whoever owned the source's.
QanZBitFlags& QanZBitFlags::operator=(const QanZBitFlags& other)
{
    if (this == &other)
        return *this;
    Free();
    if (other.Count > 0 && other.Bits && Alloc(other.Count) == 0) {
        const int32_t words = Words < other.Words ? Words : other.Words;
        std::memcpy(Bits, other.Bits, sizeof(uint32_t) * static_cast<size_t>(words));
    }
    return *this;
}

int16_t QanZBitFlags::Alloc(int32_t bits)
{
    Free();
    if (bits <= 0)
        return kErrAlloc;
    const int32_t words = static_cast<int32_t>((static_cast<int64_t>(bits) + 31) / 32);
    Bits = new (std::nothrow) uint32_t[static_cast<size_t>(words)]();
    if (!Bits)
        return kErrAlloc;
    m_bOwned = true;
    Count = bits;
    Words = words;
    return 0;
}

void QanZBitFlags::Free()
{
    if (m_bOwned)
        delete[] Bits;
    Bits = nullptr;
    m_bOwned = false;
    Count = 0;
    Words = 0;
}

int32_t QanZBitFlags::FindNext(int32_t start, bool wantSet, int32_t last) const
{
    int32_t count = Count;
    int32_t words = Words;
    if (last >= 0 && last < count) {
        count = last + 1;
        words = (last + 32) / 32;
    }
    if (start < 0 || start >= count || !Bits)
        return -1;
    int32_t word = start / 32;
    int32_t bit = start % 32;
    for (; word < words; ++word, bit = 0) {
        const uint32_t w = wantSet ? Bits[word] : ~Bits[word];
        if (w == 0)
            continue;
        for (; bit < 32; ++bit) {
            if (w & (1u << bit)) {
                const int32_t index = word * 32 + bit;
                return index < count ? index : -1;
            }
        }
    }
    return -1;
}

int32_t QanZBitFlags::CountSet() const
{
    if (Count <= 0)
        return -1;
    if (!Bits)
        return 0;
    int32_t n = 0;
    const int32_t whole = Count / 32 < Words ? Count / 32 : Words;
    for (int32_t i = 0; i < whole; ++i)
        n += std::popcount(Bits[i]);
    if (whole < Words && Count % 32)
        n += std::popcount(Bits[whole] & ((1u << (Count % 32)) - 1));
    return n;
}

bool QanZBitFlags::IsEqual(const QanZBitFlags& other) const
{
    if (Count != other.Count)
        return false;
    for (int32_t i = 0; i < Count; ++i)
        if (Get(i) != other.Get(i))
            return false;
    return true;
}
