#include "qanf/develop/QanFDevelop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "qanf/develop/QanFGamma.h"

namespace {

// A mosaic image served line by line: each site's value in all three samples.
struct Mosaic {
    int32_t width = 0;
    int32_t height = 0;
    std::function<uint16_t(int32_t x, int32_t y)> value;
    int32_t row = 0;

    static int16_t Source(void* context, void* buffer)
    {
        auto* m = static_cast<Mosaic*>(context);
        if (m->row >= m->height)
            return -7;
        auto* line = static_cast<_QANZPIXEL48*>(buffer);
        for (int32_t x = 0; x < m->width; ++x) {
            const uint16_t v = m->value(x, m->row);
            line[x] = {v, v, v};
        }
        ++m->row;
        return 0;
    }
};

_QanFImageInfo Frame(int32_t width, int32_t height)
{
    _QanFImageInfo info;
    info.width = width;
    info.height = height;
    info.bitsPerPixel = 48;
    info.fullWidth = width;
    info.fullHeight = height;
    return info;
}

// Plain develop: identity tables from 0 .. 4087, no matrix, linear output.
_QanFDevelopParam LinearParam()
{
    _QanFDevelopParam p;
    for (int c = 0; c < 3; ++c) {
        p.WhiteLevel[c] = 4087;
        p.OutputGamma[c] = 1.0;
    }
    p.ClipRecover = 0;
    return p;
}

std::vector<_QANZPIXEL64> Develop16(QanFDevelop& dev, Mosaic& m, int32_t y)
{
    std::vector<_QANZPIXEL64> line(static_cast<size_t>(m.width));
    for (int32_t i = 0; i <= y; ++i)
        EXPECT_EQ(dev.GetLine16(&m, line.data()), 0);
    return line;
}

TEST(QanFGamma, Tables)
{
    QanFGammaEncode8 encode;
    EXPECT_EQ(encode.m_Table[0][0], 0);
    EXPECT_EQ(encode.m_Table[1][4087], 255);
    EXPECT_EQ(encode.m_Table[2][2048], static_cast<int>(std::pow(2048 / 4087.0, 1 / 1.8) * 255 + 0.5));
    encode.Make(1.8, 1.8, 1.8, 255, 128, 255, false);
    EXPECT_EQ(encode.m_Table[0][4087], 255);
    EXPECT_EQ(encode.m_Table[1][4087], 128);
    QanFGammaDecode8 decode;
    decode.Make(1.8, 1.8, 1.8, 255, 128, 255, false);
    EXPECT_EQ(decode.m_Table[0][255], static_cast<int>(128 * 4087.0 / 255 + 0.5));
    EXPECT_EQ(decode.m_Table[1][255], 4087);
    QanFGammaDecode12 decode12;
    decode12.Make(3.0, 3.0, 3.0, 255, 255, 255, true);
    for (int i = 0; i < 4088; i += 97)
        EXPECT_GE(decode12.m_Table[0][i], static_cast<int>(i / 16.0 + 0.5));
    QanFGammaEncode12 linear;
    linear.Make(1.0, 1.0, 1.0, 255, 255, 255);
    EXPECT_EQ(linear.m_Table[2][1234], 1234);
}

TEST(QanFDevelop, InputTablesBlackAndWhite)
{
    // Knee form: black 512 maps to 0, the white level to full scale.
    Mosaic m{8, 4, [](int32_t x, int32_t) { return static_cast<uint16_t>(x < 4 ? 500 : 65535); }};
    _QanFDevelopParam p = LinearParam();
    for (int c = 0; c < 3; ++c) {
        p.BlackLevel[c] = 512;
        p.WhiteLevel[c] = 65535;
    }
    p.SharpLevel2 = 0;
    QanFDevelop dev;
    dev.Initialize(nullptr);
    const _QanFImageInfo frame = Frame(8, 4);
    ASSERT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, &p, nullptr, nullptr), 0);
    const auto line = Develop16(dev, m, 0);
    EXPECT_EQ(line[0].G, 0);
    EXPECT_EQ(line[6].G, 65535);
    EXPECT_EQ(line[6].A, 65535);
}

