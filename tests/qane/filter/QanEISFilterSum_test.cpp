#include "qane/filter/QanEISFilterSum.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/qane/filter/FilterTestSupport.h"

namespace {

struct SumPair {
    SumPair(QanEImageServer* source, int32_t n, int32_t format)
    {
        EXPECT_EQ(h.SetFactor(n), 0);
        EXPECT_EQ(v.SetFactor(n), 0);
        EXPECT_EQ(v.SetOutputPixelFormat(format), 0);
        EXPECT_EQ(h.SetSrc(source), 0);
        EXPECT_EQ(v.SetSrc(&h), 0);
    }
    QanEISFilterSumH h;
    QanEISFilterSumV v;
};

TEST(QanEISFilterSum, BlockSumsAgainstDirectSums)
{
    const int32_t w = 21, hgt = 13;
    const std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w) * hgt * 3, 9, 0, 65535);
    develtest::MosaicSource src(w, hgt, data, QanEImageTypeDefine::PF_BGR48, 3);
    for (int32_t n : {2, 3, 4}) {
        SumPair pair(&src, n, 96);
        const QanZRect r = pair.v.GetImageRect();
        ASSERT_EQ(r.right, w / n);
        ASSERT_EQ(r.bottom, hgt / n);
        const std::vector<uint8_t> bytes = qanetest::ReadAll(pair.v, r);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(r.right) * r.bottom * 12);
        const uint32_t* got = reinterpret_cast<const uint32_t*>(bytes.data());
        for (int32_t y = 0; y < r.bottom; ++y)
            for (int32_t x = 0; x < r.right; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    uint32_t want = 0;
                    for (int32_t j = 0; j < n; ++j)
                        for (int32_t i = 0; i < n; ++i)
                            want += src.At(n * x + i, n * y + j, c);
                    ASSERT_EQ(got[(y * r.right + x) * 3 + c], want) << n << " " << x << "," << y;
                }
    }
}

TEST(QanEISFilterSum, ConstantSaturationAndNarrowSources)
{
    develtest::MosaicSource flat(8, 6, std::vector<uint16_t>(8 * 6 * 3, 1000), QanEImageTypeDefine::PF_BGR48, 3);
    SumPair pair(&flat, 2, 96);
    const std::vector<uint8_t> bytes = qanetest::ReadAll(pair.v, pair.v.GetImageRect());
    for (size_t i = 0; i < bytes.size() / 4; ++i)
        ASSERT_EQ(reinterpret_cast<const uint32_t*>(bytes.data())[i], 4000u);

    develtest::MosaicSource bright(4, 4, std::vector<uint16_t>(4 * 4 * 3, 30000), QanEImageTypeDefine::PF_BGR48, 3);
    SumPair clip(&bright, 2, 48);
    for (uint16_t v : develtest::Read16(clip.v))
        ASSERT_EQ(v, 65535);

    // A source narrower than N still gives one pixel.
    develtest::MosaicSource narrow(3, 3, std::vector<uint16_t>(27, 1), QanEImageTypeDefine::PF_BGR48, 3);
    QanEISFilterSumH h;
    ASSERT_EQ(h.SetFactor(4), 0);
    ASSERT_EQ(h.SetSrc(&narrow), 0);
    EXPECT_EQ(h.GetImageRect().right, 1);
    EXPECT_EQ(qanetest::ReadAll(h, h.GetImageRect()).size(), 3u * 12);
}

TEST(QanEISFilterSum, RefusalsMaximaAndKeys)
{
    develtest::MosaicSource src48(8, 8, std::vector<uint16_t>(8 * 8 * 3, 0), QanEImageTypeDefine::PF_BGR48, 3);
    QanEISFilterSumV v;
    EXPECT_EQ(v.SetSrc(&src48), -1);
    EXPECT_EQ(v.SetOutputPixelFormat(64), -1);
    EXPECT_EQ(v.GetPixelFormat(), 96);
    EXPECT_EQ(v.SetFactor(0), -10001);
    EXPECT_EQ(v.m_nFactor, 2);

    QanEISFilterSumH h;
    ASSERT_EQ(h.SetSrc(&src48), 0);
    ASSERT_EQ(h.SetFactor(4), 0);
    EXPECT_EQ(h.GetPixelMaxValue().G, 16380);
    ASSERT_EQ(h.SetFactor(32), 0);
    EXPECT_EQ(h.GetPixelMaxValue().G, 65535);
}

} // namespace
