#include "qanbasiclibs/qanz/core/QanZObjContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"

namespace {

// Records its life state when destroyed.
struct Probe : QanZObjContents {
    explicit Probe(int32_t* seen, bool allowDelete = true) : m_Seen(seen), m_AllowDelete(allowDelete) {}
    ~Probe() override
    {
        if (m_Seen)
            *m_Seen = m_LifeState;
    }
    bool Release() override { return m_AllowDelete; }
    int32_t* m_Seen;
    bool m_AllowDelete;
};

// Life state left behind by the destructor, read from the dead object's storage as
// a memory dump would show it.
int32_t StateAfterDestruction(int32_t before)
{
    alignas(QanZObjContents) unsigned char raw[sizeof(QanZObjContents)];
    auto* p = new (raw) QanZObjContents;
    p->m_LifeState = before;
    const int32_t* state = &p->m_LifeState;
    p->~QanZObjContents();
    return *state;
}

int64_t Booked()
{
    return QanZObjMemoryCounter().GetValue();
}

TEST(QanZObjContainer, LastReleaseDeletesAndUnbooks)
{
    const int64_t base = Booked();
    int32_t seen = 99;
    auto* p = new Probe(&seen);
    QanZObjContainer<Probe> a;
    a.Set(p, 160);
    EXPECT_EQ(p->m_RefCount, 1);
    EXPECT_TRUE(p->m_Owned);
    EXPECT_EQ(p->m_BookedSize, 160u);
    EXPECT_EQ(Booked(), base + 160);
    {
        QanZObjContainer<Probe> b(a);
        EXPECT_EQ(p->m_RefCount, 2);
        b.Set(p, 160); // already owned: not booked again
        EXPECT_EQ(Booked(), base + 160);
        EXPECT_EQ(p->m_RefCount, 2);
    }
    EXPECT_EQ(seen, 99);
    EXPECT_EQ(p->m_RefCount, 1);
    a = a; // self-assignment keeps the count
    EXPECT_EQ(p->m_RefCount, 1);
    a.Set(nullptr, 0);
    EXPECT_EQ(seen, QanZObjContents::kLifeReleasing);
    EXPECT_EQ(Booked(), base);
}

TEST(QanZObjContainer, ObjectThatRefusesReleaseSurvives)
{
    const int64_t base = Booked();
    int32_t seen = 99;
    auto* p = new Probe(&seen, false);
    {
        QanZObjContainer<Probe> a;
        a.Set(p, 64);
        EXPECT_EQ(Booked(), base + 64);
    }
    EXPECT_EQ(seen, 99);
    EXPECT_EQ(Booked(), base);
    EXPECT_EQ(p->m_RefCount, 0);
    delete p;
    EXPECT_EQ(seen, QanZObjContents::kLifeNew);
}

TEST(QanZObjContainer, DetachSoleAndShared)
{
    const int64_t base = Booked();
    auto* p = new Probe(nullptr);
    QanZObjContainer<Probe> a, b;
    a.Set(p, 32);
    b = a;
    bool owned = true;
    EXPECT_EQ(b.Detach(&owned), p);
    EXPECT_FALSE(owned);
    EXPECT_EQ(p->m_RefCount, 1);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(a.Detach(&owned), p);
    EXPECT_TRUE(owned);
    EXPECT_EQ(p->m_RefCount, 0);
    EXPECT_EQ(Booked(), base);
    EXPECT_EQ(a.Detach(&owned), nullptr);
    delete p;
}

TEST(QanZObjContents, DestructionStates)
{
    struct Case {
        int32_t before, after;
    };
    for (Case c : {Case{0, 2}, Case{1, 2}, Case{-2, -2}, Case{-3, -4}, Case{7, 7}})
        EXPECT_EQ(StateAfterDestruction(c.before), c.after) << c.before;
    Probe original(nullptr);
    Probe copy(original);
    EXPECT_EQ(copy.m_LifeState, QanZObjContents::kLifeCopied);
    EXPECT_EQ(copy.m_RefCount, 0);
}

TEST(QanZObjContainerLock, TryFailsAcrossThreadsButNotForTheHolder)
{
    QanZObjContainer<Probe> a;
    a.Set(new Probe(nullptr), 0);
    {
        auto handle = a.GetLock(false);
        EXPECT_TRUE(handle.IsContainerLocked());
        EXPECT_TRUE(handle.IsObjectLocked());
        auto again = a.GetLockedObj(true); // same thread: recursive
        EXPECT_EQ(again.GetObj(), a.Get());
        int16_t other = 0;
        std::thread t([&] {
            QanZObjContainerLock h;
            other = h.Set(&a, true, true, true);
        });
        t.join();
        EXPECT_EQ(other, -1);
    }
    EXPECT_EQ(a.m_Lock.GetLockWord(), 0u);
    EXPECT_EQ(a.Get()->m_Lock.GetLockWord(), 0u);
}

TEST(QanZObjContainerLock, AttachReplacesUnderTheHandle)
{
    const int64_t base = Booked();
    int32_t seenOld = 99;
    QanZObjContainer<Probe> a;
    a.Set(new Probe(&seenOld), 10);
    auto* fresh = new Probe(nullptr);
    {
        auto handle = a.GetLock(false);
        EXPECT_EQ(QanZObjContainer<Probe>::Attach(handle, fresh, 20), 0);
        EXPECT_EQ(seenOld, QanZObjContents::kLifeReleasing);
        EXPECT_EQ(handle.GetObj(), fresh);
        EXPECT_EQ(a.Get(), fresh);
        EXPECT_EQ(fresh->m_Lock.GetLockWord(), 1u);
    }
    EXPECT_EQ(fresh->m_Lock.GetLockWord(), 0u);
    EXPECT_EQ(Booked(), base + 20);
    QanZObjContainerLock empty;
    EXPECT_EQ(QanZObjContainer<Probe>::Attach(empty, fresh, 0), -1);
    EXPECT_EQ(QanZObjContainer<Probe>::Attach(empty, nullptr, 0), 0);
    a.Set(nullptr, 0);
    EXPECT_EQ(Booked(), base);
}

TEST(QanZObjContainerLock, LockedWithSharedObjectLocksItOnce)
{
    QanZObjContainer<Probe> a, b, empty;
    a.Set(new Probe(nullptr), 0);
    b = a;
    QanZObjContainerLock other;
    auto first = a.GetLockedObjWith(b, other, false);
    EXPECT_EQ(first.GetObj(), a.Get());
    EXPECT_TRUE(other.IsContainerLocked());
    EXPECT_FALSE(other.IsObjectLocked());
    EXPECT_EQ(a.Get()->m_Lock.GetCount(), 1);
    QanZObjContainerLock none;
    auto failed = empty.GetLockedObjWith(a, none, false);
    EXPECT_EQ(failed.GetContainer(), nullptr);
}

TEST(QanZInterlockedCounter, TracksValueAndStatistics)
{
    QanZInterlockedCounter c;
    EXPECT_EQ(c.Add(10), 10);
    EXPECT_EQ(c.Add(5), 15);
    EXPECT_EQ(c.Sub(12), 3);
    EXPECT_EQ(c.Sub(5), -2);
    EXPECT_EQ(c.m_MaxValue, 15);
    EXPECT_EQ(c.m_MaxLiveCount, 2);
    EXPECT_EQ(c.m_RunningTotal, 3);
    EXPECT_EQ(c.m_Additions, 2);
}

TEST(QanZStDeleter, DeletesOnlyWhatItOwns)
{
    int32_t seen = 99;
    {
        QanZStDeleter<Probe> d(new Probe(&seen));
        EXPECT_TRUE(d.m_Owns);
        EXPECT_FALSE(d.Reset(nullptr));
        EXPECT_EQ(seen, QanZObjContents::kLifeNew);
    }
    seen = 99;
    Probe* kept = nullptr;
    {
        QanZStDeleter<Probe> d(new Probe(&seen));
        kept = d.Release();
    }
    EXPECT_EQ(seen, 99);
    delete kept;
}

TEST(QanZStDeleterEx2, CopiesAreDeepAndEmptyStaysEmpty)
{
    QanZStDeleterEx2<std::string> a(new std::string("first"));
    QanZStDeleterEx2<std::string> b(a);
    ASSERT_NE(b.Get(), nullptr);
    EXPECT_NE(b.Get(), a.Get());
    EXPECT_EQ(*b.Get(), "first");
    *a.Get() = "changed";
    EXPECT_EQ(*b.Get(), "first");

    QanZStDeleterEx2<std::string> empty;
    b = empty; // deletes b's copy and stays empty
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_FALSE(b.m_Owns);
    b = a;
    ASSERT_NE(b.Get(), nullptr);
    EXPECT_EQ(*b.Get(), "changed");
    const auto& same = b;
    b = same;
    EXPECT_EQ(*b.Get(), "changed");
}

TEST(QanZObjContainer, ConcurrentCopiesKeepTheCount)
{
    int32_t seen = 99;
    QanZObjContainer<Probe> shared;
    shared.Set(new Probe(&seen), 8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                QanZObjContainer<Probe> local(shared);
                QanZObjContainer<Probe> other;
                other = local;
                auto h = other.GetLock(false);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared.Get()->m_RefCount, 1);
    shared.Set(nullptr, 0);
    EXPECT_EQ(seen, QanZObjContents::kLifeReleasing);
}

} // namespace
