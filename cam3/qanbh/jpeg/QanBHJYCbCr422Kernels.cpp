// Kernels of the fast decoder: the sparse inverse DCT of each coefficient zone,
// and the colour kernels that turn one MCU's sample blocks into pixels, scaled by
// 1, 1/2, 1/4 or 1/8, as 24-bit B, G, R rows or as 32-bit B, G, R, 255 pixels in
// the blocks of a TCCB. One template per sampling rule serves both pixel forms.
#include <algorithm>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJSse2.h"
#include "cam3/qanbh/jpeg/QanBHJYCbCr422Decoder.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

namespace {

using Decoder = QanBHJYCbCr422Decoder;

// --- Sparse inverse DCT ------------------------------------------------------------

// z arithmetically shifted right by 4, times n (n / 16 stands for the constant).
inline int32_t M(int32_t z, int32_t n)
{
    return (z >> 4) * n;
}

// Dequantised inputs of valid streams stay well below 2^20; corrupt ones are
// held here so that no sum can overflow.
inline int32_t Dequantise(int16_t coef, int32_t multiplier)
{
    const int64_t d = static_cast<int64_t>(coef) * multiplier;
    return static_cast<int32_t>(std::clamp<int64_t>(d, -(1 << 21), 1 << 21));
}

// The 8-point transform of one column or row; N is the zone (values past it are 0).
template <int N>
inline void Transform(const int32_t* in, int32_t step, int32_t* out, int32_t outStep)
{
    const int32_t d0 = in[0];
    const int32_t d1 = N > 1 ? in[step] : 0;
    const int32_t d2 = N > 2 ? in[2 * step] : 0;
    const int32_t d3 = N > 3 ? in[3 * step] : 0;
    const int32_t d4 = N > 4 ? in[4 * step] : 0;
    const int32_t d5 = N > 5 ? in[5 * step] : 0;
    const int32_t d6 = N > 6 ? in[6 * step] : 0;
    const int32_t d7 = N > 7 ? in[7 * step] : 0;

    const int32_t tmp10 = d0 + d4;
    const int32_t tmp11 = d0 - d4;
    const int32_t tmp13 = d2 + d6;
    int32_t tmp12 = 0;
    if constexpr (N == 8)
        tmp12 = M(d2 - d6, 22) - (d2 + d6);
    else if constexpr (N > 2)
        tmp12 = M(d2, 6);
    const int32_t tmp0 = tmp10 + tmp13;
    const int32_t tmp3 = tmp10 - tmp13;
    const int32_t tmp1 = tmp11 + tmp12;
    const int32_t tmp2 = tmp11 - tmp12;

    const int32_t z13 = d5 + d3;
    const int32_t z10 = d5 - d3;
    const int32_t z11 = d1 + d7;
    const int32_t z12 = d1 - d7;
    const int32_t tmp7 = z11 + z13;
    const int32_t z5 = M(z10 + z12, 29);
    const int32_t tmp6 = (z5 - M(z10, 41)) - tmp7;
    const int32_t tmp5 = M(z11 - z13, 22) - tmp6;
    const int32_t tmp4 = (M(z12, 17) - z5) + tmp5;

    out[0] = tmp0 + tmp7;
    out[outStep] = tmp1 + tmp6;
    out[2 * outStep] = tmp2 + tmp5;
    out[3 * outStep] = tmp3 - tmp4;
    out[4 * outStep] = tmp3 + tmp4;
    out[5 * outStep] = tmp2 - tmp5;
    out[6 * outStep] = tmp1 - tmp6;
    out[7 * outStep] = tmp0 - tmp7;
}

template <int N>
void InverseDCTZone(const int32_t* table, const int16_t* coef, int16_t* out)
{
    // Work area: 8 rows of N columns.
    int32_t work[8 * N];
    for (int32_t c = 0; c < N; ++c) {
        bool acZero = true;
        for (int32_t k = 1; k < N; ++k)
            acZero = acZero && coef[k * 8 + c] == 0;
        if (acZero) {
            const int32_t d0 = Dequantise(coef[c], table[c]);
            for (int32_t r = 0; r < 8; ++r)
                work[r * N + c] = d0;
            continue;
        }
        int32_t d[8] = {};
        for (int32_t k = 0; k < N; ++k)
            d[k] = Dequantise(coef[k * 8 + c], table[k * 8 + c]);
        Transform<N>(d, 1, work + c, N);
    }
    for (int32_t r = 0; r < 8; ++r) {
        int32_t row[8];
        Transform<N>(work + r * N, 1, row, 1);
        // Samples of corrupt data saturate to 16 bits.
        for (int32_t c = 0; c < 8; ++c)
            out[r * 8 + c] = static_cast<int16_t>(std::clamp(row[c] >> 8, -32768, 32767));
    }
}

// --- The zone 8 transform with SSE2 ---------------------------------------------------

// (z >> 4) n for the constants of the transform, as shifts and adds.
template <int32_t Nc>
inline __m128i MSse2(__m128i z)
{
    const __m128i t = _mm_srai_epi32(z, 4);
    if constexpr (Nc == 22)
        return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(t, 4), _mm_slli_epi32(t, 2)), _mm_slli_epi32(t, 1));
    else if constexpr (Nc == 6)
        return _mm_add_epi32(_mm_slli_epi32(t, 2), _mm_slli_epi32(t, 1));
    else if constexpr (Nc == 29)
        return _mm_sub_epi32(_mm_sub_epi32(_mm_slli_epi32(t, 5), _mm_slli_epi32(t, 1)), t);
    else if constexpr (Nc == 17)
        return _mm_add_epi32(_mm_slli_epi32(t, 4), t);
    else
        return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(t, 5), _mm_slli_epi32(t, 3)), t);
}

