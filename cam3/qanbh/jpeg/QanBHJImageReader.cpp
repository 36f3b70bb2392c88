#include "cam3/qanbh/jpeg/QanBHJImageReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <emmintrin.h>
#include <immintrin.h>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJCompToRGB.h"
#include "platform/Cpu.h"

namespace {

using Tables = int32_t[8][256];
using Selection = QanBHJImageConverter::Selection;

// The coefficients as single-precision values, widened.
const float kCoefficients[8] = {0.299f, 0.587f, 0.114f, -0.16874f, -0.33126f, 0.5f, -0.41869f, -0.08131f};

const Tables& BuildTables()
{
    static Tables tables;
    for (int32_t t = 0; t < 8; ++t)
        for (int32_t v = 0; v < 256; ++v)
            tables[t][v] = static_cast<int32_t>(std::floor(static_cast<double>(kCoefficients[t]) * v * 256.0 + 0.5));
    return tables;
}

// Y, Cb and Cr: the tables applied to red, green and blue, and the offset.
struct SelectionRule {
    int32_t red, green, blue, offset;
};
const SelectionRule kSelectionRules[3] = {{0, 1, 2, -32768}, {3, 4, 5, 0}, {5, 6, 7, 0}};

// Y for any n but 2 (Cb) and 3 (Cr).
int32_t SelectionIndex(int32_t n)
{
    return n == 2 ? 1 : (n == 3 ? 2 : 0);
}

// The multiply forms of one component as 16-bit lanes ready to load, 16 of
// each: per channel (red, green, blue) the addend, fraction and whole
// multiplier; then the sum of the offset and the channels' constants modulo
// 2^16.
struct Lanes {
    alignas(32) int16_t addend[3][16];
    alignas(32) int16_t fraction[3][16];
    alignas(32) int16_t whole[3][16];
    alignas(32) int16_t sum[16];
};

// Byte shuffles that pick one channel (B, G, R) of a run of 8 3-byte pixels as
// 16-bit lanes, the same in both 128-bit lanes (-1 clears): from the run's
// bytes 0..15 pixels 0..3 to lanes 0..3, from its bytes 8..23 pixels 4..7 to
// lanes 4..7.
struct ShuffleMasks {
    alignas(32) int8_t first[3][32];
    alignas(32) int8_t second[3][32];
};

struct Selections {
    Selection m_Component[3];
    Lanes m_Lanes[3];
    ShuffleMasks m_Shuffles;
};

void BuildLanes(const Selection& s, Lanes* lanes)
{
    int32_t constant = s.m_Offset;
    for (int32_t i = 0; i < 3; ++i) {
        const QanBHJTableMultiplier& m = s.m_Multipliers[i];
        std::fill_n(lanes->addend[i], 16, static_cast<int16_t>(m.m_Addend));
        std::fill_n(lanes->fraction[i], 16, static_cast<int16_t>(m.m_Fraction));
        std::fill_n(lanes->whole[i], 16, static_cast<int16_t>(m.m_Whole));
        constant -= m.m_Constant;
    }
    std::fill_n(lanes->sum, 16, static_cast<int16_t>(constant));
}

void BuildShuffles(ShuffleMasks* masks)
{
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t half = 0; half < 32; half += 16)
            for (int32_t i = 0; i < 8; ++i) {
                masks->first[c][half + 2 * i] = i < 4 ? static_cast<int8_t>(3 * i + c) : -1;
                masks->second[c][half + 2 * i] = i >= 4 ? static_cast<int8_t>(3 * i + c - 8) : -1;
                masks->first[c][half + 2 * i + 1] = -1;
                masks->second[c][half + 2 * i + 1] = -1;
            }
}

const Selections& BuildSelections()
{
    static Selections selections;
    const Tables& t = QanBHJImageConverter::GetTables();
    BuildShuffles(&selections.m_Shuffles);
    for (int32_t c = 0; c < 3; ++c) {
        const SelectionRule& rule = kSelectionRules[c];
        Selection& s = selections.m_Component[c];
        const int32_t tables[3] = {rule.red, rule.green, rule.blue};
        s.m_pRed = t[rule.red];
        s.m_pGreen = t[rule.green];
        s.m_pBlue = t[rule.blue];
        s.m_Offset = rule.offset;
        // The vector kernels add in 16 bits: every sum must fit.
        int64_t low = rule.offset;
        int64_t high = rule.offset;
        bool found = true;
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t* table = t[tables[i]];
            low += *std::min_element(table, table + 256);
            high += *std::max_element(table, table + 256);
            const double slope = static_cast<double>(kCoefficients[tables[i]]) * 256.0;
            found = found && QanBHJFindTableMultiplier(t[tables[i]], slope, &s.m_Multipliers[i]);
        }
        s.m_bMultiply = found && low >= INT16_MIN && high <= INT16_MAX;
        BuildLanes(s, &selections.m_Lanes[c]);
    }
    return selections;
}

