#include "cam3/qanbh/jpeg/QanBHJCoefWriter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <emmintrin.h>
#include <immintrin.h>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJAvx2.h"
#include "cam3/qanbh/jpeg/QanBHJSse2.h"
#include "platform/Cpu.h"

namespace {

// sqrt(2) cos(k pi / 16) for k = 1..7 as single-precision values; 1 for k = 0 and 4.
const double kAanFactor[8] = {1.0,
                              1.3870398998260498,
                              1.3065630197525024,
                              1.1758755445480347,
                              1.0,
                              0.78569495677948,
                              0.5411961078643799,
                              0.27589938044548035};

// Dequantised inputs of valid streams stay below 2^19.1 (a coefficient of at
// most 2048 levels times 1.92 x 128); corrupt ones are held here, so that no sum
// of the transform overflows and a product's operand x >> 12 fits 16 bits.
constexpr int64_t kInputLimit = 1 << 20;

// A coefficient times its multiplier, held inside the input limit.
inline int32_t Dequantise(int16_t coef, int32_t multiplier)
{
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(coef) * multiplier, -kInputLimit, kInputLimit));
}

// x k / 4096 rounded half away from zero.
inline int32_t Product(int32_t x, int32_t k)
{
    const int64_t p = static_cast<int64_t>(x) * k;
    // floor((p + 2048) / 4096) for p >= 0, floor((p + 2047) / 4096) below.
    return static_cast<int32_t>((p + 2048 + (p >> 63)) >> 12);
}

// One 8-point pass of the AAN flow, in place; the values are strided by step.
inline void Pass(int32_t* v, int32_t step)
{
    const int32_t d0 = v[0], d1 = v[step], d2 = v[2 * step], d3 = v[3 * step];
    const int32_t d4 = v[4 * step], d5 = v[5 * step], d6 = v[6 * step], d7 = v[7 * step];

    const int32_t tmp10 = d0 + d4;
    const int32_t tmp11 = d0 - d4;
    const int32_t tmp13 = d2 + d6;
    const int32_t tmp12 = Product(d2 - d6, 5792) - tmp13;
    const int32_t tmp0 = tmp10 + tmp13;
    const int32_t tmp3 = tmp10 - tmp13;
    const int32_t tmp1 = tmp11 + tmp12;
    const int32_t tmp2 = tmp11 - tmp12;

    const int32_t z13 = d5 + d3;
    const int32_t z10 = d5 - d3;
    const int32_t z11 = d1 + d7;
    const int32_t z12 = d1 - d7;
    const int32_t tmp7 = z11 + z13;
    const int32_t t11 = Product(z11 - z13, 5792);
    const int32_t z5 = Product(z10 + z12, 7568);
    const int32_t t10 = Product(z12, 4433) - z5;
    const int32_t t12 = Product(z10, -10703) + z5;
    const int32_t tmp6 = t12 - tmp7;
    const int32_t tmp5 = t11 - tmp6;
    const int32_t tmp4 = t10 + tmp5;

    v[0] = tmp0 + tmp7;
    v[step] = tmp1 + tmp6;
    v[2 * step] = tmp2 + tmp5;
    v[3 * step] = tmp3 - tmp4;
    v[4 * step] = tmp3 + tmp4;
    v[5 * step] = tmp2 - tmp5;
    v[6 * step] = tmp1 - tmp6;
    v[7 * step] = tmp0 - tmp7;
}

// (x + 128) / 256 rounded half away from zero: (x + 128) >> 8 for x >= 0,
// (x + 127) >> 8 below.
inline int32_t Descale(int32_t x)
{
    return (x + 128 + (x >> 31)) >> 8;
}

// Blocks across and down of component c in a store of the frame's geometry.
inline int64_t BlocksAcross(const QanBHJMCUGeometry& g, int32_t c)
{
    return static_cast<int64_t>(g.m_H[c]) * g.m_MCUsAcross;
}

// Lays out per-component block planes of blocksDown(c) rows in one store;
// returns the total element count, or -1 when it does not fit a buffer.
int64_t LayOut(const QanBHJFrameInfo* frame, int64_t rowsPerComponent, bool perMCURow, int32_t elementsPerBlock,
               int64_t* offsets)
{
    const QanBHJMCUGeometry& g = frame->m_Geometry;
    int64_t total = 0;
    for (int32_t c = 0; c < kJpegMaxComponents; ++c) {
        offsets[c] = total;
        if (c >= frame->m_ComponentCount)
            continue;
        const int64_t rows = perMCURow ? g.m_V[c] : static_cast<int64_t>(g.m_V[c]) * rowsPerComponent;
        total += BlocksAcross(g, c) * rows * elementsPerBlock;
        if (total > INT32_MAX - 64)
            return -1;
    }
    return total;
}

