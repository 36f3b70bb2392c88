#pragma once
// Small integer services used across the engine: tables of integer square
// roots, byte products and division by 255 rounded up; an angle in 1/65536
// degree with its table; reciprocal division; the factoring of a tile count;
// and two developer generators that print source text.
#include <cstdint>

// 180 degrees in the angle unit of QanZAtan2Deg65536 (1/65536 degree).
inline constexpr int32_t kQanZDeg65536Half = 11796480;

// Fills the three computed tables once; later calls return at once.
void QanZMathInitTables();
// floor(sqrt(i) + 1e-10) for i in 0 .. 65025.
const uint8_t* QanZSqrtTable();
// i x j for i, j in 0 .. 255, row i then column j.
const uint16_t* QanZProductTable();
// (i + 254) / 255 for i in 0 .. 65025.
const uint8_t* QanZDiv255Table();
// d moved toward s by g / 255 through the division table (a move of m x g /
// 255 rounded up, so that g = 255 reaches s); d when s = d.
uint8_t QanZLerp8(uint8_t s, uint8_t d, uint8_t g);
// (int)sqrt(n) in double precision.
int32_t QanZSqrtInt(int64_t n);
// atan2(y, x) in 1/65536 degree, -180 .. +180 degrees; the table for |x|, |y| < 256.
int32_t QanZAtan2Deg65536(int32_t y, int32_t x);

// a / d as the high half of a x ceil(2^32 / d): exact whenever a (d - 1) < 2^32,
// otherwise exact or one too large.
class QanZDivU {
public:
    explicit QanZDivU(uint32_t divisor = 1) { SetDivisor(divisor); }
    void SetDivisor(uint32_t divisor);
    uint32_t Div(uint32_t a) const
    {
        return m_Divisor == 1 ? a : static_cast<uint32_t>((uint64_t{a} * m_Reciprocal) >> 32);
    }
    // Checks Div against the true quotient: every a and d in 0 .. space (a) and
    // 1 .. space (d), then rounds random pairs; the verdict goes to the trace log.
    // True when no result was wrong beyond the one-too-large rule.
    static bool TestCode(int32_t space = 65535, int64_t rounds = 2147483647);

    uint32_t m_Divisor = 0;
    uint64_t m_Reciprocal = 0;
};

// The divisor pairs (j, n / j) of n for j up to sqrt(n), two values each into
// pairs; the pair count, or -10204 when capacity (in values) is full first.
int32_t QanZListDivisorPairs(int32_t n, int32_t* pairs, int32_t capacity);
// The split of at least c tiles (c .. 2c - 1) over two sizes whose smaller
// tile side is largest: *countA tiles along a, *countB along b.
void QanZFindTileDivision(int32_t a, int32_t b, int32_t c, int32_t* countA, int32_t* countB);
// Source text of a division template with constant cases 2 .. n, to stdout.
void QanZPrintDivFastTemplate(int32_t n);
// Source text of the angle table, to stdout, then a check of the angle function
// against the formula for |x|, |y| <= 255.
void QanZPrintAtan2Table();
