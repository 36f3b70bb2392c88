#include "cam3/qanbh/jpeg/QanBHJCoefReader.h"

#include <cstdlib>

#include <emmintrin.h>
#include <immintrin.h>

#include "cam3/qanbh/jpeg/QanBHJSse2.h"
#include "cam3/qanbh/jpeg/QanBHJAvx2.h"
#include "platform/Cpu.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

// sqrt(2) cos(k pi / 16) for k = 1..7 (1 for k = 0) as single-precision values.
const double kScale[8] = {1.0,
                          1.3870398998260498,
                          1.3065630197525024,
                          1.1758755445480347,
                          1.0,
                          0.78569495677948,
                          0.5411961078643799,
                          0.27589938044548035};

struct Method {
    QanZSemaphoreX lock;
    int32_t value = QanBHJFDCT::kStartupMethod;
};

Method& ProcessMethod()
{
    static Method method;
    return method;
}

// x times k / 4096, rounded half away from zero.
inline int32_t Mul(int32_t x, int32_t k)
{
    const int64_t a = x < 0 ? -static_cast<int64_t>(x) : x;
    const int32_t r = static_cast<int32_t>(((a * k >> 11) + 1) >> 1);
    return x < 0 ? -r : r;
}

// One AAN pass over eight values d[0], d[step], ..., d[7 step].
inline void Pass(int32_t* d, int32_t step)
{
    const int32_t t0 = d[0] + d[7 * step];
    const int32_t t7 = d[0] - d[7 * step];
    const int32_t t1 = d[step] + d[6 * step];
    const int32_t t6 = d[step] - d[6 * step];
    const int32_t t2 = d[2 * step] + d[5 * step];
    const int32_t t5 = d[2 * step] - d[5 * step];
    const int32_t t3 = d[3 * step] + d[4 * step];
    const int32_t t4 = d[3 * step] - d[4 * step];

    const int32_t t10 = t0 + t3;
    const int32_t t13 = t0 - t3;
    const int32_t t11 = t1 + t2;
    const int32_t t12 = t1 - t2;
    d[0] = t10 + t11;
    d[4 * step] = t10 - t11;
    const int32_t z1 = Mul(t12 + t13, 2896);
    d[2 * step] = t13 + z1;
    d[6 * step] = t13 - z1;

    const int32_t p10 = t4 + t5;
    const int32_t p11 = t5 + t6;
    const int32_t p12 = t6 + t7;
    const int32_t z5 = Mul(p10 - p12, 1567);
    const int32_t z2 = Mul(p10, 2216) + z5;
    const int32_t z4 = Mul(p12, 5351) + z5;
    const int32_t z3 = Mul(p11, 2896);
    const int32_t z11 = t7 + z3;
    const int32_t z13 = t7 - z3;
    d[5 * step] = z13 + z2;
    d[3 * step] = z13 - z2;
    d[step] = z11 + z4;
    d[7 * step] = z11 - z4;
}

void ForwardScalar(int32_t* block)
{
    for (int32_t r = 0; r < 8; ++r)
        Pass(block + r * 8, 1);
    for (int32_t c = 0; c < 8; ++c)
        Pass(block + c, 8);
}

void QuantizeScalar(const QanBHJFDCT& fdct, const int32_t* block, QANBHJCOEFBLOCK* out)
{
    if (fdct.m_Method == QanBHJFDCT::kMethodMultiply) {
        for (int32_t i = 0; i < 64; ++i)
            out->m_Coef[i] =
                static_cast<int16_t>(static_cast<int64_t>(block[i] / 128) * fdct.m_Multipliers[i] / 32768);
        return;
    }
    if (fdct.m_Method == QanBHJFDCT::kMethodDivide) {
        for (int32_t i = 0; i < 64; ++i) {
            const int64_t d = fdct.m_Divisors.m_Data[i];
            const int64_t f = block[i];
            const int64_t q = (8 * (f < 0 ? -f : f) + d / 2) / d;
            out->m_Coef[i] = static_cast<int16_t>(f < 0 ? -q : q);
        }
        return;
    }
    for (int32_t i = 0; i < 64; ++i)
        out->m_Coef[i] =
            static_cast<int16_t>(static_cast<int32_t>(block[i] * fdct.m_Reciprocals.m_Data[i] + 16384.5) - 16384);
}

