#include "qane/server/QanEImageServerFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "qane/engine/QanE.h"
#include "qane/filter/QanERegion.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

using qanetest::Expected;
using qanetest::ReadAll;
using qanetest::TestSource;

int32_t TotalAsserts()
{
    int total = 0;
    QanZDebug::GetAssertCount(&total);
    return total;
}

// A filter that counts its own rows and shifts points by 10 in x.
class Shifting : public QanEImageServerFilter {
public:
    int32_t GetClassID() override { return m_Id; }
    _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override
    {
        *out = _QANZVECTOR2{point->x + 10, point->y};
        return out;
    }
    _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override
    {
        *out = _QANZVECTOR2{point->x - 10, point->y};
        return out;
    }
    int32_t m_Id = 3615;
};

TEST(QanEImageServerFilter, AreaBeyondTheSourceLeavesTheMarginsToTheCaller)
{
    TestSource src(QanZRect(0, 0, 50, 50));
    Shifting f;
    f.SetSrc(&src);
    const QanZRect area(-10, -10, 100, 100);
    int16_t r = -9;
    const std::vector<uint8_t> rows = ReadAll(f, area, &r, 0xCD);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(src.m_Area.left, 0);
    EXPECT_EQ(src.m_Area.bottom, 50);
    EXPECT_EQ(src.m_RowsDelivered, 50);
    const std::vector<uint8_t> inner = Expected(QanZRect(0, 0, 50, 50), 6);
    const size_t rowBytes = 110 * 6;
    for (int32_t y = 0; y < 110; ++y) {
        for (int32_t x = 0; x < 110; ++x) {
            const int32_t sx = x - 10, sy = y - 10;
            const bool inside = sx >= 0 && sx < 50 && sy >= 0 && sy < 50;
            for (int32_t b = 0; b < 6; ++b) {
                const uint8_t v = rows[rowBytes * y + 6 * x + b];
                ASSERT_EQ(v, inside ? inner[(static_cast<size_t>(sy) * 50 + sx) * 6 + b] : 0xCD) << x << "," << y;
            }
        }
    }
}

TEST(QanEImageServerFilter, AreaOutsideTheSourceOpensNothing)
{
    TestSource src(QanZRect(0, 0, 50, 50));
    Shifting f;
    f.SetSrc(&src);
    const QanZRect area(60, 60, 70, 70);
    ASSERT_EQ(f.OpenSequentialRead(&area, nullptr), 0);
    uint8_t row[60];
    std::memset(row, 7, sizeof row);
    EXPECT_EQ(f.GetLine(row), 0);
    EXPECT_EQ(row[0], 7);
    EXPECT_EQ(f.CloseSequentialRead(), 0);
    EXPECT_EQ(src.m_Opens, 0);
    EXPECT_EQ(src.m_Closes, 0);
}

TEST(QanEImageServerFilter, SourceOpenFailuresAreReportedOnlyWhenNegative)
{
    TestSource src(QanZRect(0, 0, 5, 5));
    Shifting f;
    f.SetSrc(&src);
    src.m_OpenResult = 5;
    int32_t before = TotalAsserts();
    EXPECT_EQ(f.OpenSequentialRead(nullptr, nullptr), 5);
    EXPECT_EQ(TotalAsserts(), before);
    EXPECT_EQ(f.m_FilterLock.GetCount(), 0);
    src.m_OpenResult = -2;
    EXPECT_EQ(f.OpenSequentialRead(nullptr, nullptr), -2);
    EXPECT_EQ(TotalAsserts(), before + 1);
    EXPECT_EQ(f.m_FilterLock.GetCount(), 0);

    Shifting alone;
    EXPECT_EQ(alone.OpenSequentialRead(nullptr, nullptr), -1);
    EXPECT_EQ(alone.GetLine(nullptr), -1);
    EXPECT_EQ(alone.CloseSequentialRead(), -1);
    EXPECT_EQ(alone.GetPixelFormat(), 0);
    EXPECT_EQ(alone.GetBytesPerPixel(), -1);
    EXPECT_EQ(alone.GetImageInfo(), nullptr);
}

TEST(QanEImageServerFilter, PropertiesComeFromTheSnapshotWhileOpen)
{
    TestSource src(QanZRect(0, 0, 5, 5));
    Shifting f;
    f.SetSrc(&src);
    ASSERT_EQ(f.OpenSequentialRead(nullptr, nullptr), 0);
    src.m_Format = 64;
    EXPECT_EQ(f.GetPixelFormat(), 48);
    EXPECT_EQ(f.CloseSequentialRead(), 0);
    EXPECT_EQ(f.GetPixelFormat(), 64);
    EXPECT_EQ(f.SetImageInfo(src.GetImageInfo()), -1);
    EXPECT_EQ(f.GetImageInfo(), src.GetImageInfo());
}

