#include "qanbasiclibs/qanz/core/QanZBitFlags.h"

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
    int32_t n = 0;
    for (int32_t i = FindNext(0, true, -1); i >= 0 && i < Count; i = FindNext(i + 1, true, -1))
        ++n;
    return n;
}