const Selections& GetSelections()
{
    static const Selections& selections = BuildSelections();
    return selections;
}

int32_t BestKernel()
{
    if (platform::hasAvx2())
        return QanBHJImageConverter::kKernelAvx2;
    return QanBHJImageConverter::kKernelSse2;
}

std::atomic<int32_t> g_KernelLimit{QanBHJImageConverter::kKernelAvx2};

// --- Colour kernels --------------------------------------------------------------
// Each kernel converts rows x groups runs of 8 pixels; the first run of row i
// starts at first - i x stride and its samples go to out + i x outStride.

struct Block {
    const uint8_t* first;
    ptrdiff_t stride;
    int32_t rows;
    int32_t groups;
    int32_t* out;
    int32_t outStride;
};

void ConvertScalar(const Selection& s, const uint8_t* p, int32_t pixelBytes, int32_t count, int32_t* o)
{
    for (int32_t c = 0; c < count; ++c, p += pixelBytes)
        o[c] = s.m_pRed[p[2]] + s.m_pGreen[p[1]] + s.m_pBlue[p[0]] + s.m_Offset;
}

inline __m128i Load128(const void* p)
{
    return _mm_load_si128(static_cast<const __m128i*>(p));
}

// One component's lanes in SSE2 registers.
struct Sse2Constants {
    explicit Sse2Constants(const Lanes& l)
    {
        for (int32_t i = 0; i < 3; ++i) {
            addend[i] = Load128(l.addend[i]);
            fraction[i] = Load128(l.fraction[i]);
            whole[i] = Load128(l.whole[i]);
        }
        sum = Load128(l.sum);
    }
    __m128i addend[3], fraction[3], whole[3], sum;
};

// One channel's table entries of 8 values v (16-bit lanes, 0..255), modulo 2^16.
inline __m128i Channel(const Sse2Constants& k, int32_t i, __m128i v)
{
    const __m128i x = _mm_add_epi16(v, k.addend[i]);
    return _mm_add_epi16(_mm_mulhi_epu16(x, k.fraction[i]), _mm_mullo_epi16(v, k.whole[i]));
}

// Four 3-byte pixels from the first 12 bytes of x, one per 32-bit lane (the
// lane's top byte is whatever followed).
inline __m128i Spread24(__m128i x)
{
    const __m128i ab = _mm_unpacklo_epi32(x, _mm_srli_si128(x, 3));
    const __m128i cd = _mm_unpacklo_epi32(_mm_srli_si128(x, 6), _mm_srli_si128(x, 9));
    return _mm_unpacklo_epi64(ab, cd);
}

// 8 pixels as 32-bit lanes B, G, R, x in lo (pixels 0..3) and hi (4..7) to the
// converted 16-bit values.
inline __m128i ConvertLanes(const Sse2Constants& k, __m128i lo, __m128i hi)
{
    // Low words B | G << 8 and high words R | x << 8, packed without saturating
    // by sign-extending each word first.
    const __m128i bg = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16),
                                       _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
    const __m128i rx = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
    const __m128i byteMask = _mm_set1_epi16(0x00FF);
    const __m128i r = Channel(k, 0, _mm_and_si128(rx, byteMask));
    const __m128i g = Channel(k, 1, _mm_srli_epi16(bg, 8));
    const __m128i b = Channel(k, 2, _mm_and_si128(bg, byteMask));
    return _mm_add_epi16(_mm_add_epi16(r, g), _mm_add_epi16(b, k.sum));
}

template <int PixelBytes>
inline __m128i ConvertGroupSse2(const Sse2Constants& k, const uint8_t* p)
{
    __m128i lo, hi;
    if constexpr (PixelBytes == 3) {
        // Exactly the 24 bytes of the 8 pixels are read.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
        lo = Spread24(a);
        hi = Spread24(_mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4)));
    } else {
        lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    }
    return ConvertLanes(k, lo, hi);
}

