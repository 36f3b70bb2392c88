// The chain's front and back ends and the back-end preprocess: input and output
// conversions, profile adoption, rows through a colour profile against a direct
// computation in doubles, average-tone rows, and the cache keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "qane/server/QanEISFilterBackEndPreprocess.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServerFilterBackEnd.h"
#include "qane/server/QanEImageServerFilterFrontEnd.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "tests/qane/QaneTestSupport.h"

using qanetest::PixelByte;
using qanetest::ReadAll;
using qanetest::TestSource;

namespace {

// A source whose 16-bit B, G, R (or six-value) pixels come from a function.
class FunctionSource : public TestSource {
public:
    template <class F>
    FunctionSource(QanZRect rect, int32_t format, int32_t channels, F f)
        : TestSource(rect, format, channels * 2), m_Channels(channels), m_F(f)
    {
    }
    int16_t GetLine(void* row) override
    {
        if (row) {
            uint16_t* p = static_cast<uint16_t*>(row);
            for (int32_t x = m_Area.left; x < m_Area.right; ++x)
                for (int32_t c = 0; c < m_Channels; ++c)
                    *p++ = m_F(x, m_Row, c);
        }
        ++m_Row;
        return 0;
    }
    // The stored key; a changed area and the previous key pass unchanged, as a
    // stage that knows its previous state reports them.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey*, QanZRect*) override
    {
        if (key)
            *key = m_CacheManKey;
        return 0;
    }
    int32_t m_Channels;
    std::function<uint16_t(int32_t, int32_t, int32_t)> m_F;
};

QanZMatrix3 Matrix(std::initializer_list<double> e)
{
    QanZMatrix3 m;
    int32_t k = 0;
    for (double v : e)
        m.E(k++) = v;
    return m;
}

const QanZRect kArea{0, 0, 37, 9};

} // namespace

TEST(QanEImageServerFilterFrontEnd, ScalesEachInputFormatIntoTheWorkFormat)
{
    TestSource bgr24(kArea, 24, 3);
    bgr24.m_Max = {255, 255, 255, 255};
    for (int32_t work : {48, 64}) {
        QanEImageServerFilterFrontEnd front;
        ASSERT_EQ(front.SetWorkPixelFormat(work), 0);
        front.SetSrc(&bgr24);
        front.SetUseSrcColorProfile(false);
        front.SetColorProfile(nullptr);
        const auto rows = ReadAll(front, kArea);
        ASSERT_FALSE(rows.empty());
        const int32_t n = work / 16;
        const uint16_t* p = reinterpret_cast<const uint16_t*>(rows.data());
        for (int32_t y = 0; y < kArea.bottom; ++y)
            for (int32_t x = 0; x < kArea.right; ++x, p += n) {
                for (int32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(p[c], PixelByte(x, y, c) * 65535 / 255);
                if (n == 4) {
                    ASSERT_EQ(p[3], 65535);
                }
            }
    }
    // 255 becomes 65535 and 128 becomes 32896.
    uint8_t in[6] = {255, 128, 0, 1, 2, 3};
    uint16_t out[6];
    QanEImageBasicFunctions::ScaleBGR24ToBGR48(in, out, 2, 0x00FF00FF00FF00FFull, ~0ull);
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[1], 32896);

    // 8-bit RGBA is BGRA with red and blue exchanged.
    TestSource bgra(kArea, 32, 4), rgba(kArea, 33, 4);
    bgra.m_Max = rgba.m_Max = {255, 255, 255, 255};
    QanEImageServerFilterFrontEnd a, b;
    a.SetUseSrcColorProfile(false);
    b.SetUseSrcColorProfile(false);
    a.SetSrc(&bgra);
    b.SetSrc(&rgba);
    const auto fromBgra = ReadAll(a, kArea);
    const auto fromRgba = ReadAll(b, kArea);
    ASSERT_EQ(fromBgra.size(), fromRgba.size());
    for (size_t i = 0; i < fromBgra.size(); i += 6) {
        EXPECT_EQ(fromBgra[i], fromRgba[i + 4]);
        EXPECT_EQ(fromBgra[i + 4], fromRgba[i]);
        EXPECT_EQ(fromBgra[i + 2], fromRgba[i + 2]);
    }
}

