#include "cam3/qanbh/jpeg/QanBHJCompToRGB.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>

#include "platform/Cpu.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

QANBHJIMAGEINFO Frame(int32_t count, int32_t colour, int32_t id0 = 1, int32_t id1 = 2, int32_t id2 = 3)
{
    QANBHJIMAGEINFO frame{};
    frame.m_ComponentCount = count;
    frame.m_ColourType = colour;
    frame.m_Components[0].m_Id = id0;
    frame.m_Components[1].m_Id = id1;
    frame.m_Components[2].m_Id = id2;
    return frame;
}

QanBHJCompToRGB::Pixel Convert(const QanBHJCompToRGB& converter, int32_t a, int32_t b, int32_t c)
{
    const int32_t planes[3] = {a, b, c};
    const int32_t* samples[3] = {planes, planes + 1, planes + 2};
    QanBHJCompToRGB::Pixel pixel{};
    converter.Convert(&pixel, samples);
    return pixel;
}

TEST(QanBHJCompToRGB, SetupSettlesAnUnknownColourType)
{
    struct Case {
        QANBHJIMAGEINFO frame;
        int32_t colour;
        QanBHJCompToRGB::ConvertFunc convert;
    } cases[] = {
        {Frame(1, kJpegColourUnknown), kJpegColourGrey, QanBHJCompToRGB::ConvertGrey},
        {Frame(3, kJpegColourUnknown), kJpegColourYCbCr, QanBHJCompToRGB::ConvertYCbCr},
        {Frame(3, kJpegColourUnknown, 'R', 'G', 'B'), kJpegColourRGB, QanBHJCompToRGB::ConvertRgb},
        {Frame(4, kJpegColourCMYK), kJpegColourCMYK, QanBHJCompToRGB::ConvertCmyk},
        {Frame(4, kJpegColourYCCK), kJpegColourYCCK, QanBHJCompToRGB::ConvertYcck},
        {Frame(4, kJpegColourUnknown), kJpegColourUnknown, QanBHJCompToRGB::ConvertGrey},
        {Frame(2, kJpegColourUnknown), kJpegColourUnknown, QanBHJCompToRGB::ConvertGrey},
    };
    for (Case& c : cases) {
        QanBHJCompToRGB converter;
        converter.Setup(&c.frame);
        EXPECT_EQ(c.frame.m_ColourType, c.colour);
        EXPECT_EQ(converter.m_pfnConvert, c.convert);
    }
}

TEST(QanBHJCompToRGB, TablesHoldTheFixedPointLayout)
{
    const QanBHJCompToRGB::Tables& t = QanBHJCompToRGB::GetTables();
    EXPECT_EQ(t.m_Y[0], 8413184);
    EXPECT_EQ(t.m_Y[1], 8413184 + 16384);
    EXPECT_EQ(t.m_Y[2048], -25149440);
    EXPECT_EQ(t.m_CrRed[0], 22970 / 2);
    EXPECT_EQ(t.m_CbGreen[1], -5637 / 2 - 5637);
    EXPECT_EQ(t.m_CbBlue[2048], static_cast<int32_t>(-4097LL * 29032 / 2));
}

TEST(QanBHJCompToRGB, YCbCrNeutralAndFullScale)
{
    QANBHJIMAGEINFO frame = Frame(3, kJpegColourYCbCr);
    QanBHJCompToRGB converter;
    converter.Setup(&frame);
    const QanBHJCompToRGB::Pixel grey = Convert(converter, 0, 0, 0);
    EXPECT_EQ(grey.m_Red, 128);
    EXPECT_EQ(grey.m_Green, 128);
    EXPECT_EQ(grey.m_Blue, 128);
    const QanBHJCompToRGB::Pixel white = Convert(converter, 4 * 127, 0, 0);
    EXPECT_EQ(white.m_Red, 255);
    EXPECT_EQ(white.m_Green, 255);
    EXPECT_EQ(white.m_Blue, 255);
    const QanBHJCompToRGB::Pixel black = Convert(converter, -4 * 128, 0, 0);
    EXPECT_EQ(black.m_Red, 0);
    EXPECT_EQ(black.m_Blue, 0);
    // A sample beyond the 12-bit range saturates instead of wrapping to black.
    const QanBHJCompToRGB::Pixel over = Convert(converter, 3000, 0, 0);
    EXPECT_EQ(over.m_Red, 255);
    const QanBHJCompToRGB::Pixel under = Convert(converter, -3000, 0, 0);
    EXPECT_EQ(under.m_Red, 0);
}

