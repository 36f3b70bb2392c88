#include "qanbasiclibs/qanz/math/QanZFilterCalc.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Lines -extent .. +extent around the output line, each with extent columns of
// margin on both sides, stride words per pixel.
class Image {
public:
    Image(int32_t width, int32_t extent, int32_t stride)
        : m_Width(width), m_Extent(extent), m_Stride(stride),
          m_Words(static_cast<size_t>(2 * extent + 1) * (width + 2 * extent) * stride, 0),
          m_Pointers(static_cast<size_t>(2 * extent + 1))
    {
        for (int32_t dy = -extent; dy <= extent; ++dy)
            m_Pointers[static_cast<size_t>(dy + extent)] = Row(dy) + static_cast<ptrdiff_t>(extent) * stride;
    }

    uint16_t* Pixel(int32_t x, int32_t dy)
    {
        return Row(dy) + static_cast<ptrdiff_t>(x + m_Extent) * m_Stride;
    }
    const uint16_t* const* Lines() const { return m_Pointers.data() + m_Extent; }

    void Fill(uint16_t value)
    {
        for (size_t i = 0; i < m_Words.size(); ++i) {
            if (m_Stride == 3 || i % 4 != 3)
                m_Words[i] = value;
        }
    }
    void Randomise(std::mt19937& rng, uint16_t maxValue)
    {
        std::uniform_int_distribution<int> value(0, maxValue);
        for (size_t i = 0; i < m_Words.size(); ++i) {
            if (m_Stride == 3 || i % 4 != 3)
                m_Words[i] = static_cast<uint16_t>(value(rng));
        }
    }
    // Fourth word of every pixel of the plane layout.
    void SetRadiusWord(int32_t x, int32_t dy, int32_t value) { Pixel(x, dy)[3] = static_cast<uint16_t>(value); }

    int32_t m_Width;
    int32_t m_Extent;
    int32_t m_Stride;

private:
    uint16_t* Row(int32_t dy)
    {
        return m_Words.data() + static_cast<size_t>(dy + m_Extent) * (m_Width + 2 * m_Extent) * m_Stride;
    }

    std::vector<uint16_t> m_Words;
    std::vector<uint16_t*> m_Pointers;
};

// Direct mean over the disc of one pixel, written from the rules without tables or
// sliding sums.
std::array<uint16_t, 3> Reference(Image& image, int32_t x, int64_t r, int64_t maxExtent, bool masked)
{
    const uint16_t* centre = image.Pixel(x, 0);
    if (r <= 0)
        return {centre[0], centre[1], centre[2]};
    auto valid = [&](const uint16_t* p) { return !masked || static_cast<int16_t>(p[3]) > 0; };
    int64_t sum[3] = {0, 0, 0};
    int64_t n = 0;
    if (r <= 80) {
        const int64_t o = r + ((81 - r) * 16) / 80;
        const int64_t e = std::min((o + 15) / 16, maxExtent);
        for (int64_t dy = -e; dy <= e; ++dy) {
            for (int64_t dx = -e; dx <= e; ++dx) {
                const int64_t d = (dx * dx + dy * dy) * 256;
                int64_t w = 0;
                if (d <= r * r)
                    w = 16;
                else if (d < o * o)
                    w = ((o * o - d) * 16) / (o * o - r * r);
                const uint16_t* p = image.Pixel(static_cast<int32_t>(x + dx), static_cast<int32_t>(dy));
                if (w > 0 && valid(p)) {
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * p[c];
                    n += w;
                }
            }
        }
    } else {
        const int64_t whole = (r + 15) / 16;
        if (r > 159)
            r = whole * 16;
        const int64_t e = std::min(whole, maxExtent);
        for (int64_t dy = -e; dy <= e; ++dy) {
            for (int64_t dx = -e; dx <= e; ++dx) {
                const uint16_t* p = image.Pixel(static_cast<int32_t>(x + dx), static_cast<int32_t>(dy));
                if ((dx * dx + dy * dy) * 256 <= r * r && valid(p)) {
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c];
                    ++n;
                }
            }
        }
    }
    if (n == 0)
        return {centre[0], centre[1], centre[2]};
    const int64_t q = n == 1 ? INT64_C(2147483647) : (INT64_C(1) << 31) / n;
    return {static_cast<uint16_t>((sum[0] * q) >> 31), static_cast<uint16_t>((sum[1] * q) >> 31),
            static_cast<uint16_t>((sum[2] * q) >> 31)};
}

