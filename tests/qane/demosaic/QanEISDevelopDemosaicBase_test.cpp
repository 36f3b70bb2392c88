#include "qane/demosaic/QanEISDevelopDemosaicBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "qane/filter/QanERegion.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
using qanetest::MirrorParity;

// A weighted window sum of the mosaic plus the phase of each pixel, wrapped to 16
// bits: position- and phase-sensitive, so any misplaced row, column or phase shows.
class WindowStage : public QanEISDevelopDemosaicBaseT<uint16_t, 17, _QANZPIXEL48, 48> {
public:
    WindowStage(int32_t mx, int32_t my) : m_Mx(mx), m_My(my) {}
    ~WindowStage() override = default;
    int32_t GetClassID() override { return 4999; }
    int32_t GetMaxPMLThreadNum() override { return m_MaxPML; }
    int32_t GetMaxThreadCount() override { return 8; }
    int16_t StartDemosaic(int32_t* mx, int32_t* my, int32_t) override
    {
        ++m_Starts;
        *mx = m_Mx;
        *my = m_My;
        return m_StartResult;
    }
    int16_t DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side, int32_t index,
                         int32_t count) override
    {
        int16_t result = 0;
        ForEachJobItem(index, count, width, [&](int32_t x) {
            uint16_t sum = 0;
            for (int32_t j = -m_My; j <= m_My; ++j)
                for (int32_t i = -m_Mx; i <= m_Mx; ++i)
                    sum = static_cast<uint16_t>(sum + (3 * i + 5 * j + 7) * rows[j][x + i]);
            const int32_t p = QanEBayerPhaseAt(x, 0, phase);
            dst[x] = _QANZPIXEL48{sum, static_cast<uint16_t>(p), rows[0][x]};
            if (side)
                side[x] = 0x01000000u * static_cast<uint32_t>(p) + rows[0][x];
            if (rows[0][x] == m_FailValue)
                result = -3;
        });
        return result;
    }
    int16_t EndDemosaic() override
    {
        ++m_Ends;
        return 0;
    }
    int16_t ProcessSourceLine(uint16_t*, int32_t, int32_t, int32_t y, int32_t) override
    {
        m_HookRows.push_back(y);
        return 0;
    }

    int32_t m_Mx, m_My;
    int32_t m_MaxPML = 128;
    int16_t m_StartResult = 0;
    int32_t m_FailValue = -1;
    int32_t m_Starts = 0, m_Ends = 0;
    std::vector<int32_t> m_HookRows;
};

struct Fixture {
    int32_t w = 37, h = 23, pattern = 2;
    std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(37 * 23), 11);
};

std::vector<uint16_t> Reference(const Fixture& f, const QanZRect& a, int32_t mx, int32_t my)
{
    std::vector<uint16_t> out;
    for (int32_t y = a.top; y < a.bottom; ++y)
        for (int32_t x = a.left; x < a.right; ++x) {
            uint16_t sum = 0;
            for (int32_t j = -my; j <= my; ++j)
                for (int32_t i = -mx; i <= mx; ++i) {
                    const int32_t sx = MirrorParity(x + i, 0, f.w), sy = MirrorParity(y + j, 0, f.h);
                    sum = static_cast<uint16_t>(sum + (3 * i + 5 * j + 7) * f.data[sy * f.w + sx]);
                }
            out.push_back(sum);
            out.push_back(static_cast<uint16_t>(QanEBayerPhaseAt(x, y, f.pattern)));
            out.push_back(f.data[y * f.w + x]);
        }
    return out;
}

TEST(QanEISDevelopDemosaicBase, EveryThreadModeGivesTheReferenceBytes)
{
    Fixture f;
    const QanZRect areas[] = {{0, 0, 37, 23}, {3, 5, 30, 6}, {1, 2, 36, 22}};
    const int32_t margins[][2] = {{0, 0}, {1, 1}, {2, 3}};
    for (const auto& m : margins)
        for (const QanZRect& a : areas)
            for (const auto& s : develtest::AllThreadSettings()) {
                MosaicSource src(f.w, f.h, f.data, 17, 1, f.pattern);
                WindowStage stage(m[0], m[1]);
                ASSERT_EQ(stage.SetSrc(&src), 0);
                stage.SetThreadMode(s.mode);
                stage.SetThreadCount(s.count, nullptr);
                int16_t r = -99;
                EXPECT_EQ(develtest::Read16(stage, &a, &r), Reference(f, a, m[0], m[1]))
                    << "mode " << s.mode << " count " << s.count << " margins " << m[0] << "," << m[1];
                EXPECT_EQ(r, 0);
                EXPECT_EQ(stage.m_Starts, 1);
                EXPECT_EQ(stage.m_Ends, 1);
            }
}