void AllocStore(QanZBufferINT16S& store, int64_t count)
{
    if (count < 0 || !store.Alloc(static_cast<int32_t>(std::max<int64_t>(count, 1)), true))
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    std::memset(store.m_Data, 0, static_cast<size_t>(store.m_Count) * sizeof(int16_t));
}

// Block pointers of MCU m of geometry g in a store laid out by the frame's
// geometry; blocks outside the store point at the scratch block.
void PointBlocks(const QanBHJFrameInfo* frame, const QanBHJMCUGeometry& g, int32_t mcu, int16_t* store,
                 const int64_t* offsets, int64_t storeRows, int32_t elementsPerBlock, int16_t* scratch,
                 int16_t** blocks)
{
    const QanBHJMCUGeometry& fg = frame->m_Geometry;
    const int32_t across = g.m_MCUsAcross > 0 ? g.m_MCUsAcross : 1;
    const int64_t row = mcu / across;
    const int64_t col = mcu % across;
    int32_t n = 0;
    for (int32_t c = 0; c < frame->m_ComponentCount && c < kJpegMaxComponents; ++c) {
        if (g.m_Blocks[c] == 0)
            continue;
        const int64_t cols = BlocksAcross(fg, c);
        const int64_t rows = static_cast<int64_t>(fg.m_V[c]) * storeRows;
        for (int32_t i = 0; i < g.m_V[c]; ++i) {
            for (int32_t j = 0; j < g.m_H[c]; ++j) {
                const int64_t br = row * g.m_V[c] + i;
                const int64_t bc = col * g.m_H[c] + j;
                if (n >= QanBHJCoefWriterBase::kMaxMCUBlocks)
                    return;
                if (br >= 0 && bc >= 0 && br < rows && bc < cols)
                    blocks[n++] = store + offsets[c] + (br * cols + bc) * elementsPerBlock;
                else
                    blocks[n++] = scratch;
            }
        }
    }
}

} // namespace

// --- QanBHJIDCT ------------------------------------------------------------------

QanBHJIDCT::QanBHJIDCT()
{
    std::memset(m_Table, 0, sizeof m_Table);
}

void QanBHJIDCT::SetTable(const int16_t* quantTable)
{
    m_bNarrow = true;
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            // Tables of 16-bit precision hold values up to 65535.
            const double q = static_cast<uint16_t>(quantTable[r * 8 + c]);
            const double v = q * kAanFactor[r] * kAanFactor[c] * 256.0 * 0.5 + 16384.5;
            const int32_t m = static_cast<int32_t>(v) - 16384;
            m_Table[r * 8 + c] = m;
            m_Table16[r * 8 + c] = static_cast<int16_t>(m);
            if (m > 32767)
                m_bNarrow = false;
        }
    }
    m_bAvx2 = m_bNarrow && UseAvx2();
}

bool QanBHJIDCT::UseAvx2()
{
    static const bool avx2 = platform::hasAvx2();
    return avx2 && s_bUseAvx2.load(std::memory_order_relaxed);
}

std::atomic<bool> QanBHJIDCT::s_bUseAvx2{true};

namespace {

// Product for four lanes and a constant 0 < k < 32768: x = a 4096 + b with
// 0 <= b < 4096, so x k / 4096 = a k + b k / 4096 with only 16-bit factors
// (a fits 16 bits under the input limit).
inline __m128i ProductSse2(__m128i x, int32_t k)
{
    const __m128i kk = _mm_set1_epi32(k);
    const __m128i a = _mm_srai_epi32(x, 12);
    const __m128i b = _mm_and_si128(x, _mm_set1_epi32(4095));
    const __m128i bias = _mm_add_epi32(_mm_set1_epi32(2048), _mm_srai_epi32(x, 31));
    return _mm_add_epi32(_mm_madd_epi16(a, kk), _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(b, kk), bias), 12));
}

