// One-dimensional filter: the worked kernels in both directions against a direct
// sum, clamping, the fourth word, refusals, key and reach, and the same bytes in
// every thread mode.
#include "qane/filter/QanEISFilter1D.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/qane/QaneTestSupport.h"
#include "tests/qane/filter/FilterTestSupport.h"

namespace {

using develtest::MosaicSource;
using PF = QanEImageTypeDefine;

void Kernel(QanZFilterObject1D& k, std::vector<int32_t> taps, int32_t centre)
{
    ASSERT_EQ(k.SetKernel(taps.data(), static_cast<int32_t>(taps.size()), centre), 0);
}

TEST(QanEISFilter1D, PassesEqualADirectSum)
{
    const int32_t w = 13, h = 7;
    const std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w) * h * 3, 31, 0, 65535);
    MosaicSource src(w, h, data, PF::PF_BGR48, 3);
    struct Case {
        std::vector<int32_t> taps;
        int32_t centre;
        bool vertical;
    } cases[] = {{{1, 2, 1}, 1, false}, {{1, 1, 1, 1}, 0, true}, {{-1, 6, -1}, 1, false}, {{3, -1}, 1, true}};
    for (const Case& c : cases) {
        QanZFilterObject1D k;
        Kernel(k, c.taps, c.centre);
        QanEISFilter1D stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        ASSERT_EQ(stage.SetFilter(k, c.vertical), 0);
        const int32_t n = static_cast<int32_t>(c.taps.size());
        const int32_t reach = std::max(c.centre, n - c.centre - 1);
        QanZRect inner = c.vertical ? QanZRect(0, reach, w, h - reach) : QanZRect(reach, 0, w - reach, h);
        const std::vector<uint16_t> out = develtest::Read16(stage, &inner);
        ASSERT_EQ(out.size(), static_cast<size_t>(inner.right - inner.left) * (inner.bottom - inner.top) * 3);
        size_t i = 0;
        for (int32_t y = inner.top; y < inner.bottom; ++y)
            for (int32_t x = inner.left; x < inner.right; ++x)
                for (int32_t s = 0; s < 3; ++s, ++i) {
                    int64_t sum = 0;
                    for (int32_t t = 0; t < n; ++t)
                        sum += static_cast<int64_t>(c.taps[t]) *
                               (c.vertical ? src.At(x, y + t - c.centre, s) : src.At(x + t - c.centre, y, s));
                    ASSERT_EQ(out[i], std::clamp<int64_t>(sum / k.m_nDiv, 0, 65535)) << x << ',' << y;
                }
    }
    // Worked row: (1, 2, 1) / 4 over 0, 4, 8 gives 4 in the middle.
    MosaicSource row(3, 1, {0, 0, 0, 4, 4, 4, 8, 8, 8}, PF::PF_BGR48, 3);
    QanZFilterObject1D k;
    Kernel(k, {1, 2, 1}, 1);
    QanEISFilter1D stage;
    ASSERT_EQ(stage.SetSrc(&row), 0);
    ASSERT_EQ(stage.SetFilter(k, false), 0);
    QanZRect middle(1, 0, 2, 1);
    EXPECT_EQ(develtest::Read16(stage, &middle), (std::vector<uint16_t>{4, 4, 4}));
}

TEST(QanEISFilter1D, FourthWordRefusalsAndKey)
{
    MosaicSource src(3, 1, {10, 20, 30, 7, 10, 20, 30, 8, 10, 20, 30, 9}, PF::PF_BGR64, 4);
    QanZFilterObject1D k;
    Kernel(k, {1, 2, 1}, 1);
    QanEISFilter1D stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    ASSERT_EQ(stage.SetFilter(k, false), 0);
    QanZRect middle(1, 0, 2, 1);
    ASSERT_EQ(stage.OpenSequentialRead(&middle, nullptr), 0);
    uint16_t px[4] = {0, 0, 0, 0x5A5A};
    ASSERT_EQ(stage.GetLine(px), 0);
    stage.CloseSequentialRead();
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[2], 30);
    EXPECT_EQ(px[3], 0x5A5A);

    QanZFilterObject1D one;
    Kernel(one, {1}, 0);
    EXPECT_EQ(stage.SetFilter(one, true), -1);
    EXPECT_FALSE(stage.m_bVertical);
    MosaicSource bayer(2, 1, {1, 2}, PF::PF_BAYER, 1);
    EXPECT_EQ(stage.SetSrc(&bayer), -1);

    class Keyed : public MosaicSource {
    public:
        using MosaicSource::MosaicSource;
        int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey*, QanZRect*) override
        {
            key->AddInt(4);
            return 0;
        }
    } keyed(4, 4, std::vector<uint16_t>(48), PF::PF_BGR48, 3);
    ASSERT_EQ(stage.SetSrc(&keyed), 0);
    QanZFilterObject1D forward;
    Kernel(forward, {1, 1, 1, 1}, 0);
    ASSERT_EQ(stage.SetFilter(forward, true), 0);
    QanZCacheManKey a, area;
    area.AddInt(1);
    QanZRect rect(5, 5, 6, 6);
    ASSERT_EQ(stage.GetCacheManKey(&a, &area, &rect), 0);
    EXPECT_TRUE(rect.left == 5 && rect.top == 2 && rect.right == 6 && rect.bottom == 9);
    ASSERT_EQ(stage.SetFilter(k, true), 0);
    QanZCacheManKey b;
    ASSERT_EQ(stage.GetCacheManKey(&b, nullptr, nullptr), 0);
    EXPECT_NE(a.GetValue(), b.GetValue());
}

TEST(QanEISFilter1D, SameBytesInEveryThreadMode)
{
    const int32_t w = 37, h = 11;
    MosaicSource src(w, h, develtest::RandomSamples(static_cast<size_t>(w) * h * 3, 41, 0, 65535), PF::PF_BGR48, 3);
    QanZFilterObject1D k;
    Kernel(k, {-1, 3, 7, 3, -1}, 2);
    for (const bool vertical : {false, true}) {
        std::vector<uint8_t> want;
        for (const auto& t : develtest::AllThreadSettings()) {
            QanEISFilter1D stage;
            ASSERT_EQ(stage.SetSrc(&src), 0);
            ASSERT_EQ(stage.SetFilter(k, vertical), 0);
            stage.SetThreadMode(t.mode);
            stage.SetThreadCount(t.count, nullptr);
            const std::vector<uint8_t> got = qanetest::ReadAll(stage, QanZRect(0, 0, w, h));
            ASSERT_EQ(got.size(), static_cast<size_t>(6 * w * h));
            if (want.empty())
                want = got;
            EXPECT_EQ(got, want) << t.mode << " " << t.count;
        }
    }
}

} // namespace