void DownsampleScalar(int32_t* s, int32_t hr, int32_t vr, bool average)
{
    if (hr == 2 && vr == 2) {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c) {
                const int32_t* a = s + (2 * r) * 16 + 2 * c;
                s[r * 8 + c] = average ? (a[0] + a[1] + a[16] + a[17]) / 4 : a[0];
            }
    } else if (hr == 2 && vr == 1) {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c) {
                const int32_t* a = s + r * 16 + 2 * c;
                s[r * 8 + c] = average ? (a[0] + a[1]) / 2 : a[0];
            }
    } else if (hr == 1 && vr == 2) {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c) {
                const int32_t* a = s + (2 * r) * 8 + c;
                s[r * 8 + c] = average ? (a[0] + a[8]) / 2 : a[0];
            }
    }
}

// --- SSE2 twins ----------------------------------------------------------------------
// Each gives the scalar twin's values for every input whose scalar sums stay in
// 32 bits (the quantisers for every input at all): products are formed in 64
// bits as there, and truncations to 16 bits keep the low bits as the casts do.

// Lane by lane, the low 32 bits of (a k + bias) >> Shift, with a and k taken as
// unsigned and the product and the sum in 64 bits. kOdd holds the multipliers
// of lanes 1 and 3 in lanes 0 and 2 (for a constant, kOdd = kEven).
template <int Shift>
inline __m128i MulShiftU64(__m128i a, __m128i kEven, __m128i kOdd, __m128i bias)
{
    const __m128i even = _mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(a, kEven), bias), Shift);
    const __m128i odd = _mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), kOdd), bias), Shift);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(3, 1, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(3, 1, 2, 0)));
}

// Magnitude and sign mask (all ones for negative lanes); the magnitude of the
// most negative value is 2^31 taken as unsigned, as in 64-bit arithmetic.
inline __m128i Magnitude(__m128i x, __m128i* sign)
{
    *sign = _mm_srai_epi32(x, 31);
    return _mm_sub_epi32(_mm_xor_si128(x, *sign), *sign);
}

