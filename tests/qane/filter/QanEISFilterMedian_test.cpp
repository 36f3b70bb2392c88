// Median stage: the median positions of the worked windows, the count limit,
// grey rows against a direct median, 48-bit rows carrying whole pixels and the
// centre, refusals without side effects, and the same bytes in every thread mode.
#include "qane/filter/QanEISFilterMedian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/qane/QaneTestSupport.h"
#include "tests/qane/filter/FilterTestSupport.h"

namespace {

using develtest::MosaicSource;
using PF = QanEImageTypeDefine;

TEST(QanEISFilterMedian, MedianPositions)
{
    const uint8_t alternating[9] = {5, 1, 5, 1, 5, 1, 5, 1, 5};
    EXPECT_EQ(QanEISFilterMedian::MedianIndex9(alternating), 4);
    const uint16_t equal[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(QanEISFilterMedian::MedianIndex9(equal), 4);
    const uint8_t outlier[9] = {10, 20, 30, 40, 99, 50, 60, 70, 80};
    EXPECT_EQ(QanEISFilterMedian::MedianIndex9(outlier), 5);
    const uint16_t four[4] = {4, 3, 2, 1};
    EXPECT_EQ(QanEISFilterMedian::CalcMedianIndex(four, 4), 1);
    std::vector<uint16_t> many(962);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<uint16_t>(961 - i);  // descending: median of 961 is value 480 at position 481
    EXPECT_EQ(QanEISFilterMedian::CalcMedianIndex(many.data(), 961), 480);
    EXPECT_EQ(QanEISFilterMedian::CalcMedianIndex(many.data(), 962), 0);
}

// An 8-bit grey source (one byte per pixel) over 16-bit sample storage.
class Grey8Source : public MosaicSource {
public:
    Grey8Source(int32_t w, int32_t h, std::vector<uint16_t> v) : MosaicSource(w, h, std::move(v), PF::PF_GRAYSCALE8, 1) {}
    int32_t GetBitsPerPixel() override { return 8; }
    int32_t GetBytesPerPixel() override { return 1; }
    int16_t GetLine(void* row) override
    {
        if (m_Row < 0 || m_Row >= m_Height)
            return -1;
        if (row)
            for (int32_t x = m_Area.left; x < m_Area.right; ++x)
                static_cast<uint8_t*>(row)[x - m_Area.left] =
                    static_cast<uint8_t>(x >= 0 && x < m_Width ? At(x, m_Row) : 0);
        ++m_Row;
        return 0;
    }
};

TEST(QanEISFilterMedian, GreyRowsEqualADirectMedian)
{
    const int32_t w = 23, h = 9;
    const std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w) * h, 7, 0, 255);
    Grey8Source src8(w, h, data);
    MosaicSource src16(w, h, data, PF::PF_GRAYSCALE16, 1);
    for (QanEImageServer* src : {static_cast<QanEImageServer*>(&src8), static_cast<QanEImageServer*>(&src16)}) {
        QanEISFilterMedian stage;
        ASSERT_EQ(stage.SetSrc(src), 0);
        EXPECT_EQ(stage.GetPixelFormat(), src->GetPixelFormat());
        const int32_t bytes = stage.GetBytesPerPixel();
        const std::vector<uint8_t> out = qanetest::ReadAll(stage, QanZRect(0, 0, w, h));
        ASSERT_EQ(out.size(), static_cast<size_t>(w) * h * bytes);
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 1; x < w - 1; ++x) {
                std::vector<int32_t> v;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        v.push_back(data[static_cast<size_t>(y + dy) * w + x + dx]);
                std::nth_element(v.begin(), v.begin() + 4, v.end());
                const size_t at = (static_cast<size_t>(y) * w + x) * bytes;
                const int32_t got = bytes == 1 ? out[at] : out[at] | out[at + 1] << 8;
                ASSERT_EQ(got, v[4]) << x << ',' << y;
            }
    }
}