// N: the zone; values past it are zero, and zones below 8 take their own
// even-part product.
template <int N>
inline void TransformSse2(__m128i* v)
{
    const __m128i tmp10 = _mm_add_epi32(v[0], v[4]);
    const __m128i tmp11 = _mm_sub_epi32(v[0], v[4]);
    const __m128i tmp13 = _mm_add_epi32(v[2], v[6]);
    __m128i tmp12;
    if constexpr (N == 8)
        tmp12 = _mm_sub_epi32(MSse2<22>(_mm_sub_epi32(v[2], v[6])), tmp13);
    else if constexpr (N > 2)
        tmp12 = MSse2<6>(v[2]);
    else
        tmp12 = _mm_setzero_si128();
    const __m128i tmp0 = _mm_add_epi32(tmp10, tmp13);
    const __m128i tmp3 = _mm_sub_epi32(tmp10, tmp13);
    const __m128i tmp1 = _mm_add_epi32(tmp11, tmp12);
    const __m128i tmp2 = _mm_sub_epi32(tmp11, tmp12);

    const __m128i z13 = _mm_add_epi32(v[5], v[3]);
    const __m128i z10 = _mm_sub_epi32(v[5], v[3]);
    const __m128i z11 = _mm_add_epi32(v[1], v[7]);
    const __m128i z12 = _mm_sub_epi32(v[1], v[7]);
    const __m128i tmp7 = _mm_add_epi32(z11, z13);
    const __m128i z5 = MSse2<29>(_mm_add_epi32(z10, z12));
    const __m128i tmp6 = _mm_sub_epi32(_mm_sub_epi32(z5, MSse2<41>(z10)), tmp7);
    const __m128i tmp5 = _mm_sub_epi32(MSse2<22>(_mm_sub_epi32(z11, z13)), tmp6);
    const __m128i tmp4 = _mm_add_epi32(_mm_sub_epi32(MSse2<17>(z12), z5), tmp5);

    QanBHJInverseOutputs(v, tmp0, tmp1, tmp2, tmp3, tmp4, tmp5, tmp6, tmp7);
}

inline __m128i ClampInput(__m128i x)
{
    const __m128i high = _mm_set1_epi32(1 << 21);
    const __m128i low = _mm_set1_epi32(-(1 << 21));
    const __m128i over = _mm_cmpgt_epi32(x, high);
    x = _mm_or_si128(_mm_and_si128(over, high), _mm_andnot_si128(over, x));
    const __m128i under = _mm_cmplt_epi32(x, low);
    return _mm_or_si128(_mm_and_si128(under, low), _mm_andnot_si128(under, x));
}

// --- Sampling rules ------------------------------------------------------------------