inline __m128i ApplySign(__m128i v, __m128i sign)
{
    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

// Mul on four lanes: (abs(x) k + 2048) >> 12 is ((abs(x) k >> 11) + 1) >> 1.
// Column-pass magnitudes times k pass 2^32, hence the 64-bit products.
template <int32_t K>
inline __m128i MulSse2(__m128i x)
{
    const __m128i k = _mm_set1_epi32(K);
    __m128i sign;
    const __m128i a = Magnitude(x, &sign);
    return ApplySign(MulShiftU64<12>(a, k, k, _mm_set_epi32(0, 2048, 0, 2048)), sign);
}

// Pass on eight registers: d[j] holds value j of four rows (or columns) at once.
[[gnu::always_inline]] inline void PassSse2(__m128i* d)
{
    const __m128i t0 = _mm_add_epi32(d[0], d[7]);
    const __m128i t7 = _mm_sub_epi32(d[0], d[7]);
    const __m128i t1 = _mm_add_epi32(d[1], d[6]);
    const __m128i t6 = _mm_sub_epi32(d[1], d[6]);
    const __m128i t2 = _mm_add_epi32(d[2], d[5]);
    const __m128i t5 = _mm_sub_epi32(d[2], d[5]);
    const __m128i t3 = _mm_add_epi32(d[3], d[4]);
    const __m128i t4 = _mm_sub_epi32(d[3], d[4]);

    const __m128i t10 = _mm_add_epi32(t0, t3);
    const __m128i t13 = _mm_sub_epi32(t0, t3);
    const __m128i t11 = _mm_add_epi32(t1, t2);
    const __m128i t12 = _mm_sub_epi32(t1, t2);
    d[0] = _mm_add_epi32(t10, t11);
    d[4] = _mm_sub_epi32(t10, t11);
    const __m128i z1 = MulSse2<2896>(_mm_add_epi32(t12, t13));
    d[2] = _mm_add_epi32(t13, z1);
    d[6] = _mm_sub_epi32(t13, z1);

    const __m128i p10 = _mm_add_epi32(t4, t5);
    const __m128i p11 = _mm_add_epi32(t5, t6);
    const __m128i p12 = _mm_add_epi32(t6, t7);
    const __m128i z5 = MulSse2<1567>(_mm_sub_epi32(p10, p12));
    const __m128i z2 = _mm_add_epi32(MulSse2<2216>(p10), z5);
    const __m128i z4 = _mm_add_epi32(MulSse2<5351>(p12), z5);
    const __m128i z3 = MulSse2<2896>(p11);
    const __m128i z11 = _mm_add_epi32(t7, z3);
    const __m128i z13 = _mm_sub_epi32(t7, z3);
    d[5] = _mm_add_epi32(z13, z2);
    d[3] = _mm_sub_epi32(z13, z2);
    d[1] = _mm_add_epi32(z11, z4);
    d[7] = _mm_sub_epi32(z11, z4);
}

inline __m128i Load4(const int32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store4(int32_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Pass over rows r0..r0 + 3: each register takes one column of the four rows.
[[gnu::always_inline]] inline void RowPassSse2(int32_t* rows)
{
    __m128i d[8] = {Load4(rows),      Load4(rows + 8),  Load4(rows + 16), Load4(rows + 24),
                    Load4(rows + 4),  Load4(rows + 12), Load4(rows + 20), Load4(rows + 28)};
    QanBHJTranspose4(d[0], d[1], d[2], d[3]);
    QanBHJTranspose4(d[4], d[5], d[6], d[7]);
    PassSse2(d);
    QanBHJTranspose4(d[0], d[1], d[2], d[3]);
    QanBHJTranspose4(d[4], d[5], d[6], d[7]);
    Store4(rows, d[0]);
    Store4(rows + 8, d[1]);
    Store4(rows + 16, d[2]);
    Store4(rows + 24, d[3]);
    Store4(rows + 4, d[4]);
    Store4(rows + 12, d[5]);
    Store4(rows + 20, d[6]);
    Store4(rows + 28, d[7]);
}

// Pass over four columns: register r takes row r of them.
[[gnu::always_inline]] inline void ColumnPassSse2(int32_t* columns)
{
    __m128i d[8] = {Load4(columns),      Load4(columns + 8),  Load4(columns + 16), Load4(columns + 24),
                    Load4(columns + 32), Load4(columns + 40), Load4(columns + 48), Load4(columns + 56)};
    PassSse2(d);
    for (int32_t r = 0; r < 8; ++r)
        Store4(columns + 8 * r, d[r]);
}

// Half a block at a time keeps eight registers of data, the most that sixteen
// registers hold beside the pass's own values.
void ForwardSse2(int32_t* block)
{
    RowPassSse2(block);
    RowPassSse2(block + 32);
    ColumnPassSse2(block);
    ColumnPassSse2(block + 4);
}

// Eight 32-bit lanes to 16 bits, keeping the low 16 bits as the scalar casts do.
inline void Store8x16(int16_t* p, __m128i lo, __m128i hi)
{
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(lo, hi));
}

// Lanes 2 and 3 of four 32-bit lanes as two doubles.
inline __m128d HighToDouble(__m128i v)
{
    return _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
}

// trunc(F / 128) x m / 32768 truncated is sign(F) ((abs(F) >> 7) m >> 15), as
// the multipliers are not negative.
inline __m128i QuantizeMultiply4(const int32_t* block, const int32_t* multipliers)
{
    __m128i sign;
    const __m128i a = _mm_srli_epi32(Magnitude(Load4(block), &sign), 7);
    const __m128i m = Load4(multipliers);
    return ApplySign(MulShiftU64<15>(a, m, _mm_srli_epi64(m, 32), _mm_setzero_si128()), sign);
}

// The integer division in double precision is exact: 8 abs(F) + d / 2 stays
// below 2^36, so the quotient's rounding error is below 2^-17 / d while a
// quotient that is not a whole number lies at least 1 / d below the next one.
// The divisors of a table (at least 1247) keep the quotient below 2^31.
inline __m128i QuantizeDivide4(const int32_t* block, const int32_t* divisors)
{
    const __m128d signBit = _mm_set1_pd(-0.0);
    const __m128d eight = _mm_set1_pd(8.0);
    const __m128i f = Load4(block);
    const __m128i sign = _mm_srai_epi32(f, 31);
    const __m128i d = Load4(divisors);
    const __m128i half = _mm_srli_epi32(d, 1);
    const __m128d n0 = _mm_add_pd(_mm_mul_pd(_mm_andnot_pd(signBit, _mm_cvtepi32_pd(f)), eight), _mm_cvtepi32_pd(half));
    const __m128d n1 = _mm_add_pd(_mm_mul_pd(_mm_andnot_pd(signBit, HighToDouble(f)), eight), HighToDouble(half));
    const __m128i q0 = _mm_cvttpd_epi32(_mm_div_pd(n0, _mm_cvtepi32_pd(d)));
    const __m128i q1 = _mm_cvttpd_epi32(_mm_div_pd(n1, HighToDouble(d)));
    return ApplySign(_mm_unpacklo_epi64(q0, q1), sign);
}

inline __m128i QuantizeFloat4(const int32_t* block, const double* reciprocals)
{
    const __m128d bias = _mm_set1_pd(16384.5);
    const __m128i f = Load4(block);
    const __m128d v0 = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(f), _mm_loadu_pd(reciprocals)), bias);
    const __m128d v1 = _mm_add_pd(_mm_mul_pd(HighToDouble(f), _mm_loadu_pd(reciprocals + 2)), bias);
    const __m128i q = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v0), _mm_cvttpd_epi32(v1));
    return _mm_sub_epi32(q, _mm_set1_epi32(16384));
}

