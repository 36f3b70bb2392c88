// The honeycomb to 45-degree grid filter: geometry against the worked 4 × 3 case,
// every output pixel against the site the mapping names, and the six-tap cell
// centre interpolation of the way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qane/demosaic/QanEInterpolate6Tap.h"
#include "qane/develop/QanEISFilterH2S45.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;

// A honeycomb source: sensor type 2.
struct Honeycomb : MosaicSource {
    using MosaicSource::MosaicSource;
    int32_t GetSensorType() override { return m_Sensor; }
    int32_t m_Sensor = 2;
};

bool Same(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(QanEISFilterH2S45, WorkedGeometry)
{
    Honeycomb src(4, 3, std::vector<uint16_t>(12), 17, 1, 2);
    QanEISFilterH2S45 stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    const QanZRect d{0, 0, 4, 6};
    EXPECT_TRUE(Same(stage.GetImageRect(), QanZRect{0, 0, 4, 5}));
    EXPECT_TRUE(Same(QanEISFilterH2S45::MapRectToSrc(QanZRect{0, 0, 4, 5}, d), QanZRect{-2, 0, 6, 6}));
    // Site (column, half row) of output pixels.
    const _QANZVECTOR2 cases[][2] = {{{2, 0}, {0, 0}}, {{2, 1}, {1, 1}}, {{1, 4}, {3, 5}}};
    for (const auto& c : cases) {
        _QANZVECTOR2 s, back;
        stage.MapPointToSrc(&s, &c[0]);
        EXPECT_DOUBLE_EQ(s.x, c[1].x);
        EXPECT_DOUBLE_EQ(s.y, c[1].y);
        stage.MapPointFromSrc(&back, &s);
        EXPECT_DOUBLE_EQ(back.x, c[0].x);
        EXPECT_DOUBLE_EQ(back.y, c[0].y);
    }
    EXPECT_EQ(stage.GetSensorType(), 1);
    // Sensor type 1 and other formats are refused.
    Honeycomb plain(4, 3, std::vector<uint16_t>(12), 17, 1, 0);
    plain.m_Sensor = 1;
    QanEISFilterH2S45 other;
    EXPECT_EQ(other.SetSrc(&plain), -1);
    Honeycomb rgb(4, 3, std::vector<uint16_t>(36), 48, 3, 0);
    EXPECT_EQ(other.SetSrc(&rgb), -1);
}

TEST(QanEISFilterH2S45, PatternOfTheGridOrigin)
{
    // Bayer codes through the origin's offsets, as the site class there.
    EXPECT_EQ(QanEBayerPhaseAt(1, 0, 2), 3);
    EXPECT_EQ(QanEBayerPhaseAt(0, 1, 5), 7);
    EXPECT_EQ(QanEBayerPhaseAt(4, 0, 258), 256);
    EXPECT_EQ(QanEBayerPhaseAt(1, 2, 263), 261);
    Honeycomb src(6, 5, std::vector<uint16_t>(30), 17, 1, 1);
    QanEISFilterH2S45 stage;
    stage.SetSrc(&src);
    const QanZRect d{0, 0, 6, 10};
    const QanZRect out = stage.GetImageRect();
    const int32_t h = QanEISFilterH2S45::HalfHeight(d);
    EXPECT_EQ(stage.GetBayerPattern(), QanEBayerPhaseAt(out.left - QanEISFilterH2S45::FloorHalf(2 * h), out.top, 1));
}

TEST(QanEISFilterH2S45, EveryPixelIsTheSiteTheMappingNames)
{
    for (int32_t samples : {1, 3}) {
        const int32_t w = 14, hgt = 9;
        std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w * hgt * samples), 41);
        Honeycomb src(w, hgt, data, samples == 1 ? 17 : 47, samples, 0);
        QanEISFilterH2S45 stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        const QanZRect image = stage.GetImageRect();
        const QanZRect d{0, 0, w, 2 * hgt};
        const int32_t h = QanEISFilterH2S45::HalfHeight(d);
        int16_t r = -9;
        const std::vector<uint16_t> out = develtest::Read16(stage, &image, &r);
        ASSERT_EQ(r, 0);
        const int32_t ow = image.right - image.left;
        ASSERT_EQ(out.size(), static_cast<size_t>(ow * (image.bottom - image.top) * samples));
        int32_t real = 0;
        for (int32_t Y = image.top; Y < image.bottom; ++Y)
            for (int32_t X = image.left; X < image.right; ++X) {
                const int32_t sx = -h + X + Y, sy = h - X + Y;
                // Only the lattice points inside the source are sites.
                if (sx < 0 || sx >= w || sy < 0 || sy >= 2 * hgt || (sx & 1) != (sy & 1))
                    continue;
                ++real;
                for (int32_t s = 0; s < samples; ++s)
                    ASSERT_EQ(out[((Y - image.top) * ow + (X - image.left)) * samples + s],
                              data[((sy / 2) * w + sx) * samples + s])
                        << X << "," << Y;
            }
        EXPECT_EQ(real, w * hgt);
        // A part of the grid read on its own, in every thread setting, is the same
        // part of the whole.
        const QanZRect part{image.left + 3, image.top + 4, image.right - 2, image.bottom - 3};
        for (const auto& t : develtest::AllThreadSettings()) {
            QanEISFilterH2S45 again;
            again.SetSrc(&src);
            again.SetThreadMode(t.mode);
            again.SetThreadCount(t.count, nullptr);
            const std::vector<uint16_t> sub = develtest::Read16(again, &part, &r);
            ASSERT_EQ(r, 0);
            const int32_t pw = part.right - part.left;
            for (int32_t y = part.top; y < part.bottom; ++y)
                ASSERT_TRUE(std::equal(sub.begin() + (y - part.top) * pw * samples,
                                       sub.begin() + (y - part.top + 1) * pw * samples,
                                       out.begin() + ((y - image.top) * ow + (part.left - image.left)) * samples))
                    << "row " << y;
        }
    }
}