TEST(QanEImageServerFilterFrontEnd, RefusalsAndEdges)
{
    QanEImageServerFilterFrontEnd front;
    EXPECT_EQ(front.SetWorkPixelFormat(32), -1);
    EXPECT_EQ(front.GetPixelFormat(), 48);
    const _QANZPIXEL64 ok{4087, 4087, 4087, 12}, bad{255, 255, 254, 255};
    EXPECT_EQ(front.SetUniformMaxValue(&ok), 0);
    EXPECT_EQ(front.SetUniformMaxValue(&bad), -1);
    EXPECT_EQ(front.GetPixelMaxValue().A, 12);

    // A 48-bit source opens, but no row converts; a null row consumes one.
    TestSource bgr48(kArea);
    front.SetSrc(&bgr48);
    ASSERT_EQ(front.OpenSequentialRead(&kArea, nullptr), 0);
    std::vector<uint8_t> row(kArea.right * 6);
    EXPECT_EQ(front.GetLine(nullptr), 0);
    EXPECT_EQ(front.GetLine(row.data()), -1);
    EXPECT_EQ(front.CloseSequentialRead(), 0);
    EXPECT_EQ(bgr48.m_RowsDelivered, 2);

    // No height: opens, yet GetLine refuses.
    const QanZRect flat{0, 4, 10, 4};
    ASSERT_EQ(front.OpenSequentialRead(&flat, nullptr), 0);
    EXPECT_EQ(front.GetLine(row.data()), -1);
    front.CloseSequentialRead();
}

TEST(QanEImageServerFilterFrontEnd, ProfileAdoptionAndColourLimitCopy)
{
    TestSource source(kArea, 24, 3);
    QanZColorProfile mine;
    mine.SetGamma(1.8, 4087, nullptr, 100, 1, 1, 1);
    source.GetImageInfo()->SetColorProfile(&mine);

    QanEImageServerFilterFrontEnd adopting;
    ASSERT_EQ(adopting.SetSrc(&source), 0);
    ASSERT_NE(adopting.GetColorProfile(), nullptr);
    EXPECT_DOUBLE_EQ(adopting.GetColorProfile()->m_Gamma, 1.8);
    EXPECT_TRUE(adopting.GetUseSrcColorProfile());

    QanEImageServerFilterFrontEnd ignoring;
    ignoring.SetUseSrcColorProfile(false);
    ignoring.SetSrc(&source);
    EXPECT_EQ(ignoring.GetColorProfile(), nullptr);

    // The colour limit reaches the copy when it is made, not afterwards.
    QanEImageServerFilterFrontEnd limited;
    limited.SetColorLimit(256, 200, true, 100, 50);
    limited.SetColorProfile(&mine);
    EXPECT_FALSE(limited.GetUseSrcColorProfile());
    limited.SetColorLimit(10, 20, false, 0, 0);
    const QanZColorProfile* copy = limited.GetColorProfile();
    EXPECT_EQ(copy->m_ClipFactor1, 256);
    EXPECT_EQ(copy->m_ClipFactor2, 200);
    EXPECT_TRUE(copy->m_bClipExtended);
    EXPECT_EQ(copy->m_ClipFactor3, 100);
    EXPECT_EQ(copy->m_ClipFactor4, 50);
    EXPECT_TRUE(limited.IsColorLimitOn());
    limited.ResetColorLimit(false);
    EXPECT_FALSE(limited.IsColorLimitOn());
    EXPECT_EQ(limited.GetColorLimitHFact(), 128);
}

// 8-bit rows linearised by the front end and encoded by the back end through an
// output matrix and gamma, against the same conversion in doubles.
TEST(QanEImageServerFilterBackEnd, EightBitRowsThroughAProfileMatchDoubles)
{
    TestSource source(kArea, 24, 3);
    source.m_Max = {255, 255, 255, 255};
    QanZColorProfile profile;
    profile.SetGamma(2.2, 65535, nullptr, 100, 1, 1, 1);
    const QanZMatrix3 m = Matrix({0.875, 0.0625, 0.0625, 0.125, 0.75, 0.125, 0.0, 0.25, 0.75});

    QanEImageServerFilterFrontEnd front;
    front.SetColorProfile(&profile);
    front.SetSrc(&source);
    profile.SetOutMatrix(&m);
    QanEImageServerFilterBackEnd back;
    back.SetColorProfile(&profile);
    back.SetSrc(&front);
    ASSERT_EQ(back.GetPixelFormat(), 32);
    const auto rows = ReadAll(back, kArea);
    ASSERT_EQ(rows.size(), size_t(kArea.right) * kArea.bottom * 4);

    QanZColorProfile reference = profile;
    reference.SetMaxValue(65535);
    for (int32_t y = 0; y < kArea.bottom; ++y)
        for (int32_t x = 0; x < kArea.right; ++x) {
            double in[3], linear[3], out[3];
            for (int32_t c = 0; c < 3; ++c)
                in[c] = PixelByte(x, y, c) * 65535 / 255;
            reference.LineariseColor(in, linear);
            reference.ConvertColorAfter(linear, out);
            const uint8_t* p = &rows[(static_cast<size_t>(y) * kArea.right + x) * 4];
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_NEAR(p[c], std::clamp(out[c], 0.0, 65535.0) * 255 / 65535, 1.0) << x << "," << y << " " << c;
            ASSERT_EQ(p[3], 255);
        }
}