void QuantizeSse2(const QanBHJFDCT& fdct, const int32_t* block, QANBHJCOEFBLOCK* out)
{
    if (fdct.m_Method == QanBHJFDCT::kMethodMultiply) {
        for (int32_t i = 0; i < 64; i += 8)
            Store8x16(out->m_Coef + i, QuantizeMultiply4(block + i, fdct.m_Multipliers + i),
                      QuantizeMultiply4(block + i + 4, fdct.m_Multipliers + i + 4));
        return;
    }
    if (fdct.m_Method == QanBHJFDCT::kMethodDivide) {
        const int32_t* d = fdct.m_Divisors.m_Data;
        for (int32_t i = 0; i < 64; i += 8)
            Store8x16(out->m_Coef + i, QuantizeDivide4(block + i, d + i), QuantizeDivide4(block + i + 4, d + i + 4));
        return;
    }
    const double* inv = fdct.m_Reciprocals.m_Data;
    for (int32_t i = 0; i < 64; i += 8)
        Store8x16(out->m_Coef + i, QuantizeFloat4(block + i, inv + i), QuantizeFloat4(block + i + 4, inv + i + 4));
}

// Signed division by 2^Shift truncating toward zero: negative lanes first gain
// 2^Shift - 1 (which cannot overflow them).
template <int Shift>
inline __m128i DivideTruncating(__m128i s)
{
    const __m128i bias = _mm_srli_epi32(_mm_srai_epi32(s, 31), 32 - Shift);
    return _mm_srai_epi32(_mm_add_epi32(s, bias), Shift);
}

// Lanes 0 and 2 of a then b, and lanes 1 and 3 of a then b.
inline void SplitPairs(__m128i a, __m128i b, __m128i* even, __m128i* odd)
{
    const __m128i sa = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i sb = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0));
    *even = _mm_unpacklo_epi64(sa, sb);
    *odd = _mm_unpackhi_epi64(sa, sb);
}