// One pass over eight registers of four lanes each.
inline void PassSse2(__m128i* v)
{
    const __m128i tmp10 = _mm_add_epi32(v[0], v[4]);
    const __m128i tmp11 = _mm_sub_epi32(v[0], v[4]);
    const __m128i tmp13 = _mm_add_epi32(v[2], v[6]);
    const __m128i tmp12 = _mm_sub_epi32(ProductSse2(_mm_sub_epi32(v[2], v[6]), 5792), tmp13);
    const __m128i tmp0 = _mm_add_epi32(tmp10, tmp13);
    const __m128i tmp3 = _mm_sub_epi32(tmp10, tmp13);
    const __m128i tmp1 = _mm_add_epi32(tmp11, tmp12);
    const __m128i tmp2 = _mm_sub_epi32(tmp11, tmp12);

    const __m128i z13 = _mm_add_epi32(v[5], v[3]);
    const __m128i z10 = _mm_sub_epi32(v[5], v[3]);
    const __m128i z11 = _mm_add_epi32(v[1], v[7]);
    const __m128i z12 = _mm_sub_epi32(v[1], v[7]);
    const __m128i tmp7 = _mm_add_epi32(z11, z13);
    const __m128i t11 = ProductSse2(_mm_sub_epi32(z11, z13), 5792);
    const __m128i z5 = ProductSse2(_mm_add_epi32(z10, z12), 7568);
    const __m128i t10 = _mm_sub_epi32(ProductSse2(z12, 4433), z5);
    // Rounding is symmetric about zero: x (-k) is -(x k).
    const __m128i t12 = _mm_sub_epi32(z5, ProductSse2(z10, 10703));
    const __m128i tmp6 = _mm_sub_epi32(t12, tmp7);
    const __m128i tmp5 = _mm_sub_epi32(t11, tmp6);
    const __m128i tmp4 = _mm_add_epi32(t10, tmp5);

    QanBHJInverseOutputs(v, tmp0, tmp1, tmp2, tmp3, tmp4, tmp5, tmp6, tmp7);
}

inline __m128i ClampSse2(__m128i x)
{
    const __m128i high = _mm_set1_epi32(static_cast<int32_t>(kInputLimit));
    const __m128i low = _mm_set1_epi32(static_cast<int32_t>(-kInputLimit));
    const __m128i over = _mm_cmpgt_epi32(x, high);
    x = _mm_or_si128(_mm_and_si128(over, high), _mm_andnot_si128(over, x));
    const __m128i under = _mm_cmplt_epi32(x, low);
    return _mm_or_si128(_mm_and_si128(under, low), _mm_andnot_si128(under, x));
}

inline __m128i DescaleSse2(__m128i x)
{
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(128)), _mm_srai_epi32(x, 31)), 8);
}

} // namespace

void QanBHJIDCT::TransformSse2(const int16_t* table16, const int16_t* block, int32_t* out, int32_t stride)
{
    __m128i rows[8];
    __m128i acc = _mm_setzero_si128();
    for (int32_t r = 0; r < 8; ++r) {
        rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
        acc = _mm_or_si128(acc, r == 0 ? _mm_srli_si128(_mm_slli_si128(rows[0], 2), 2) : rows[r]);
    }
    // Only a DC value: 64 equal samples.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128())) == 0xFFFF) {
        const int64_t d = std::clamp<int64_t>(static_cast<int64_t>(block[0]) * table16[0], -kInputLimit, kInputLimit);
        const __m128i value = _mm_set1_epi32(Descale(static_cast<int32_t>(d)));
        for (int32_t r = 0; r < 8; ++r) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * stride), value);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * stride + 4), value);
        }
        return;
    }
    // Dequantised rows: left (columns 0..3) and right halves (4..7).
    __m128i left[8];
    __m128i right[8];
    for (int32_t r = 0; r < 8; ++r) {
        const __m128i q = _mm_load_si128(reinterpret_cast<const __m128i*>(table16 + 8 * r));
        const __m128i lo = _mm_mullo_epi16(rows[r], q);
        const __m128i hi = _mm_mulhi_epi16(rows[r], q);
        left[r] = ClampSse2(_mm_unpacklo_epi16(lo, hi));
        right[r] = ClampSse2(_mm_unpackhi_epi16(lo, hi));
    }
    // Column pass: lanes are columns, registers rows.
    PassSse2(left);
    PassSse2(right);
    // Row pass on rows 0..3, then 4..7: lanes become rows, registers columns.
    for (int32_t half = 0; half < 2; ++half) {
        __m128i v[8] = {left[4 * half],  left[4 * half + 1],  left[4 * half + 2],  left[4 * half + 3],
                        right[4 * half], right[4 * half + 1], right[4 * half + 2], right[4 * half + 3]};
        QanBHJTranspose4(v[0], v[1], v[2], v[3]);
        QanBHJTranspose4(v[4], v[5], v[6], v[7]);
        PassSse2(v);
        for (__m128i& x : v)
            x = DescaleSse2(x);
        QanBHJTranspose4(v[0], v[1], v[2], v[3]);
        QanBHJTranspose4(v[4], v[5], v[6], v[7]);
        for (int32_t r = 0; r < 4; ++r) {
            int32_t* o = out + (4 * half + r) * stride;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v[r]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), v[4 + r]);
        }
    }
}

