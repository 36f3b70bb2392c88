#include "qane/server/QanEImageServerFilterBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZFilterObject.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

using qanetest::Expected;
using qanetest::PixelByte;
using qanetest::ReadAll;
using qanetest::TestSource;

class Ring : public QanEImageServerFilterBuffer {
public:
    int32_t GetClassID() override { return 3615; }
    int16_t FilteringAfterGetLineSrc(uint8_t* line, int32_t width, int32_t x0, int32_t row) override
    {
        m_HookRows.push_back(row);
        m_HookWidth = width;
        m_HookX0 = x0;
        (void)line;
        return m_HookResult;
    }
    std::vector<int32_t> m_HookRows;
    int32_t m_HookWidth = 0;
    int32_t m_HookX0 = 0;
    int16_t m_HookResult = 0;
};

// Bytes of pixel (x, y) of an image over rect as the ring shows it: columns and rows
// outside repeat the nearest source column or row of the same parity.
std::vector<uint8_t> Mirrored(const QanZRect& image, int32_t x, int32_t y)
{
    const int32_t mx = qanetest::MirrorParity(x, image.left, image.right);
    const int32_t my = qanetest::MirrorParity(y, image.top, image.bottom);
    std::vector<uint8_t> out;
    for (int32_t b = 0; b < 6; ++b)
        out.push_back(PixelByte(mx, my, b));
    return out;
}

TEST(QanEImageServerFilterBuffer, NeighbourRowsAndColumnsFollowTheParityRuleAtEveryEdge)
{
    const int32_t w = 9, h = 7;
    const QanZRect image(0, 0, w, h);
    TestSource src(image);
    Ring ring;
    ring.SetSrc(&src);
    ASSERT_EQ(ring.SetNeighborhood(2, 1, 0), 0);
    ASSERT_EQ(ring.OpenSequentialRead(&image, nullptr), 0);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 6);
    for (int32_t y = 0; y < h; ++y) {
        ASSERT_EQ(ring.GetLine(row.data()), 0);
        ASSERT_EQ(row, Expected(QanZRect(0, y, w, y + 1), 6));
        ASSERT_EQ(ring.LockNeighborLines(false, 0), 0);
        const auto table = ring.GetNeighborLine(0, y - ring.GetLastAdvanceRow());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table[-3], nullptr);
        EXPECT_EQ(table[3], nullptr);
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t x = -2; x < w + 2; ++x)
                ASSERT_EQ(std::vector<uint8_t>(table[j] + 6 * x, table[j] + 6 * x + 6), Mirrored(image, x, y + j))
                    << x << "," << y + j;
        const auto shifted = ring.GetNeighborLine(3, 0);
        ASSERT_NE(shifted, nullptr);
        EXPECT_EQ(shifted[0], table[0] + 18);
        EXPECT_EQ(shifted[-3], nullptr);
        EXPECT_EQ(ring.GetNeighborLine(-1, 0), nullptr);
        ASSERT_EQ(ring.UnlockNeighborLines(), 0);
    }
    EXPECT_EQ(ring.CloseSequentialRead(), 0);
    EXPECT_EQ(ring.m_HookRows, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6})) << "each source row once";
    EXPECT_EQ(ring.m_HookWidth, w);
}

TEST(QanEImageServerFilterBuffer, AFillPixelStandsForEverythingOutsideTheSource)
{
    const QanZRect image(0, 0, 6, 4);
    TestSource src(image);
    Ring ring;
    ring.SetSrc(&src);
    ring.SetNeighborhood(1, 1, 0);
    const uint8_t fill[6] = {9, 8, 7, 6, 5, 4};
    ring.SetFillPixel(fill);
    const QanZRect area(-2, -1, 8, 5);
    ASSERT_EQ(ring.OpenSequentialRead(&area, nullptr), 0);
    std::vector<uint8_t> row(60);
    for (int32_t y = -1; y < 5; ++y) {
        ASSERT_EQ(ring.GetLine(row.data()), 0);
        for (int32_t x = -2; x < 8; ++x) {
            const bool inside = x >= 0 && x < 6 && y >= 0 && y < 4;
            const std::vector<uint8_t> got(row.begin() + 6 * (x + 2), row.begin() + 6 * (x + 3));
            ASSERT_EQ(got, inside ? Expected(QanZRect(x, y, x + 1, y + 1), 6) : std::vector<uint8_t>(fill, fill + 6));
        }
    }
    ring.CloseSequentialRead();
}