// 16-bit rows through the output stage in scale mode 16 straight into 16-bit
// output: the matrix result is a whole sixteenth plus the dither, the rest in
// doubles.
TEST(QanEImageServerFilterBackEnd, SixteenBitRowsThroughAProfileMatchDoubles)
{
    FunctionSource source(kArea, 48, 3, [](int32_t x, int32_t y, int32_t c) {
        return static_cast<uint16_t>((x * 1771 + y * 4099 + c * 20011) % 65536);
    });
    QanZColorProfile profile;
    profile.SetMaxValue(65535);
    QanZCnvPolyLine tone;
    const _QANZVECTOR2 points[3] = {{0, 0}, {0.5, 0.45}, {1, 0.9}};
    tone.SetPoints(points, 3, true);
    profile.SetToneCurve(&tone);
    const QanZMatrix3 m = Matrix({0.875, 0.0625, 0.0625, 0.125, 0.75, 0.125, 0.0, 0.25, 0.75});
    profile.SetOutMatrix(&m);

    QanEImageServerFilterBackEnd back;
    back.SetColorProfile(&profile);
    back.SetSrc(&source);
    ASSERT_EQ(back.SetOutputScaleMode(16), 0);
    ASSERT_EQ(back.SetWorkPixelFormat(48), 0);
    const _QANZPIXEL64 full{65535, 65535, 65535, 65535};
    back.SetUniformMaxValue(&full);
    const auto rows = ReadAll(back, kArea);
    ASSERT_FALSE(rows.empty());
    const uint16_t* p = reinterpret_cast<const uint16_t*>(rows.data());
    const double e = 65536.0 * 16 + 15;
    for (int32_t y = 0; y < kArea.bottom; ++y)
        for (int32_t x = 0; x < kArea.right; ++x, p += 3) {
            double moved[3], out[3];
            for (int32_t c = 0; c < 3; ++c) {
                double exact = 0;
                for (int32_t i = 0; i < 3; ++i)
                    exact += source.m_F(x, y, i) * m.E(3 * i + c);
                const double index =
                    std::min(e, std::clamp(std::trunc(exact * 16), 0.0, e) + QanZColorProfile::kDither[y & 3][x & 3]);
                moved[c] = index * 65535.0 / e;
            }
            profile.ConvertColor(moved, out);
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_NEAR(p[c], out[c], 1.0) << x << "," << y << " " << c;
        }
}

TEST(QanEImageServerFilterBackEnd, OutputFormatsAndRefusals)
{
    TestSource bgr48(kArea), bgr64(kArea, 64, 8), bgr24(kArea, 24, 3);
    bgr48.m_Max = {4095, 4095, 4095, 4095};
    QanEImageServerFilterBackEnd back;
    EXPECT_EQ(back.SetWorkPixelFormat(24), -1);
    EXPECT_EQ(back.SetOutputScaleMode(4), -1);
    back.SetUseSrcColorProfile(false);

    // Without a profile: scale only; the fourth byte is the output maximum's.
    back.SetSrc(&bgr48);
    const auto rows = ReadAll(back, kArea);
    ASSERT_FALSE(rows.empty());
    for (int32_t y = 0; y < kArea.bottom; ++y)
        for (int32_t x = 0; x < kArea.right; ++x) {
            const uint8_t* p = &rows[(static_cast<size_t>(y) * kArea.right + x) * 4];
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = PixelByte(x, y, 2 * c) | PixelByte(x, y, 2 * c + 1) << 8;
                ASSERT_EQ(p[c], std::min(255, v * 255 / 4095));
            }
            ASSERT_EQ(p[3], 255);
        }

    // 64 in, 48 out is refused at open, as are 8-bit sources.
    back.SetWorkPixelFormat(48);
    back.SetSrc(&bgr64);
    EXPECT_EQ(back.OpenSequentialRead(&kArea, nullptr), -1);
    back.SetSrc(&bgr24);
    EXPECT_EQ(back.OpenSequentialRead(&kArea, nullptr), -1);

    // A null row skips one source row.
    back.SetSrc(&bgr48);
    ASSERT_EQ(back.OpenSequentialRead(&kArea, nullptr), 0);
    const int32_t before = bgr48.m_RowsDelivered;
    EXPECT_EQ(back.GetLine(nullptr), 0);
    EXPECT_EQ(bgr48.m_RowsDelivered, before + 1);
    back.CloseSequentialRead();

    // The converted maximum of a plain back end is the maximum scaled.
    _QANZPIXEL64 converted{};
    back.GetConvertedMaxValue(&converted);
    const _QANZPIXEL64 own = back.GetPixelMaxValue();
    EXPECT_EQ(converted.B, own.B);
}