TEST(QanEImageServerFilter, ASecondOpenOfAnOpenStageIsRefused)
{
    TestSource src(QanZRect(0, 0, 5, 5));
    Shifting f;
    f.SetSrc(&src);
    ASSERT_EQ(f.OpenSequentialRead(nullptr, nullptr), 0);
    EXPECT_EQ(f.OpenSequentialRead(nullptr, nullptr), -1);
    EXPECT_EQ(src.m_Opens, 1);
    uint8_t row[30];
    EXPECT_EQ(f.GetLine(row), 0) << "the first read goes on";
    EXPECT_EQ(f.CloseSequentialRead(), 0);
    EXPECT_EQ(f.m_FilterLock.GetCount(), 0);
}

TEST(QanEImageServerFilter, AnOpenFromAnotherThreadWaitsForTheClose)
{
    TestSource src(QanZRect(0, 0, 5, 5));
    Shifting f;
    f.SetSrc(&src);
    ASSERT_EQ(f.OpenSequentialRead(nullptr, nullptr), 0);
    std::atomic<bool> opened{false};
    std::thread other([&] {
        EXPECT_EQ(f.OpenSequentialRead(nullptr, nullptr), 0);
        opened = true;
        f.CloseSequentialRead();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(opened.load());
    f.CloseSequentialRead();
    other.join();
    EXPECT_TRUE(opened.load());
}

TEST(QanEImageServerFilter, KeysDumpsPointsAndChainWalks)
{
    TestSource src(QanZRect(0, 0, 5, 5));
    QanZCacheManKey key;
    key.AddInt(3);
    src.SetCacheManKey(&key);
    Shifting a, b;
    a.SetSrc(&src);
    b.SetSrc(&a);
    QanZCacheManKey out;
    EXPECT_EQ(b.GetCacheManKey(&out, nullptr, nullptr), -1);
    EXPECT_EQ(b.GetSrcCacheManKey(&out, nullptr, nullptr), -1);
    EXPECT_EQ(a.GetSrcCacheManKey(&out, nullptr, nullptr), 0);

    QanZString dump;
    b.DumpInfo(&dump, false);
    const std::string text = dump.GetText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_LT(text.find("QanEImageServerInputStorage"), text.find("QanEISFilterNop"));

    const _QANZVECTOR2 p{1, 2};
    _QANZVECTOR2 q{};
    EXPECT_EQ(b.MapPointFromInput(&q, &p, true), 0);
    EXPECT_EQ(q.x, 21);
    EXPECT_EQ(b.MapPointToInput(&q, &p, false), 0);
    EXPECT_EQ(q.x, -9);
    EXPECT_EQ(b.MapPointToInput(&q, &p, true), 0);
    EXPECT_EQ(q.x, -19);

    EXPECT_EQ(QanEImageServerFilter::FindSrcInput(&b), &src);
    EXPECT_EQ(QanEImageServerFilter::FindInChain(&b, 1010), &src);
    a.m_Id = 3830;
    EXPECT_EQ(QanEImageServerFilter::FindSrcScanMax(&b), &a);
    a.m_Id = 3250;
    EXPECT_EQ(QanEImageServerFilter::FindSrcUCS(&b), &a);
    EXPECT_EQ(QanEImageServerFilter::FindSrcScanMax(&b), nullptr);
    src.m_ClassId = 120;
    EXPECT_EQ(QanEImageServerFilter::FindSrcInput(&b), nullptr);
    EXPECT_EQ(QanEImageServerFilter::AsFilter(&src), nullptr);
}

TEST(QanEImageServerFilter, HolderKeepsTheSourceAlive)
{
    Shifting f;
    {
        QanZObjContainer<QanEImageServer> holder;
        holder.Set(new TestSource(QanZRect(0, 0, 3, 3)), 0);
        EXPECT_EQ(f.SetSrcHolder(holder), 0);
    }
    int16_t r = -9;
    const std::vector<uint8_t> rows = ReadAll(f, QanZRect(0, 0, 3, 3), &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(rows, Expected(QanZRect(0, 0, 3, 3), 6));
    QanZObjContainer<QanEImageServer> back;
    EXPECT_EQ(f.GetSrcHolder(back), 0);
}

TEST(QanEImageServerFilter, RegionsGoToTheSourceGrownByTheMargins)
{
    TestSource src(QanZRect(0, 0, 100, 100));
    Shifting f;
    f.SetSrc(&src);
    QanZPolygon2 square;
    for (auto p : {_QANZVECTOR2{10, 10}, {30, 10}, {30, 30}, {10, 30}})
        square.AddTail(p);
    QanERegion region(&square);
    f.SetRegion(&region);
    f.SetRegionMargin(2, -4);
    qanetest::RegionsOn regions;
    const QanZRect area(0, 0, 100, 100);
    ASSERT_EQ(f.OpenSequentialRead(&area, nullptr), 0);
    EXPECT_EQ(src.m_Area.left, 8);
    EXPECT_EQ(src.m_Area.right, 33);
    EXPECT_EQ(src.m_Area.top, 10);
    f.CloseSequentialRead();
    f.SetRegion(nullptr);
    ASSERT_EQ(f.OpenSequentialRead(&area, nullptr), 0);
    EXPECT_EQ(src.m_spRegion.Get(), nullptr) << "a stage without a region clears its source's";
    f.CloseSequentialRead();
}

} // namespace