inline void Store16As32(int32_t* o, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
}

template <int PixelBytes>
void ConvertSse2(const Lanes& lanes, const Block& block)
{
    const Sse2Constants k(lanes);
    for (int32_t i = 0; i < block.rows; ++i) {
        const uint8_t* p = block.first - i * block.stride;
        int32_t* o = block.out + static_cast<ptrdiff_t>(i) * block.outStride;
        for (int32_t g = 0; g < block.groups; ++g, p += 8 * PixelBytes, o += 8)
            Store16As32(o, ConvertGroupSse2<PixelBytes>(k, p));
    }
}

#define QANBHJ_AVX2 __attribute__((target("avx2")))

QANBHJ_AVX2 inline __m256i Load256(const void* p)
{
    return _mm256_load_si256(static_cast<const __m256i*>(p));
}

// One component's lanes in AVX2 registers.
struct Avx2Constants {
    QANBHJ_AVX2 explicit Avx2Constants(const Lanes& l)
    {
        for (int32_t i = 0; i < 3; ++i) {
            addend[i] = Load256(l.addend[i]);
            fraction[i] = Load256(l.fraction[i]);
            whole[i] = Load256(l.whole[i]);
        }
        sum = Load256(l.sum);
    }
    __m256i addend[3], fraction[3], whole[3], sum;
};

QANBHJ_AVX2 inline __m256i Channel(const Avx2Constants& k, int32_t i, __m256i v)
{
    const __m256i x = _mm256_add_epi16(v, k.addend[i]);
    return _mm256_add_epi16(_mm256_mulhi_epu16(x, k.fraction[i]), _mm256_mullo_epi16(v, k.whole[i]));
}

struct Shuffles {
    QANBHJ_AVX2 explicit Shuffles(const ShuffleMasks& m)
    {
        for (int32_t c = 0; c < 3; ++c) {
            first[c] = Load256(m.first[c]);
            second[c] = Load256(m.second[c]);
        }
    }
    __m256i first[3], second[3];
};

QANBHJ_AVX2 inline __m256i Load2x128(const uint8_t* low, const uint8_t* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Channel c of two runs from their shuffle sources.
QANBHJ_AVX2 inline __m256i Pick(__m256i x, __m256i y, const Shuffles& shuffles, int32_t c)
{
    return _mm256_or_si256(_mm256_shuffle_epi8(x, shuffles.first[c]), _mm256_shuffle_epi8(y, shuffles.second[c]));
}

// Two runs of 8 3-byte pixels to 16 converted 16-bit values: the first run's
// in the low 128-bit lane, the second's in the high one.
QANBHJ_AVX2 inline __m256i ConvertPairAvx2(const Avx2Constants& k, const Shuffles& shuffles, const uint8_t* p0,
                                           const uint8_t* p1)
{
    // Bytes 0..15 and 8..23 of each run: exactly its 24 bytes.
    const __m256i x = Load2x128(p0, p1);
    const __m256i y = Load2x128(p0 + 8, p1 + 8);
    const __m256i b = Pick(x, y, shuffles, 0);
    const __m256i g = Pick(x, y, shuffles, 1);
    const __m256i r = Pick(x, y, shuffles, 2);
    return _mm256_add_epi16(_mm256_add_epi16(Channel(k, 0, r), Channel(k, 1, g)),
                            _mm256_add_epi16(Channel(k, 2, b), k.sum));
}

QANBHJ_AVX2 inline void Store16As32Avx2(int32_t* o, __m128i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_cvtepi16_epi32(v));
}

// 3-byte pixels only: 4-byte ones are no faster than with SSE2.
QANBHJ_AVX2 void ConvertAvx2(const Lanes& lanes, const ShuffleMasks& masks, const Block& block)
{
    const Avx2Constants k(lanes);
    const Shuffles shuffles(masks);
    // The runs in row order, two at a time; an odd last one goes alone.
    int32_t row = 0;
    int32_t group = 0;
    auto take = [&](const uint8_t** p, int32_t** o) {
        *p = block.first - row * block.stride + group * 8 * 3;
        *o = block.out + static_cast<ptrdiff_t>(row) * block.outStride + group * 8;
        if (++group == block.groups) {
            group = 0;
            ++row;
        }
    };
    const uint8_t* p0;
    const uint8_t* p1;
    int32_t* o0;
    int32_t* o1;
    int32_t left = block.rows * block.groups;
    for (; left >= 2; left -= 2) {
        take(&p0, &o0);
        take(&p1, &o1);
        const __m256i v = ConvertPairAvx2(k, shuffles, p0, p1);
        Store16As32Avx2(o0, _mm256_castsi256_si128(v));
        Store16As32Avx2(o1, _mm256_extracti128_si256(v, 1));
    }
    if (left > 0) {
        take(&p0, &o0);
        Store16As32(o0, ConvertGroupSse2<3>(Sse2Constants(lanes), p0));
    }
}