TEST(QanEImageServerFilterBackEnd, CacheKeysNameEverySettingOfTheOutput)
{
    TestSource source(kArea);
    QanZCacheManKey sourceKey;
    sourceKey.AddInt(77);
    source.SetCacheManKey(&sourceKey);
    auto keyOf = [&](auto configure) {
        QanEImageServerFilterBackEnd back;
        back.SetUseSrcColorProfile(false);
        back.SetSrc(&source);
        configure(back);
        QanZCacheManKey key;
        EXPECT_EQ(back.GetCacheManKey(&key, nullptr, nullptr), 0);
        return key.GetValue();
    };
    const uint64_t plain = keyOf([](QanEImageServerFilterBackEnd&) {});
    EXPECT_EQ(plain, keyOf([](QanEImageServerFilterBackEnd&) {}));
    const _QANZPIXEL64 full{65535, 65535, 65535, 65535};
    const uint64_t variants[] = {
        keyOf([](QanEImageServerFilterBackEnd& b) { b.SetWorkPixelFormat(48); }),
        keyOf([&](QanEImageServerFilterBackEnd& b) { b.SetUniformMaxValue(&full); }),
        keyOf([](QanEImageServerFilterBackEnd& b) { b.SetOutputScaleMode(16); }),
        keyOf([](QanEImageServerFilterBackEnd& b) { b.SetDitherFlag(true); }),
        keyOf([](QanEImageServerFilterBackEnd& b) { b.ResetColorLimit(true); }),
        keyOf([&](QanEImageServerFilterBackEnd& b) { b.SetSrcPixelMaxValue(&full); }),
    };
    for (uint64_t v : variants)
        EXPECT_NE(v, plain);
    // A front end with the same settings keys differently from a back end.
    QanEImageServerFilterFrontEnd front;
    front.SetSrc(&source);
    QanZCacheManKey key;
    front.GetCacheManKey(&key, nullptr, nullptr);
    EXPECT_NE(key.GetValue(), plain);
}

TEST(QanEISFilterBackEndPreprocess, BinomialAverageBesideEachPixel)
{
    // One pixel of 1000 on black.
    FunctionSource dot({0, 0, 7, 7}, 48, 3,
                       [](int32_t x, int32_t y, int32_t) { return uint16_t(x == 3 && y == 3 ? 1000 : 0); });
    QanEISFilterBackEndPreprocess first, second;
    ASSERT_EQ(first.SetSrc(&dot), 0);
    ASSERT_EQ(second.SetSrc(&first), 0);
    const auto rows = ReadAll(second, {0, 0, 7, 7});
    ASSERT_EQ(rows.size(), 7u * 7 * 12);
    const uint16_t* p = reinterpret_cast<const uint16_t*>(rows.data());
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const uint16_t* px = p + (y * 7 + x) * 6;
            const int32_t d = std::abs(x - 3) + std::abs(y - 3);
            const bool near = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1;
            const uint16_t expected = !near ? 0 : d == 0 ? 250 : d == 1 ? 125 : 63;
            for (int32_t c = 0; c < 3; ++c) {
                ASSERT_EQ(px[c], d == 0 ? 1000 : 0);
                ASSERT_EQ(px[3 + c], expected) << x << "," << y;
            }
        }

    // A flat image averages to itself, edges included.
    FunctionSource flat({0, 0, 9, 5}, 48, 3, [](int32_t, int32_t, int32_t c) { return uint16_t(300 + c); });
    QanEISFilterBackEndPreprocess h, v;
    h.SetSrc(&flat);
    v.SetSrc(&h);
    const auto same = ReadAll(v, {0, 0, 9, 5});
    ASSERT_FALSE(same.empty());
    const uint16_t* q = reinterpret_cast<const uint16_t*>(same.data());
    for (size_t i = 0; i < same.size() / 2; ++i)
        ASSERT_EQ(q[i], 300 + i % 3);

    TestSource bgr64(kArea, 64, 8);
    EXPECT_EQ(h.SetSrc(&bgr64), -1);
    EXPECT_EQ(h.SetSrc(nullptr), 0);
    EXPECT_EQ(h.GetSrc(), nullptr);

    int32_t rx = 0, ry = 0;
    h.SetSrc(&flat);
    h.StartFiltering(&rx, &ry, 9);
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(ry, 0);
    v.StartFiltering(&rx, &ry, 9);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 1);

    // The changed area grows by the neighbourhood; one without width stays.
    QanZCacheManKey sourceKey, key, second2;
    sourceKey.AddInt(5);
    flat.SetCacheManKey(&sourceKey);
    second2.AddInt(9);
    QanZRect changed{2, 2, 4, 4};
    ASSERT_EQ(h.GetCacheManKey(&key, &second2, &changed), 0);
    EXPECT_EQ(changed.left, 1);
    EXPECT_EQ(changed.bottom, 5);
    QanZRect none{2, 2, 2, 4};
    h.GetCacheManKey(&key, &second2, &none);
    EXPECT_EQ(none.left, 2);
    EXPECT_EQ(none.right, 2);
}