template <uint32_t L>
struct LayoutInfo;
template <>
struct LayoutInfo<Decoder::YCCLAYOUT_H2V1> {
    static constexpr int32_t kWidth = 16, kHeight = 8, kLuma = 2;
};
template <>
struct LayoutInfo<Decoder::YCCLAYOUT_H1V2> {
    static constexpr int32_t kWidth = 8, kHeight = 16, kLuma = 2;
};
template <>
struct LayoutInfo<Decoder::YCCLAYOUT_H2V2> {
    static constexpr int32_t kWidth = 16, kHeight = 16, kLuma = 4;
};
template <>
struct LayoutInfo<Decoder::YCCLAYOUT_H1V1> {
    static constexpr int32_t kWidth = 8, kHeight = 8, kLuma = 1;
};
template <>
struct LayoutInfo<Decoder::YCCLAYOUT_GRAY> {
    static constexpr int32_t kWidth = 8, kHeight = 8, kLuma = 1;
};

// Luma sample P(u, v) of the MCU.
template <uint32_t L>
inline int32_t P(const Decoder* d, int32_t u, int32_t v)
{
    int32_t block = 0;
    if constexpr (L == Decoder::YCCLAYOUT_H2V1)
        block = u >> 3;
    else if constexpr (L == Decoder::YCCLAYOUT_H1V2)
        block = v >> 3;
    else if constexpr (L == Decoder::YCCLAYOUT_H2V2)
        block = ((v >> 3) << 1) + (u >> 3);
    return d->m_Sample[block][((v & 7) << 3) + (u & 7)];
}

// Chroma sample C(u, v) of plane 0 (Cb) or 1 (Cr).
template <uint32_t L>
inline int32_t C(const Decoder* d, int32_t plane, int32_t u, int32_t v)
{
    return d->m_Sample[LayoutInfo<L>::kLuma + plane][(v << 3) + u];
}

template <uint32_t L, int S>
inline int32_t Luma(const Decoder* d, int32_t i, int32_t j)
{
    if constexpr (S == 1)
        return P<L>(d, i, j);
    else if constexpr (S == 2)
        return (P<L>(d, 2 * i, 2 * j) + P<L>(d, 2 * i + 1, 2 * j) + P<L>(d, 2 * i, 2 * j + 1) +
                P<L>(d, 2 * i + 1, 2 * j + 1)) >>
               2;
    else {
        // The top two rows of each four-row group only.
        int32_t sum = 0;
        for (int32_t b = 0; b < 2; ++b)
            for (int32_t a = 0; a < 4; ++a)
                sum += P<L>(d, 4 * i + a, 4 * j + b);
        return sum >> 3;
    }
}

template <uint32_t L, int S>
inline int32_t Chroma(const Decoder* d, int32_t plane, int32_t i, int32_t j)
{
    constexpr uint32_t H2V1 = Decoder::YCCLAYOUT_H2V1, H1V2 = Decoder::YCCLAYOUT_H1V2;
    constexpr uint32_t H2V2 = Decoder::YCCLAYOUT_H2V2;
    if constexpr (S == 1) {
        if constexpr (L == H2V1)
            return C<L>(d, plane, i >> 1, j);
        else if constexpr (L == H1V2)
            return C<L>(d, plane, i, j >> 1);
        else if constexpr (L == H2V2)
            return C<L>(d, plane, i >> 1, j >> 1);
        else
            return C<L>(d, plane, i, j);
    } else if constexpr (S == 2) {
        if constexpr (L == H2V1)
            return (C<L>(d, plane, i, 2 * j) + C<L>(d, plane, i, 2 * j + 1)) >> 1;
        else if constexpr (L == H1V2)
            return (C<L>(d, plane, 2 * i, j) + C<L>(d, plane, 2 * i + 1, j)) >> 1;
        else if constexpr (L == H2V2)
            return C<L>(d, plane, i, j);
        else
            return (C<L>(d, plane, 2 * i, 2 * j) + C<L>(d, plane, 2 * i + 1, 2 * j) +
                    C<L>(d, plane, 2 * i, 2 * j + 1) + C<L>(d, plane, 2 * i + 1, 2 * j + 1)) >>
                   2;
    } else {
        if constexpr (L == H2V1)
            return (C<L>(d, plane, 2 * i, 4 * j) + C<L>(d, plane, 2 * i + 1, 4 * j) +
                    C<L>(d, plane, 2 * i, 4 * j + 1) + C<L>(d, plane, 2 * i + 1, 4 * j + 1)) >>
                   2;
        else if constexpr (L == H1V2)
            return (C<L>(d, plane, 4 * i, 2 * j) + C<L>(d, plane, 4 * i + 1, 2 * j) +
                    C<L>(d, plane, 4 * i + 2, 2 * j) + C<L>(d, plane, 4 * i + 3, 2 * j)) >>
                   2;
        else if constexpr (L == H2V2)
            return (C<L>(d, plane, 2 * i, 2 * j) + C<L>(d, plane, 2 * i + 1, 2 * j) +
                    C<L>(d, plane, 2 * i, 2 * j + 1) + C<L>(d, plane, 2 * i + 1, 2 * j + 1)) >>
                   2;
        else {
            int32_t sum = 0;
            for (int32_t b = 0; b < 2; ++b)
                for (int32_t a = 0; a < 4; ++a)
                    sum += C<L>(d, plane, 4 * i + a, 4 * j + b);
            return sum >> 3;
        }
    }
}