TEST(QanEISFilterMedian, WideRowsCarryTheWholeMedianPixelAndTheCentre)
{
    // 3 × 3 image; the median G (50) belongs to the top-left pixel.
    std::vector<uint16_t> px = {1, 50, 2,   3, 90, 4,   5, 95, 6,   7, 10, 8,   9, 20, 10,
                                11, 99, 12, 13, 30, 14, 15, 40, 16, 17, 60, 18};
    MosaicSource src(3, 3, px, PF::PF_BGR48, 3);
    QanEISFilterMedian stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    EXPECT_EQ(stage.GetPixelFormat(), 4041);
    EXPECT_EQ(stage.GetBytesPerPixel(), 12);
    QanZRect centre(1, 1, 2, 2);
    EXPECT_EQ(develtest::Read16(stage, &centre), (std::vector<uint16_t>{1, 50, 2, 9, 20, 10}));

    // Radius 2 goes through the general count: a 5 × 5 window of 25 values.
    const int32_t w = 9, h = 7;
    const std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w) * h * 3, 13);
    MosaicSource big(w, h, data, PF::PF_BGR48, 3);
    QanEISFilterMedian wide;
    wide.m_nRadius = 2;
    ASSERT_EQ(wide.SetSrc(&big), 0);
    QanZRect inner(2, 2, 7, 5);
    const std::vector<uint16_t> out = develtest::Read16(wide, &inner);
    ASSERT_EQ(out.size(), 5u * 3 * 6);
    for (int32_t y = 2; y < 5; ++y)
        for (int32_t x = 2; x < 7; ++x) {
            std::vector<uint16_t> g;
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx)
                    g.push_back(big.At(x + dx, y + dy, 1));
            std::vector<uint16_t> sorted = g;
            std::sort(sorted.begin(), sorted.end());
            const uint16_t* o = &out[(static_cast<size_t>(y - 2) * 5 + (x - 2)) * 6];
            EXPECT_EQ(o[1], sorted[12]);
            EXPECT_EQ(o[3], big.At(x, y, 0));
            EXPECT_EQ(o[5], big.At(x, y, 2));
        }
    wide.m_nRadius = 16;
    int16_t result = 0;
    EXPECT_TRUE(qanetest::ReadAll(wide, inner, &result).empty());
    EXPECT_NE(result, 0);
}

TEST(QanEISFilterMedian, RefusalKeepsFormatAndKeyGrowsArea)
{
    MosaicSource grey(4, 4, std::vector<uint16_t>(16), PF::PF_GRAYSCALE16, 1);
    MosaicSource bayer(4, 4, std::vector<uint16_t>(16), PF::PF_BAYER, 1);
    QanEISFilterMedian stage;
    ASSERT_EQ(stage.SetSrc(&grey), 0);
    EXPECT_EQ(stage.SetSrc(&bayer), -1);
    EXPECT_EQ(stage.GetPixelFormat(), PF::PF_GRAYSCALE16);
    EXPECT_EQ(stage.GetSrc(), &grey);
    EXPECT_EQ(QanEISFilterMedian::CastFrom(&stage), &stage);
    EXPECT_EQ(QanEISFilterMedian::CastFrom(&grey), nullptr);

    // A source whose key keeps the area key: the area grows by the radius.
    class Keyed : public MosaicSource {
    public:
        using MosaicSource::MosaicSource;
        int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey*, QanZRect*) override
        {
            key->AddInt(4);
            return 0;
        }
    } keyed(4, 4, std::vector<uint16_t>(16), PF::PF_GRAYSCALE16, 1);
    ASSERT_EQ(stage.SetSrc(&keyed), 0);
    QanZCacheManKey key, area;
    area.AddInt(1);
    QanZRect rect(2, 2, 3, 3);
    ASSERT_EQ(stage.GetCacheManKey(&key, &area, &rect), 0);
    EXPECT_TRUE(rect.left == 1 && rect.top == 1 && rect.right == 4 && rect.bottom == 4);
}

TEST(QanEISFilterMedian, SameBytesInEveryThreadMode)
{
    const int32_t w = 41, h = 13;
    MosaicSource src(w, h, develtest::RandomSamples(static_cast<size_t>(w) * h * 3, 21), PF::PF_BGR48, 3);
    std::vector<uint8_t> want;
    for (const auto& t : develtest::AllThreadSettings()) {
        QanEISFilterMedian stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        stage.SetThreadMode(t.mode);
        stage.SetThreadCount(t.count, nullptr);
        const std::vector<uint8_t> got = qanetest::ReadAll(stage, QanZRect(0, 0, w, h));
        ASSERT_EQ(got.size(), static_cast<size_t>(12 * w * h));
        if (want.empty())
            want = got;
        EXPECT_EQ(got, want) << t.mode << " " << t.count;
    }
}

} // namespace
