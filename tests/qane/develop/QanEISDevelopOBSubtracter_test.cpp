#include "qane/develop/QanEISDevelopOBSubtracter.h"

#include <gtest/gtest.h>

#include <vector>

#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
using qanetest::MirrorParity;
using OB = QanEISDevelopOBSubtracter;

TEST(QanEISDevelopOBSubtracter, PlainTablesWithoutNoise)
{
    QanZBufferINT16S t;
    ASSERT_EQ(OB::MakeChannelLUT(t, 4095, 64, 0, 1), 0);
    EXPECT_EQ(t.GetData()[0], -64);
    EXPECT_EQ(t.GetData()[64], 0);
    EXPECT_EQ(t.GetData()[4095], 4031);
    EXPECT_EQ(t.GetData()[65535], 4031);
    ASSERT_EQ(OB::MakeChannelLUT(t, 4095, 64.5, 0, 1), 0);
    EXPECT_EQ(t.GetData()[0], -64);
    EXPECT_EQ(t.GetData()[65], 1);
    ASSERT_EQ(OB::MakeChannelLUT(t, 0, 10, 0, 2), 0);
    EXPECT_EQ(t.GetData()[0], -20);
    EXPECT_EQ(t.GetData()[65535], -20);
    ASSERT_EQ(OB::MakeChannelLUT(t, 30000, 0, 0, 4), 0);
    EXPECT_EQ(t.GetData()[20000], 32767);
    // A tiny deviation gives the plain table.
    QanZBufferINT16S u;
    ASSERT_EQ(OB::MakeChannelLUT(u, 4095, 64, 0.5, 1), 0);
    ASSERT_EQ(OB::MakeChannelLUT(t, 4095, 64, 0, 1), 0);
    EXPECT_EQ(0, std::memcmp(t.GetData(), u.GetData(), 65536 * 2));
}

TEST(QanEISDevelopOBSubtracter, NoisyToeStartsAtItsFloorAndMeetsThePlainDifference)
{
    std::vector<double> curve;
    double x1 = -1, x2 = 0, err = 0;
    // Black far above the noise: nothing is clipped, the plain difference stays.
    ASSERT_EQ(OB::CalcCorrectionLUT(curve, 100, 8, 786, &x1, &x2, &err), 0);
    EXPECT_EQ(x1, 0);
    EXPECT_DOUBLE_EQ(curve[100], 0.0);
    // Heavy clipping: the curve starts at the toe floor for raw 0 and meets k - b.
    ASSERT_EQ(OB::CalcCorrectionLUT(curve, 20, 15, 786, &x1, &x2, &err), 0);
    EXPECT_GE(x1, 0);
    EXPECT_LE(x1, 373);
    EXPECT_GE(x2, -51);
    EXPECT_LE(x2, -21);
    if (x1 > 0) {
        EXPECT_NEAR(curve[0], x2, 1e-6);
    }
    for (int32_t k = static_cast<int32_t>(x1); k < 786; ++k)
        ASSERT_DOUBLE_EQ(curve[static_cast<size_t>(k)], k - 20.0);
    EXPECT_GE(err, 0.0);
    EXPECT_EQ(OB::CalcCorrectionLUT(curve, 400, 8, 786, &x1), -1);
    EXPECT_EQ(OB::CalcCorrectionLUT(curve, 100, -1, 786, &x1), -1);
    QanZBufferINT16S t;
    ASSERT_EQ(OB::MakeChannelLUT(t, 4095, 20, 15, 1), 0);
    EXPECT_LE(t.GetData()[0], -20);
    EXPECT_EQ(t.GetData()[1000], 980);
}

TEST(QanEISDevelopOBSubtracter, MapsTheMaximum)
{
    MosaicSource src(4, 4, std::vector<uint16_t>(16), 17);
    src.m_Max = _QANZPIXEL64{4095, 4095, 4095, 0xFFFF};
    OB stage;
    stage.m_Black[0] = 100;
    stage.m_Gain = 2.0;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    EXPECT_EQ(stage.GetPixelMaxValue().R, 7990);
    EXPECT_EQ(stage.GetPixelMaxValue().B, 8190);
}

// The mapped value (σ = 0 table) of a sample of class c.
int32_t Mapped(const OB& s, int32_t v, int32_t c)
{
    const double b = s.m_Black[c];
    const int32_t m = 4095;
    return static_cast<int32_t>(std::clamp(std::floor((std::min(v, m) - b) * s.m_Gain + 0.5), -32768.0, 32767.0));
}

std::vector<uint16_t> Reference(const OB& s, const std::vector<uint16_t>& v, int32_t w, int32_t h, int32_t pattern,
                                int32_t samples)
{
    const int32_t n = s.m_Radius;
    std::vector<uint16_t> out;
    auto mapped = [&](int32_t x, int32_t y, int32_t c) {
        const int32_t sx = MirrorParity(x, 0, w), sy = MirrorParity(y, 0, h);
        const int32_t raw = v[(static_cast<size_t>(sy) * w + sx) * samples + c];
        if (samples == 1) {
            static const int32_t kTable[4] = {0, 1, 2, 3};
            const int32_t cls = QanEBayerPhaseAt(sx, sy, pattern);
            return Mapped(s, raw, kTable[cls]);
        }
        static const int32_t kChannel[3] = {3, 1, 0};
        return Mapped(s, raw, kChannel[c]);
    };
    const int32_t step = samples == 1 ? 2 : 1;
    const int32_t reach = samples == 1 ? n : n;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < samples; ++c) {
                int64_t S = 0, P = 0;
                for (int32_t j = -reach; j <= reach; j += step)
                    for (int32_t i = -reach; i <= reach; i += step) {
                        const int32_t m = mapped(x + i, y + j, c);
                        S += m;
                        P += m >= 1 ? m : 0;
                    }
                const int64_t val = mapped(x, y, c);
                uint16_t o;
                if (S == P)
                    o = static_cast<uint16_t>(val);
                else if (val >= 1 && S >= 1 && P >= 1)
                    o = static_cast<uint16_t>((val * S + P / 2) / P);
                else
                    o = 0;
                out.push_back(o);
            }
    return out;
}