namespace {

// The AVX2 twins: eight lanes hold a whole row (or, transposed, a column).
__attribute__((target("avx2"), always_inline)) inline __m256i ProductAvx2(__m256i x, int32_t k)
{
    const __m256i kk = _mm256_set1_epi32(k);
    const __m256i a = _mm256_srai_epi32(x, 12);
    const __m256i b = _mm256_and_si256(x, _mm256_set1_epi32(4095));
    const __m256i bias = _mm256_add_epi32(_mm256_set1_epi32(2048), _mm256_srai_epi32(x, 31));
    return _mm256_add_epi32(_mm256_madd_epi16(a, kk),
                            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(b, kk), bias), 12));
}

__attribute__((target("avx2"), always_inline)) inline void PassAvx2(__m256i* v)
{
    const __m256i tmp10 = _mm256_add_epi32(v[0], v[4]);
    const __m256i tmp11 = _mm256_sub_epi32(v[0], v[4]);
    const __m256i tmp13 = _mm256_add_epi32(v[2], v[6]);
    const __m256i tmp12 = _mm256_sub_epi32(ProductAvx2(_mm256_sub_epi32(v[2], v[6]), 5792), tmp13);
    const __m256i tmp0 = _mm256_add_epi32(tmp10, tmp13);
    const __m256i tmp3 = _mm256_sub_epi32(tmp10, tmp13);
    const __m256i tmp1 = _mm256_add_epi32(tmp11, tmp12);
    const __m256i tmp2 = _mm256_sub_epi32(tmp11, tmp12);

    const __m256i z13 = _mm256_add_epi32(v[5], v[3]);
    const __m256i z10 = _mm256_sub_epi32(v[5], v[3]);
    const __m256i z11 = _mm256_add_epi32(v[1], v[7]);
    const __m256i z12 = _mm256_sub_epi32(v[1], v[7]);
    const __m256i tmp7 = _mm256_add_epi32(z11, z13);
    const __m256i t11 = ProductAvx2(_mm256_sub_epi32(z11, z13), 5792);
    const __m256i z5 = ProductAvx2(_mm256_add_epi32(z10, z12), 7568);
    const __m256i t10 = _mm256_sub_epi32(ProductAvx2(z12, 4433), z5);
    // Rounding is symmetric about zero: x (-k) is -(x k).
    const __m256i t12 = _mm256_sub_epi32(z5, ProductAvx2(z10, 10703));
    const __m256i tmp6 = _mm256_sub_epi32(t12, tmp7);
    const __m256i tmp5 = _mm256_sub_epi32(t11, tmp6);
    const __m256i tmp4 = _mm256_add_epi32(t10, tmp5);

    v[0] = _mm256_add_epi32(tmp0, tmp7);
    v[1] = _mm256_add_epi32(tmp1, tmp6);
    v[2] = _mm256_add_epi32(tmp2, tmp5);
    v[3] = _mm256_sub_epi32(tmp3, tmp4);
    v[4] = _mm256_add_epi32(tmp3, tmp4);
    v[5] = _mm256_sub_epi32(tmp2, tmp5);
    v[6] = _mm256_sub_epi32(tmp1, tmp6);
    v[7] = _mm256_sub_epi32(tmp0, tmp7);
}

__attribute__((target("avx2"), always_inline)) inline __m256i ClampAvx2(__m256i x)
{
    return _mm256_max_epi32(_mm256_min_epi32(x, _mm256_set1_epi32(static_cast<int32_t>(kInputLimit))),
                            _mm256_set1_epi32(static_cast<int32_t>(-kInputLimit)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i DescaleAvx2(__m256i x)
{
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(128)), _mm256_srai_epi32(x, 31)),
                             8);
}

} // namespace

