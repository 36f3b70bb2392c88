// The caching filter: fill, serve and pass-through reads, whole-area make-up,
// invalidation, inheritance, keys, and the binding to a global TCCB cache with
// its disk files (a chain restarting from the files gives the same bytes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qane/engine/QanECacheMan.h"
#include "qane/server/QanEGlobalTccbCacheElement.h"
#include "qane/server/QanEImageServerFilterBackEnd.h"
#include "qane/server/QanEImageServerFilterCache.h"
#include "tests/qane/QaneTestSupport.h"

using qanetest::Expected;
using qanetest::ReadAll;
using qanetest::TestSource;

namespace {

const QanZRect kImage{0, 0, 300, 200};

struct KeyedSource : TestSource {
    explicit KeyedSource(int32_t format = QanEImageTypeDefine::PF_BGR48, int32_t bpp = 6, int32_t seed = 1) : TestSource(kImage, format, bpp)
    {
        QanZCacheManKey key;
        key.AddInt(seed);
        SetCacheManKey(&key);
    }
};

struct TempFolder {
    TempFolder()
    {
        char pattern[] = "/tmp/qancacheXXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

std::vector<uint8_t> Rows(QanEImageServer& s, const QanZRect& area)
{
    int16_t r = 0;
    auto out = ReadAll(s, area, &r);
    EXPECT_EQ(r, 0);
    return out;
}

} // namespace

TEST(QanEImageServerFilterCache, FillsThenServesWithoutTheSource)
{
    KeyedSource source;
    QanEImageServerFilterCache cache;
    cache.SetSrc(&source);
    const QanZRect area{10, 20, 150, 90};
    EXPECT_EQ(Rows(cache, area), Expected(area, 6));
    EXPECT_EQ(source.m_RowsDelivered, 70);
    ASSERT_TRUE(cache.ValidateCache());
    EXPECT_TRUE(QanZRectList::Covers(cache.m_SnapshotRectList, area));

    // Held whole: served; the source is opened and closed once, no row read.
    const int32_t opens = source.m_Opens;
    const QanZRect inner{20, 30, 100, 80};
    EXPECT_EQ(Rows(cache, inner), Expected(inner, 6));
    EXPECT_EQ(source.m_RowsDelivered, 70);
    EXPECT_EQ(source.m_Opens, opens + 1);

    // Less than a tenth held: filled through the source, then held too.
    const QanZRect below{0, 95, 300, 200};
    EXPECT_EQ(Rows(cache, below), Expected(below, 6));
    EXPECT_EQ(source.m_RowsDelivered, 70 + 105);
    EXPECT_TRUE(QanZRectList::Covers(cache.m_CacheRectList, below));

    // A source of another pixel size drops everything at the next open.
    source.m_Bpp = 8;
    source.m_Format = QanEImageTypeDefine::PF_BGR64;
    const QanZRect small{0, 0, 50, 10};
    EXPECT_EQ(Rows(cache, small), Expected(small, 8));
    EXPECT_EQ(cache.m_nCacheBytesPerPixel, 8);
    EXPECT_FALSE(QanZRectList::Covers(cache.m_CacheRectList, inner));
}

TEST(QanEImageServerFilterCache, EarlyCloseThroughWhenEmptyAndCancel)
{
    KeyedSource source;
    QanEImageServerFilterCache cache;
    cache.SetSrc(&source);
    const QanZRect area{0, 0, 100, 50};
    ASSERT_EQ(cache.OpenSequentialRead(&area, nullptr), 0);
    std::vector<uint8_t> row(100 * 6);
    for (int32_t y = 0; y < 10; ++y)
        ASSERT_EQ(cache.GetLine(row.data()), 0);
    ASSERT_EQ(cache.CloseSequentialRead(), 0);
    EXPECT_TRUE(QanZRectList::Covers(cache.m_CacheRectList, QanZRect(0, 0, 100, 10)));
    EXPECT_FALSE(QanZRectList::Covers(cache.m_CacheRectList, QanZRect(0, 0, 100, 11)));

    QanEImageServerFilterCache through;
    through.m_bThroughWhenEmpty = true;
    through.SetSrc(&source);
    EXPECT_EQ(Rows(through, area), Expected(area, 6));
    EXPECT_EQ(through.m_CacheRectList.GetCount(), 0);

    // A make-up cancelled after some rows keeps them and reports the cancel.
    QanEImageServerFilterCache made;
    made.SetSrc(&source);
    qanetest::CancelAfter cancel(5);
    EXPECT_EQ(made.OpenTccbRead(&area, &cancel, nullptr), 1);
    EXPECT_GT(QanZRectList::GetTotalArea(made.m_CacheRectList), 0u);
    EXPECT_FALSE(QanZRectList::Covers(made.m_CacheRectList, area));
}

TEST(QanEImageServerFilterCache, MakeUpReadsMissingPartsAsFewPasses)
{
    KeyedSource source;
    QanEImageServerFilterCache cache;
    cache.SetSrc(&source);
    // Three small holes in a held area are read one by one.
    const QanZRect whole{0, 0, 300, 100};
    ASSERT_EQ(cache.OpenTccbRead(&whole, nullptr, nullptr), 0);
    cache.CloseTccbRead();
    for (const QanZRect& hole : {QanZRect{0, 0, 5, 5}, QanZRect{100, 50, 105, 55}, QanZRect{290, 90, 300, 100}})
        ASSERT_EQ(cache.InvalidateCache(&hole), 0);
    int32_t opens = source.m_Opens;
    QanZRect available;
    ASSERT_EQ(cache.OpenTccbRead(&whole, nullptr, &available), 0);
    EXPECT_EQ(source.m_Opens, opens + 3);
    EXPECT_EQ(available.right, 300);
    // Held until CloseTccbRead: another thread cannot invalidate meanwhile.
    int16_t other = 0;
    std::thread([&] { other = cache.InvalidateCache(nullptr); }).join();
    EXPECT_EQ(other, -1);
    cache.CloseTccbRead();
    // ... and the queued invalidation took effect when the read ended.
    EXPECT_EQ(cache.m_CacheRectList.GetCount(), 0);

    // Six holes are read as their bounding box.
    ASSERT_EQ(cache.OpenTccbRead(&whole, nullptr, nullptr), 0);
    cache.CloseTccbRead();
    for (int32_t k = 0; k < 6; ++k) {
        const QanZRect hole{k * 40, k * 10, k * 40 + 4, k * 10 + 4};
        cache.InvalidateCache(&hole);
    }
    opens = source.m_Opens;
    ASSERT_EQ(cache.OpenTccbRead(&whole, nullptr, nullptr), 0);
    cache.CloseTccbRead();
    EXPECT_EQ(source.m_Opens, opens + 1);
    EXPECT_EQ(Rows(cache, whole), Expected(whole, 6));
}

TEST(QanEImageServerFilterCache, InheritKeysAndInvalidation)
{
    KeyedSource source;
    QanEImageServerFilterCache a, b;
    a.SetSrc(&source);
    b.SetSrc(&source);
    const QanZRect area{0, 0, 64, 32};
    Rows(a, area);
    EXPECT_EQ(b.InheritCache(&b, false), 0);
    EXPECT_EQ(b.InheritCache(&source, false), -1);
    ASSERT_EQ(b.InheritCache(&a, false), 0);
    const int32_t rows = source.m_RowsDelivered;
    EXPECT_EQ(Rows(b, area), Expected(area, 6));
    EXPECT_EQ(source.m_RowsDelivered, rows);
    QanECacheMan global;
    b.m_pGlobalCache = &global;
    EXPECT_EQ(b.InheritCache(&a, false), 1);
    b.m_pGlobalCache = nullptr;

    auto keyOf = [&](int32_t slv) {
        QanEImageServerFilterCache c;
        c.SetSrc(&source);
        c.m_nSLV = slv;
        QanZCacheManKey key;
        EXPECT_EQ(c.GetCacheManKey(&key, nullptr, nullptr), 0);
        return key.GetValue();
    };
    EXPECT_EQ(keyOf(-1), keyOf(1));
    EXPECT_NE(keyOf(-1), keyOf(2));

    // Forgetting an area that empties a list clears everything.
    EXPECT_EQ(a.InvalidateCache(&area), 0);
    EXPECT_FALSE(a.ValidateCache());
    EXPECT_EQ(a.m_spCacheTccb.Get(), nullptr);

    // Whole-image mode validates only the whole image.
    QanEImageServerFilterCache whole;
    whole.m_bWholeImage = true;
    whole.SetSrc(&source);
    EXPECT_FALSE(whole.ValidateCache());
    Rows(whole, area);
    EXPECT_TRUE(whole.ValidateCache());
    EXPECT_TRUE(QanZRectList::Covers(whole.m_CacheRectList, kImage));
}

TEST(QanEImageServerFilterCache, StagesShareContentThroughTheGlobalCache)
{
    KeyedSource source;
    QanECacheMan global;
    QanEImageServerFilterCache first, second;
    first.SetSrc(&source);
    second.SetSrc(&source);
    first.m_pGlobalCache = second.m_pGlobalCache = &global;
    const QanZRect area{0, 0, 300, 200};
    EXPECT_EQ(Rows(first, area), Expected(area, 6));
    EXPECT_EQ(global.GetCount(), 1);
    const int32_t rows = source.m_RowsDelivered;
    EXPECT_TRUE(second.ValidateCache());
    EXPECT_EQ(Rows(second, area), Expected(area, 6));
    EXPECT_EQ(source.m_RowsDelivered, rows);
    EXPECT_EQ(global.m_Counter.GetValue(), 1);

    // A key found only as the previous state: the changed area is dropped from
    // the element and the entry answers to the new key.
    struct Moving : KeyedSource {
        int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* previous, QanZRect* changed) override
        {
            *key = m_CacheManKey;
            key->AddInt(99);
            if (previous)
                *previous = m_CacheManKey;
            if (changed)
                *changed = QanZRect{0, 0, 300, 20};
            return 0;
        }
    } moved;
    QanEImageServerFilterCache third;
    third.SetSrc(&moved);
    third.m_pGlobalCache = &global;
    // The previous state is the first stage's key.
    QanZCacheManKey key;
    first.GetCacheManKey(&key, nullptr, nullptr);
    QanZCacheManKey sourceKey;
    sourceKey.AddInt(1);
    moved.SetCacheManKey(&sourceKey);
    const int32_t before = moved.m_RowsDelivered;
    EXPECT_EQ(Rows(third, area), Expected(area, 6));
    EXPECT_EQ(moved.m_RowsDelivered, before + 20);
    EXPECT_NE(global.Find(key, nullptr, false, nullptr), 0);
}

TEST(QanEImageServerFilterCache, BusyElementsSmallReadsComputeLargeOnesWait)
{
    // One source per stage (a source serves one reader), all of one key.
    KeyedSource s1, s2, s3;
    QanECacheMan global;
    QanEImageServerFilterCache first, second, third;
    first.SetSrc(&s1);
    second.SetSrc(&s2);
    third.SetSrc(&s3);
    first.m_pGlobalCache = second.m_pGlobalCache = third.m_pGlobalCache = &global;
    const QanZRect large{0, 0, 300, 200};
    ASSERT_EQ(first.OpenSequentialRead(&large, nullptr), 0); // holds its new element

    const QanZRect small{0, 0, 40, 40};
    std::vector<uint8_t> got;
    std::thread([&] { got = Rows(second, small); }).join();
    EXPECT_EQ(got, Expected(small, 6));
    EXPECT_EQ(s2.m_RowsDelivered, 40);

    // Reads above 131072 pixels, and whole-image reads, wait for the element.
    third.m_bWholeImage = true;
    std::vector<uint8_t> waited;
    std::thread waiter([&] { waited = Rows(third, large); });
    std::vector<uint8_t> row(300 * 6);
    for (int32_t y = 0; y < 200; ++y)
        ASSERT_EQ(first.GetLine(row.data()), 0);
    ASSERT_EQ(first.CloseSequentialRead(), 0);
    waiter.join();
    EXPECT_EQ(waited, Expected(large, 6));
    EXPECT_EQ(s3.m_RowsDelivered, 0);
}

// A chain whose caching stage is bound to a disk-backed cache, built again from
// scratch with an empty memory cache, gives the same bytes without its source.
TEST(QanEImageServerFilterCache, ChainRestartsFromTheCacheFile)
{
    TempFolder dir;
    const QanZRect area{0, 0, 300, 200};
    auto run = [&](KeyedSource& source, std::vector<uint8_t>* out) {
        QanECacheMan global;
        global.m_CacheDir.SetPath(dir.path.c_str());
        global.SetFilePrefix("AS4");
        global.m_bDiskEnabled = true;
        QanEImageServerFilterCache cache;
        cache.m_bWholeImage = true;
        cache.m_pGlobalCache = &global;
        cache.SetSrc(&source);
        QanEImageServerFilterBackEnd back;
        back.SetUseSrcColorProfile(false);
        back.SetSrc(&cache);
        *out = Rows(back, area);
    };
    KeyedSource source;
    source.m_Max = {4095, 4095, 4095, 4095};
    std::vector<uint8_t> first, second;
    run(source, &first);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(source.m_RowsDelivered, 200);
    KeyedSource again;
    again.m_Max = source.m_Max;
    run(again, &second);
    EXPECT_EQ(again.m_RowsDelivered, 0);
    EXPECT_EQ(first, second);

    // Another source key finds no file and reads its source.
    KeyedSource other(QanEImageTypeDefine::PF_BGR48, 6, 2);
    other.m_Max = source.m_Max;
    run(other, &second);
    EXPECT_EQ(other.m_RowsDelivered, 200);
}