TEST(QanEImageServerFilterBuffer, WithoutANeighbourhoodEveryCallGoesToTheSource)
{
    const QanZRect image(0, 0, 5, 5);
    TestSource src(image);
    Ring ring;
    ring.SetSrc(&src);
    const QanZRect area(-2, -2, 7, 7);
    int16_t r = -9;
    const std::vector<uint8_t> rows = ReadAll(ring, area, &r, 0xAB);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(rows[0], 0xAB) << "the plain filter leaves the margins";
    EXPECT_FALSE(ring.IsRingOpen());
    EXPECT_TRUE(ring.m_HookRows.empty());

    // A neighbourhood of 0 still uses a ring and delivers the source.
    ring.SetNeighborhood(0, 0, 2);
    const std::vector<uint8_t> same = ReadAll(ring, image, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(same, Expected(image, 6));
    EXPECT_EQ(ring.GetRingRadiusX(), 1);
    EXPECT_EQ(ring.SetNeighborhood(-1, 0, 0), -1);
}

TEST(QanEImageServerFilterBuffer, SourceFailuresAndHookFailuresStopTheRead)
{
    const QanZRect image(0, 0, 8, 40);
    TestSource src(image);
    Ring ring;
    ring.SetSrc(&src);
    ring.SetNeighborhood(1, 2, 0);
    src.m_FailRow = 20;
    ASSERT_EQ(ring.OpenSequentialRead(&image, nullptr), 0);
    int16_t r = 0;
    int32_t y = 0;
    while (y < 40 && (r = ring.GetLine(nullptr)) == 0)
        ++y;
    EXPECT_EQ(r, -5);
    EXPECT_EQ(y, 18) << "row 20 enters the ring for output row 18";
    EXPECT_EQ(ring.GetLine(nullptr), -5) << "the ring keeps the code";
    ring.CloseSequentialRead();
    src.m_FailRow = INT32_MIN;

    ring.m_HookResult = -8;
    ReadAll(ring, image, &r);
    EXPECT_EQ(r, -8);

    // Off the source with a fill pixel: the ring asks for cancel on every 16th row.
    ring.m_HookResult = 0;
    const uint8_t fill[6] = {};
    ring.SetFillPixel(fill);
    qanetest::CancelAfter cancel(0);
    const QanZRect off(100, 100, 104, 130);
    ASSERT_EQ(ring.OpenSequentialRead(&off, &cancel), 0);
    y = 0;
    while ((r = ring.GetLine(nullptr)) == 0)
        ++y;
    EXPECT_EQ(r, 1);
    EXPECT_EQ(y, 10) << "row 112 enters the ring for output row 110";
    ring.CloseSequentialRead();
    EXPECT_EQ(src.m_Opens, src.m_Closes);
}

TEST(QanEImageServerFilterBuffer, ReductionKernelsAndScales)
{
    Ring ring;
    EXPECT_EQ(ring.SetReducedImageScale(0.5), -1);
    EXPECT_FALSE(ring.IsReducedRingOn());
    EXPECT_EQ(ring.SetReducedImageScale(1.0), 0);
    EXPECT_FALSE(ring.IsReducedRingOn());
    ASSERT_EQ(ring.SetReducedImageScale(4.0), 0);
    EXPECT_EQ(ring.GetReductionFactor(), 4);
    QanZFilterObject1D kernel;
    ASSERT_EQ(ring.BuildReductionKernel(kernel), 0);
    ASSERT_EQ(kernel.GetLength(), 5);
    EXPECT_EQ(std::vector<int32_t>(kernel.GetTaps(), kernel.GetTaps() + 5), (std::vector<int32_t>{1, 2, 2, 2, 1}));
    ASSERT_EQ(ring.SetReducedImageScale(3.0), 0);
    ASSERT_EQ(ring.BuildReductionKernel(kernel), 0);
    EXPECT_EQ(kernel.GetLength(), 3);
    ASSERT_EQ(ring.SetReducedImageScale(2.5), 0);
    EXPECT_EQ(ring.GetReductionFactor(), 3);
    ASSERT_EQ(ring.BuildReductionKernel(kernel), 0);
    ASSERT_EQ(kernel.GetLength(), 3);
    const int32_t* t = kernel.GetTaps();
    EXPECT_EQ(t[0] + t[1] + t[2], 32768);
    EXPECT_EQ(t[0], t[2]);
    EXPECT_NEAR(t[1], 13107, 1);
}

// Checks the reduced rows against a box average computed here.
class ReducedProbe : public Ring {
public:
    int16_t FilteringAfterGetReducedLine(uint8_t* line, int32_t count, int32_t left, int32_t row) override
    {
        m_Reduced.push_back(std::vector<uint16_t>(reinterpret_cast<uint16_t*>(line),
                                                  reinterpret_cast<uint16_t*>(line) + 3 * count));
        m_Left = left;
        m_RowsSeen.push_back(row);
        return 0;
    }
    std::vector<std::vector<uint16_t>> m_Reduced;
    std::vector<int32_t> m_RowsSeen;
    int32_t m_Left = 0;
};

TEST(QanEImageServerFilterBuffer, ReducedRowsKeepFlatAreasFlatAndAdvanceByTheFactor)
{
    // A flat image: every reduced pixel must keep its value exactly.
    class Flat : public TestSource {
    public:
        using TestSource::TestSource;
        int16_t GetLine(void* row) override
        {
            if (row) {
                uint16_t* p = static_cast<uint16_t*>(row);
                for (int32_t i = 0; i < 3 * (m_Area.right - m_Area.left); ++i)
                    p[i] = 1001;
            }
            ++m_Row;
            return 0;
        }
    };
    const QanZRect image(0, 0, 40, 40);
    Flat src(image);
    ReducedProbe ring;
    ring.SetSrc(&src);
    ring.SetNeighborhood(4, 4, 0);
    ASSERT_EQ(ring.SetReducedImageScale(3.0), 0);
    const QanZRect area(2, 5, 30, 30);
    ASSERT_EQ(ring.OpenSequentialRead(&area, nullptr), 0);
    std::vector<int32_t> advances;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const size_t before = ring.m_RowsSeen.size();
        ASSERT_EQ(ring.GetLine(nullptr), 0);
        if (ring.m_RowsSeen.size() != before)
            advances.push_back(y);
    }
    ring.CloseSequentialRead();
    ASSERT_FALSE(ring.m_Reduced.empty());
    for (const auto& line : ring.m_Reduced)
        for (uint16_t v : line)
            ASSERT_EQ(v, 1001);
    EXPECT_EQ(advances.front(), 5);
    EXPECT_EQ(advances[1], 6) << "then every third row";
    EXPECT_EQ(advances[2], 9);
}

