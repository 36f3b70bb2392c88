#include "qanbasiclibs/qanz/math/QanZFilterCircleAvg.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>


namespace {

// A disc of R16 sixteenths of a pixel: w(dy) the largest w with (w² + dy²) × 256 <= R16².
struct Disc {
    explicit Disc(int32_t r16) : widths(static_cast<size_t>(2 * (r16 / 16) + 1))
    {
        const int32_t r = r16 / 16;
        for (int32_t dy = -r; dy <= r; ++dy) {
            int32_t w = 0;
            while (((w + 1) * (w + 1) + dy * dy) * 256 <= r16 * r16)
                ++w;
            widths[static_cast<size_t>(dy + r)] = static_cast<int16_t>(w);
        }
        disc = {2 * r + 1, r, widths.data()};
    }
    std::vector<int16_t> widths;
    QanZFilterCircleAvgDisc disc;
};

// Lines -extent .. +extent of width columns and extent + 1 columns of margin.
class Lines {
public:
    Lines(int32_t width, int32_t extent)
        : m_Stride(width + 2 * extent + 2), m_Bytes(static_cast<size_t>(2 * extent + 1) * m_Stride),
          m_Pointers(static_cast<size_t>(2 * extent + 1)), m_Extent(extent)
    {
        for (int32_t i = 0; i <= 2 * extent; ++i)
            m_Pointers[static_cast<size_t>(i)] = m_Bytes.data() + static_cast<size_t>(i) * m_Stride + extent + 1;
    }
    uint8_t& At(int32_t x, int32_t dy) { return m_Pointers[static_cast<size_t>(dy + m_Extent)][x]; }
    const uint8_t* const* Centre() const { return m_Pointers.data() + m_Extent; }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    int32_t m_Stride;
    std::vector<uint8_t> m_Bytes;
    std::vector<uint8_t*> m_Pointers;
    int32_t m_Extent;
};

int64_t DiscSum(Lines& lines, const QanZFilterCircleAvgDisc& d, int32_t x)
{
    int64_t s = 0;
    for (int32_t dy = -d.radius; dy <= d.radius; ++dy) {
        const int32_t w = d.halfWidth[dy + d.radius];
        for (int32_t dx = -w; dx <= w; ++dx)
            s += lines.At(x + dx, dy);
    }
    return s;
}

} // namespace

TEST(QanZFilterCircleAvg, VectorAndScalarDeltasAgreeWithTheDiscSums)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    // Radius 256 has 513 rows: deltas beyond the 16-bit range on saturated data.
    for (int32_t r16 : {16, 24, 100, 1000, 2100, 4111}) {
        const Disc d(r16);
        for (int32_t width : {1, 2, 16, 17, 40, 100}) {
            Lines lines(width, d.disc.radius);
            for (uint8_t& b : lines.Bytes())
                b = static_cast<uint8_t>(byte(rng) < 128 ? 255 : byte(rng));
            std::vector<int32_t> vec(static_cast<size_t>(width), -7);
            std::vector<int32_t> scalar(static_cast<size_t>(width), -7);
            QanZFilterCircleAvg::CalcRowDelta(d.disc, lines.Centre(), vec.data(), width);
            QanZFilterCircleAvg::CalcRowDeltaC(d.disc, lines.Centre(), scalar.data(), width);
            ASSERT_EQ(vec, scalar) << r16 << " " << width;
            EXPECT_EQ(vec[0], -7);
            for (int32_t x = 1; x < width; ++x)
                ASSERT_EQ(vec[x], DiscSum(lines, d.disc, x) - DiscSum(lines, d.disc, x - 1)) << r16 << " " << x;
        }
    }
}

TEST(QanZFilterCircleAvg, DeltasOfManyRowsLeaveTheInt16Range)
{
    // A column of 513 rows, all of half-width 0: a bright column enters all rows at
    // once, a delta of 513 × 255.
    const std::vector<int16_t> zero(513, 0);
    const QanZFilterCircleAvgDisc column = {513, 256, zero.data()};
    const int32_t width = 40;
    Lines lines(width, 256);
    for (int32_t dy = -256; dy <= 256; ++dy)
        lines.At(20, dy) = 255;
    std::vector<int32_t> vec(width, 0);
    std::vector<int32_t> scalar(width, 0);
    QanZFilterCircleAvg::CalcRowDelta(column, lines.Centre(), vec.data(), width);
    QanZFilterCircleAvg::CalcRowDeltaC(column, lines.Centre(), scalar.data(), width);
    EXPECT_EQ(vec, scalar);
    EXPECT_EQ(vec[20], 130815);
    EXPECT_EQ(vec[21], -130815);
    EXPECT_EQ(vec[19], 0);
}

TEST(QanZFilterCircleAvg, FlatLinesAndASingleColumn)
{
    const Disc d(40); // radius 2: half-widths 1, 2, 2, 2, 1
    const int32_t width = 48;
    Lines lines(width, 2);
    std::fill(lines.Bytes().begin(), lines.Bytes().end(), 77);
    std::vector<int32_t> vec(width, 1);
    QanZFilterCircleAvg::CalcRowDelta(d.disc, lines.Centre(), vec.data(), width);
    for (int32_t x = 1; x < width; ++x)
        EXPECT_EQ(vec[x], 0);

    std::fill(lines.Bytes().begin(), lines.Bytes().end(), 0);
    const int32_t c = 20;
    for (int32_t dy = -2; dy <= 2; ++dy)
        lines.At(c, dy) = 9;
    QanZFilterCircleAvg::CalcRowDelta(d.disc, lines.Centre(), vec.data(), width);
    std::vector<int32_t> expected(width, 0);
    for (int32_t r = 0; r < 5; ++r) {
        expected[c - d.widths[r]] += 9;
        expected[c + d.widths[r] + 1] -= 9;
    }
    for (int32_t x = 1; x < width; ++x)
        EXPECT_EQ(vec[x], expected[x]) << x;
}

TEST(QanZFilterCircleAvg3, ThreeDiscsInOnePass)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> byte(0, 255);
    const Disc discs[3] = {Disc(24), Disc(300), Disc(2500)};
    const QanZFilterCircleAvgDisc table[3] = {discs[0].disc, discs[1].disc, discs[2].disc};
    for (int32_t width : {1, 15, 33, 200}) {
        Lines lines(width, discs[2].disc.radius);
        for (uint8_t& b : lines.Bytes())
            b = static_cast<uint8_t>(byte(rng));
        std::vector<int32_t> vec[3];
        std::vector<int32_t> scalar[3];
        for (int k = 0; k < 3; ++k) {
            vec[k].assign(static_cast<size_t>(width), 0);
            scalar[k].assign(static_cast<size_t>(width), 0);
        }
        int32_t* const vecOut[3] = {vec[0].data(), vec[1].data(), vec[2].data()};
        int32_t* const scalarOut[3] = {scalar[0].data(), scalar[1].data(), scalar[2].data()};
        QanZFilterCircleAvg3::CalcRowDelta3(table, vecOut, lines.Centre(), width);
        QanZFilterCircleAvg3::CalcRowDelta3C(table, scalarOut, lines.Centre(), width);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(vec[k], scalar[k]) << k << " " << width;
            for (int32_t x = 1; x < width; ++x)
                ASSERT_EQ(vec[k][x], DiscSum(lines, table[k], x) - DiscSum(lines, table[k], x - 1));
        }
    }
}