TEST(QanBHJCompToRGB, EachComponentIsLimitedToThePixelRangeFirst)
{
    // T.81 limits Y, Cb and Cr to 0-255 before the conversion: a luma
    // overshoot of a clipped highlight must not lift its colour.
    QANBHJIMAGEINFO frame = Frame(3, kJpegColourYCbCr);
    QanBHJCompToRGB converter;
    converter.Setup(&frame);
    struct Case {
        int32_t y, cb, cr; // pixel levels, possibly outside 0-255
    } cases[] = {{270, 113, 103}, {300, 128, 128}, {-40, 160, 150}, {255, 290, -30}, {200, -20, 300}};
    auto limit = [](int32_t v) { return std::clamp(v, 0, 255); };
    for (const Case& c : cases) {
        const double y = limit(c.y);
        const double cb = limit(c.cb) - 128.0;
        const double cr = limit(c.cr) - 128.0;
        const double red = std::clamp(y + 1.402 * cr, 0.0, 255.0);
        const double green = std::clamp(y - 0.34414 * cb - 0.71414 * cr, 0.0, 255.0);
        const double blue = std::clamp(y + 1.772 * cb, 0.0, 255.0);
        const QanBHJCompToRGB::Pixel p = Convert(converter, 4 * (c.y - 128), 4 * (c.cb - 128), 4 * (c.cr - 128));
        EXPECT_NEAR(p.m_Red, red, 1.0) << c.y << " " << c.cb << " " << c.cr;
        EXPECT_NEAR(p.m_Green, green, 1.0) << c.y << " " << c.cb << " " << c.cr;
        EXPECT_NEAR(p.m_Blue, blue, 1.0) << c.y << " " << c.cb << " " << c.cr;
        // The row conversions limit the same way.
        const int32_t ys[1] = {4 * (c.y - 128)}, cbs[1] = {4 * (c.cb - 128)}, crs[1] = {4 * (c.cr - 128)};
        uint8_t out[4] = {};
        QanBHJCompToRGB::ConvertYCbCrRowScalar(ys, cbs, crs, 1, out, 4);
        EXPECT_EQ(out[2], p.m_Red);
        EXPECT_EQ(out[1], p.m_Green);
        EXPECT_EQ(out[0], p.m_Blue);
    }
}

TEST(QanBHJCompToRGB, GreyAndRgbSamplesMapBackToEveryLevel)
{
    QANBHJIMAGEINFO grey = Frame(1, kJpegColourGrey);
    QANBHJIMAGEINFO rgb = Frame(3, kJpegColourRGB, 'R', 'G', 'B');
    QanBHJCompToRGB toGrey;
    QanBHJCompToRGB toRgb;
    toGrey.Setup(&grey);
    toRgb.Setup(&rgb);
    for (int32_t level = 0; level < 256; ++level) {
        const int32_t sample = 4 * (level - 128);
        EXPECT_EQ(Convert(toGrey, sample, 0, 0).m_Green, level);
        const QanBHJCompToRGB::Pixel p = Convert(toRgb, sample, 4 * (255 - level - 128), 0);
        EXPECT_EQ(p.m_Red, level);
        EXPECT_EQ(p.m_Green, 255 - level);
        EXPECT_EQ(p.m_Blue, 128);
    }
}

TEST(QanBHJCompToRGB, VectorRowEqualsItsScalarTwin)
{
    std::mt19937 random(17);
    for (int32_t n = 0; n <= 40; ++n) {
        for (int32_t pixelBytes : {3, 4}) {
            for (bool room : {false, true}) {
                std::vector<int32_t> y(n), cb(n), cr(n);
                for (int32_t i = 0; i < n; ++i) {
                    // Mostly in range, some far outside the 12-bit range.
                    const int32_t spread = random() % 8 == 0 ? 40000 : 4200;
                    y[i] = static_cast<int32_t>(random() % spread) - spread / 2;
                    cb[i] = static_cast<int32_t>(random() % spread) - spread / 2;
                    cr[i] = static_cast<int32_t>(random() % spread) - spread / 2;
                }
                std::vector<uint8_t> vector(static_cast<size_t>(n) * pixelBytes + 1, 0xAA);
                std::vector<uint8_t> scalar(vector.size(), 0xAA);
                QanBHJCompToRGB::ConvertYCbCrRow(y.data(), cb.data(), cr.data(), n, vector.data(), pixelBytes, room);
                QanBHJCompToRGB::ConvertYCbCrRowScalar(y.data(), cb.data(), cr.data(), n, scalar.data(), pixelBytes);
                EXPECT_TRUE(std::equal(scalar.begin(), scalar.end() - 1, vector.begin())) << n << " " << pixelBytes;
                if (!room) {
                    EXPECT_EQ(vector.back(), 0xAA) << n;
                }
            }
        }
    }
    // Every pair of chroma values at the table's sign boundary.
    std::vector<int32_t> y, cb, cr;
    for (int32_t a = -3; a <= 3; ++a)
        for (int32_t b = -3; b <= 3; ++b) {
            y.push_back(a * 700);
            cb.push_back(a);
            cr.push_back(b);
        }
    std::vector<uint8_t> vector(y.size() * 4), scalar(y.size() * 4);
    QanBHJCompToRGB::ConvertYCbCrRow(y.data(), cb.data(), cr.data(), static_cast<int32_t>(y.size()), vector.data(), 4);
    QanBHJCompToRGB::ConvertYCbCrRowScalar(y.data(), cb.data(), cr.data(), static_cast<int32_t>(y.size()),
                                          scalar.data(), 4);
    EXPECT_EQ(vector, scalar);
}

