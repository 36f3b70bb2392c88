#include "cam3/qanbh/jpeg/QanBHJCompToRGB.h"

#include <cstddef>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

#include "platform/Cpu.h"

namespace {

// The JFIF coefficients 1, -0.34414, -0.71414, 1.402 and 1.772 times 16384.
constexpr int32_t kY = 16384;
constexpr int32_t kCbGreen = -5637;
constexpr int32_t kCrGreen = -11699;
constexpr int32_t kCrRed = 22970;
constexpr int32_t kCbBlue = 29032;

void FillChroma(int32_t* table, int32_t k)
{
    // Division truncates towards zero, as the table layout wants.
    for (int32_t v = 0; v < 2048; ++v)
        table[v] = k / 2 + v * k;
    const int32_t base = static_cast<int32_t>(-4097LL * k / 2);
    for (int32_t j = 0; j < 2048; ++j)
        table[2048 + j] = base + j * k;
}

QanBHJCompToRGB::Tables* MakeTables()
{
    static QanBHJCompToRGB::Tables tables;
    for (int32_t v = 0; v < 2048; ++v)
        tables.m_Y[v] = 8413184 + v * kY;
    for (int32_t j = 0; j < 2048; ++j)
        tables.m_Y[2048 + j] = -25149440 + j * kY;
    FillChroma(tables.m_CbGreen, kCbGreen);
    FillChroma(tables.m_CrGreen, kCrGreen);
    FillChroma(tables.m_CrRed, kCrRed);
    FillChroma(tables.m_CbBlue, kCbBlue);
    return &tables;
}

// A sample in pixel units, rounded to the nearest level.
inline int32_t SampleToByte(int32_t sample)
{
    const int32_t v = ((sample + 2) >> 2) + 128;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

const int16_t kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

const int16_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

} // namespace

const QanBHJCompToRGB::Tables& QanBHJCompToRGB::GetTables()
{
    static const Tables* tables = MakeTables();
    return *tables;
}

void QanBHJCompToRGB::Setup(QANBHJIMAGEINFO* frame)
{
    if (frame->m_ColourType == kJpegColourUnknown) {
        if (frame->m_ComponentCount == 1) {
            frame->m_ColourType = kJpegColourGrey;
        } else if (frame->m_ComponentCount == 3) {
            const bool rgb = frame->m_Components[0].m_Id == 'R' && frame->m_Components[1].m_Id == 'G' &&
                             frame->m_Components[2].m_Id == 'B';
            frame->m_ColourType = rgb ? kJpegColourRGB : kJpegColourYCbCr;
        }
    }
    const bool four = frame->m_ComponentCount == 4;
    if (frame->m_ColourType == kJpegColourYCbCr) {
        BuildTables();
        m_pfnConvert = ConvertYCbCr;
    } else if (frame->m_ColourType == kJpegColourRGB) {
        m_pfnConvert = ConvertRgb;
    } else if (four && frame->m_ColourType == kJpegColourCMYK) {
        m_pfnConvert = ConvertCmyk;
    } else if (four && frame->m_ColourType == kJpegColourYCCK) {
        BuildTables();
        m_pfnConvert = ConvertYcck;
    } else {
        m_pfnConvert = ConvertGrey;
    }
}

void QanBHJCompToRGB::ConvertYCbCr(Pixel* pixel, const int32_t** samples)
{
    const Tables& t = GetTables();
    const int32_t y = t.m_Y[Index(*samples[0]++)];
    const int32_t cb = Index(*samples[1]++);
    const int32_t cr = Index(*samples[2]++);
    pixel->m_Red = Clamp(y + t.m_CrRed[cr]);
    pixel->m_Blue = Clamp(y + t.m_CbBlue[cb]);
    pixel->m_Green = Clamp(y + t.m_CbGreen[cb] + t.m_CrGreen[cr]);
}

void QanBHJCompToRGB::ConvertRgb(Pixel* pixel, const int32_t** samples)
{
    pixel->m_Red = SampleToByte(*samples[0]++);
    pixel->m_Green = SampleToByte(*samples[1]++);
    pixel->m_Blue = SampleToByte(*samples[2]++);
}

void QanBHJCompToRGB::ConvertGrey(Pixel* pixel, const int32_t** samples)
{
    const int32_t v = SampleToByte(*samples[0]++);
    pixel->m_Red = pixel->m_Green = pixel->m_Blue = v;
}

namespace {

// An inverted ink and the inverted black as a level: ink x black / 255, rounded.
inline int32_t InkTimesBlack(int32_t ink, int32_t black)
{
    return (2 * ink * black + 255) / 510;
}

} // namespace

void QanBHJCompToRGB::ConvertCmyk(Pixel* pixel, const int32_t** samples)
{
    const int32_t c = SampleToByte(*samples[0]++);
    const int32_t m = SampleToByte(*samples[1]++);
    const int32_t y = SampleToByte(*samples[2]++);
    const int32_t k = SampleToByte(*samples[3]++);
    pixel->m_Red = InkTimesBlack(c, k);
    pixel->m_Green = InkTimesBlack(m, k);
    pixel->m_Blue = InkTimesBlack(y, k);
}

void QanBHJCompToRGB::ConvertYcck(Pixel* pixel, const int32_t** samples)
{
    Pixel rgb;
    ConvertYCbCr(&rgb, samples);
    const int32_t k = SampleToByte(*samples[3]++);
    pixel->m_Red = InkTimesBlack(255 - rgb.m_Red, k);
    pixel->m_Green = InkTimesBlack(255 - rgb.m_Green, k);
    pixel->m_Blue = InkTimesBlack(255 - rgb.m_Blue, k);
}

void QanBHJCompToRGB::ConvertYCbCrRowScalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t n,
                                            uint8_t* out, int32_t pixelBytes)
{
    const Tables& t = GetTables();
    for (int32_t i = 0; i < n; ++i, out += pixelBytes) {
        const int32_t yv = t.m_Y[Index(y[i])];
        const int32_t b = Index(cb[i]);
        const int32_t r = Index(cr[i]);
        out[0] = static_cast<uint8_t>(Clamp(yv + t.m_CbBlue[b]));
        out[1] = static_cast<uint8_t>(Clamp(yv + t.m_CbGreen[b] + t.m_CrGreen[r]));
        out[2] = static_cast<uint8_t>(Clamp(yv + t.m_CrRed[r]));
        if (pixelBytes == 4)
            out[3] = 255;
    }
}

