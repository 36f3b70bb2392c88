#include "qanbasiclibs/qanz/math/QanZFilterCircleAvg.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One column, rows two at a time and the odd last row on its own.
void RowDeltaC(const QanZFilterCircleAvgDisc& disc, const uint8_t* const* lines, int32_t* out, int32_t first,
               int32_t width)
{
    const int32_t n = disc.rowCount;
    for (int32_t x = first; x < width; ++x) {
        int32_t sum = 0;
        int32_t r = 0;
        for (; r + 1 < n; r += 2) {
            const uint8_t* a = lines[r - disc.radius];
            const uint8_t* b = lines[r + 1 - disc.radius];
            const int32_t wa = disc.halfWidth[r];
            const int32_t wb = disc.halfWidth[r + 1];
            sum += a[x + wa] - a[x - wa - 1] + b[x + wb] - b[x - wb - 1];
        }
        if (r < n) {
            const uint8_t* a = lines[r - disc.radius];
            const int32_t wa = disc.halfWidth[r];
            sum += a[x + wa] - a[x - wa - 1];
        }
        out[x] = sum;
    }
}

#if defined(__SSE2__)

// Rows whose 16-bit partial sums cannot overflow: 128 × 255 < 32768.
constexpr int32_t kRowsPerFlush = 128;

// Sixteen columns of deltas: 16-bit partial sums over up to 128 rows, flushed into
// four 32-bit accumulators.
struct Block16 {
    __m128i acc[4];
    __m128i partLo;
    __m128i partHi;
    int32_t rows;

    void Reset()
    {
        for (__m128i& a : acc)
            a = _mm_setzero_si128();
        partLo = _mm_setzero_si128();
        partHi = _mm_setzero_si128();
        rows = 0;
    }
    void Flush()
    {
        // Sign-extend each 16-bit lane into 32 bits.
        acc[0] = _mm_add_epi32(acc[0], _mm_srai_epi32(_mm_unpacklo_epi16(partLo, partLo), 16));
        acc[1] = _mm_add_epi32(acc[1], _mm_srai_epi32(_mm_unpackhi_epi16(partLo, partLo), 16));
        acc[2] = _mm_add_epi32(acc[2], _mm_srai_epi32(_mm_unpacklo_epi16(partHi, partHi), 16));
        acc[3] = _mm_add_epi32(acc[3], _mm_srai_epi32(_mm_unpackhi_epi16(partHi, partHi), 16));
        partLo = _mm_setzero_si128();
        partHi = _mm_setzero_si128();
        rows = 0;
    }
    void AddRow(const uint8_t* row, int32_t x, int32_t w)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i enter = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + w));
        const __m128i leave = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - w - 1));
        partLo = _mm_add_epi16(partLo,
                               _mm_sub_epi16(_mm_unpacklo_epi8(enter, zero), _mm_unpacklo_epi8(leave, zero)));
        partHi = _mm_add_epi16(partHi,
                               _mm_sub_epi16(_mm_unpackhi_epi8(enter, zero), _mm_unpackhi_epi8(leave, zero)));
        if (++rows == kRowsPerFlush)
            Flush();
    }
    void Store(int32_t* out)
    {
        Flush();
        for (int i = 0; i < 4; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), acc[i]);
    }
};

// Whole blocks of 16 columns from x = 1 while they fit in the line; returns the
// first column left for the one-column form, so that nothing is read or written
// past the line's margins.
int32_t RowDelta3SSE2(const QanZFilterCircleAvgDisc* discs, int32_t* const* out, int32_t count,
                      const uint8_t* const* lines, int32_t width)
{
    int32_t maxRadius = 0;
    for (int32_t k = 0; k < count; ++k)
        maxRadius = std::max(maxRadius, discs[k].radius);
    Block16 blocks[3];
    int32_t x = 1;
    for (; x + 16 <= width; x += 16) {
        for (int32_t k = 0; k < count; ++k)
            blocks[k].Reset();
        for (int32_t dy = -maxRadius; dy <= maxRadius; ++dy) {
            const uint8_t* row = lines[dy];
            for (int32_t k = 0; k < count; ++k) {
                const QanZFilterCircleAvgDisc& d = discs[k];
                if (dy < -d.radius || dy > d.radius)
                    continue;
                blocks[k].AddRow(row, x, d.halfWidth[dy + d.radius]);
            }
        }
        for (int32_t k = 0; k < count; ++k)
            blocks[k].Store(out[k] + x);
    }
    return x;
}

#endif

} // namespace

void QanZFilterCircleAvg::CalcRowDelta(const QanZFilterCircleAvgDisc& disc, const uint8_t* const* lines, int32_t* out,
                                       int32_t width)
{
#if defined(__SSE2__)
    int32_t* const outs[1] = {out};
    const int32_t first = RowDelta3SSE2(&disc, outs, 1, lines, width);
    RowDeltaC(disc, lines, out, first, width);
#else
    RowDeltaC(disc, lines, out, 1, width);
#endif
}

void QanZFilterCircleAvg::CalcRowDeltaC(const QanZFilterCircleAvgDisc& disc, const uint8_t* const* lines, int32_t* out,
                                        int32_t width)
{
    RowDeltaC(disc, lines, out, 1, width);
}

void QanZFilterCircleAvg3::CalcRowDelta3(const QanZFilterCircleAvgDisc discs[3], int32_t* const out[3],
                                         const uint8_t* const* lines, int32_t width)
{
#if defined(__SSE2__)
    const int32_t first = RowDelta3SSE2(discs, out, 3, lines, width);
    for (int32_t k = 0; k < 3; ++k)
        RowDeltaC(discs[k], lines, out[k], first, width);
#else
    CalcRowDelta3C(discs, out, lines, width);
#endif
}

void QanZFilterCircleAvg3::CalcRowDelta3C(const QanZFilterCircleAvgDisc discs[3], int32_t* const out[3],
                                          const uint8_t* const* lines, int32_t width)
{
    for (int32_t k = 0; k < 3; ++k)
        RowDeltaC(discs[k], lines, out[k], 1, width);
}