// A grey level from a sum of samples: v below -128 is black, from 128 white.
inline uint8_t GreyLevel(int32_t v)
{
    return static_cast<uint8_t>(v < -128 ? 0 : (v >= 128 ? 255 : v + 128));
}

template <int PixelBytes>
inline void Store(uint8_t* out, int32_t blue, int32_t green, int32_t red)
{
    out[0] = static_cast<uint8_t>(blue);
    out[1] = static_cast<uint8_t>(green);
    out[2] = static_cast<uint8_t>(red);
    if constexpr (PixelBytes == 4)
        out[3] = 255;
}

template <int PixelBytes>
inline void StoreYCbCr(uint8_t* out, const QanBHJCompToRGB::Tables& t, int32_t y, int32_t cb, int32_t cr)
{
    const int32_t yv = t.m_Y[QanBHJCompToRGB::Index(y)];
    const int32_t b = QanBHJCompToRGB::Index(cb);
    const int32_t r = QanBHJCompToRGB::Index(cr);
    Store<PixelBytes>(out, QanBHJCompToRGB::Clamp(yv + t.m_CbBlue[b]),
                      QanBHJCompToRGB::Clamp(yv + t.m_CbGreen[b] + t.m_CrGreen[r]),
                      QanBHJCompToRGB::Clamp(yv + t.m_CrRed[r]));
}