// Halves the width: output row r from input row r (vr 1) or rows 2r and 2r + 1
// (vr 2; the pick reads row 2r only). Every output row is written after its
// inputs are read, and in front of the inputs of the rows after it.
template <bool Average, int32_t Vr>
void HalveAcrossSse2(int32_t* s)
{
    constexpr int32_t kRowStep = Vr == 2 ? 32 : 16;
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t* a = s + r * kRowStep;
        __m128i v0 = Load4(a);
        __m128i v1 = Load4(a + 4);
        __m128i v2 = Load4(a + 8);
        __m128i v3 = Load4(a + 12);
        if constexpr (Average && Vr == 2) {
            v0 = _mm_add_epi32(v0, Load4(a + 16));
            v1 = _mm_add_epi32(v1, Load4(a + 20));
            v2 = _mm_add_epi32(v2, Load4(a + 24));
            v3 = _mm_add_epi32(v3, Load4(a + 28));
        }
        __m128i even0, odd0, even1, odd1;
        SplitPairs(v0, v1, &even0, &odd0);
        SplitPairs(v2, v3, &even1, &odd1);
        if constexpr (Average) {
            even0 = DivideTruncating<Vr>(_mm_add_epi32(even0, odd0));
            even1 = DivideTruncating<Vr>(_mm_add_epi32(even1, odd1));
        }
        Store4(s + r * 8, even0);
        Store4(s + r * 8 + 4, even1);
    }
}

// Halves the height: output row r from input rows 2r and 2r + 1 of 8.
template <bool Average>
void HalveDownSse2(int32_t* s)
{
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t* a = s + r * 16;
        __m128i v0 = Load4(a);
        __m128i v1 = Load4(a + 4);
        if constexpr (Average) {
            v0 = DivideTruncating<1>(_mm_add_epi32(v0, Load4(a + 8)));
            v1 = DivideTruncating<1>(_mm_add_epi32(v1, Load4(a + 12)));
        }
        Store4(s + r * 8, v0);
        Store4(s + r * 8 + 4, v1);
    }
}

void DownsampleSse2(int32_t* s, int32_t hr, int32_t vr, bool average)
{
    if (hr == 2 && vr == 2)
        average ? HalveAcrossSse2<true, 2>(s) : HalveAcrossSse2<false, 2>(s);
    else if (hr == 2 && vr == 1)
        average ? HalveAcrossSse2<true, 1>(s) : HalveAcrossSse2<false, 1>(s);
    else if (hr == 1 && vr == 2)
        average ? HalveDownSse2<true>(s) : HalveDownSse2<false>(s);
}

// --- AVX2 twins ----------------------------------------------------------------------
// Chosen at run time on processors that have AVX2: the transform works on whole
// rows of eight, and the floating-point quantiser converts four lanes at once.

// Mul on eight lanes. The odd lanes' results are shifted into the upper half of
// their 64-bit products instead of down and back up.
template <int32_t K>
__attribute__((target("avx2"))) inline __m256i MulAvx2(__m256i x)
{
    const __m256i k = _mm256_set1_epi32(K);
    const __m256i bias = _mm256_set1_epi64x(2048);
    const __m256i a = _mm256_abs_epi32(x);
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(a, k), bias), 12);
    const __m256i odd = _mm256_slli_epi64(_mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), k), bias), 20);
    // A zero lane stays zero, so the sign of x can be applied as it stands.
    return _mm256_sign_epi32(_mm256_blend_epi32(even, odd, 0xAA), x);
}

[[gnu::always_inline]] __attribute__((target("avx2"))) inline void PassAvx2(__m256i* d)
{
    const __m256i t0 = _mm256_add_epi32(d[0], d[7]);
    const __m256i t7 = _mm256_sub_epi32(d[0], d[7]);
    const __m256i t1 = _mm256_add_epi32(d[1], d[6]);
    const __m256i t6 = _mm256_sub_epi32(d[1], d[6]);
    const __m256i t2 = _mm256_add_epi32(d[2], d[5]);
    const __m256i t5 = _mm256_sub_epi32(d[2], d[5]);
    const __m256i t3 = _mm256_add_epi32(d[3], d[4]);
    const __m256i t4 = _mm256_sub_epi32(d[3], d[4]);

    const __m256i t10 = _mm256_add_epi32(t0, t3);
    const __m256i t13 = _mm256_sub_epi32(t0, t3);
    const __m256i t11 = _mm256_add_epi32(t1, t2);
    const __m256i t12 = _mm256_sub_epi32(t1, t2);
    d[0] = _mm256_add_epi32(t10, t11);
    d[4] = _mm256_sub_epi32(t10, t11);
    const __m256i z1 = MulAvx2<2896>(_mm256_add_epi32(t12, t13));
    d[2] = _mm256_add_epi32(t13, z1);
    d[6] = _mm256_sub_epi32(t13, z1);

    const __m256i p10 = _mm256_add_epi32(t4, t5);
    const __m256i p11 = _mm256_add_epi32(t5, t6);
    const __m256i p12 = _mm256_add_epi32(t6, t7);
    const __m256i z5 = MulAvx2<1567>(_mm256_sub_epi32(p10, p12));
    const __m256i z2 = _mm256_add_epi32(MulAvx2<2216>(p10), z5);
    const __m256i z4 = _mm256_add_epi32(MulAvx2<5351>(p12), z5);
    const __m256i z3 = MulAvx2<2896>(p11);
    const __m256i z11 = _mm256_add_epi32(t7, z3);
    const __m256i z13 = _mm256_sub_epi32(t7, z3);
    d[5] = _mm256_add_epi32(z13, z2);
    d[3] = _mm256_sub_epi32(z13, z2);
    d[1] = _mm256_add_epi32(z11, z4);
    d[7] = _mm256_sub_epi32(z11, z4);
}