namespace {

// Each table is linear on either side of zero: entry(v) = v k + offset, the
// offset depending on the sign of v (the layout above, written out).
constexpr int32_t PositiveOffset(int32_t k)
{
    return k / 2;
}

constexpr int32_t NegativeOffset(int32_t k)
{
    return static_cast<int32_t>(-4097LL * k / 2) + 2048 * k;
}

constexpr int32_t kYPositive = 8413184;
constexpr int32_t kYNegative = -25149440 + 2048 * kY;

// Eight 32-bit samples, limited to the pixel range, as 16-bit values.
inline __m128i Load8(const int32_t* p)
{
    const __m128i v = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)));
    return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(QanBHJCompToRGB::kSampleMax)), _mm_set1_epi16(QanBHJCompToRGB::kSampleMin));
}

// Offsets of four lanes: positive, or negative where the mask is set.
inline __m128i Offset(__m128i negativeMask, int32_t positive, int32_t negative)
{
    return _mm_add_epi32(_mm_set1_epi32(positive), _mm_and_si128(negativeMask, _mm_set1_epi32(negative - positive)));
}

// A pair of 16-bit factors for _mm_madd_epi16 on (cb, cr) pairs.
constexpr int32_t Pair(int32_t forCb, int32_t forCr)
{
    return static_cast<int32_t>((static_cast<uint32_t>(forCr) << 16) | (static_cast<uint32_t>(forCb) & 0xFFFF));
}

// B, G, R sums of four pixels in 16.16, from sign-extended luma and (cb, cr) pairs.
inline void Sums(__m128i y32, __m128i pairs, __m128i* b, __m128i* g, __m128i* r)
{
    const __m128i ySign = _mm_srai_epi32(y32, 31);
    // The sign of cb is in bit 15 of a pair, the sign of cr in bit 31.
    const __m128i cbSign = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 31);
    const __m128i crSign = _mm_srai_epi32(pairs, 31);
    const __m128i yv = _mm_add_epi32(_mm_slli_epi32(y32, 14), Offset(ySign, kYPositive, kYNegative));
    *b = _mm_add_epi32(_mm_add_epi32(yv, _mm_madd_epi16(pairs, _mm_set1_epi32(Pair(kCbBlue, 0)))),
                       Offset(cbSign, PositiveOffset(kCbBlue), NegativeOffset(kCbBlue)));
    *r = _mm_add_epi32(_mm_add_epi32(yv, _mm_madd_epi16(pairs, _mm_set1_epi32(Pair(0, kCrRed)))),
                       Offset(crSign, PositiveOffset(kCrRed), NegativeOffset(kCrRed)));
    const __m128i green = _mm_madd_epi16(pairs, _mm_set1_epi32(Pair(kCbGreen, kCrGreen)));
    *g = _mm_add_epi32(_mm_add_epi32(yv, green),
                       _mm_add_epi32(Offset(cbSign, PositiveOffset(kCbGreen), NegativeOffset(kCbGreen)),
                                     Offset(crSign, PositiveOffset(kCrGreen), NegativeOffset(kCrGreen))));
}