TEST(QanEISFilterH2S45, SixTapAndCellCentre)
{
    EXPECT_EQ(Interpolate6Tap(0, 100, 200, 300, 400, 500), 250);
    EXPECT_EQ(Interpolate6Tap(0, 16, 64, 144, 256, 400), 100);
    EXPECT_EQ(Interpolate6Tap(1000, 1000, 1000, 5000, 5000, 5000), 2998);
    EXPECT_EQ(Interpolate6Tap(0, 0, 0, 4000, 0, 0), 2367);
    const int32_t smooth[6] = {0, 256, 512, 768, 1024, 1280}, detail[6] = {0, 256, 513, 768, 1024, 1280};
    EXPECT_FALSE(IsDetailed6(smooth));
    EXPECT_TRUE(IsDetailed6(detail));

    // 8 × 8 records of 36 bytes; the cell's top-left pixel at (3, 3).
    auto cell = [](auto value) {
        std::vector<uint8_t> grid(8 * 8 * 36, 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                for (int32_t ch = 0; ch < 3; ++ch) {
                    const uint16_t v = static_cast<uint16_t>(value(x, y, ch));
                    std::memcpy(&grid[(y * 8 + x) * 36 + 2 * ch], &v, 2);
                }
        const uint8_t* rows[8];
        for (int32_t y = 0; y < 8; ++y)
            rows[y] = grid.data() + y * 8 * 36;
        uint8_t out[36];
        std::memset(out, 0xEE, sizeof out);
        InterpolateCellCentre(out, 3, 3, rows, 36);
        EXPECT_EQ(out[6], 0xEE);
        uint16_t bgr[3];
        std::memcpy(bgr, out, 6);
        return std::vector<int32_t>{bgr[0], bgr[1], bgr[2]};
    };
    EXPECT_EQ(cell([](int32_t, int32_t, int32_t ch) { return 700 + ch; }), (std::vector<int32_t>{700, 701, 702}));
    // A hard edge between columns 3 and 4: the overshoot is held by the corners.
    const std::vector<int32_t> edge = cell([](int32_t x, int32_t, int32_t) { return x <= 3 ? 60000 : 100; });
    for (int32_t v : edge) {
        EXPECT_GE(v, 100);
        EXPECT_LE(v, 60000);
    }
    EXPECT_EQ(edge[0], std::clamp(Interpolate6Tap(60000, 60000, 60000, 100, 100, 100), 100, 60000));
}

} // namespace