__attribute__((target("avx2"))) void ForwardAvx2(int32_t* block)
{
    __m256i* rows = reinterpret_cast<__m256i*>(block);
    __m256i v[8] = {_mm256_loadu_si256(rows),     _mm256_loadu_si256(rows + 1), _mm256_loadu_si256(rows + 2),
                    _mm256_loadu_si256(rows + 3), _mm256_loadu_si256(rows + 4), _mm256_loadu_si256(rows + 5),
                    _mm256_loadu_si256(rows + 6), _mm256_loadu_si256(rows + 7)};
    // Rows as lanes, then columns as lanes.
    QanBHJTranspose8(v);
    PassAvx2(v);
    QanBHJTranspose8(v);
    PassAvx2(v);
    _mm256_storeu_si256(rows, v[0]);
    _mm256_storeu_si256(rows + 1, v[1]);
    _mm256_storeu_si256(rows + 2, v[2]);
    _mm256_storeu_si256(rows + 3, v[3]);
    _mm256_storeu_si256(rows + 4, v[4]);
    _mm256_storeu_si256(rows + 5, v[5]);
    _mm256_storeu_si256(rows + 6, v[6]);
    _mm256_storeu_si256(rows + 7, v[7]);
}

// Sixteen 32-bit lanes to 16 bits, keeping the low 16 bits as the scalar casts do.
__attribute__((target("avx2"))) inline void Store16x16(int16_t* p, __m256i lo, __m256i hi)
{
    lo = _mm256_srai_epi32(_mm256_slli_epi32(lo, 16), 16);
    hi = _mm256_srai_epi32(_mm256_slli_epi32(hi, 16), 16);
    // The 128-bit halves pack side by side; the permute puts them in order.
    const __m256i packed = _mm256_packs_epi32(lo, hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
}

__attribute__((target("avx2"))) inline __m256i QuantizeMultiply8(const int32_t* block, const int32_t* multipliers)
{
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(multipliers));
    const __m256i a = _mm256_srli_epi32(_mm256_abs_epi32(f), 7);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, m), 15);
    const __m256i odd = _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(m, 32)), 17);
    return _mm256_sign_epi32(_mm256_blend_epi32(even, odd, 0xAA), f);
}

// Exact for the reasons given at QuantizeDivide4.
__attribute__((target("avx2"))) inline __m256i QuantizeDivide8(const int32_t* block, const int32_t* divisors)
{
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d eight = _mm256_set1_pd(8.0);
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors));
    const __m256i half = _mm256_srli_epi32(d, 1);
    __m128i q[2];
    for (int32_t h = 0; h < 2; ++h) {
        const __m128i fh = h ? _mm256_extracti128_si256(f, 1) : _mm256_castsi256_si128(f);
        const __m128i dh = h ? _mm256_extracti128_si256(d, 1) : _mm256_castsi256_si128(d);
        const __m128i hh = h ? _mm256_extracti128_si256(half, 1) : _mm256_castsi256_si128(half);
        const __m256d n = _mm256_add_pd(_mm256_mul_pd(_mm256_andnot_pd(signBit, _mm256_cvtepi32_pd(fh)), eight),
                                        _mm256_cvtepi32_pd(hh));
        q[h] = _mm256_cvttpd_epi32(_mm256_div_pd(n, _mm256_cvtepi32_pd(dh)));
    }
    return _mm256_sign_epi32(_mm256_setr_m128i(q[0], q[1]), f);
}