// Every output pixel of one MCU at scale S into rows of the destination.
template <uint32_t L, int S, int PixelBytes>
void WriteMCU(const Decoder* d, uint8_t* dest, int32_t stride)
{
    constexpr int32_t W = LayoutInfo<L>::kWidth / S;
    constexpr int32_t H = LayoutInfo<L>::kHeight / S;
    if constexpr (L == Decoder::YCCLAYOUT_GRAY) {
        for (int32_t j = 0; j < H; ++j) {
            uint8_t* out = dest + static_cast<ptrdiff_t>(j) * stride;
            for (int32_t i = 0; i < W; ++i, out += PixelBytes) {
                int32_t v;
                if constexpr (S == 1)
                    v = P<L>(d, i, j) / 4;
                else if constexpr (S == 2)
                    v = (P<L>(d, 2 * i, 2 * j) + P<L>(d, 2 * i + 1, 2 * j) + P<L>(d, 2 * i, 2 * j + 1) +
                         P<L>(d, 2 * i + 1, 2 * j + 1)) >>
                        4;
                else {
                    int32_t sum = 0;
                    for (int32_t b = 0; b < 2; ++b)
                        for (int32_t a = 0; a < 4; ++a)
                            sum += P<L>(d, 4 * i + a, 4 * j + b);
                    v = sum >> 5;
                }
                const uint8_t g = GreyLevel(v);
                Store<PixelBytes>(out, g, g, g);
            }
        }
    } else if constexpr (S == 1 && PixelBytes == 4) {
        // Whole rows of 4-byte pixels: gathered block row by block row, then
        // converted eight at a time.
        constexpr bool across = L == Decoder::YCCLAYOUT_H2V1 || L == Decoder::YCCLAYOUT_H2V2;
        constexpr bool down = L == Decoder::YCCLAYOUT_H1V2 || L == Decoder::YCCLAYOUT_H2V2;
        int32_t y[W], cb[W], cr[W];
        for (int32_t j = 0; j < H; ++j) {
            const int32_t block = down && j >= 8 ? (across ? 2 : 1) : 0;
            const int16_t* luma = d->m_Sample[block] + ((j & 7) << 3);
            for (int32_t i = 0; i < 8; ++i)
                y[i] = luma[i];
            if constexpr (across) {
                const int16_t* right = d->m_Sample[block + 1] + ((j & 7) << 3);
                for (int32_t i = 0; i < 8; ++i)
                    y[8 + i] = right[i];
            }
            const int32_t chromaRow = down ? j >> 1 : j;
            const int16_t* b = d->m_Sample[LayoutInfo<L>::kLuma] + (chromaRow << 3);
            const int16_t* r = d->m_Sample[LayoutInfo<L>::kLuma + 1] + (chromaRow << 3);
            for (int32_t i = 0; i < W; ++i) {
                cb[i] = b[across ? i >> 1 : i];
                cr[i] = r[across ? i >> 1 : i];
            }
            QanBHJCompToRGB::ConvertYCbCrRow(y, cb, cr, W, dest + static_cast<ptrdiff_t>(j) * stride, 4);
        }
    } else {
        const QanBHJCompToRGB::Tables& t = QanBHJCompToRGB::GetTables();
        for (int32_t j = 0; j < H; ++j) {
            uint8_t* out = dest + static_cast<ptrdiff_t>(j) * stride;
            for (int32_t i = 0; i < W; ++i, out += PixelBytes)
                StoreYCbCr<PixelBytes>(out, t, Luma<L, S>(d, i, j), Chroma<L, S>(d, 0, i, j),
                                       Chroma<L, S>(d, 1, i, j));
        }
    }
}

// 24-bit rows, scales 1, 2 and 4.
template <uint32_t L, int S>
int16_t RowKernel(Decoder* d, int32_t x, int32_t r)
{
    const int32_t x0 = x * d->m_MCUWidth;
    const int32_t y0 = r * d->m_MCUHeight;
    uint8_t* row = d->GetLinePointer(y0);
    if (!row)
        return -1;
    WriteMCU<L, S, 3>(d, row + static_cast<ptrdiff_t>(x0) * 3, d->m_RowStride);
    d->AddWrittenRect(x0, y0);
    return 0;
}

// Locks the TCCB block that holds (x0, y0), keeping a block locked already.
int16_t LockTarget(Decoder* d, int32_t x0, int32_t y0, int32_t* bx, int32_t* by)
{
    *bx = d->m_pBitmap->GetBlockColumn(x0);
    *by = d->m_pBitmap->GetBlockRow(y0);
    QanZTccbPixelBlock* access = d->m_BlockAccess.Get();
    if (d->m_LockedBlockX == *bx && d->m_LockedBlockY == *by && access->m_Block >= 0)
        return 0;
    if (d->m_LockedBlockX != -1 || d->m_LockedBlockY != -1) {
        d->m_pBitmap->UnlockBlock(access, true);
        d->m_LockedBlockX = d->m_LockedBlockY = -1;
    }
    const int16_t result = d->m_pBitmap->LockBlock(access, *bx, *by, false);
    if (result != 0)
        return result;
    d->m_LockedBlockX = *bx;
    d->m_LockedBlockY = *by;
    return 0;
}

// 32-bit pixels into the TCCB block that holds the MCU, scales 1, 2 and 4.
template <uint32_t L, int S>
int16_t TccbKernel(Decoder* d, int32_t x, int32_t r)
{
    const int32_t x0 = x * d->m_MCUWidth;
    const int32_t y0 = r * d->m_MCUHeight;
    int32_t bx = 0;
    int32_t by = 0;
    const int16_t result = LockTarget(d, x0, y0, &bx, &by);
    if (result != 0)
        return result;
    const int64_t offset = (static_cast<int64_t>(y0) - static_cast<int64_t>(by) * d->m_BlockHeight) * d->m_BlockWidth +
                           (static_cast<int64_t>(x0) - static_cast<int64_t>(bx) * d->m_BlockWidth);
    WriteMCU<L, S, 4>(d, d->m_BlockAccess.Get()->m_pData + offset * 4, d->m_RowStride);
    d->AddWrittenRect(x0, y0);
    return 0;
}