__attribute__((target("avx2"))) void QanBHJIDCT::TransformAvx2(const int16_t* table16, const int16_t* block,
                                                              int32_t* out, int32_t stride)
{
    // Rows in pairs: (r, r + 1) in one register of 16 coefficients.
    __m256i pairs[4];
    for (int32_t p = 0; p < 4; ++p)
        pairs[p] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16 * p));
    // Every coefficient but the DC one (lane 0 of the first pair only) zero: 64
    // equal samples.
    const __m256i acMask = _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i ac = _mm256_or_si256(_mm256_and_si256(pairs[0], acMask),
                                       _mm256_or_si256(pairs[1], _mm256_or_si256(pairs[2], pairs[3])));
    if (_mm256_testz_si256(ac, ac)) {
        const int64_t d = std::clamp<int64_t>(static_cast<int64_t>(block[0]) * table16[0], -kInputLimit, kInputLimit);
        const __m256i value = _mm256_set1_epi32(Descale(static_cast<int32_t>(d)));
        for (int32_t r = 0; r < 8; ++r)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * stride), value);
        return;
    }
    // Dequantised rows, one per register: lanes are columns.
    __m256i v[8];
    for (int32_t p = 0; p < 4; ++p) {
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table16 + 16 * p));
        const __m256i lo = _mm256_mullo_epi16(pairs[p], q);
        const __m256i hi = _mm256_mulhi_epi16(pairs[p], q);
        // Per half: columns 0..3 and 4..7 of row 2p (low half) and row 2p + 1 (high half).
        const __m256i left = ClampAvx2(_mm256_unpacklo_epi16(lo, hi));
        const __m256i right = ClampAvx2(_mm256_unpackhi_epi16(lo, hi));
        v[2 * p] = _mm256_permute2x128_si256(left, right, 0x20);
        v[2 * p + 1] = _mm256_permute2x128_si256(left, right, 0x31);
    }
    PassAvx2(v);
    QanBHJTranspose8(v);
    PassAvx2(v);
    for (__m256i& x : v)
        x = DescaleAvx2(x);
    QanBHJTranspose8(v);
    for (int32_t r = 0; r < 8; ++r)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * stride), v[r]);
}

void QanBHJIDCT::Transform(const int32_t* table, const int16_t* block, int32_t* out, int32_t stride)
{
    int32_t work[64];
    for (int32_t c = 0; c < 8; ++c) {
        int32_t* column = work + c;
        if ((block[8 + c] | block[16 + c] | block[24 + c] | block[32 + c] | block[40 + c] | block[48 + c] |
             block[56 + c]) == 0) {
            const int32_t d = Dequantise(block[c], table[c]);
            for (int32_t r = 0; r < 8; ++r)
                column[r * 8] = d;
            continue;
        }
        for (int32_t r = 0; r < 8; ++r)
            column[r * 8] = Dequantise(block[r * 8 + c], table[r * 8 + c]);
        Pass(column, 8);
    }
    for (int32_t r = 0; r < 8; ++r) {
        int32_t* row = work + r * 8;
        int32_t* o = out + static_cast<ptrdiff_t>(r) * stride;
        // A row without AC values transforms to its DC value everywhere (every
        // product of zero is zero): the same result without the arithmetic.
        if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
            const int32_t value = Descale(row[0]);
            for (int32_t c = 0; c < 8; ++c)
                o[c] = value;
            continue;
        }
        Pass(row, 1);
        for (int32_t c = 0; c < 8; ++c)
            o[c] = Descale(row[c]);
    }
}

// --- QanBHJCoefWriter (direct) -----------------------------------------------------

QanBHJCoefWriter::QanBHJCoefWriter(QanBHJFrameInfo* frame, QanBHJImageWriter* imageWriter)
    : m_pFrame(frame), m_pImageWriter(imageWriter)
{
    const QanBHJMCUGeometry& g = frame->m_Geometry;
    m_PlaneSize = 64 * std::max(g.m_HMax, 1) * std::max(g.m_VMax, 1);
    if (!m_Planes.Alloc(kJpegMaxComponents * m_PlaneSize, true))
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    // Planes of components the frame lacks stay neutral.
    std::memset(m_Planes.m_Data, 0, static_cast<size_t>(kJpegMaxComponents * m_PlaneSize) * sizeof(int32_t));
    std::memset(m_Scratch, 0, sizeof m_Scratch);
}

void QanBHJCoefWriter::SetQuant(int32_t component, const int16_t* quantTable)
{
    if (component >= 0 && component < kJpegMaxComponents)
        m_IDCT[component].SetTable(quantTable);
}

void QanBHJCoefWriter::GetMCUBlocks(const QanBHJMCUGeometry& geometry, int32_t, int16_t** blocks)
{
    const int32_t n = std::min(geometry.m_BlocksPerMCU, kMaxMCUBlocks);
    for (int32_t i = 0; i < n; ++i)
        std::memset(blocks[i], 0, 64 * sizeof(int16_t));
}

void QanBHJCoefWriter::FinishMCU(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    TransformMCU(geometry, mcu, blocks, false);
}

QanBHXferTable* QanBHJCoefWriter::WriterKeyTable()
{
    const char* key = m_pImageWriter ? m_pImageWriter->GetKeyText() : nullptr;
    if (!key)
        return nullptr;
    if (!m_WriterKeyTable.Get()) {
        const QanBHJMCUGeometry& g = m_pFrame->m_Geometry;
        auto* table = new (std::nothrow) QanBHXferTable;
        const int64_t n = static_cast<int64_t>(g.m_MCUsAcross) * g.m_MCURows;
        if (!table || n > INT32_MAX || !table->Seed(key, static_cast<int32_t>(n))) {
            delete table;
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        }
        m_WriterKeyTable.Reset(table);
    }
    return m_WriterKeyTable.Get();
}

