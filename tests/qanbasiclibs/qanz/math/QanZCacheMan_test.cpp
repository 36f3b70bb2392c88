#include "qanbasiclibs/qanz/math/QanZCacheMan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Item : QanZObjContents {
    int32_t value = 0;
};

using Cache = QanZCacheMan<Item>;

QanZCacheManKey Key(int32_t n)
{
    QanZCacheManKey k;
    k.AddInt(n);
    return k;
}

void Put(Cache& cache, int32_t n)
{
    QanZObjContainer<Item> c;
    auto* item = new Item;
    item->value = n;
    c.Set(item, sizeof(Item));
    ASSERT_EQ(cache.Set(Key(n), c), 0);
}

// Numbers of the entries' keys from head to tail (-1 for a key not made by Key).
// Keys only: sharing an entry's object would wait for its holder.
std::vector<int32_t> Order(Cache& cache)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < cache.GetCount(); ++i) {
        QanZCacheManKey k;
        EXPECT_EQ(cache.GetAt(i, nullptr, &k, nullptr), 0);
        int32_t n = -1;
        for (int32_t m = 0; m < 200 && n < 0; ++m) {
            if (k == Key(m))
                n = m;
        }
        out.push_back(n);
    }
    return out;
}

void WaitUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::yield();
}

// Holds the entry of key locked on its own thread until released.
class Holder {
public:
    Holder(Cache& cache, int32_t key)
    {
        m_Thread = std::thread([this, &cache, key] {
            QanZObjContainer<Item> c;
            QanZObjContainerLock h;
            m_Found = cache.Get(Key(key), &c, &h, true, false, nullptr) == 0 && h.GetObj();
            m_Holding = true;
            WaitUntil(m_Release);
            m_Released = true;
        });
        WaitUntil(m_Holding);
    }
    ~Holder() { Release(); }
    void Release()
    {
        m_Release = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    bool Found() const { return m_Found; }
    std::atomic<bool> m_Released{false};

private:
    std::thread m_Thread;
    std::atomic<bool> m_Holding{false};
    std::atomic<bool> m_Release{false};
    bool m_Found = false;
};

TEST(QanZCacheMan, MostRecentlyUsedFirstAndTrimmedToTheMaximum)
{
    Cache cache;
    EXPECT_EQ(cache.GetMaxCount(), 0x7FFFFFFF);
    ASSERT_EQ(cache.SetMaxCount(2), 0);
    Put(cache, 1);
    Put(cache, 2);
    Put(cache, 3);
    EXPECT_EQ(Order(cache), (std::vector<int32_t>{3, 2}));
    int32_t index = -1;
    ASSERT_EQ(cache.Find(Key(2), nullptr, true, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Order(cache), (std::vector<int32_t>{2, 3}));
    Put(cache, 4);
    EXPECT_EQ(Order(cache), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(cache.Find(Key(3), nullptr, false, nullptr), -1);
    // Without touch the order stays.
    ASSERT_EQ(cache.Find(Key(2), nullptr, false, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(cache.SetMaxCount(0), -1);
    EXPECT_EQ(cache.GetMaxCount(), 2);
    ASSERT_EQ(cache.SetMaxCount(1), 0);
    EXPECT_EQ(Order(cache), (std::vector<int32_t>{4}));
}

TEST(QanZCacheMan, SetReplacesTheEntryOfItsKey)
{
    Cache cache;
    Put(cache, 1);
    Put(cache, 2);
    QanZObjContainer<Item> c;
    auto* item = new Item;
    item->value = 100;
    c.Set(item, sizeof(Item));
    ASSERT_EQ(cache.Set(Key(1), c), 0);
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(Order(cache), (std::vector<int32_t>{1, 2}));
    QanZObjContainer<Item> found;
    ASSERT_EQ(cache.GetAt(0, &found, nullptr, nullptr), 0);
    EXPECT_EQ(found.Get()->value, 100);
}

TEST(QanZCacheMan, IndexKeyAndStampAccess)
{
    Cache cache;
    Put(cache, 1);
    Put(cache, 2);
    QanZCacheManKey k;
    int64_t stamp = -5;
    ASSERT_EQ(cache.GetAt(1, nullptr, &k, &stamp), 0);
    EXPECT_TRUE(k == Key(1));
    EXPECT_GE(stamp, 0);
    EXPECT_EQ(cache.GetAt(-1, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(cache.GetAt(2, nullptr, nullptr, nullptr), -1);

    ASSERT_EQ(cache.ChangeKey(Key(1), Key(9)), 0);
    EXPECT_EQ(cache.Find(Key(1), nullptr, false, nullptr), -1);
    QanZObjContainer<Item> c;
    ASSERT_EQ(cache.Find(Key(9), &c, false, nullptr), 0);
    EXPECT_EQ(c.Get()->value, 1);
    EXPECT_EQ(cache.ChangeKey(Key(1), Key(8)), -1);

    QanZObjContainerLock h(&c, false);
    int32_t index = -1;
    ASSERT_EQ(cache.FindObject(h, &index, &k, true), 0);
    EXPECT_TRUE(k == Key(9));
    EXPECT_EQ(index, 0);
    QanZObjContainerLock none;
    EXPECT_EQ(cache.FindObject(none, &index, &k, true), -1);
}

TEST(QanZCacheMan, RemovalsDoNotTouchEntriesInUse)
{
    Cache cache;
    Put(cache, 1);
    Put(cache, 2);
    EXPECT_EQ(cache.DelNoWait(Key(7)), -1);
    {
        Holder hold(cache, 1);
        ASSERT_TRUE(hold.Found());
        EXPECT_EQ(cache.DelNoWait(Key(1)), 1);
        EXPECT_EQ(cache.DelBottomNoWait(), 1);
        EXPECT_EQ(cache.GetCount(), 2);
    }
    EXPECT_EQ(cache.DelBottomNoWait(), 0);
    EXPECT_EQ(cache.DelNoWait(Key(2)), 0);
    EXPECT_EQ(cache.DelBottomNoWait(), -1);
}

TEST(QanZCacheMan, TrimPassesOverAHeldTailInsteadOfGrowing)
{
    Cache cache;
    ASSERT_EQ(cache.SetMaxCount(2), 0);
    Put(cache, 1);
    Put(cache, 2);
    Holder hold(cache, 1); // the tail
    ASSERT_TRUE(hold.Found());
    for (int32_t n = 3; n < 10; ++n)
        Put(cache, n);
    // The held tail stays; each new entry evicts the next least recently used.
    EXPECT_EQ(Order(cache), (std::vector<int32_t>{9, 1}));
}

TEST(QanZCacheMan, GetWithNoWaitDoesNotWaitForAHeldEntry)
{
    Cache cache;
    Put(cache, 1);
    Holder hold(cache, 1);
    QanZObjContainer<Item> c;
    QanZObjContainerLock h;
    EXPECT_EQ(cache.Get(Key(1), &c, &h, true, true, nullptr), 0);
    EXPECT_EQ(c.Get(), nullptr);
    EXPECT_EQ(h.GetObj(), nullptr);
    EXPECT_EQ(cache.Get(Key(2), &c, &h, true, true, nullptr), -1);
}

TEST(QanZCacheMan, GetWaitsUntilTheHolderLetsGo)
{
    Cache cache;
    Put(cache, 1);
    Holder hold(cache, 1);
    std::thread releaser([&] { hold.Release(); });
    QanZObjContainer<Item> c;
    QanZObjContainerLock h;
    EXPECT_EQ(cache.Get(Key(1), &c, &h, false, true, nullptr), 0);
    EXPECT_TRUE(hold.m_Released.load());
    ASSERT_NE(h.GetObj(), nullptr);
    EXPECT_EQ(c.Get()->value, 1);
    // The holder's thread still has to drop its reference, which takes the
    // object's lock: let go of it before waiting for that thread.
    h.Set(nullptr, false, true, true);
    releaser.join();
}

TEST(QanZCacheMan, SetWaitsToReplaceAHeldEntry)
{
    Cache cache;
    Put(cache, 1);
    Holder hold(cache, 1);
    std::thread releaser([&] { hold.Release(); });
    QanZObjContainer<Item> c;
    auto* item = new Item;
    item->value = 11;
    c.Set(item, sizeof(Item));
    ASSERT_EQ(cache.Set(Key(1), c), 0);
    EXPECT_TRUE(hold.m_Released.load());
    EXPECT_EQ(Order(cache), (std::vector<int32_t>{1}));
    QanZObjContainer<Item> found;
    ASSERT_EQ(cache.Find(Key(1), &found, false, nullptr), 0);
    EXPECT_EQ(found.Get()->value, 11);
    releaser.join();
}

TEST(QanZCacheMan, GetOrCreateHandsOutANewLockedObject)
{
    Cache cache;
    QanZObjContainer<Item> c;
    QanZObjContainerLock h;
    ASSERT_EQ(cache.GetOrCreate(Key(5), &c, &h, false, true), 2);
    ASSERT_NE(h.GetObj(), nullptr);
    EXPECT_EQ(h.Get<Item>()->value, 0);
    std::atomic<bool> filled{false};
    std::thread other([&] {
        QanZObjContainer<Item> c2;
        QanZObjContainerLock h2;
        EXPECT_EQ(cache.GetOrCreate(Key(5), &c2, &h2, false, true), 0);
        EXPECT_TRUE(filled.load());
        ASSERT_NE(h2.GetObj(), nullptr);
        EXPECT_EQ(h2.Get<Item>()->value, 55);
    });
    h.Get<Item>()->value = 55;
    filled = true;
    h.Set(nullptr, false, true, true);
    other.join();
    EXPECT_EQ(cache.GetCount(), 1);
}

TEST(QanZCacheMan, DestructionWaitsForHeldEntries)
{
    auto* cache = new Cache;
    Put(*cache, 1);
    Put(*cache, 2);
    auto hold = std::make_unique<Holder>(*cache, 2);
    std::thread releaser([&] { hold->Release(); });
    delete cache;
    EXPECT_TRUE(hold->m_Released.load());
    releaser.join();
}

TEST(QanZCacheMan, ConcurrentUseKeepsEntriesWhole)
{
    Cache cache;
    ASSERT_EQ(cache.SetMaxCount(5), 0);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                const int32_t key = (i * 7 + t * 3) % 17;
                QanZObjContainer<Item> c;
                QanZObjContainerLock h;
                const int16_t r = cache.GetOrCreate(Key(key), &c, &h, (i & 1) != 0, true);
                if (r == 2) {
                    h.Get<Item>()->value = key + 1000;
                } else if (r == 0 && h.GetObj()) {
                    // Created entries are locked before they are published, so a
                    // hand-out is always filled.
                    if (h.Get<Item>()->value != key + 1000)
                        ++bad;
                }
                h.Set(nullptr, false, true, true);
                if (i % 5 == 0)
                    cache.DelNoWait(Key((key + 1) % 17));
                if (i % 7 == 0)
                    cache.Find(Key(key), nullptr, true, nullptr);
                if (i % 11 == 0)
                    cache.SetMaxCount(3 + (i % 4));
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_LE(cache.GetCount(), cache.GetMaxCount());
}

} // namespace