// Runs of 8 pixels through the chosen kernel.
template <int PixelBytes>
void ConvertRuns(int32_t kernel, int32_t component, const Block& block)
{
    const Selections& selections = GetSelections();
    const Lanes& lanes = selections.m_Lanes[component];
    if (PixelBytes == 3 && kernel >= QanBHJImageConverter::kKernelAvx2)
        ConvertAvx2(lanes, selections.m_Shuffles, block);
    else
        ConvertSse2<PixelBytes>(lanes, block);
}

// Pixels per metre to dots per inch (1665 / 65536 is 0.0254 in 16.16).
int32_t DotsPerInch(int32_t pixelsPerMetre)
{
    return static_cast<int32_t>((static_cast<int64_t>(pixelsPerMetre) * 1665 + 32768) / 65536);
}

void SetComponentRecord(QanBHJComponentInfo* c, int32_t id, int32_t dc, int32_t ac, int32_t quant, int32_t hr,
                        int32_t vr)
{
    c->m_Id = id;
    c->m_DCTable = dc;
    c->m_ACTable = ac;
    c->m_QuantTable = quant;
    c->m_HRatio = hr;
    c->m_VRatio = vr;
}

} // namespace

void QanBHJPadBlock(int32_t* out, int32_t width, int32_t height, int32_t realWidth, int32_t realHeight)
{
    if (realWidth < 0)
        realWidth = 0;
    if (realHeight < 0)
        realHeight = 0;
    if (realWidth > width)
        realWidth = width;
    if (realHeight > height)
        realHeight = height;
    if (realWidth < width) {
        for (int32_t r = 0; r < realHeight; ++r) {
            int32_t* row = out + static_cast<size_t>(r) * width;
            const int32_t last = realWidth > 0 ? row[realWidth - 1] : 0;
            std::fill(row + realWidth, row + width, last);
        }
    }
    for (int32_t r = realHeight; r < height; ++r) {
        int32_t* row = out + static_cast<size_t>(r) * width;
        if (r == 0)
            std::memset(row, 0, sizeof(int32_t) * static_cast<size_t>(width));
        else
            std::memcpy(row, row - width, sizeof(int32_t) * static_cast<size_t>(width));
    }
}

bool QanBHJFindTableMultiplier(const int32_t (&table)[256], double slope, QanBHJTableMultiplier* out)
{
    if (!out || !std::isfinite(slope) || std::fabs(slope) > INT16_MAX)
        return false;
    // In units of 2^-16 the form is floor((v x k + h) / 2^16) - constant with
    // k = whole x 2^16 + fraction and h = addend x fraction. For each k the
    // entries bound h - constant x 2^16 to a window [low, high); an addend that
    // lands h in the window modulo 2^16 gives the constant.
    constexpr int64_t kOne = 65536;
    constexpr int64_t kAddendLimit = 65535 - 255;
    const int64_t floorSlope = static_cast<int64_t>(std::floor(slope));
    for (const int64_t whole : {floorSlope, floorSlope - 1}) {
        if (whole < INT16_MIN || whole > INT16_MAX)
            continue;
        const int64_t centre = static_cast<int64_t>((slope - static_cast<double>(whole)) * kOne);
        for (int64_t fraction = centre - 4; fraction <= centre + 4; ++fraction) {
            if (fraction < 0 || fraction > 65535)
                continue;
            const int64_t k = whole * kOne + fraction;
            int64_t low = std::numeric_limits<int64_t>::min();
            int64_t high = std::numeric_limits<int64_t>::max();
            for (int64_t v = 0; v < 256 && low < high; ++v) {
                low = std::max(low, table[v] * kOne - v * k);
                high = std::min(high, (table[v] + 1) * kOne - v * k);
            }
            if (low >= high)
                continue;
            for (int64_t addend = 0; addend <= kAddendLimit; ++addend) {
                const int64_t h = addend * fraction;
                // Floor division: h - low may be negative.
                const int64_t d = h - low;
                const int64_t constant = d >= 0 ? d / kOne : -((-d + kOne - 1) / kOne);
                if (h - constant * kOne >= high)
                    continue;
                if (constant < INT32_MIN || constant > INT32_MAX)
                    break;
                QanBHJTableMultiplier m;
                m.m_Whole = static_cast<int32_t>(whole);
                m.m_Fraction = static_cast<uint32_t>(fraction);
                m.m_Addend = static_cast<uint32_t>(addend);
                m.m_Constant = static_cast<int32_t>(constant);
                // The window argument says it fits; every entry is checked anyway.
                bool exact = true;
                for (int32_t v = 0; v < 256 && exact; ++v)
                    exact = m.Apply(v) == table[v];
                if (exact) {
                    *out = m;
                    return true;
                }
            }
        }
    }
    return false;
}