TEST(QanBHJCompToRGB, Avx2RowEqualsItsScalarTwin)
{
    if (!platform::hasAvx2())
        GTEST_SKIP() << "the processor has no AVX2";
    std::mt19937 random(29);
    // Samples at the ends of the 12-bit range, at the tables' sign boundary,
    // and far outside (saturated, not wrapped).
    const int32_t extremes[] = {-2048, -2049, 2047, 2048, -1, 0, 1, INT32_MIN, INT32_MAX, -512, 508, 511};
    for (int32_t n = 0; n <= 70; ++n) {
        for (int32_t pixelBytes : {3, 4}) {
            std::vector<int32_t> y(n), cb(n), cr(n);
            for (int32_t i = 0; i < n; ++i) {
                if (random() % 4 == 0) {
                    y[i] = extremes[random() % std::size(extremes)];
                    cb[i] = extremes[random() % std::size(extremes)];
                    cr[i] = extremes[random() % std::size(extremes)];
                    continue;
                }
                const int32_t spread = random() % 8 == 0 ? 40000 : 4200;
                y[i] = static_cast<int32_t>(random() % spread) - spread / 2;
                cb[i] = static_cast<int32_t>(random() % spread) - spread / 2;
                cr[i] = static_cast<int32_t>(random() % spread) - spread / 2;
            }
            // A guard byte on each side: the AVX2 form writes only the row.
            const size_t bytes = static_cast<size_t>(n) * pixelBytes;
            std::vector<uint8_t> avx2(bytes + 2, 0xAA), sse2(bytes + 2, 0xAA), scalar(bytes + 2, 0xAA);
            QanBHJCompToRGB::ConvertYCbCrRowAvx2(y.data(), cb.data(), cr.data(), n, avx2.data() + 1, pixelBytes);
            QanBHJCompToRGB::ConvertYCbCrRowSse2(y.data(), cb.data(), cr.data(), n, sse2.data() + 1, pixelBytes);
            QanBHJCompToRGB::ConvertYCbCrRowScalar(y.data(), cb.data(), cr.data(), n, scalar.data() + 1, pixelBytes);
            ASSERT_EQ(avx2, scalar) << n << " " << pixelBytes;
            ASSERT_EQ(sse2, scalar) << n << " " << pixelBytes;
        }
    }
    // Every sample value of each plane, the others random.
    for (int32_t plane = 0; plane < 3; ++plane) {
        const int32_t n = 4104;
        std::vector<int32_t> v[3];
        for (std::vector<int32_t>& p : v) {
            p.resize(n);
            for (int32_t& x : p)
                x = static_cast<int32_t>(random() % 4096) - 2048;
        }
        for (int32_t i = 0; i < n; ++i)
            v[plane][i] = i - 2052;
        std::vector<uint8_t> avx2(static_cast<size_t>(n) * 3), scalar(avx2.size());
        QanBHJCompToRGB::ConvertYCbCrRowAvx2(v[0].data(), v[1].data(), v[2].data(), n, avx2.data(), 3);
        QanBHJCompToRGB::ConvertYCbCrRowScalar(v[0].data(), v[1].data(), v[2].data(), n, scalar.data(), 3);
        EXPECT_EQ(avx2, scalar) << plane;
    }
}

TEST(QanBHJCompToRGB, StandardQuantisationTables)
{
    ASSERT_NE(QanBHJStandardQuantTable(0), nullptr);
    ASSERT_NE(QanBHJStandardQuantTable(1), nullptr);
    EXPECT_EQ(QanBHJStandardQuantTable(0)[0], 16);
    EXPECT_EQ(QanBHJStandardQuantTable(0)[63], 99);
    EXPECT_EQ(QanBHJStandardQuantTable(0)[8], 12);
    EXPECT_EQ(QanBHJStandardQuantTable(1)[0], 17);
    EXPECT_EQ(QanBHJStandardQuantTable(1)[3], 47);
    EXPECT_EQ(QanBHJStandardQuantTable(2), nullptr);
    EXPECT_EQ(QanBHJStandardQuantTable(-1), nullptr);
}

} // namespace