// --- Scale 1/8 from the DC values ----------------------------------------------------

// Stores the MCU's DC values; true when x is the last MCU of its row.
template <uint32_t L>
bool StoreDCs(Decoder* d, int32_t x)
{
    const int32_t count = d->GetBlockCount();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t component = d->GetBlockComponent(k);
        d->m_DCLines[k].m_Data[x] = static_cast<int16_t>((d->m_Coef[k][0] * d->m_DCQuant[component]) >> 1);
    }
    return x == d->m_pFrame->m_Geometry.m_MCUsAcross - 1;
}

// Output row `second` (0 or 1) of MCU row r from the DC lines.
template <uint32_t L, int PixelBytes>
void ConvertDCRow(const Decoder* d, uint8_t* out, int32_t second)
{
    const int32_t across = d->m_pFrame->m_Geometry.m_MCUsAcross;
    const int16_t* const* lines = nullptr;
    const int16_t* l[6];
    for (int32_t k = 0; k < 6; ++k)
        l[k] = d->m_DCLines[k].m_Data;
    lines = l;
    if constexpr (L == Decoder::YCCLAYOUT_GRAY) {
        for (int32_t m = 0; m < across; ++m, out += PixelBytes) {
            const int32_t v = lines[0][m];
            const uint8_t g = static_cast<uint8_t>(v < -512 ? 0 : (v < 512 ? (v >> 2) + 128 : 255));
            Store<PixelBytes>(out, g, g, g);
        }
        return;
    }
    const QanBHJCompToRGB::Tables& t = QanBHJCompToRGB::GetTables();
    constexpr int32_t luma = LayoutInfo<L>::kLuma;
    const int16_t* cb = lines[luma];
    const int16_t* cr = lines[luma + 1];
    for (int32_t m = 0; m < across; ++m) {
        if constexpr (L == Decoder::YCCLAYOUT_H2V1) {
            StoreYCbCr<PixelBytes>(out, t, lines[0][m], cb[m], cr[m]);
            StoreYCbCr<PixelBytes>(out + PixelBytes, t, lines[1][m], cb[m], cr[m]);
            out += 2 * PixelBytes;
        } else if constexpr (L == Decoder::YCCLAYOUT_H1V2) {
            StoreYCbCr<PixelBytes>(out, t, lines[second][m], cb[m], cr[m]);
            out += PixelBytes;
        } else if constexpr (L == Decoder::YCCLAYOUT_H2V2) {
            StoreYCbCr<PixelBytes>(out, t, lines[2 * second][m], cb[m], cr[m]);
            StoreYCbCr<PixelBytes>(out + PixelBytes, t, lines[2 * second + 1][m], cb[m], cr[m]);
            out += 2 * PixelBytes;
        } else {
            StoreYCbCr<PixelBytes>(out, t, lines[0][m], cb[m], cr[m]);
            out += PixelBytes;
        }
    }
}

template <uint32_t L>
constexpr int32_t DCRows()
{
    return (L == Decoder::YCCLAYOUT_H1V2 || L == Decoder::YCCLAYOUT_H2V2) ? 2 : 1;
}

// 24-bit rows at 1/8.
template <uint32_t L>
int16_t RowKernel8(Decoder* d, int32_t x, int32_t r)
{
    if (!StoreDCs<L>(d, x))
        return 0;
    const int32_t rows = DCRows<L>();
    for (int32_t s = 0; s < rows; ++s) {
        const int32_t y = r * rows + s;
        // Every output row is written, the last one of a two-row layout too.
        if (y >= d->m_OutHeight)
            break;
        uint8_t* row = d->GetLinePointer(y);
        if (!row)
            return -1;
        ConvertDCRow<L, 3>(d, row, s);
        d->m_WrittenRect = QanZRect(0, 0, d->m_OutWidth, y + 1);
    }
    return 0;
}