std::array<uint16_t, 3> Out(const std::vector<uint16_t>& out, int32_t x)
{
    return {out[3 * x], out[3 * x + 1], out[3 * x + 2]};
}

} // namespace

TEST(QanZFilterCalc, TablesFollowTheTableRule)
{
    const QanZFilterCalcCircleTables& t = QanZFilterCalc::GetCircleAvgTables();
    for (int32_t r = 0; r <= 15; ++r)
        EXPECT_EQ(t.s_SumCnt[r], 1);
    EXPECT_EQ(t.s_SumCnt[16], 5);
    EXPECT_EQ(t.s_SumCnt[80], 81);
    EXPECT_EQ(t.s_SumCnt[81], 81);
    EXPECT_EQ(t.s_SumCnt[2048], 51433);
    std::vector<int> widths;
    const QANZFILTERCALC_CIRCLE_AVG* row = t.s_pCirclePos[80];
    for (int32_t dy = -5; row->dy != INT16S_MIN; ++row, ++dy) {
        EXPECT_EQ(row->dy, dy);
        widths.push_back(row->w);
    }
    EXPECT_EQ(widths, (std::vector<int>{0, 3, 4, 4, 4, 5, 4, 4, 4, 3, 0}));
    int rows2048 = 0;
    for (row = t.s_pCirclePos[2048]; row->dy != INT16S_MIN; ++row)
        ++rows2048;
    EXPECT_EQ(rows2048, 257);
    // Radius 160 is used as is, 161 is snapped to 176.
    EXPECT_EQ(t.s_pCirclePos[161], t.s_pCirclePos[176]);
    EXPECT_EQ(t.s_SumCnt[161], t.s_SumCnt[176]);

    std::set<const QANZFILTERCALC_CIRCLE_AVG*> distinct(std::begin(t.s_pCirclePos), std::end(t.s_pCirclePos));
    EXPECT_EQ(distinct.size(), 161u);
    // Every disc against a direct count of its square.
    for (int32_t r = 0; r <= 2048; ++r) {
        const int64_t whole = (r + 15) / 16;
        const int64_t a = r < 160 ? r : whole * 16;
        int64_t n = 0;
        for (int64_t dy = -whole; dy <= whole; ++dy) {
            for (int64_t dx = -whole; dx <= whole; ++dx)
                n += (dx * dx + dy * dy) * 256 <= a * a;
        }
        ASSERT_EQ(t.s_SumCnt[r], n) << r;
        int64_t fromRows = 0;
        for (row = t.s_pCirclePos[r]; row->dy != INT16S_MIN; ++row)
            fromRows += 2 * row->w + 1;
        ASSERT_EQ(fromRows, n) << r;
    }
}