TEST(QanEImageServerFilterBuffer, SnapshotsOutliveTheTableForSpareRows)
{
    const QanZRect image(0, 0, 6, 20);
    TestSource src(image);
    Ring ring;
    ring.SetSrc(&src);
    ring.SetNeighborhood(1, 1, 3);
    ASSERT_EQ(ring.OpenSequentialRead(&image, nullptr), 0);
    std::vector<QanEImageServerFilterBuffer::RowTable> snaps;
    std::vector<std::vector<uint8_t>> centres;
    for (int32_t y = 0; y < 3; ++y) {
        ASSERT_EQ(ring.GetLine(nullptr), 0);
        const auto snap = ring.GetNeighborLinePointers(0, 0);
        ASSERT_NE(snap, nullptr);
        snaps.push_back(snap);
        centres.push_back(std::vector<uint8_t>(snap[0] - 6, snap[0] + 36));
    }
    ASSERT_EQ(ring.GetLine(nullptr), 0);
    // Three spare rows: the snapshots of the three previous rows still read right.
    for (size_t k = 0; k < snaps.size(); ++k)
        EXPECT_EQ(std::vector<uint8_t>(snaps[k][0] - 6, snaps[k][0] + 36), centres[k]) << k;
    EXPECT_EQ(std::vector<uint8_t>(snaps[0][-1] + 6 * 0, snaps[0][-1] + 6), Mirrored(image, 0, -1));
    ring.CloseSequentialRead();
}

} // namespace