// TCCB rows at 1/8, through the row writer.
template <uint32_t L>
int16_t TccbKernel8(Decoder* d, int32_t x, int32_t r)
{
    if (!StoreDCs<L>(d, x))
        return 0;
    const int32_t rows = DCRows<L>();
    for (int32_t s = 0; s < rows; ++s) {
        const int32_t y = r * rows + s;
        if (y >= d->m_OutHeight)
            break;
        uint8_t* line = reinterpret_cast<uint8_t*>(d->m_PixelLines[s].m_Data);
        ConvertDCRow<L, 4>(d, line, s);
        if (d->m_pSequential)
            d->m_pSequential->WriteLine(line);
        d->m_WrittenRect = QanZRect(0, 0, d->m_OutWidth, y + 1);
    }
    return 0;
}

// Kernel tables by scale (1, 2, 4, 8) and layout.
Decoder::ColourFunc RowKernelFor(int32_t scale, uint32_t layout)
{
    using D = Decoder;
#define QANBHJ_ROW_KERNELS(L)                                                                                        \
    case L:                                                                                                          \
        return scale == 1 ? RowKernel<L, 1> : scale == 2 ? RowKernel<L, 2> : scale == 4 ? RowKernel<L, 4>          \
                                            : scale == 8 ? RowKernel8<L> : nullptr;
    switch (layout) {
        QANBHJ_ROW_KERNELS(D::YCCLAYOUT_H2V1)
        QANBHJ_ROW_KERNELS(D::YCCLAYOUT_H1V2)
        QANBHJ_ROW_KERNELS(D::YCCLAYOUT_H2V2)
        QANBHJ_ROW_KERNELS(D::YCCLAYOUT_H1V1)
        QANBHJ_ROW_KERNELS(D::YCCLAYOUT_GRAY)
    default:
        return nullptr;
    }
#undef QANBHJ_ROW_KERNELS
}

Decoder::ColourFunc TccbKernelFor(int32_t scale, uint32_t layout)
{
    using D = Decoder;
#define QANBHJ_TCCB_KERNELS(L)                                                                                       \
    case L:                                                                                                          \
        return scale == 1 ? TccbKernel<L, 1> : scale == 2 ? TccbKernel<L, 2> : scale == 4 ? TccbKernel<L, 4>       \
                                             : scale == 8 ? TccbKernel8<L> : nullptr;
    switch (layout) {
        QANBHJ_TCCB_KERNELS(D::YCCLAYOUT_H2V1)
        QANBHJ_TCCB_KERNELS(D::YCCLAYOUT_H1V2)
        QANBHJ_TCCB_KERNELS(D::YCCLAYOUT_H2V2)
        QANBHJ_TCCB_KERNELS(D::YCCLAYOUT_H1V1)
        QANBHJ_TCCB_KERNELS(D::YCCLAYOUT_GRAY)
    default:
        return nullptr;
    }
#undef QANBHJ_TCCB_KERNELS
}

} // namespace

void QanBHJYCbCr422Decoder::InverseDCTZone2(const int32_t* table, const int16_t* coef, int16_t* out)
{
    InverseDCTZone<2>(table, coef, out);
}

void QanBHJYCbCr422Decoder::InverseDCTZone4(const int32_t* table, const int16_t* coef, int16_t* out)
{
    InverseDCTZone<4>(table, coef, out);
}

void QanBHJYCbCr422Decoder::InverseDCTZone6(const int32_t* table, const int16_t* coef, int16_t* out)
{
    InverseDCTZone<6>(table, coef, out);
}

void QanBHJYCbCr422Decoder::InverseDCTZone8(const int32_t* table, const int16_t* coef, int16_t* out)
{
    InverseDCTZone<8>(table, coef, out);
}