TEST(QanEISDevelopOBSubtracter, RunningSumsEqualTheBruteForceWindow)
{
    const int32_t w = 41, h = 29;
    for (int32_t samples : {1, 3}) {
        std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w) * h * samples, 31, 40, 200);
        for (int32_t pattern : {0, 3})
            for (int32_t radius : {2, 4}) {
                MosaicSource src(w, h, data, samples == 1 ? 17 : 48, samples, pattern);
                OB stage;
                stage.m_Radius = radius;
                stage.m_Black[0] = 90;
                stage.m_Black[1] = 95.5;
                stage.m_Black[2] = 95.5;
                stage.m_Black[3] = 100;
                stage.m_Gain = samples == 1 ? 1.0 : 1.5;
                ASSERT_EQ(stage.SetSrc(&src), 0);
                int16_t r = -9;
                EXPECT_EQ(develtest::Read16(stage, nullptr, &r), Reference(stage, data, w, h, pattern, samples))
                    << samples << " " << pattern << " " << radius;
                EXPECT_EQ(r, 0);
            }
    }
}

TEST(QanEISDevelopOBSubtracter, SkippedRowsStillAdvanceTheSums)
{
    const int32_t w = 30, h = 20;
    std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w) * h, 7, 50, 150);
    MosaicSource src(w, h, data, 17, 1, 1);
    OB stage;
    stage.m_Radius = 2;
    for (double& b : stage.m_Black)
        b = 100;
    stage.SetSrc(&src);
    const std::vector<uint16_t> ref = Reference(stage, data, w, h, 1, 1);
    const QanZRect a{0, 0, w, h};
    ASSERT_EQ(stage.OpenSequentialRead(&a, nullptr), 0);
    std::vector<uint16_t> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        if (y % 4 == 2) {
            ASSERT_EQ(stage.GetLine(nullptr), 0);
            continue;
        }
        ASSERT_EQ(stage.GetLine(row.data()), 0);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), ref.begin() + static_cast<ptrdiff_t>(y) * w)) << y;
    }
    EXPECT_EQ(stage.CloseSequentialRead(), 0);
}

TEST(QanEISDevelopOBSubtracter, OpenRefusesWhatItCannotServe)
{
    MosaicSource src(8, 8, std::vector<uint16_t>(64, 10), 17);
    const QanZRect a{0, 0, 8, 8};
    for (int32_t radius : {0, 3, 66}) {
        OB stage;
        stage.m_Radius = radius;
        stage.SetSrc(&src);
        EXPECT_NE(stage.OpenSequentialRead(&a, nullptr), 0) << radius;
    }
    {
        OB stage;
        src.m_Max = _QANZPIXEL64{40000, 4095, 4095, 0};
        stage.SetSrc(&src);
        EXPECT_EQ(stage.OpenSequentialRead(&a, nullptr), -1);
        src.m_Max = _QANZPIXEL64{4095, 4095, 4095, 0};
    }
    {
        OB stage;
        stage.m_bUseDarkScan = 1;
        stage.SetSrc(&src);
        EXPECT_EQ(stage.OpenSequentialRead(&a, nullptr), -1);
    }
    MosaicSource rgb24(4, 4, std::vector<uint16_t>(16), 24);
    OB stage;
    EXPECT_EQ(stage.SetSrc(&rgb24), -1);
}

TEST(QanEISDevelopOBSubtracter, TablesAreBuiltOnceAndAFailedBuildLeavesTheCache)
{
    MosaicSource src(8, 8, std::vector<uint16_t>(64, 300), 17);
    const QanZRect a{0, 0, 8, 8};
    auto& cache = OB::GetLUTCache();
    const int32_t before = cache.GetCount();
    OB one, two;
    for (OB* s : {&one, &two}) {
        s->m_Black[0] = s->m_Black[1] = s->m_Black[2] = s->m_Black[3] = 61.25;
        s->SetSrc(&src);
        ASSERT_FALSE(qanetest::ReadAll(*s, a).empty());
    }
    EXPECT_EQ(cache.GetCount(), before + 1);
    EXPECT_TRUE(one.m_LUTKey == two.m_LUTKey);
    // Black 400 with noise cannot be built: the open fails and so does the next.
    OB bad;
    bad.m_Black[0] = 400;
    bad.m_Sigma[0] = 4;
    bad.SetSrc(&src);
    EXPECT_EQ(bad.OpenSequentialRead(&a, nullptr), -1);
    EXPECT_EQ(cache.GetCount(), before + 1);
    EXPECT_EQ(bad.OpenSequentialRead(&a, nullptr), -1);
}

} // namespace