TEST(QanZFilterCalc, PrintedTablesReadBack)
{
    testing::internal::CaptureStdout();
    QanZFilterCalc::PrintCircleAvgTables();
    const std::string text = testing::internal::GetCapturedStdout();
    const QanZFilterCalcCircleTables& t = QanZFilterCalc::GetCircleAvgTables();

    const std::string head = "static INT32S s_SumCnt[] = {\t/* Bokeh -> SumCnt(合計するピクセル数) テーブル */\n";
    ASSERT_EQ(text.rfind(head, 0), 0u);
    std::istringstream counts(text.substr(head.size(), text.find("\n};\n") - head.size()));
    std::string cell;
    int32_t r = 0;
    while (std::getline(counts, cell, ','))
        ASSERT_EQ(std::stoi(cell), t.s_SumCnt[r++]);
    EXPECT_EQ(r, 2049);

    // Each printed disc equals the stored one of its pixel count.
    size_t pos = 0;
    int arrays = 0;
    const std::string open = "static QANZFILTERCALC_CIRCLE_AVG s_CirclePos";
    while ((pos = text.find(open, pos)) != std::string::npos) {
        pos += open.size();
        const int32_t count = std::stoi(text.substr(pos));
        const int32_t* found = std::find(std::begin(t.s_SumCnt), std::end(t.s_SumCnt), count);
        ASSERT_NE(found, std::end(t.s_SumCnt));
        const QANZFILTERCALC_CIRCLE_AVG* row = t.s_pCirclePos[found - t.s_SumCnt];
        size_t line = text.find("\n", pos) + 1;
        for (; row->dy != INT16S_MIN; ++row) {
            int w = 0;
            int dy = 0;
            ASSERT_EQ(std::sscanf(text.c_str() + line, "\t{%d,%d},", &w, &dy), 2);
            EXPECT_EQ(w, row->w);
            EXPECT_EQ(dy, row->dy);
            line = text.find("\n", line) + 1;
        }
        EXPECT_EQ(text.compare(line, 28, "\t{INT16S_MIN,INT16S_MIN}\n};\n"), 0);
        ++arrays;
    }
    EXPECT_EQ(arrays, 161);
    EXPECT_NE(text.find("\ts_CirclePos0005,\t/*   16 */\n"), std::string::npos);
    EXPECT_NE(text.find("\ts_CirclePos51433,\t/* 2048 */\n};\n"), std::string::npos);
}

TEST(QanZFilterCalc, FixedRadiusAgainstDirectMeans)
{
    std::mt19937 rng(7);
    for (int32_t r : {-3, 0, 1, 16, 40, 80, 81, 100, 159, 160, 161, 300, 4200}) {
        const int32_t width = 24;
        const int32_t whole = std::max((r + 15) / 16, 6);
        Image image(width, whole, 3);
        image.Randomise(rng, 65535);
        std::vector<uint16_t> out(static_cast<size_t>(width) * 3);
        ASSERT_EQ(QanZFilterCalc::CircleAvgFixed(image.Lines(), out.data(), width, r), 0);
        for (int32_t x = 0; x < width; ++x)
            ASSERT_EQ(Out(out, x), Reference(image, x, r, whole, false)) << "r " << r << " x " << x;
    }
}

TEST(QanZFilterCalc, UniformAreas)
{
    struct Case {
        int32_t r;
        uint16_t value;
        uint16_t expected;
    };
    const Case cases[] = {
        {0, 65535, 65535},    // copy
        {1, 1000, 999},       // soft disc of divisor 20
        {16, 65535, 65534},   // hard disc of 5 pixels
        {81, 65535, 65534},   // 81 pixels
        {2048, 65535, 65534}, // 51,433 pixels: sums beyond the int32 range
        {2048, 42000, 41999},
    };
    for (const Case& c : cases) {
        const int32_t width = 3;
        Image image(width, 128, 3);
        image.Fill(c.value);
        std::vector<uint16_t> out(static_cast<size_t>(width) * 3);
        std::vector<int32_t> radii(width, c.r);
        ASSERT_EQ(QanZFilterCalc::CircleAvgRadiusArray(image.Lines(), out.data(), width, 128, radii.data()), 0);
        for (int32_t x = 0; x < width; ++x)
            EXPECT_EQ(out[3 * x + 1], c.expected) << c.r;
        ASSERT_EQ(QanZFilterCalc::CircleAvgFixed(image.Lines(), out.data(), width, c.r), 0);
        EXPECT_EQ(out[4], c.expected) << c.r;
    }
}

TEST(QanZFilterCalc, RadiusOneWeighsTheDirectNeighbours)
{
    Image image(1, 2, 3);
    image.Pixel(0, 0)[0] = 1600;
    image.Pixel(1, 0)[0] = 2000; // direct neighbour: weight 1
    image.Pixel(1, 1)[0] = 9999; // diagonal: weight 0
    std::vector<uint16_t> out(3);
    const int32_t radius = 1;
    ASSERT_EQ(QanZFilterCalc::CircleAvgRadiusArray(image.Lines(), out.data(), 1, 2, &radius), 0);
    // (16 × 1600 + 2000) / 20 = 1380, the fixed-point quotient one less.
    EXPECT_EQ(out[0], 1379);
}