namespace {

// The zone transform with SSE2: coefficients outside the zone are taken as 0.
template <int N>
void InverseDCTZoneSse2(const int16_t* table16, const int16_t* coef, int16_t* out)
{
    // Columns past the zone: zero lanes of the 16-bit rows.
    const __m128i keep = _mm_srli_si128(_mm_set1_epi8(static_cast<char>(0xFF)), 16 - 2 * N);
    // Dequantised rows: left (columns 0..3) and right halves (4..7).
    __m128i left[8];
    __m128i right[8];
    for (int32_t r = 0; r < 8; ++r) {
        if (r >= N) {
            left[r] = right[r] = _mm_setzero_si128();
            continue;
        }
        const __m128i c = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r)), keep);
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table16 + 8 * r));
        const __m128i lo = _mm_mullo_epi16(c, q);
        const __m128i hi = _mm_mulhi_epi16(c, q);
        left[r] = ClampInput(_mm_unpacklo_epi16(lo, hi));
        right[r] = ClampInput(_mm_unpackhi_epi16(lo, hi));
    }
    // Column pass: lanes are columns. A column without AC values transforms to
    // its DC value, which the full pass gives as well.
    TransformSse2<N>(left);
    TransformSse2<N>(right);
    for (int32_t half = 0; half < 2; ++half) {
        __m128i v[8] = {left[4 * half],  left[4 * half + 1],  left[4 * half + 2],  left[4 * half + 3],
                        right[4 * half], right[4 * half + 1], right[4 * half + 2], right[4 * half + 3]};
        QanBHJTranspose4(v[0], v[1], v[2], v[3]);
        QanBHJTranspose4(v[4], v[5], v[6], v[7]);
        TransformSse2<N>(v);
        for (__m128i& x : v)
            x = _mm_srai_epi32(x, 8);
        QanBHJTranspose4(v[0], v[1], v[2], v[3]);
        QanBHJTranspose4(v[4], v[5], v[6], v[7]);
        for (int32_t r = 0; r < 4; ++r)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * (4 * half + r)), _mm_packs_epi32(v[r], v[4 + r]));
    }
}

} // namespace

void QanBHJYCbCr422Decoder::InverseDCTZone8Sse2(const int16_t* table16, const int16_t* coef, int16_t* out)
{
    InverseDCTZoneSse2<8>(table16, coef, out);
}

void QanBHJYCbCr422Decoder::InverseDCTZone6Sse2(const int16_t* table16, const int16_t* coef, int16_t* out)
{
    InverseDCTZoneSse2<6>(table16, coef, out);
}

void QanBHJYCbCr422Decoder::InverseDCTZone4Sse2(const int16_t* table16, const int16_t* coef, int16_t* out)
{
    InverseDCTZoneSse2<4>(table16, coef, out);
}

void QanBHJYCbCr422Decoder::InverseDCTZone2Sse2(const int16_t* table16, const int16_t* coef, int16_t* out)
{
    InverseDCTZoneSse2<2>(table16, coef, out);
}

namespace {

// DC lines of a layout at 1/8, one entry per MCU of a row.
bool AllocDCLines(Decoder* d)
{
    const int32_t across = d->m_pFrame ? d->m_pFrame->m_Geometry.m_MCUsAcross : 0;
    const int32_t count = d->GetBlockCount();
    for (int32_t k = 0; k < count; ++k)
        if (across < 1 || !d->m_DCLines[k].Alloc(across, true))
            return false;
    return true;
}

} // namespace

bool QanBHJYCbCr422Decoder::SelectDIBKernel(int32_t scale)
{
    m_pfnColour = RowKernelFor(scale, m_Layout);
    if (!m_pfnColour)
        return false;
    return scale != 8 || AllocDCLines(this);
}

bool QanBHJYCbCr422Decoder::SelectTccbKernel(int32_t scale)
{
    m_pfnColour = TccbKernelFor(scale, m_Layout);
    if (!m_pfnColour)
        return false;
    // A kernel writes the whole MCU into the block that holds its origin.
    if (m_BlockWidth < 1 || m_BlockHeight < 1 || m_BlockWidth % m_MCUWidth != 0 || m_BlockHeight % m_MCUHeight != 0)
        return false;
    if (scale != 8)
        return true;
    if (!AllocDCLines(this))
        return false;
    const int32_t lines = (m_Layout == YCCLAYOUT_H1V2 || m_Layout == YCCLAYOUT_H2V2) ? 2 : 1;
    const int32_t pixels = (m_OutWidth + 1) & ~1;
    for (int32_t s = 0; s < lines; ++s) {
        if (!m_PixelLines[s].Alloc(pixels, true))
            return false;
        std::memset(m_PixelLines[s].m_Data, 0xFF, static_cast<size_t>(pixels) * 4);
    }
    m_pSequential = m_pBitmap->OpenSequential(QanZRect(0, 0, m_OutWidth, m_OutHeight), true, 0, false,
                                              QanZTccbSequential::kOpCopy, nullptr, nullptr);
    return m_pSequential != nullptr;
}