TEST(QanFDevelop, SaturationLimitsEveryTable)
{
    Mosaic m{4, 2, [](int32_t, int32_t) { return static_cast<uint16_t>(60000); }};
    _QanFDevelopParam p = LinearParam();
    for (int c = 0; c < 3; ++c) {
        p.WhiteLevel[c] = 65535;
        p.Saturation[c] = 30000 + 1000 * c;
    }
    QanFDevelop dev;
    const _QanFImageInfo frame = Frame(4, 2);
    ASSERT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, &p, nullptr, nullptr), 0);
    const auto line = Develop16(dev, m, 0);
    // Table 0 at 30000 is the smallest: 30000 * 4087 / 65535 = 1870.
    const int expected = static_cast<int>(std::floor(1870 / 4087.0 * 65535 + 0.5));
    EXPECT_EQ(line[1].B, expected);
    EXPECT_EQ(line[1].R, expected);
}

TEST(QanFDevelop, DemosaicsOnAUniformAndAStripedMosaic)
{
    for (int32_t method : {3, 2}) {
        SCOPED_TRACE(method);
        // Red sites 1000, green 2000, blue 3000: every pixel develops to those.
        Mosaic m{6, 4, [](int32_t x, int32_t y) {
                     const int32_t site = (y & 1) * 2 + (x & 1);
                     return static_cast<uint16_t>(site == 0 ? 1000 : site == 3 ? 3000 : 2000);
                 }};
        _QanFDevelopParam p = LinearParam();
        p.DevelopMethod = method;
        QanFDevelop dev;
        const _QanFImageInfo frame = Frame(6, 4);
        ASSERT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, &p, nullptr, nullptr), 0);
        std::vector<_QANZPIXEL64> line(6);
        for (int32_t y = 0; y < 4; ++y) {
            ASSERT_EQ(dev.GetLine16(&m, line.data()), 0);
            for (int32_t x = 0; x < 6; ++x) {
                EXPECT_NEAR(line[static_cast<size_t>(x)].R, 1000 * 65535 / 4087, 16) << x << "," << y;
                EXPECT_NEAR(line[static_cast<size_t>(x)].G, 2000 * 65535 / 4087, 16);
                EXPECT_NEAR(line[static_cast<size_t>(x)].B, 3000 * 65535 / 4087, 16);
            }
        }
        // A source error comes back from the line that needs the failing row.
        m.row = 0;
        m.height = 2;
        ASSERT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, &p, nullptr, nullptr), 0);
        EXPECT_EQ(dev.GetLine16(&m, line.data()), 0);
        EXPECT_EQ(dev.GetLine16(&m, line.data()), -7);
    }
}

TEST(QanFDevelop, ClipRecoveryKeepsTheSum)
{
    // A flat patch that the matrix doubles to blue 5000, green 3000, red 1000.
    Mosaic m{4, 4, [](int32_t x, int32_t y) {
                 const int32_t site = (y & 1) * 2 + (x & 1);
                 return static_cast<uint16_t>(site == 0 ? 500 : site == 3 ? 2500 : 1500);
             }};
    _QanFDevelopParam p = LinearParam();
    p.ClipRecover = 1;
    p.MatrixCount = 1;
    p.Matrix[0] = QanZMatrix3::Unit();
    for (int c = 0; c < 3; ++c)
        p.Matrix[0].m[c][c] = 2.0;
    QanFDevelop dev;
    const _QanFImageInfo frame = Frame(4, 4);
    ASSERT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, &p, nullptr, nullptr), 0);
    const auto line = Develop16(dev, m, 1);
    auto back = [](uint16_t w) { return static_cast<int>(std::lround(w / 65535.0 * 4087)); };
    EXPECT_EQ(back(line[1].B), 4087);
    EXPECT_EQ(back(line[1].G), 2820);
    EXPECT_EQ(back(line[1].R), 1179);
}