void QanBHJCoefWriter::UnturnBlocks(QanBHXferTable* table, const QanBHJMCUGeometry& g, int32_t mcu, int16_t** blocks)
{
    if (!table || table->m_Size < 1)
        return;
    const int32_t count = std::min(g.m_BlocksPerMCU, kMaxMCUBlocks);
    table->m_Cursor = static_cast<int32_t>((static_cast<int64_t>(mcu) * g.m_BlocksPerMCU) % table->m_Size);
    for (int32_t k = 0; k < count; ++k)
        QanBHXferTable::ApplyQuarterTurn(blocks[k], table->NextInverseQuarterTurn());
}

void QanBHJCoefWriter::TransformMCU(const QanBHJMCUGeometry& g, int32_t mcu, int16_t** blocks, bool rows)
{
    const QanBHJMCUGeometry& fg = m_pFrame->m_Geometry;
    const int32_t stride = 8 * fg.m_HMax;
    int32_t work[64];
    int32_t n = 0;
    for (int32_t c = 0; c < m_pFrame->m_ComponentCount && c < kJpegMaxComponents; ++c) {
        const int32_t hr = std::max(m_pFrame->m_Components[c].m_HRatio, 1);
        const int32_t vr = std::max(m_pFrame->m_Components[c].m_VRatio, 1);
        int32_t* plane = m_Planes.m_Data + static_cast<ptrdiff_t>(c) * m_PlaneSize;
        for (int32_t i = 0; i < g.m_V[c] && g.m_Blocks[c]; ++i) {
            for (int32_t j = 0; j < g.m_H[c]; ++j, ++n) {
                if (n >= kMaxMCUBlocks)
                    return;
                // A block covers 8 x ratio samples; it is placed where it covers.
                const int32_t x0 = 8 * hr * j;
                const int32_t y0 = 8 * vr * i;
                if (x0 + 8 * hr > stride || y0 + 8 * vr > 8 * fg.m_VMax)
                    continue;
                int32_t* at = plane + y0 * stride + x0;
                if (hr == 1 && vr == 1) {
                    m_IDCT[c].Transform(blocks[n], at, stride);
                } else {
                    m_IDCT[c].Transform(blocks[n], work, 8);
                    Upsample(work, at, hr, vr, stride);
                }
            }
        }
    }
    const int32_t across = std::max(g.m_MCUsAcross, 1);
    const int32_t x = 8 * fg.m_HMax * (mcu % across);
    const int32_t y = 8 * fg.m_VMax * (mcu / across);
    const int32_t* planes[kJpegMaxComponents] = {m_Planes.m_Data, m_Planes.m_Data + m_PlaneSize,
                                                 m_Planes.m_Data + 2 * m_PlaneSize, m_Planes.m_Data + 3 * m_PlaneSize};
    if (rows)
        m_pImageWriter->WriteRows(x, y, stride, 8 * fg.m_VMax, planes);
    else
        m_pImageWriter->WriteArea(x, y, stride, 8 * fg.m_VMax, planes);
}