TEST(QanEISDevelopDemosaicBase, ThreadCountsFollowTheModeAndTheStageLimit)
{
    WindowStage stage(1, 1);
    stage.m_MaxPML = 1;
    stage.SetThreadMode(QanEThread::MTDA_PML);
    int32_t n = 0;
    stage.SetThreadCount(8, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(stage.GetThreadCount(), 1);
    stage.m_MaxPML = 128;
    stage.SetThreadCount(0, &n);
    EXPECT_EQ(n, 1);
    stage.SetThreadCount(3, &n);
    EXPECT_EQ(n, 3);
    stage.SetThreadMode(QanEThread::MTDA_SIMPLE);
    EXPECT_EQ(stage.GetThreadCount(), 3);
}

TEST(QanEISDevelopDemosaicBase, RefusesASourceOfAnotherFormat)
{
    MosaicSource bgr(4, 4, std::vector<uint16_t>(48, 1), 48, 3);
    WindowStage stage(1, 1);
    EXPECT_EQ(stage.SetSrc(&bgr), -1);
    EXPECT_EQ(stage.GetSrc(), nullptr);
    EXPECT_EQ(stage.GetPixelFormat(), 48);
    EXPECT_EQ(stage.GetBytesPerPixel(), 6);
}

TEST(QanEISDevelopDemosaicBase, FailuresOfStartAndKernelReachTheCaller)
{
    Fixture f;
    {
        MosaicSource src(f.w, f.h, f.data, 17, 1, f.pattern);
        WindowStage stage(1, 1);
        stage.SetSrc(&src);
        stage.m_StartResult = -4;
        const QanZRect a{0, 0, f.w, f.h};
        EXPECT_EQ(stage.OpenSequentialRead(&a, nullptr), -4);
        EXPECT_EQ(stage.m_Ends, 0);
    }
    for (const auto& s : develtest::AllThreadSettings()) {
        MosaicSource src(f.w, f.h, f.data, 17, 1, f.pattern);
        WindowStage stage(1, 1);
        stage.SetSrc(&src);
        stage.SetThreadMode(s.mode);
        stage.SetThreadCount(s.count, nullptr);
        stage.m_FailValue = f.data[10 * f.w + 4];
        const QanZRect a{0, 0, f.w, f.h};
        ASSERT_EQ(stage.OpenSequentialRead(&a, nullptr), 0);
        std::vector<_QANZPIXEL48> row(static_cast<size_t>(f.w));
        int16_t r = 0;
        int32_t y = 0;
        for (; y < f.h && r == 0; ++y)
            r = stage.GetLine(row.data());
        EXPECT_EQ(r, -3) << s.mode << "/" << s.count;
        EXPECT_LE(y, 11);
        if (s.mode == QanEThread::MTDA_PML && s.count > 1) {
            EXPECT_EQ(stage.GetLine(row.data()), -3) << "a failed pipeline keeps failing";
        }
        EXPECT_EQ(stage.CloseSequentialRead(), 0);
        EXPECT_EQ(stage.m_Ends, 1);
    }
}

TEST(QanEISDevelopDemosaicBase, NullRowsSkipAndHookSeesEverySourceRowOnce)
{
    Fixture f;
    for (const auto& s : develtest::AllThreadSettings()) {
        MosaicSource src(f.w, f.h, f.data, 17, 1, f.pattern);
        WindowStage stage(1, 2);
        stage.SetSrc(&src);
        stage.SetThreadMode(s.mode);
        stage.SetThreadCount(s.count, nullptr);
        const QanZRect a{0, 0, f.w, f.h};
        const std::vector<uint16_t> ref = Reference(f, a, 1, 2);
        ASSERT_EQ(stage.OpenSequentialRead(&a, nullptr), 0);
        std::vector<_QANZPIXEL48> row(static_cast<size_t>(f.w));
        for (int32_t y = 0; y < f.h; ++y) {
            if (y % 3 == 1) {
                ASSERT_EQ(stage.GetLine(nullptr), 0);
                continue;
            }
            ASSERT_EQ(stage.GetLine(row.data()), 0);
            EXPECT_EQ(0, std::memcmp(row.data(), ref.data() + static_cast<size_t>(y) * f.w * 3, row.size() * 6))
                << "row " << y << " mode " << s.mode << "/" << s.count;
        }
        EXPECT_EQ(stage.CloseSequentialRead(), 0);
        std::vector<int32_t> expected;
        for (int32_t y = 0; y < f.h; ++y)
            expected.push_back(y);
        EXPECT_EQ(stage.m_HookRows, expected);
    }
}

TEST(QanEISDevelopDemosaicBase, RegionSpansLeaveOtherPixelsUntouched)
{
    qanetest::RegionsOn regions;
    Fixture f;
    QanERegion region;
    QanERegion::SetRect(region, QanZRect{5, 4, 20, 15});
    const QanZRect a{0, 0, f.w, f.h};
    const std::vector<uint16_t> ref = Reference(f, a, 1, 1);
    for (const auto& s : develtest::AllThreadSettings()) {
        MosaicSource src(f.w, f.h, f.data, 17, 1, f.pattern);
        WindowStage stage(1, 1);
        stage.SetSrc(&src);
        stage.SetRegion(&region);
        stage.SetThreadMode(s.mode);
        stage.SetThreadCount(s.count, nullptr);
        std::vector<uint8_t> bytes = qanetest::ReadAll(stage, a, nullptr, 0xAB);
        ASSERT_EQ(bytes.size(), ref.size() * 2);
        const uint16_t* out = reinterpret_cast<const uint16_t*>(bytes.data());
        for (int32_t y = 0; y < f.h; ++y)
            for (int32_t x = 0; x < f.w; ++x) {
                int32_t spans[32];
                const int32_t n = stage.GetRegionSpans(y, spans, 32, &a);
                const bool inside = n == 2 && x >= spans[0] && x <= spans[1];
                EXPECT_EQ(n == 2, y >= 4 && y < 15);
                const size_t i = (static_cast<size_t>(y) * f.w + x) * 3;
                if (inside)
                    EXPECT_EQ(out[i], ref[i]) << x << "," << y;
                else
                    EXPECT_EQ(out[i], 0xABAB) << x << "," << y;
            }
    }
}

TEST(QanEISDevelopDemosaicBase, SideOutputHoldsOneValuePerPixelWhenNotPipelined)
{
    Fixture f;
    MosaicSource src(f.w, f.h, f.data, 17, 1, f.pattern);
    WindowStage stage(1, 1);
    stage.SetSrc(&src);
    stage.SetSideTccbRequest(true);
    stage.SetThreadCount(4, nullptr);
    const QanZRect a{2, 3, 30, 20};
    ASSERT_FALSE(qanetest::ReadAll(stage, a).empty());
    QanZObjContainer<QanZTccb> side;
    ASSERT_EQ(stage.GetSideTccb(side), 0);
    ASSERT_NE(side.Get(), nullptr);
    QanZTccbPixelsIO reader;
    ASSERT_EQ(reader.Open(side.Get(), 1, false, &a), 0);
    std::vector<uint32_t> row(static_cast<size_t>(a.right - a.left));
    for (int32_t y = a.top; y < a.bottom; ++y) {
        ASSERT_EQ(reader.ReadRun(row.data()), 0);
        for (int32_t x = a.left; x < a.right; ++x)
            ASSERT_EQ(row[x - a.left], 0x01000000u * QanEBayerPhaseAt(x, y, f.pattern) + f.data[y * f.w + x]);
    }
    reader.Close();

    WindowStage piped(1, 1);
    piped.SetSrc(&src);
    piped.SetSideTccbRequest(true);
    piped.SetThreadMode(QanEThread::MTDA_PML);
    piped.SetThreadCount(4, nullptr);
    ASSERT_FALSE(qanetest::ReadAll(piped, a).empty());
    QanZObjContainer<QanZTccb> none;
    EXPECT_NE(piped.GetSideTccb(none), 0);
}

TEST(QanEISDevelopDemosaicBase, OneRowAndReopenWithAnotherSetting)
{
    Fixture f;
    MosaicSource src(f.w, f.h, f.data, 17, 1, f.pattern);
    WindowStage stage(2, 2);
    stage.SetSrc(&src);
    stage.SetThreadMode(QanEThread::MTDA_PML);
    stage.SetThreadCount(6, nullptr);
    const QanZRect one{0, 7, f.w, 8};
    EXPECT_EQ(develtest::Read16(stage, &one), Reference(f, one, 2, 2));
    stage.SetThreadMode(QanEThread::ODD_EVEN);
    stage.SetThreadCount(3, nullptr);
    const QanZRect a{4, 0, 33, 23};
    EXPECT_EQ(develtest::Read16(stage, &a), Reference(f, a, 2, 2));
}

} // namespace
