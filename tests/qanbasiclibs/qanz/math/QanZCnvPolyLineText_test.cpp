#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

namespace {

QanZCnvPolyLine Curve(std::initializer_list<_QANZVECTOR2> pts)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(pts.begin(), static_cast<int32_t>(pts.size()), false), 0);
    return c;
}

TEST(QanZCnvPolyLineText, TextBlockAndDumpFormats)
{
    const QanZCnvPolyLine c = Curve({{0, 0}, {1, 1}});
    EXPECT_STREQ(c.MakeTextBlock().GetText(), "QanZCnvPolyLine=\t2\r\n0.000000\t0.000000\r\n1.000000\t1.000000\r\n");
    EXPECT_STREQ(c.MakeTextBlock("Tone").GetText(), "Tone\t2\r\n0.000000\t0.000000\r\n1.000000\t1.000000\r\n");
    EXPECT_STREQ(c.ToString("Tone").GetText(), "Tone=\n\t 0)\t0.000000\t0.000000\n\t 1)\t1.000000\t1.000000\n");
    EXPECT_STREQ(QanZCnvPolyLine().ToString().GetText(), "QanZCnvPolyLine=\n");
    // Numbers as the C library's "%f" prints them in the C locale.
    const double values[] = {-0.5, 1234.5678905, 1e-7, 2.0000005, -3.14159265358979, 1e15 / 3, 0.0000005};
    for (double v : values) {
        const QanZCnvPolyLine c1 = Curve({{v, -v}, {v + 1, v}});
        char expected[256];
        std::snprintf(expected, sizeof(expected), "QanZCnvPolyLine=\t2\r\n%f\t%f\r\n%f\t%f\r\n", v, -v, v + 1, v);
        EXPECT_STREQ(c1.MakeTextBlock().GetText(), expected) << v;
    }
}

TEST(QanZCnvPolyLineText, RoundTripKeepsSixDecimals)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    QanZCnvPolyLine c;
    std::vector<_QANZVECTOR2> pts;
    for (int i = 0; i < 40; ++i)
        pts.push_back({i * 0.37, u(rng)});
    ASSERT_EQ(c.SetPoints(pts.data(), 40, false), 0);
    QanZCnvPolyLine back;
    ASSERT_EQ(back.ReadTextBlock(c.MakeTextBlock().GetText()), 0);
    ASSERT_EQ(back.GetCount(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_NEAR(back.GetPoints()[i].x, pts[i].x, 5e-7);
        EXPECT_NEAR(back.GetPoints()[i].y, pts[i].y, 5e-7);
    }
    // A block of another label reads back with that label.
    ASSERT_EQ(back.ReadTextBlock(c.MakeTextBlock("Red").GetText(), "red"), 0);
    EXPECT_EQ(back.GetCount(), 40);
}

TEST(QanZCnvPolyLineText, ReaderCases)
{
    struct Case {
        const char* name;
        const char* text;
        int16_t status;
        int32_t count;
    };
    const Case cases[] = {
        {"any case, blanks, separators", "qanzcnvpolyline=  3\r\n0,0\r\n\r\n0.5 0.25\r\n1\t1\r\n", 0, 3},
        {"descending x comes back sorted", "QanZCnvPolyLine=\t2\n1\t1\n0\t0\n", 0, 2},
        {"lines after the block ignored", "QanZCnvPolyLine=\t2\n0\t0\n1\t1\nrubbish\n", 0, 2},
        {"count 1 empties", "QanZCnvPolyLine=\t1\n0\t0\n", 0, 0},
        {"count 0 empties", "QanZCnvPolyLine=\t0\n", 0, 0},
        {"count 40000", "QanZCnvPolyLine=\t40000\n0\t0\n", -1, 3},
        {"semicolon", "QanZCnvPolyLine=\t2\n0;0\n1;1\n", -1, 3},
        {"wrong label", "Curve=\t2\n0\t0\n1\t1\n", -1, 3},
        {"no count", "QanZCnvPolyLine=\tx\n", -1, 3},
        {"too few lines", "QanZCnvPolyLine=\t3\n0\t0\n1\t1\n", -1, 3},
        {"empty", "", -1, 3},
    };
    for (const Case& k : cases) {
        QanZCnvPolyLine c = Curve({{0, 9}, {1, 9}, {2, 9}});
        EXPECT_EQ(c.ReadTextBlock(k.text), k.status) << k.name;
        EXPECT_EQ(c.GetCount(), k.count) << k.name;
    }
    QanZCnvPolyLine sorted;
    ASSERT_EQ(sorted.ReadTextBlock("QanZCnvPolyLine=\t2\n1\t1\n0\t0.5\n"), 0);
    EXPECT_EQ(sorted.GetPoints()[0].x, 0.0);
    EXPECT_EQ(sorted.GetPoints()[0].y, 0.5);
}

} // namespace
