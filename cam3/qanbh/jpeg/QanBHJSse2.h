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

// The last stage of an inverse DCT pass: outputs 0..7 from the even part
// (tmp0..tmp3) and the odd part (tmp4..tmp7).
inline void QanBHJInverseOutputs(__m128i* v, __m128i tmp0, __m128i tmp1, __m128i tmp2, __m128i tmp3, __m128i tmp4,
                                 __m128i tmp5, __m128i tmp6, __m128i tmp7)
{
    v[0] = _mm_add_epi32(tmp0, tmp7);
    v[1] = _mm_add_epi32(tmp1, tmp6);
    v[2] = _mm_add_epi32(tmp2, tmp5);
    v[3] = _mm_sub_epi32(tmp3, tmp4);
    v[4] = _mm_add_epi32(tmp3, tmp4);
    v[5] = _mm_sub_epi32(tmp2, tmp5);
    v[6] = _mm_sub_epi32(tmp1, tmp6);
    v[7] = _mm_sub_epi32(tmp0, tmp7);
}