__attribute__((target("avx2"))) inline __m256i QuantizeFloat8(const int32_t* block, const double* reciprocals)
{
    const __m256d bias = _mm256_set1_pd(16384.5);
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256d v0 =
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(f)), _mm256_loadu_pd(reciprocals)), bias);
    const __m256d v1 = _mm256_add_pd(
        _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(f, 1)), _mm256_loadu_pd(reciprocals + 4)), bias);
    const __m256i q = _mm256_setr_m128i(_mm256_cvttpd_epi32(v0), _mm256_cvttpd_epi32(v1));
    return _mm256_sub_epi32(q, _mm256_set1_epi32(16384));
}

__attribute__((target("avx2"))) void QuantizeAvx2(const QanBHJFDCT& fdct, const int32_t* block, QANBHJCOEFBLOCK* out)
{
    if (fdct.m_Method == QanBHJFDCT::kMethodMultiply) {
        for (int32_t i = 0; i < 64; i += 16)
            Store16x16(out->m_Coef + i, QuantizeMultiply8(block + i, fdct.m_Multipliers + i),
                       QuantizeMultiply8(block + i + 8, fdct.m_Multipliers + i + 8));
        return;
    }
    if (fdct.m_Method == QanBHJFDCT::kMethodDivide) {
        const int32_t* d = fdct.m_Divisors.m_Data;
        for (int32_t i = 0; i < 64; i += 16)
            Store16x16(out->m_Coef + i, QuantizeDivide8(block + i, d + i), QuantizeDivide8(block + i + 8, d + i + 8));
        return;
    }
    const double* inv = fdct.m_Reciprocals.m_Data;
    for (int32_t i = 0; i < 64; i += 16)
        Store16x16(out->m_Coef + i, QuantizeFloat8(block + i, inv + i), QuantizeFloat8(block + i + 8, inv + i + 8));
}

// The kernels to run: scalar, SSE2 or AVX2.
enum class Kernels { kScalar, kSse2, kAvx2 };

Kernels ChosenKernels()
{
    static const bool avx2 = platform::hasAvx2();
    if (!QanBHJFDCT::s_bUseVectorKernels.load(std::memory_order_relaxed))
        return Kernels::kScalar;
    return avx2 && QanBHJFDCT::s_bUseAvx2.load(std::memory_order_relaxed) ? Kernels::kAvx2 : Kernels::kSse2;
}

} // namespace

// --- QanBHJFDCT --------------------------------------------------------------------------

std::atomic<bool> QanBHJFDCT::s_bUseVectorKernels{true};
std::atomic<bool> QanBHJFDCT::s_bUseAvx2{true};

QanBHJFDCT::QanBHJFDCT()
{
    m_Method = GetMethod();
}

void QanBHJFDCT::SetMethod(int32_t method)
{
    Method& m = ProcessMethod();
    QanZSemaphoreX::ScopedExLock lock(&m.lock, QANZ_HERE);
    m.value = method;
}

int32_t QanBHJFDCT::GetMethod()
{
    Method& m = ProcessMethod();
    QanZSemaphoreX::ScopedExLock lock(&m.lock, QANZ_HERE);
    return m.value;
}

bool QanBHJFDCT::SetQuantTable(const int16_t* entries)
{
    // Entries below 1 would divide by zero; they quantise as 1.
    int32_t table[64];
    for (int32_t i = 0; i < 64; ++i)
        table[i] = entries[i] < 1 ? 1 : entries[i];
    if (m_Method == kMethodMultiply) {
        for (int32_t i = 0; i < 64; ++i) {
            const double ss = kScale[i >> 3] * kScale[i & 7];
            m_Multipliers[i] = static_cast<int32_t>(16384.0 / (table[i] * ss * 8.0));
        }
        return true;
    }
    if (m_Method == kMethodDivide) {
        if (!m_Divisors.m_Data && !m_Divisors.Alloc(64, true))
            return false;
        for (int32_t i = 0; i < 64; ++i) {
            const double ss = kScale[i >> 3] * kScale[i & 7];
            m_Divisors.m_Data[i] = static_cast<int32_t>(table[i] * ss * 16384.0 + 0.5);
        }
        return true;
    }
    // The floating-point method also serves values that are never set.
    if (!m_Reciprocals.m_Data && !m_Reciprocals.Alloc(64, true))
        return false;
    for (int32_t i = 0; i < 64; ++i) {
        const double ss = kScale[i >> 3] * kScale[i & 7];
        m_Reciprocals.m_Data[i] = 1.0 / (table[i] * ss * 2048.0);
    }
    return true;
}