void QanBHJCoefWriter::Upsample(const int32_t* s, int32_t* d, int32_t h, int32_t v, int32_t stride)
{
    if (m_bSmooth && h == 2 && v == 1) {
        for (int32_t r = 0; r < 8; ++r) {
            const int32_t* in = s + r * 8;
            int32_t* out = d + r * stride;
            out[0] = in[0];
            for (int32_t j = 0; j < 7; ++j) {
                out[2 * j + 1] = (3 * in[j] + in[j + 1] + 2) >> 2;
                out[2 * j + 2] = (in[j] + 3 * in[j + 1] + 1) >> 2;
            }
            out[15] = in[7];
        }
        return;
    }
    if (m_bSmooth && h == 1 && v == 2) {
        for (int32_t c = 0; c < 8; ++c) {
            d[c] = s[c];
            for (int32_t k = 0; k < 7; ++k)
                d[(2 * k + 1) * stride + c] = (3 * s[k * 8 + c] + s[(k + 1) * 8 + c] + 2) >> 2;
            for (int32_t k = 1; k < 8; ++k)
                d[2 * k * stride + c] = (s[(k - 1) * 8 + c] + 3 * s[k * 8 + c] + 1) >> 2;
            d[15 * stride + c] = s[56 + c];
        }
        return;
    }
    if (m_bSmooth && h == 2 && v == 2) {
        auto horizontal = [](const int32_t* in, int32_t* out) {
            out[0] = in[0];
            for (int32_t j = 0; j < 7; ++j) {
                out[2 * j + 1] = (3 * in[j] + in[j + 1] + 2) >> 2;
                out[2 * j + 2] = (in[j] + 3 * in[j + 1] + 1) >> 2;
            }
            out[15] = in[7];
        };
        horizontal(s, d);
        horizontal(s + 56, d + 15 * stride);
        for (int32_t row = 1; row < 15; ++row) {
            // Output row 2k+1 mixes source rows k and k+1, row 2k rows k and k-1.
            const int32_t k = row >> 1;
            const int32_t n = (row & 1) ? k + 1 : k - 1;
            int32_t col[8];
            for (int32_t j = 0; j < 8; ++j)
                col[j] = 3 * s[k * 8 + j] + s[n * 8 + j];
            int32_t* out = d + row * stride;
            out[0] = (4 * col[0] + 8) >> 4;
            for (int32_t j = 0; j < 7; ++j) {
                out[2 * j + 1] = (3 * col[j] + col[j + 1] + 7) >> 4;
                out[2 * j + 2] = (col[j] + 3 * col[j + 1] + 8) >> 4;
            }
            out[15] = (4 * col[7]) >> 4;
        }
        return;
    }
    if (h == 2) {
        // Each sample twice across, each row v times down.
        for (int32_t r = 0; r < 8; ++r) {
            int32_t* out = d + v * r * stride;
            const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + r * 8));
            const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + r * 8 + 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(left, left));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi32(left, left));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi32(right, right));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi32(right, right));
            for (int32_t a = 1; a < v; ++a)
                std::memcpy(out + a * stride, out, 16 * sizeof(int32_t));
        }
        return;
    }
    if (h == 1) {
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t a = 0; a < v; ++a)
                std::memcpy(d + (v * r + a) * stride, s + r * 8, 8 * sizeof(int32_t));
        return;
    }
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t a = 0; a < v; ++a) {
            int32_t* out = d + (r * v + a) * stride;
            for (int32_t c = 0; c < 8; ++c) {
                const int32_t value = s[r * 8 + c];
                for (int32_t b = 0; b < h; ++b)
                    out[c * h + b] = value;
            }
        }
    }
}

// --- QanBHJCoefWriteLineBuffer -----------------------------------------------------

QanBHJCoefWriteLineBuffer::QanBHJCoefWriteLineBuffer(QanBHJFrameInfo* frame, QanBHJImageWriter* imageWriter)
    : QanBHJCoefWriter(frame, imageWriter)
{
    AllocStore(m_Store, LayOut(frame, 1, true, 64, m_ComponentOffset));
}

void QanBHJCoefWriteLineBuffer::GetMCUBlocks(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    const int32_t across = std::max(geometry.m_MCUsAcross, 1);
    PointBlocks(m_pFrame, geometry, mcu % across, m_Store.m_Data, m_ComponentOffset, 1, 64, m_Scratch, blocks);
}

void QanBHJCoefWriteLineBuffer::FinishMCU(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    UnturnBlocks(WriterKeyTable(), geometry, mcu, blocks);
    TransformMCU(geometry, mcu, blocks, true);
}

void QanBHJCoefWriteLineBuffer::Flush()
{
    const QanBHJMCUGeometry& g = m_pFrame->m_Geometry;
    int16_t* blocks[kMaxMCUBlocks];
    for (int32_t i = 0; i < g.m_MCUsAcross; ++i) {
        GetMCUBlocks(g, m_FirstMCU + i, blocks);
        FinishMCU(g, m_FirstMCU + i, blocks);
    }
    m_FirstMCU += g.m_MCUsAcross;
    std::memset(m_Store.m_Data, 0, static_cast<size_t>(m_Store.m_Count) * sizeof(int16_t));
}

bool QanBHJCoefWriteLineBuffer::HasPendingLines()
{
    return m_pImageWriter->HasPendingLines();
}

// --- QanBHJCoefWriteBuffer ---------------------------------------------------------

QanBHJCoefWriteBuffer::QanBHJCoefWriteBuffer(QanBHJFrameInfo* frame, QanBHJImageWriter* imageWriter)
    : QanBHJCoefWriter(frame, imageWriter)
{
    AllocStore(m_Store, LayOut(frame, frame->m_Geometry.m_MCURows, false, 64, m_ComponentOffset));
}