// Sums in 16.16 to 16-bit values; bytes saturate later.
inline __m128i ToWords(__m128i low, __m128i high)
{
    return _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16));
}

} // namespace

void QanBHJCompToRGB::ConvertYCbCrRowSse2(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t n,
                                          uint8_t* out, int32_t pixelBytes, bool tailRoom)
{
    int32_t i = 0;
    // A 3-byte row is written with 4-byte stores, so its last pixels go through
    // the scalar twin unless the byte after the row is room.
    const int32_t vectorEnd = (pixelBytes == 4 || tailRoom) ? n - 7 : n - 8;
    for (; i < vectorEnd; i += 8) {
        const __m128i yv = Load8(y + i);
        const __m128i cbv = Load8(cb + i);
        const __m128i crv = Load8(cr + i);
        const __m128i yLow = _mm_srai_epi32(_mm_unpacklo_epi16(yv, yv), 16);
        const __m128i yHigh = _mm_srai_epi32(_mm_unpackhi_epi16(yv, yv), 16);
        __m128i bl, gl, rl, bh, gh, rh;
        Sums(yLow, _mm_unpacklo_epi16(cbv, crv), &bl, &gl, &rl);
        Sums(yHigh, _mm_unpackhi_epi16(cbv, crv), &bh, &gh, &rh);
        const __m128i bg = _mm_packus_epi16(ToWords(bl, bh), ToWords(gl, gh));
        const __m128i ra = _mm_packus_epi16(ToWords(rl, rh), _mm_set1_epi16(255));
        const __m128i bgPairs = _mm_unpacklo_epi8(bg, _mm_srli_si128(bg, 8));
        const __m128i raPairs = _mm_unpacklo_epi8(ra, _mm_srli_si128(ra, 8));
        const __m128i first = _mm_unpacklo_epi16(bgPairs, raPairs);
        const __m128i second = _mm_unpackhi_epi16(bgPairs, raPairs);
        uint8_t* o = out + static_cast<ptrdiff_t>(i) * pixelBytes;
        if (pixelBytes == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), second);
        } else {
            // Each 4-byte store is overwritten in its last byte by the next pixel.
            alignas(16) uint32_t pixels[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(pixels), first);
            _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 4), second);
            for (int32_t p = 0; p < 8; ++p)
                std::memcpy(o + 3 * p, &pixels[p], 4);
        }
    }
    ConvertYCbCrRowScalar(y + i, cb + i, cr + i, n - i, out + static_cast<ptrdiff_t>(i) * pixelBytes, pixelBytes);
}

namespace {

// Sixteen 32-bit samples, limited to the pixel range, as 16-bit values in order.
__attribute__((target("avx2"), always_inline)) inline __m256i Load16(const int32_t* p)
{
    const __m256i v = _mm256_packs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8)));
    // The pack interleaves the halves: samples 0-3, 8-11, 4-7, 12-15.
    const __m256i ordered = _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm256_max_epi16(_mm256_min_epi16(ordered, _mm256_set1_epi16(QanBHJCompToRGB::kSampleMax)), _mm256_set1_epi16(QanBHJCompToRGB::kSampleMin));
}

__attribute__((target("avx2"), always_inline)) inline
__m256i OffsetAvx2(__m256i negativeMask, int32_t positive, int32_t negative)
{
    return _mm256_add_epi32(_mm256_set1_epi32(positive),
                            _mm256_and_si256(negativeMask, _mm256_set1_epi32(negative - positive)));
}

// Sums of the SSE2 kernel, eight pixels at a time.
__attribute__((target("avx2"), always_inline)) inline
void SumsAvx2(__m256i y32, __m256i pairs, __m256i* b, __m256i* g, __m256i* r)
{
    const __m256i ySign = _mm256_srai_epi32(y32, 31);
    const __m256i cbSign = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 31);
    const __m256i crSign = _mm256_srai_epi32(pairs, 31);
    const __m256i yv = _mm256_add_epi32(_mm256_slli_epi32(y32, 14), OffsetAvx2(ySign, kYPositive, kYNegative));
    *b = _mm256_add_epi32(_mm256_add_epi32(yv, _mm256_madd_epi16(pairs, _mm256_set1_epi32(Pair(kCbBlue, 0)))),
                          OffsetAvx2(cbSign, PositiveOffset(kCbBlue), NegativeOffset(kCbBlue)));
    *r = _mm256_add_epi32(_mm256_add_epi32(yv, _mm256_madd_epi16(pairs, _mm256_set1_epi32(Pair(0, kCrRed)))),
                          OffsetAvx2(crSign, PositiveOffset(kCrRed), NegativeOffset(kCrRed)));
    const __m256i green = _mm256_madd_epi16(pairs, _mm256_set1_epi32(Pair(kCbGreen, kCrGreen)));
    *g = _mm256_add_epi32(_mm256_add_epi32(yv, green),
                          _mm256_add_epi32(OffsetAvx2(cbSign, PositiveOffset(kCbGreen), NegativeOffset(kCbGreen)),
                                           OffsetAvx2(crSign, PositiveOffset(kCrGreen), NegativeOffset(kCrGreen))));
}