void QanBHJFDCT::Forward(int32_t* block)
{
    switch (ChosenKernels()) {
    case Kernels::kAvx2:
        ForwardAvx2(block);
        break;
    case Kernels::kSse2:
        ForwardSse2(block);
        break;
    case Kernels::kScalar:
        ForwardScalar(block);
        break;
    }
}

void QanBHJFDCT::Quantize(const int32_t* block, QANBHJCOEFBLOCK* out) const
{
    switch (ChosenKernels()) {
    case Kernels::kAvx2:
        QuantizeAvx2(*this, block, out);
        break;
    case Kernels::kSse2:
        QuantizeSse2(*this, block, out);
        break;
    case Kernels::kScalar:
        QuantizeScalar(*this, block, out);
        break;
    }
}

// --- QanBHJCoefReader -----------------------------------------------------------------------

QanBHJCoefReader::QanBHJCoefReader(QanBHJFrameInfo* frame, QanBHJImageReader* reader, int32_t downsampleMode)
    : m_pFrame(frame), m_pGeometry(&frame->m_Geometry), m_pReader(reader), m_DownsampleMode(downsampleMode)
{
    for (int32_t i = 0; i < frame->m_ComponentCount && i < kJpegMaxComponents; ++i) {
        const int32_t t = frame->m_Components[i].m_QuantTable;
        if (t < 0 || t >= kJpegMaxTables || !m_FDCT[i].SetQuantTable(frame->m_QuantTables[t]))
            m_bTablesReady = false;
    }
}

QANBHJCOEFBLOCK* QanBHJCoefReader::GetBlock(QANBHJCOEFBLOCK* out, int32_t column, int32_t row, int32_t component)
{
    return ComputeBlock(m_pReader, out, column, row, component);
}

QANBHJCOEFBLOCK* QanBHJCoefReader::ComputeBlock(QanBHJImageReader* reader, QANBHJCOEFBLOCK* out, int32_t column,
                                                int32_t row, int32_t component)
{
    if (component < 0 || component >= kJpegMaxComponents)
        return nullptr;
    const int32_t hr = m_pFrame->m_Components[component].m_HRatio;
    const int32_t vr = m_pFrame->m_Components[component].m_VRatio;
    if (hr < 1 || hr > 2 || vr < 1 || vr > 2)
        return nullptr;
    int32_t samples[256];
    reader->ReadBlock(column * hr * 8, row * vr * 8, hr * 8, vr * 8, component, samples);
    if (hr > 1 || vr > 1)
        Downsample(samples, hr, vr);
    QanBHJFDCT::Forward(samples);
    m_FDCT[component].Quantize(samples, out);
    return out;
}

QANBHJCOEFBLOCK* QanBHJCoefReader::GetMCUBlock(QANBHJCOEFBLOCK* out, int32_t component, int32_t mcu, int32_t k)
{
    const int32_t h = m_pGeometry->m_H[component];
    const int32_t v = m_pGeometry->m_V[component];
    const int32_t w = m_pGeometry->m_MCUsAcross;
    const int32_t column = k % h + h * (mcu % w);
    const int32_t row = k / h + (mcu / w) * v;
    return GetBlock(out, column, row, component);
}

void QanBHJCoefReader::Downsample(int32_t* s, int32_t hr, int32_t vr) const
{
    // Divisions truncate toward zero (the samples are signed). The output is
    // written in place in front of what it still reads.
    const bool average = m_DownsampleMode == kDownsampleAverage;
    if (ChosenKernels() != Kernels::kScalar)
        DownsampleSse2(s, hr, vr, average);
    else
        DownsampleScalar(s, hr, vr, average);
}