// --- QanBHJImageConverter ----------------------------------------------------------

QanBHJImageConverter::QanBHJImageConverter()
{
    GetTables();
}

const int32_t (&QanBHJImageConverter::GetTables())[8][256]
{
    static const Tables& tables = BuildTables();
    return tables;
}

const QanBHJImageConverter::Selection& QanBHJImageConverter::GetSelection(int32_t n)
{
    return GetSelections().m_Component[SelectionIndex(n)];
}

void QanBHJImageConverter::SetComponent(int32_t n)
{
    GetSelection(n);
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    SelectComponent(n);
}

void QanBHJImageConverter::SelectComponent(int32_t n)
{
    const Selection& s = GetSelection(n);
    m_pSelection = &s;
    m_pRed = s.m_pRed;
    m_pGreen = s.m_pGreen;
    m_pBlue = s.m_pBlue;
    m_Offset = s.m_Offset;
}

void QanBHJImageConverter::ConvertRows(const uint8_t* first, ptrdiff_t rowStep, int32_t rows, int32_t columns,
                                       int32_t pixelBytes, int32_t* out, int32_t outStride) const
{
    if (rows <= 0 || columns <= 0)
        return;
    const Selections& selections = GetSelections();
    const Selection& s = m_pSelection ? *m_pSelection : selections.m_Component[0];
    const int32_t kernel = s.m_bMultiply && (pixelBytes == 3 || pixelBytes == 4) ? GetKernel() : kKernelScalar;
    const int32_t groups = kernel > kKernelScalar ? columns / 8 : 0;
    if (groups > 0) {
        // The kernels step from row to row by minus the stride, as bottom-up bitmaps do.
        const Block block{first, -rowStep, rows, groups, out, outStride};
        const int32_t index = static_cast<int32_t>(&s - selections.m_Component);
        const auto runs = pixelBytes == 3 ? ConvertRuns<3> : ConvertRuns<4>;
        runs(kernel, index, block);
        if (groups * 8 < columns) {
            // One more run ending at the last column: it writes again some
            // values the runs wrote, and the same ones.
            const ptrdiff_t start = columns - 8;
            runs(kernel, index, Block{first + start * pixelBytes, -rowStep, rows, 1, out + start, outStride});
        }
        return;
    }
    // Fewer than 8 columns, or no kernel: the tables.
    for (int32_t i = 0; i < rows; ++i)
        ConvertScalar(s, first + static_cast<ptrdiff_t>(i) * rowStep, pixelBytes, columns,
                      out + static_cast<ptrdiff_t>(i) * outStride);
}

int32_t QanBHJImageConverter::GetKernel()
{
    static const int32_t best = BestKernel();
    return std::min(best, g_KernelLimit.load(std::memory_order_relaxed));
}

void QanBHJImageConverter::SetKernelLimit(int32_t limit)
{
    g_KernelLimit.store(limit, std::memory_order_relaxed);
}

// --- QanBHJDIBReader -----------------------------------------------------------------