TEST(QanZFilterCalc, PerPixelRadiiSlideWithoutDrift)
{
    std::mt19937 rng(11);
    const int32_t width = 96;
    const int32_t extent = 128;
    for (bool masked : {false, true}) {
        Image image(width, extent, 4);
        image.Randomise(rng, 65535);
        std::uniform_int_distribution<int> radius(81, 2048);
        std::uniform_int_distribution<int> run(1, 6);
        std::bernoulli_distribution invalid(0.3);
        for (int32_t dy = -extent; dy <= extent; ++dy) {
            for (int32_t x = -extent; x < width + extent; ++x)
                image.SetRadiusWord(x, dy, invalid(rng) ? -static_cast<int>(radius(rng)) : radius(rng));
        }
        // Runs of equal radii on the centre line, so that the sums slide within a
        // disc and move between discs; some pixels leave the table path.
        for (int32_t x = 0; x < width;) {
            int32_t r = radius(rng);
            if (x % 17 == 5)
                r = 40; // soft path
            if (x % 23 == 7)
                r = 0; // copy
            for (int32_t k = run(rng); k > 0 && x < width; --k, ++x)
                image.SetRadiusWord(x, 0, r);
        }
        std::vector<uint16_t> out(static_cast<size_t>(width) * 3);
        if (masked)
            ASSERT_EQ(QanZFilterCalc::CircleAvgRadiusPlaneMasked(image.Lines(), out.data(), width, extent), 0);
        else
            ASSERT_EQ(QanZFilterCalc::CircleAvgRadiusPlane(image.Lines(), out.data(), width, extent), 0);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t r = static_cast<int16_t>(image.Pixel(x, 0)[3]);
            ASSERT_EQ(Out(out, x), Reference(image, x, r, extent, masked)) << "masked " << masked << " x " << x;
        }
    }
}

TEST(QanZFilterCalc, DiscsBeyondTheExtentAreCutToTheSquare)
{
    std::mt19937 rng(3);
    const int32_t width = 8;
    Image image(width, 4, 4);
    image.Randomise(rng, 65535);
    for (int32_t x = 0; x < width; ++x)
        image.SetRadiusWord(x, 0, x < 4 ? 200 : 30); // R = 13 > 4; soft extent 3 and 4 limited
    std::vector<uint16_t> out(static_cast<size_t>(width) * 3);
    ASSERT_EQ(QanZFilterCalc::CircleAvgRadiusPlane(image.Lines(), out.data(), width, 2), 0);
    for (int32_t x = 0; x < width; ++x)
        EXPECT_EQ(Out(out, x), Reference(image, x, x < 4 ? 200 : 30, 2, false)) << x;
}

TEST(QanZFilterCalc, MaskedCentreAlone)
{
    struct Case {
        int32_t r;
        uint16_t expected;
    };
    // Soft path: divisor 16, exact; hard paths: divisor 1, one less.
    const Case cases[] = {{40, 5000}, {100, 4999}, {3000, 4999}};
    for (const Case& c : cases) {
        Image image(1, 200, 4);
        image.Fill(1234);
        for (int32_t dy = -200; dy <= 200; ++dy) {
            for (int32_t x = -200; x <= 200; ++x)
                image.SetRadiusWord(x, dy, -1);
        }
        uint16_t* centre = image.Pixel(0, 0);
        centre[0] = centre[1] = centre[2] = 5000;
        image.SetRadiusWord(0, 0, c.r);
        std::vector<uint16_t> out(3);
        ASSERT_EQ(QanZFilterCalc::CircleAvgRadiusPlaneMasked(image.Lines(), out.data(), 1, 200), 0);
        EXPECT_EQ(out[0], c.expected) << c.r;
        EXPECT_EQ(out[2], c.expected) << c.r;
    }
}
