#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"

#include <gtest/gtest.h>

#include <random>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

namespace {

QanZCnvPolyLine Curve(std::initializer_list<_QANZVECTOR2> pts)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(pts.begin(), static_cast<int32_t>(pts.size()), false), 0);
    return c;
}

TEST(QanZCnvPolyLineHS, EmptySourceGivesTheIdentity)
{
    QanZCnvPolyLineHS hs;
    EXPECT_EQ(hs.Calc(0.7), 0.7);
    ASSERT_EQ(hs.Set(QanZCnvPolyLine()), 0);
    EXPECT_EQ(hs.GetCount(), 0);
    EXPECT_EQ(hs.Calc(-3.5), -3.5);
    QanZCnvPolyLineHSI hsi;
    ASSERT_EQ(hsi.Set(QanZCnvPolyLine(), 1, 1), 0);
    EXPECT_EQ(hsi.Calc(12345), 12345);
}

TEST(QanZCnvPolyLineHS, AgreesWithTheCurveInAnyOrder)
{
    QanZCnvPolyLine c = Curve({{0, 0}, {0.1, 0.3}, {0.2, 0.35}, {0.5, 0.6}, {0.5, 0.8}, {0.9, 0.95}, {1, 1}});
    QanZCnvPolyLineHS hs;
    ASSERT_EQ(hs.Set(c), 0);
    EXPECT_EQ(hs.GetCount(), 7);
    for (int i = -20; i <= 120; ++i) {
        const double x = i / 100.0;
        EXPECT_NEAR(hs.Calc(x), c.Evaluate(x, false), 1e-14) << x;
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-0.5, 1.5);
    for (int i = 0; i < 5000; ++i) {
        const double x = u(rng);
        EXPECT_NEAR(hs.Calc(x), c.Evaluate(x, false), 1e-14) << x;
    }
    // The vertical segment has slope 0: the table jumps at x = 0.5.
    EXPECT_EQ(hs.m_Table.GetData()[3].slope, 0.0);
    EXPECT_NEAR(hs.Calc(0.5), 0.8, 1e-15);
}

TEST(QanZCnvPolyLineHSI, FixedPointTable)
{
    QanZCnvPolyLine c = Curve({{0, 1}, {100, 2}});
    QanZCnvPolyLineHSI hsi;
    ASSERT_EQ(hsi.Set(c, 1, 65536), 0);
    const QanZCnvPolyLineHSIPoint& e = hsi.m_Table.GetData()[0];
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 65536);
    EXPECT_EQ(e.slope, 42949673);
    struct Case {
        int32_t x, y;
    };
    const Case cases[] = {{50, 98304}, {0, 65536}, {100, 131072}, {-50, 32767}, {150, 163840}};
    for (const Case& k : cases)
        EXPECT_EQ(hsi.Calc(k.x), k.y) << k.x;
}

TEST(QanZCnvPolyLineHSI, SlopeSaturatesAndSequentialMatchesRandom)
{
    QanZCnvPolyLine steep = Curve({{0, 0}, {1, 1e9}});
    QanZCnvPolyLineHSI s;
    ASSERT_EQ(s.Set(steep, 1, 1), 0);
    EXPECT_EQ(s.m_Table.GetData()[0].slope, 2147483647);

    QanZCnvPolyLine c = Curve({{0, 0}, {0.25, 0.5}, {0.5, 0.6}, {0.75, 0.9}, {1, 1}});
    QanZCnvPolyLineHSI seq;
    QanZCnvPolyLineHSI rnd;
    ASSERT_EQ(seq.Set(c, 4095, 65535), 0);
    ASSERT_EQ(rnd.Set(c, 4095, 65535), 0);
    std::vector<int32_t> values;
    for (int32_t x = 0; x < 4096; ++x)
        values.push_back(seq.Calc(x));
    std::mt19937 rng(11);
    for (int i = 0; i < 4096; ++i) {
        const int32_t x = static_cast<int32_t>(rng() % 4096);
        EXPECT_EQ(rnd.Calc(x), values[x]) << x;
    }
    // Near the curve itself: entry x values are rounded to whole inputs, which
    // shifts a segment by up to half an input times its slope (19.2 here).
    for (int32_t x = 0; x < 4096; x += 7)
        EXPECT_NEAR(values[x], c.Evaluate(x / 4095.0, false) * 65535, 11.0) << x;
}

// A caller's hint gives the same values as the table's own cursor and leaves
// that cursor alone, whatever the hint starts at.
TEST(QanZCnvPolyLineHSI, CallerHintLeavesTheCursorAlone)
{
    QanZCnvPolyLine c = Curve({{0, 0}, {0.25, 0.5}, {0.5, 0.6}, {0.75, 0.9}, {1, 1}});
    QanZCnvPolyLineHSI t;
    ASSERT_EQ(t.Set(c, 4095, 65535), 0);
    const QanZCnvPolyLineHSI& shared = t;
    std::mt19937 rng(3);
    for (int32_t start : {-1, 0, 2, 3, 99}) {
        int32_t hint = start;
        for (int i = 0; i < 500; ++i) {
            const int32_t x = static_cast<int32_t>(rng() % 5000) - 400;
            const int32_t hinted = shared.Calc(x, &hint);
            EXPECT_GE(hint, 0);
            EXPECT_LE(hint, 3);
            EXPECT_EQ(t.m_CachedSegment, -1);
            QanZCnvPolyLineHSI own;
            ASSERT_EQ(own.Set(c, 4095, 65535), 0);
            EXPECT_EQ(hinted, own.Calc(x)) << x;
        }
    }
}

} // namespace
