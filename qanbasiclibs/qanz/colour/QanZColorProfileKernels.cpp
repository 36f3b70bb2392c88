#include "qanbasiclibs/qanz/colour/QanZColorProfileKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QanZColorProfileKernels {

namespace {

int64_t Term(int32_t coefficient, uint16_t value, int32_t shift)
{
    const uint64_t magnitude = coefficient < 0 ? 0ull - static_cast<uint64_t>(static_cast<int64_t>(coefficient))
                                               : static_cast<uint64_t>(coefficient);
    const int64_t t = static_cast<int64_t>((magnitude * value) >> shift);
    return coefficient < 0 ? -t : t;
}

void MatrixScalar(const int32_t m[9], int32_t shift, const uint16_t* p, int64_t out[3])
{
    out[0] = Term(m[0], p[0], shift) + Term(m[1], p[1], shift) + Term(m[2], p[2], shift);
    out[1] = Dot(m + 3, p[0], p[1], p[2]) / (int64_t{1} << shift);
    out[2] = Term(m[6], p[0], shift) + Term(m[7], p[1], shift) + Term(m[8], p[2], shift);
}

#if defined(__SSE2__)
// Per row of coefficients: magnitudes in lanes 0 and 2 and 64-bit sign masks.
struct VectorRows {
    __m128i m_Abs[4];
    __m128i m_Sign[4];
};

uint32_t Magnitude(int32_t c)
{
    return c < 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c);
}

VectorRows MakeRows(const int32_t m[9])
{
    // Pairs of products: (B0, B1), (B2, R0), (R1, R2), (G0, G1), (G2, -).
    const int32_t pairs[5][2] = {{m[0], m[1]}, {m[2], m[6]}, {m[7], m[8]}, {m[3], m[4]}, {m[5], 0}};
    VectorRows rows;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t* pr = pairs[k];
        rows.m_Abs[k] = _mm_set_epi32(0, static_cast<int32_t>(Magnitude(pr[1])), 0,
                                      static_cast<int32_t>(Magnitude(pr[0])));
        rows.m_Sign[k] = _mm_set_epi32(pr[1] < 0 ? -1 : 0, pr[1] < 0 ? -1 : 0, pr[0] < 0 ? -1 : 0, pr[0] < 0 ? -1 : 0);
    }
    return rows;
}

__m128i Signed(__m128i v, __m128i sign)
{
    return _mm_sub_epi64(_mm_xor_si128(v, sign), sign);
}

int64_t Low64(__m128i v)
{
    return _mm_cvtsi128_si64(v);
}

int64_t High64(__m128i v)
{
    return _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v));
}

void MatrixVector(const VectorRows& rows, const int32_t m[9], int32_t shift, const uint16_t* p, int64_t out[3])
{
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i p01 = _mm_set_epi32(0, p[1], 0, p[0]);
    const __m128i p20 = _mm_set_epi32(0, p[0], 0, p[2]);
    const __m128i p12 = _mm_set_epi32(0, p[2], 0, p[1]);
    // Rows B and R: each product shifted on its own, then signed and summed.
    const __m128i a = Signed(_mm_srl_epi64(_mm_mul_epu32(rows.m_Abs[0], p01), count), rows.m_Sign[0]);
    const __m128i b = Signed(_mm_srl_epi64(_mm_mul_epu32(rows.m_Abs[1], p20), count), rows.m_Sign[1]);
    const __m128i c = Signed(_mm_srl_epi64(_mm_mul_epu32(rows.m_Abs[2], p12), count), rows.m_Sign[2]);
    const __m128i sum = _mm_add_epi64(_mm_add_epi64(_mm_unpacklo_epi64(a, c), _mm_unpackhi_epi64(a, c)), b);
    out[0] = Low64(sum);
    out[2] = High64(sum);
    // Row G: exact products summed, one truncation.
    const __m128i g01 = Signed(_mm_mul_epu32(rows.m_Abs[3], p01), rows.m_Sign[3]);
    const int64_t g2 = m[5] * static_cast<int64_t>(p[2]);
    out[1] = (Low64(g01) + High64(g01) + g2) / (int64_t{1} << shift);
}
#endif

int32_t Log2(int32_t v)
{
    int32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

} // namespace

void ClipKernelMatrix(const int32_t matrix[9], int32_t shift, const uint16_t* pixel, int64_t out[3], bool vector)
{
#if defined(__SSE2__)
    if (vector) {
        MatrixVector(MakeRows(matrix), matrix, shift, pixel, out);
        return;
    }
#else
    (void)vector;
#endif
    MatrixScalar(matrix, shift, pixel, out);
}

void ClipKernel(const QanZColorProfile::Cache& cache, uint16_t* line, int32_t stride, int32_t count, uint32_t row,
                int32_t column, const ClipSettings& clip, int32_t h, bool vector)
{
    const int32_t step = cache.m_OverStep;
    const int32_t scale = cache.m_OverScale;
    // The divisor 1024 / step is a power of two.
    const int32_t shift = 10 - Log2(step);
    const int32_t limit = h * step;
    const int32_t* d = QanZColorProfile::kDither[row & 3];
    const uint16_t* over[3] = {cache.m_OverTables[0].data(), cache.m_OverTables[1].data(),
                               cache.m_OverTables[2].data()};
    const uint16_t* final = cache.m_FinalTable.empty() ? nullptr : cache.m_FinalTable.data();
#if defined(__SSE2__)
    const VectorRows rows = MakeRows(cache.m_OutMatrixFixed);
#else
    vector = false;
#endif
    for (int32_t i = 0; i < count; ++i) {
        uint16_t* p = line + static_cast<size_t>(i) * stride;
        int64_t sums[3];
#if defined(__SSE2__)
        if (vector)
            MatrixVector(rows, cache.m_OutMatrixFixed, shift, p, sums);
        else
#endif
            MatrixScalar(cache.m_OutMatrixFixed, shift, p, sums);
        int32_t v[3] = {ToClipRange(sums[0]), ToClipRange(sums[1]), ToClipRange(sums[2])};
        clip.Apply(v, limit);
        const int32_t k = (column + i) & 3;
        for (int32_t c = 0; c < 3; ++c) {
            int32_t x = over[c][v[c] * scale + d[k]];
            if (final)
                x = final[x + cache.m_FinalDither[c][4 * (row & 3) + k]];
            p[c] = static_cast<uint16_t>(x);
        }
    }
}

} // namespace QanZColorProfileKernels
