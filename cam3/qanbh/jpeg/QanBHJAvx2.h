#pragma once
// AVX2 helpers shared by the forward and inverse DCTs; callers choose them at run
// time, so every helper carries its own target.
#include <immintrin.h>

// Transposes the 8×8 block of 32-bit lanes held in eight registers (rows
// become columns), so one pass routine serves columns and rows.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void QanBHJTranspose8(__m256i* v)
{
    const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(v[4], v[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(v[4], v[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(v[6], v[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(v[6], v[7]);
    // u_j holds column j (low half) and j + 4 (high half) of rows 0..3, w_j the
    // same of rows 4..7.
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i w0 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i w1 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i w2 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i w3 = _mm256_unpackhi_epi64(t5, t7);
    v[0] = _mm256_permute2x128_si256(u0, w0, 0x20);
    v[1] = _mm256_permute2x128_si256(u1, w1, 0x20);
    v[2] = _mm256_permute2x128_si256(u2, w2, 0x20);
    v[3] = _mm256_permute2x128_si256(u3, w3, 0x20);
    v[4] = _mm256_permute2x128_si256(u0, w0, 0x31);
    v[5] = _mm256_permute2x128_si256(u1, w1, 0x31);
    v[6] = _mm256_permute2x128_si256(u2, w2, 0x31);
    v[7] = _mm256_permute2x128_si256(u3, w3, 0x31);
}