TEST(QanFDevelop, RefusalsAndModes)
{
    QanFDevelop dev;
    _QanFImageInfo frame = Frame(4, 2);
    frame.refuse = 1;
    EXPECT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, nullptr, nullptr, nullptr), -30006);
    frame.refuse = 0;
    frame.bitsPerPixel = 64;
    EXPECT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, nullptr, nullptr, nullptr), -30001);
    frame.bitsPerPixel = 48;
    _QanFDevelopParam p;
    p.OutputMode = 4;
    Mosaic m{4, 2, [](int32_t, int32_t) { return static_cast<uint16_t>(100); }};
    ASSERT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, &p, nullptr, nullptr), 0);
    std::vector<_QANZPIXEL32> line(4);
    EXPECT_EQ(dev.GetLine(&m, line.data()), -1);
    // The raw view keeps one colour per site.
    p.OutputMode = 1;
    p.Saturation[0] = 255;
    ASSERT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, &p, nullptr, nullptr), 0);
    ASSERT_EQ(dev.GetLine(&m, line.data()), 0);
    EXPECT_EQ(line[0].R, 100);
    EXPECT_EQ(line[0].G, 0);
    EXPECT_EQ(line[1].G, 100);
    EXPECT_EQ(line[1].A, 255);
}

TEST(QanFDevelop, BinningTakesTheBlockSites)
{
    Mosaic m{8, 4, [](int32_t x, int32_t y) {
                 const int32_t site = (y & 1) * 2 + (x & 1);
                 return static_cast<uint16_t>(site == 0 ? 1000 : site == 1 ? 2000 : site == 2 ? 2400 : 3000);
             }};
    _QanFDevelopParam p = LinearParam();
    p.BinFactor = 2;
    QanFDevelop dev;
    const _QanFImageInfo frame = Frame(4, 2);
    ASSERT_EQ(dev.Open(&frame, nullptr, Mosaic::Source, &p, nullptr, nullptr), 0);
    const auto line = Develop16(dev, m, 0);
    auto back = [](uint16_t w) { return static_cast<int>(std::lround(w / 65535.0 * 4087)); };
    EXPECT_EQ(back(line[0].R), 1000);
    EXPECT_EQ(back(line[0].G), 2200);
    EXPECT_EQ(back(line[0].B), 3000);
}

TEST(QanFDevelop, MagnificationScanAndResample)
{
    // A frame without lateral colour keeps factors near 1.
    Mosaic m{64, 16, [](int32_t x, int32_t) { return static_cast<uint16_t>(1000 + 10 * x); }};
    QanFDevelop dev;
    _QanFDevelopParam block;
    const _QanFImageInfo frame = Frame(64, 16);
    ASSERT_EQ(dev.Scan(&frame, Mosaic::Source, &m, &block, 0), 0);
    EXPECT_NEAR(block.RowFactorA, 1.0, 0.0011);
    EXPECT_NEAR(block.RowFactorB, 1.0, 0.0011);
    // Lines of 24 pixels or fewer measure nothing: the mean factor is 1.
    Mosaic narrow{20, 4, [](int32_t, int32_t) { return static_cast<uint16_t>(5); }};
    const _QanFImageInfo small = Frame(20, 4);
    ASSERT_EQ(dev.Scan(&small, Mosaic::Source, &narrow, &block, 0), 0);
    EXPECT_EQ(block.RowFactorA, 1.0);
}

TEST(QanFDevelop, MapColorToCamera)
{
    _QanFDevelopParam p;
    p.OutputGamma[0] = p.OutputGamma[1] = p.OutputGamma[2] = 1.0;
    const double in[3] = {0.5, 0.25, 1.0};
    double out[3];
    ASSERT_EQ(p.MapColorToCamera(in, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 0.5 * 4087);
    p.MatrixCount = 1;
    p.Matrix[0] = QanZMatrix3::Unit();
    p.Matrix[0].E(0) = 2.0;
    ASSERT_EQ(p.MapColorToCamera(in, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 0.25 * 4087);
    p.Matrix[0] = QanZMatrix3();
    EXPECT_EQ(p.MapColorToCamera(in, out), -10101);
}

} // namespace