QanBHJDIBReader::QanBHJDIBReader(const platform::BitmapInfoHeader* header, const uint8_t* bits, bool sixteenBit)
    : m_pBits(bits), m_pHeader(header), m_bSixteenBit(sixteenBit)
{
    if (!header || !bits)
        QanBHError::Throw(QanBHJXERR(kJpegErrNoSource));
    m_Width = header->biWidth;
    m_Height = header->biHeight == INT32_MIN ? INT32_MAX : std::abs(header->biHeight);
    m_BitsPerPixel = header->biBitCount;
    if (header->biCompression != 0 || m_Width < 0)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    int64_t stride = 0;
    if (m_BitsPerPixel == 24)
        stride = (3 * static_cast<int64_t>(m_Width) + 3) & ~int64_t(3);
    else if (m_BitsPerPixel == 32)
        stride = 4 * static_cast<int64_t>(m_Width);
    else if (m_BitsPerPixel == 48)
        stride = (6 * static_cast<int64_t>(m_Width) + 3) & ~int64_t(3);
    else
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    if (stride > INT32_MAX)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    m_Stride = static_cast<int32_t>(stride);
    if (header->biHeight < 0)
        m_Stride = -m_Stride;
}

bool QanBHJDIBReader::GetImageInfo(QanBHJFrameInfo* frame)
{
    if (!frame)
        return false;
    frame->m_Width = m_Width;
    frame->m_Height = m_Height;
    frame->m_ComponentCount = 3;
    if (!m_bSixteenBit) {
        frame->m_Precision = 8;
        SetComponentRecord(&frame->m_Components[0], 1, 0, 0, 0, 1, 1);
        SetComponentRecord(&frame->m_Components[1], 2, 1, 1, 1, 2, 2);
        SetComponentRecord(&frame->m_Components[2], 3, 1, 1, 1, 2, 2);
        std::memcpy(frame->m_HeaderTables[0], QanBHJStandardQuantTable(0), sizeof frame->m_HeaderTables[0]);
        std::memcpy(frame->m_HeaderTables[1], QanBHJStandardQuantTable(1), sizeof frame->m_HeaderTables[1]);
        frame->m_ColourType = kJpegColourYCbCr;
    } else {
        frame->m_Precision = 16;
        SetComponentRecord(&frame->m_Components[0], 1, 0, 0, 0, 1, 1);
        SetComponentRecord(&frame->m_Components[1], 2, 1, 1, 0, 1, 1);
        SetComponentRecord(&frame->m_Components[2], 3, 2, 2, 0, 1, 1);
        frame->m_ColourType = kJpegColourRGB;
    }
    // The horizontal resolution is the X density, which JFIF writes first.
    frame->m_XDensity = DotsPerInch(m_pHeader->biXPelsPerMeter);
    frame->m_YDensity = DotsPerInch(m_pHeader->biYPelsPerMeter);
    return true;
}

void QanBHJDIBReader::ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out)
{
    // The converter is this reader's own and a reader serves one thread.
    m_Converter.SelectComponent(component + 1);
    const int32_t rows = std::max(0, std::min(height, m_Height - y));
    const int32_t columns = std::max(0, std::min(width, m_Width - x));
    const int32_t pixelBytes = m_BitsPerPixel / 8;
    if (rows > 0 && columns > 0) {
        // Row i + 1 lies one stride before row i in memory order.
        const uint8_t* first = Row(y) + static_cast<int64_t>(x) * pixelBytes;
        if (m_BitsPerPixel == 48) {
            // Only rows are meant to be read from these; blocks take the high bytes.
            for (int32_t i = 0; i < rows; ++i) {
                const uint8_t* p = first - static_cast<ptrdiff_t>(i) * m_Stride;
                int32_t* o = out + static_cast<size_t>(i) * width;
                for (int32_t c = 0; c < columns; ++c, p += 6)
                    o[c] = m_Converter.Convert(p[5], p[3], p[1]);
            }
        } else {
            m_Converter.ConvertRows(first, -static_cast<ptrdiff_t>(m_Stride), rows, columns, pixelBytes, out, width);
        }
    }
    QanBHJPadBlock(out, width, height, columns > 0 ? columns : 0, columns > 0 ? rows : 0);
}

int16_t QanBHJDIBReader::ReadLine(int32_t row, uint16_t* out)
{
    if (!out || row < 0 || row >= m_Height)
        return -1;
    const uint8_t* p = Row(row);
    if (m_BitsPerPixel == 24) {
        for (int32_t i = 0; i < m_Width * 3; ++i)
            out[i] = p[i];
        return 0;
    }
    if (m_BitsPerPixel == 48) {
        std::memcpy(out, p, static_cast<size_t>(m_Width) * 6);
        return 0;
    }
    return -1;
}

QanBHJImageReader* QanBHJDIBReader::Clone()
{
    try {
        return new (std::nothrow) QanBHJDIBReader(m_pHeader, m_pBits, false);
    } catch (const QanBHError&) {
        return nullptr;
    }
}