// The average-tone chain: preprocess twice, then the back end converts each
// pixel by the gain of its neighbourhood.
TEST(QanEImageServerFilterBackEnd, AverageToneRowsThroughThePreprocess)
{
    FunctionSource source({0, 0, 16, 6}, 48, 3,
                          [](int32_t x, int32_t y, int32_t c) { return uint16_t(1000 + 900 * x + 300 * y + 17 * c); });
    QanEISFilterBackEndPreprocess first, second;
    first.SetSrc(&source);
    second.SetSrc(&first);
    QanZColorProfile profile;
    profile.SetMaxValue(65535);
    QanZCnvPolyLine avg;
    const _QANZVECTOR2 points[3] = {{0, 0}, {0.5, 0.6}, {1, 1}};
    avg.SetPoints(points, 3, true);
    profile.SetCurveAvgTone(&avg);

    QanEImageServerFilterBackEnd back;
    back.SetColorProfile(&profile);
    back.SetOutputScaleMode(16);
    back.SetWorkPixelFormat(48);
    const _QANZPIXEL64 full{65535, 65535, 65535, 65535};
    back.SetUniformMaxValue(&full);
    back.SetSrc(&second);
    const QanZRect area{0, 0, 16, 6};
    const auto rows = ReadAll(back, area);
    ASSERT_FALSE(rows.empty());

    auto records = ReadAll(second, area);
    QanZColorProfile reference = profile;
    reference.SetMaxValue(65535);
    reference.SetOversampling(16, 65535);
    const uint16_t* out = reinterpret_cast<const uint16_t*>(rows.data());
    for (int32_t y = 0; y < 6; ++y) {
        uint16_t* line = reinterpret_cast<uint16_t*>(records.data()) + y * 16 * 6;
        ASSERT_EQ(reference.ConvertAfterAvgTone(line, 16, y, 0), 0);
        for (int32_t x = 0; x < 16; ++x)
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(out[(y * 16 + x) * 3 + c], line[x * 6 + c]);
    }
}

// A pixel equal to its average keeps its level through identity tables.
TEST(QanZColorProfileAvgTone, FlatAreasKeepTheirLevel)
{
    QanZColorProfile p;
    QanZCnvPolyLine identity;
    const _QANZVECTOR2 points[2] = {{0, 0}, {1, 1}};
    identity.SetPoints(points, 2, true);
    p.SetCurveAvgTone(&identity);
    const QanZMatrix3 unit = Matrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
    for (bool matrix : {false, true}) {
        if (matrix)
            p.SetOutMatrix(&unit);
        p.SetOversampling(1, -1);
        uint16_t px[6] = {100, 100, 100, 100, 100, 100};
        ASSERT_EQ(p.ConvertAfterAvgTone(px, 1, 0, 0), 0);
        EXPECT_EQ(px[0], 100) << matrix;
        uint16_t white[6] = {255, 255, 255, 255, 255, 255};
        ASSERT_EQ(p.ConvertAfterAvgTone(white, 1, 0, 0), 0);
        EXPECT_EQ(white[1], 255) << matrix;
    }
}
