#pragma once
// SSE2 helpers shared by the inverse DCTs of the general and fast decoders.
#include <emmintrin.h>

// Transposes the 4×4 block of 32-bit lanes held in four registers (rows become
// columns), so one pass routine serves columns and rows.
inline void QanBHJTranspose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    const __m128i t0 = _mm_unpacklo_epi32(a, b);
    const __m128i t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b);
    const __m128i t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}
