#include "qanbasiclibs/qanz/math/QanZQuickSort.h"

#include <algorithm>
#include <cstddef>

#include "qanbasiclibs/qanz/core/QanZProgress.h"

namespace {

// Ranges of at most this many records are ordered by selection sort.
constexpr int64_t kShortRun = 8;
// Pending ranges; the smaller part is always taken first, so depth stays below
// log2 of the count (31 for a 32-bit count).
constexpr int kStackDepth = 62;

void SwapRecords(unsigned char* a, unsigned char* b, int64_t size)
{
    if (a != b)
        std::swap_ranges(a, a + size, b);
}

} // namespace

int32_t QanZQuickSort::Compare(const void*, const void*)
{
    return 0;
}

int16_t QanZQuickSort::QuickSort(void* block, int32_t count, int32_t size, QanZProgress* progress)
{
    if (!block || size < 1 || count < 2)
        return -1;

    // Offsets in bytes from the block start, kept signed so that no scan ever forms
    // a pointer outside the block.
    unsigned char* const base = static_cast<unsigned char*>(block);
    const int64_t w = size;
    auto at = [base](int64_t off) { return base + off; };
    auto cmp = [&](int64_t a, int64_t b) { return Compare(at(a), at(b)); };
    auto cancelled = [progress]() { return progress && progress->IsCancelled(); };

    int64_t loStack[kStackDepth];
    int64_t hiStack[kStackDepth];
    int sp = 0;

    int64_t lo = 0;
    int64_t hi = w * (static_cast<int64_t>(count) - 1);

    for (;;) {
        if (cancelled())
            return 1;
        const int64_t n = (hi - lo) / w + 1;
        if (n <= kShortRun) {
            // Selection sort: the greatest record goes to the end; a later record
            // displaces the current greatest only when it sorts strictly after it.
            int64_t h = hi;
            while (h > lo) {
                int64_t greatest = lo;
                for (int64_t p = lo + w; p <= h; p += w) {
                    if (cancelled())
                        return 1;
                    if (cmp(p, greatest) > 0)
                        greatest = p;
                }
                SwapRecords(at(greatest), at(h), w);
                h -= w;
            }
        } else {
            int64_t mid = lo + (n / 2) * w;
            // Median of three into lo <= mid <= hi.
            if (cmp(lo, mid) > 0)
                SwapRecords(at(lo), at(mid), w);
            if (cmp(lo, hi) > 0)
                SwapRecords(at(lo), at(hi), w);
            if (cmp(mid, hi) > 0)
                SwapRecords(at(mid), at(hi), w);

            int64_t loguy = lo;
            int64_t higuy = hi;
            for (;;) {
                if (mid > loguy) {
                    do {
                        if (cancelled())
                            return 1;
                        loguy += w;
                    } while (loguy < mid && cmp(loguy, mid) <= 0);
                }
                if (mid <= loguy) {
                    do {
                        if (cancelled())
                            return 1;
                        loguy += w;
                    } while (loguy <= hi && cmp(loguy, mid) <= 0);
                }
                do {
                    if (cancelled())
                        return 1;
                    higuy -= w;
                } while (higuy > mid && cmp(higuy, mid) > 0);
                if (higuy < loguy)
                    break;
                SwapRecords(at(loguy), at(higuy), w);
                // The pivot moves with its record.
                if (mid == higuy)
                    mid = loguy;
            }

            // Step over the records equal to the pivot.
            higuy += w;
            if (mid < higuy) {
                do {
                    if (cancelled())
                        return 1;
                    higuy -= w;
                } while (higuy > mid && cmp(higuy, mid) == 0);
            }
            if (mid >= higuy) {
                do {
                    if (cancelled())
                        return 1;
                    higuy -= w;
                } while (higuy > lo && cmp(higuy, mid) == 0);
            }

            // Continue with the smaller part; the larger one waits on the stack.
            if (higuy - lo >= hi - loguy) {
                if (lo < higuy) {
                    loStack[sp] = lo;
                    hiStack[sp] = higuy;
                    ++sp;
                }
                if (loguy < hi) {
                    lo = loguy;
                    continue;
                }
            } else {
                if (loguy < hi) {
                    loStack[sp] = loguy;
                    hiStack[sp] = hi;
                    ++sp;
                }
                if (lo < higuy) {
                    hi = higuy;
                    continue;
                }
            }
        }

        if (sp == 0)
            return 0;
        --sp;
        lo = loStack[sp];
        hi = hiStack[sp];
    }
}