__attribute__((target("avx2"), always_inline)) inline __m256i ToWordsAvx2(__m256i low, __m256i high)
{
    return _mm256_packs_epi32(_mm256_srai_epi32(low, 16), _mm256_srai_epi32(high, 16));
}

} // namespace

__attribute__((target("avx2"))) void QanBHJCompToRGB::ConvertYCbCrRowAvx2(const int32_t* y, const int32_t* cb,
                                                                         const int32_t* cr, int32_t n, uint8_t* out,
                                                                         int32_t pixelBytes)
{
    // B, G, R, A of four pixels to twelve bytes B, G, R at the start of each half.
    const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                             8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i yv = Load16(y + i);
        const __m256i cbv = Load16(cb + i);
        const __m256i crv = Load16(cr + i);
        // Halves of the unpacks: pixels 0-3 | 8-11 (low), 4-7 | 12-15 (high).
        const __m256i yLow = _mm256_srai_epi32(_mm256_unpacklo_epi16(yv, yv), 16);
        const __m256i yHigh = _mm256_srai_epi32(_mm256_unpackhi_epi16(yv, yv), 16);
        __m256i bl, gl, rl, bh, gh, rh;
        SumsAvx2(yLow, _mm256_unpacklo_epi16(cbv, crv), &bl, &gl, &rl);
        SumsAvx2(yHigh, _mm256_unpackhi_epi16(cbv, crv), &bh, &gh, &rh);
        // Per half: B of eight pixels then G (bg), R then 255 (ra).
        const __m256i bg = _mm256_packus_epi16(ToWordsAvx2(bl, bh), ToWordsAvx2(gl, gh));
        const __m256i ra = _mm256_packus_epi16(ToWordsAvx2(rl, rh), _mm256_set1_epi16(255));
        const __m256i bgPairs = _mm256_unpacklo_epi8(bg, _mm256_srli_si256(bg, 8));
        const __m256i raPairs = _mm256_unpacklo_epi8(ra, _mm256_srli_si256(ra, 8));
        // Pixels 0-3 | 8-11 and 4-7 | 12-15.
        const __m256i first = _mm256_unpacklo_epi16(bgPairs, raPairs);
        const __m256i second = _mm256_unpackhi_epi16(bgPairs, raPairs);
        uint8_t* o = out + static_cast<ptrdiff_t>(i) * pixelBytes;
        if (pixelBytes == 4) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permute2x128_si256(first, second, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), _mm256_permute2x128_si256(first, second, 0x31));
        } else {
            // Four groups of twelve bytes joined into three 16-byte stores: no
            // byte outside the row is written.
            const __m256i f = _mm256_shuffle_epi8(first, compact);
            const __m256i s = _mm256_shuffle_epi8(second, compact);
            const __m128i g0 = _mm256_castsi256_si128(f);
            const __m128i g1 = _mm256_castsi256_si128(s);
            const __m128i g2 = _mm256_extracti128_si256(f, 1);
            const __m128i g3 = _mm256_extracti128_si256(s, 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(g0, _mm_slli_si128(g1, 12)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                             _mm_or_si128(_mm_srli_si128(g1, 4), _mm_slli_si128(g2, 8)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32),
                             _mm_or_si128(_mm_srli_si128(g2, 8), _mm_slli_si128(g3, 4)));
        }
    }
    if (i < n)
        ConvertYCbCrRowSse2(y + i, cb + i, cr + i, n - i, out + static_cast<ptrdiff_t>(i) * pixelBytes, pixelBytes,
                            false);
}

std::atomic<bool> QanBHJCompToRGB::s_bUseAvx2{true};

bool QanBHJCompToRGB::UseAvx2()
{
    static const bool avx2 = platform::hasAvx2();
    return avx2 && s_bUseAvx2.load(std::memory_order_relaxed);
}

void QanBHJCompToRGB::ConvertYCbCrRow(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t n,
                                      uint8_t* out, int32_t pixelBytes, bool tailRoom)
{
    if (n >= 16 && UseAvx2())
        ConvertYCbCrRowAvx2(y, cb, cr, n, out, pixelBytes);
    else
        ConvertYCbCrRowSse2(y, cb, cr, n, out, pixelBytes, tailRoom);
}

const int16_t* QanBHJStandardQuantTable(int32_t index)
{
    if (index == 0)
        return kLuminance;
    if (index == 1)
        return kChrominance;
    return nullptr;
}