void QanBHJCoefWriteBuffer::GetMCUBlocks(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    PointBlocks(m_pFrame, geometry, mcu, m_Store.m_Data, m_ComponentOffset, m_pFrame->m_Geometry.m_MCURows, 64,
                m_Scratch, blocks);
}

bool QanBHJCoefWriteBuffer::Deliver(const char* keyText, int32_t first, int32_t end)
{
    const QanBHJMCUGeometry& g = m_pFrame->m_Geometry;
    const int64_t total = static_cast<int64_t>(g.m_MCUsAcross) * g.m_MCURows;
    const int64_t last = end < 0 ? total : std::min<int64_t>(end, total);
    // With a key given here the MCUs go to their places from here; a key of the
    // image writer leaves the placing to the writer.
    QanBHXferTable own;
    QanBHXferTable* table = nullptr;
    if (keyText) {
        if (total > INT32_MAX || !own.Seed(keyText, static_cast<int32_t>(total)))
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        table = &own;
    } else {
        table = WriterKeyTable();
    }
    int16_t* blocks[kMaxMCUBlocks];
    for (int64_t i = std::max(first, 0); i < last; ++i) {
        GetMCUBlocks(g, static_cast<int32_t>(i), blocks);
        UnturnBlocks(table, g, static_cast<int32_t>(i), blocks);
        const int32_t position = keyText ? own.m_pEntries[i] : static_cast<int32_t>(i);
        TransformMCU(g, position, blocks, false);
    }
    return true;
}

// --- QanBHJCoefWriteShrinkBuffer ---------------------------------------------------

QanBHJCoefWriteShrinkBuffer::QanBHJCoefWriteShrinkBuffer(QanBHJFrameInfo* frame, QanBHJImageWriter* imageWriter)
    : m_pFrame(frame), m_pImageWriter(imageWriter)
{
    std::memset(m_Scratch, 0, sizeof m_Scratch);
    const int64_t count = LayOut(frame, frame->m_Geometry.m_MCURows, false, 1, m_ComponentOffset);
    AllocStore(m_Store, count < 0 ? -1 : count + 64);
}

void QanBHJCoefWriteShrinkBuffer::SetQuant(int32_t component, const int16_t* quantTable)
{
    if (component >= 0 && component < kJpegMaxComponents)
        m_DCQuant[component] = quantTable[0];
}

void QanBHJCoefWriteShrinkBuffer::GetMCUBlocks(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks)
{
    PointBlocks(m_pFrame, geometry, mcu, m_Store.m_Data, m_ComponentOffset, m_pFrame->m_Geometry.m_MCURows, 1,
                m_Scratch, blocks);
}

void QanBHJCoefWriteShrinkBuffer::Flush()
{
    const QanBHJMCUGeometry& g = m_pFrame->m_Geometry;
    const int64_t width = static_cast<int64_t>(g.m_HMax) * g.m_MCUsAcross;
    const int64_t height = static_cast<int64_t>(g.m_VMax) * g.m_MCURows;
    const int64_t planeSize = width * height;
    QanZBufferINT32S planes;
    constexpr int32_t kPlanes = kJpegMaxComponents;
    if (planeSize <= 0 || kPlanes * planeSize > INT32_MAX ||
        !planes.Alloc(static_cast<int32_t>(kPlanes * planeSize), true))
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    std::memset(planes.m_Data, 0, static_cast<size_t>(kPlanes * planeSize) * sizeof(int32_t));
    for (int32_t c = 0; c < m_pFrame->m_ComponentCount && c < kPlanes; ++c) {
        const int32_t hr = std::max(m_pFrame->m_Components[c].m_HRatio, 1);
        const int32_t vr = std::max(m_pFrame->m_Components[c].m_VRatio, 1);
        const int64_t cols = BlocksAcross(g, c);
        const int64_t rows = static_cast<int64_t>(g.m_V[c]) * g.m_MCURows;
        int32_t* plane = planes.m_Data + c * planeSize;
        const int16_t* dc = m_Store.m_Data + m_ComponentOffset[c];
        for (int64_t br = 0; br < rows; ++br) {
            for (int64_t bc = 0; bc < cols; ++bc) {
                const int32_t value = m_DCQuant[c] * dc[br * cols + bc] / 2;
                for (int64_t a = 0; a < vr && br * vr + a < height; ++a)
                    for (int64_t b = 0; b < hr && bc * hr + b < width; ++b)
                        plane[(br * vr + a) * width + bc * hr + b] = value;
            }
        }
    }
    const int32_t* out[kPlanes] = {planes.m_Data, planes.m_Data + planeSize, planes.m_Data + 2 * planeSize,
                                   planes.m_Data + 3 * planeSize};
    m_pImageWriter->WriteArea(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), out);
}
