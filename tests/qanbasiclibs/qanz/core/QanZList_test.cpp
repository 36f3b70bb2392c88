#include "qanbasiclibs/qanz/core/QanZList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZSort.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"

namespace {

struct Item : QanZListElement {
    explicit Item(int v, int* deaths = nullptr) : value(v), m_Deaths(deaths) {}
    ~Item() override
    {
        if (m_Deaths)
            ++*m_Deaths;
    }
    int value;
    int* m_Deaths;
};

int ValueOf(QanZListElement* e)
{
    return e ? static_cast<Item*>(e)->value : -1;
}

// Checks the ring both ways against the model, the owners, the count and the
// cursor invariant.
void ExpectMatches(QanZList& list, const std::list<Item*>& model)
{
    ASSERT_EQ(list.GetCount(), static_cast<int32_t>(model.size()));
    QanZListElement* e = list.m_Top.m_Next;
    for (Item* m : model) {
        ASSERT_EQ(e, m);
        ASSERT_EQ(e->m_List, &list);
        ASSERT_EQ(e->m_Next->m_Prev, e);
        e = e->m_Next;
    }
    ASSERT_EQ(e, &list.m_Top);
    ASSERT_EQ(list.m_Top.m_Prev, model.empty() ? &list.m_Top : model.back());
    ASSERT_EQ(list.m_Top.m_List, nullptr);
    if (list.m_CursorIndex >= 0) {
        ASSERT_LT(list.m_CursorIndex, list.GetCount());
        ASSERT_EQ(list.m_CursorElement, *std::next(model.begin(), list.m_CursorIndex));
    }
}

void ExpectFree(QanZListElement* e)
{
    EXPECT_EQ(e->m_Next, e);
    EXPECT_EQ(e->m_Prev, e);
    EXPECT_EQ(e->m_List, nullptr);
}

// Fills a list with values 0..n-1, owned by the caller.
struct Filled {
    explicit Filled(int n)
    {
        for (int i = 0; i < n; ++i) {
            items.push_back(std::make_unique<Item>(i));
            list.InsBottom(items.back().get());
        }
    }
    ~Filled()
    {
        while (list.RemoveTop()) {
        }
    }
    std::vector<std::unique_ptr<Item>> items;
    QanZList list;
};

TEST(QanZList, RandomOperationsMatchStdList)
{
    std::mt19937 rng(12345);
    QanZList list;
    std::list<Item*> model;
    std::vector<std::unique_ptr<Item>> pool;
    int deaths = 0;
    int next = 0;
    auto fresh = [&]() {
        pool.push_back(std::make_unique<Item>(next++, &deaths));
        return pool.back().get();
    };
    auto forget = [&](Item* item) {
        for (auto& p : pool)
            if (p.get() == item)
                p.release();
    };

    for (int step = 0; step < 20000; ++step) {
        const int n = static_cast<int>(model.size());
        const int index = static_cast<int>(rng() % (n + 3)) - 1; // -1 .. n+1
        switch (rng() % 12) {
        case 0: {
            Item* item = fresh();
            list.InsTop(item);
            model.push_front(item);
            break;
        }
        case 1: {
            Item* item = fresh();
            list.InsBottom(item);
            model.push_back(item);
            break;
        }
        case 2: {
            Item* item = fresh();
            const int16_t r = list.InsertAt(item, index);
            if (index >= 0 && index <= n) {
                ASSERT_EQ(r, 0);
                model.insert(std::next(model.begin(), index), item);
            } else {
                ASSERT_EQ(r, kErrListPosition);
                ASSERT_EQ(item->m_Next, item);
                item->m_List = nullptr;
            }
            break;
        }
        case 3: {
            QanZListElement* e = list.RemoveTop();
            ASSERT_EQ(e, model.empty() ? nullptr : model.front());
            if (e) {
                ExpectFree(e);
                model.pop_front();
            }
            break;
        }
        case 4: {
            QanZListElement* e = list.RemoveBottom();
            ASSERT_EQ(e, model.empty() ? nullptr : model.back());
            if (e) {
                ExpectFree(e);
                model.pop_back();
            }
            break;
        }
        case 5:
            if (n > 0) {
                auto it = std::next(model.begin(), rng() % n);
                ASSERT_EQ(list.Remove(*it), *it);
                ExpectFree(*it);
                ASSERT_EQ(list.m_CursorIndex, -1);
                model.erase(it);
            }
            break;
        case 6: {
            QanZListElement* e = list.RemoveAt(index);
            if (index >= 0 && index < n) {
                auto it = std::next(model.begin(), index);
                ASSERT_EQ(e, *it);
                ExpectFree(e);
                model.erase(it);
            } else {
                ASSERT_EQ(e, nullptr);
            }
            break;
        }
        case 7: {
            const int before = deaths;
            const int16_t r = list.DeleteAt(index);
            if (index >= 0 && index < n) {
                auto it = std::next(model.begin(), index);
                forget(*it);
                model.erase(it);
                ASSERT_EQ(r, 0);
                ASSERT_EQ(deaths, before + 1);
            } else {
                ASSERT_EQ(r, kErrListNoElement);
                ASSERT_EQ(deaths, before);
            }
            break;
        }
        case 8:
        case 9: {
            // Mostly sequential walks, as callers do.
            const int start = index;
            for (int i = start; i < start + 5; ++i) {
                QanZListElement* e = list.GetAt(i);
                ASSERT_EQ(e, i >= 0 && i < n ? *std::next(model.begin(), i) : nullptr);
            }
            break;
        }
        case 10: {
            const int i = static_cast<int>(rng() % (n + 2)) - 1;
            ASSERT_EQ(list.GetElement(i), i >= 0 && i < n ? *std::next(model.begin(), i) : nullptr);
            break;
        }
        case 11: {
            const bool top = rng() % 2 == 0;
            const int16_t r = top ? list.DeleteTop() : list.DeleteBottom();
            if (n == 0) {
                ASSERT_EQ(r, kErrListNoElement);
            } else {
                ASSERT_EQ(r, 0);
                forget(top ? model.front() : model.back());
                if (top)
                    model.pop_front();
                else
                    model.pop_back();
            }
            break;
        }
        }
        ASSERT_NO_FATAL_FAILURE(ExpectMatches(list, model));
    }
    while (list.RemoveTop()) {
    }
}

TEST(QanZList, EmptyList)
{
    QanZList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetElement(0), nullptr);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.RemoveTop(), nullptr);
    EXPECT_EQ(list.RemoveBottom(), nullptr);
    EXPECT_EQ(list.RemoveAt(0), nullptr);
    EXPECT_EQ(list.DeleteTop(), kErrListNoElement);
    EXPECT_EQ(list.DeleteBottom(), kErrListNoElement);
    EXPECT_EQ(list.DeleteAt(0), kErrListNoElement);
    EXPECT_EQ(list.m_Top.m_Next, &list.m_Top);
    EXPECT_EQ(list.m_Top.m_Prev, &list.m_Top);
    EXPECT_EQ(list.m_CursorIndex, -1);
    EXPECT_FALSE(list.m_AutoDelete);
    EXPECT_EQ(list.CompareElement(&list.m_Top, &list.m_Top), 0);
}

// Every (cursor, index) pair on short lists: the right element, and the cursor on
// it unless the index is an end reached without a step.
TEST(QanZList, GetElementFromEveryCursor)
{
    for (int n = 1; n <= 9; ++n) {
        Filled f(n);
        for (int cursor = -1; cursor < n; ++cursor) {
            for (int index = -1; index <= n; ++index) {
                f.list.m_CursorIndex = -1;
                if (cursor >= 0)
                    f.list.GetElement(cursor);
                ASSERT_EQ(f.list.m_CursorIndex, cursor);
                QanZListElement* e = f.list.GetElement(index);
                if (index < 0 || index >= n) {
                    ASSERT_EQ(e, nullptr);
                    ASSERT_EQ(f.list.m_CursorIndex, cursor);
                    continue;
                }
                ASSERT_EQ(ValueOf(e), index) << "n " << n << " cursor " << cursor;
                const bool endWithoutStep = cursor >= 0 && index != cursor &&
                                            ((index == 0 && 0 < n / 2) || (index == n - 1 && index >= n / 2));
                ASSERT_EQ(f.list.m_CursorIndex, endWithoutStep ? cursor : index) << "n " << n << " cursor " << cursor;
            }
        }
    }
}

TEST(QanZList, CursorRules)
{
    struct Case {
        const char* name;
        int count;
        int cursor;
        void (*act)(Filled&);
        int expectCursor;
        int expectValueAtCursor; // ignored when the cursor is invalid
    };
    const Case cases[] = {
        {"end elements leave the cursor", 100, 5,
         [](Filled& f) {
             EXPECT_EQ(ValueOf(f.list.GetElement(0)), 0);
             EXPECT_EQ(ValueOf(f.list.GetElement(99)), 99);
         },
         5, 5},
        {"InsTop keeps the same element", 10, 4, [](Filled& f) { f.list.InsTop(new Item(-5)); }, 5, 4},
        {"InsBottom leaves the cursor", 10, 4, [](Filled& f) { f.list.InsBottom(new Item(-5)); }, 4, 4},
        {"Remove invalidates", 10, 4, [](Filled& f) { f.list.Remove(f.items[7].get()); }, -1, 0},
        {"RemoveAt at the cursor moves to the predecessor", 10, 4, [](Filled& f) { f.list.RemoveAt(4); }, 3, 3},
        {"RemoveAt below the cursor lowers it", 10, 4, [](Filled& f) { f.list.RemoveAt(1); }, 3, 4},
        {"RemoveAt at index 0 under the cursor invalidates", 10, 0, [](Filled& f) { f.list.RemoveAt(0); }, -1, 0},
        {"RemoveAt after the cursor leaves it", 10, 4, [](Filled& f) { f.list.RemoveAt(5); }, 4, 4},
        {"RemoveTop lowers a cursor above 0", 10, 4, [](Filled& f) { f.list.RemoveTop(); }, 3, 4},
        {"RemoveTop at cursor 0 invalidates", 10, 0, [](Filled& f) { f.list.RemoveTop(); }, -1, 0},
        {"RemoveBottom at the last index invalidates", 10, 9, [](Filled& f) { f.list.RemoveBottom(); }, -1, 0},
        {"RemoveBottom below the last keeps it", 10, 8, [](Filled& f) { f.list.RemoveBottom(); }, 8, 8},
        {"InsertAt before the cursor moves it on", 10, 4, [](Filled& f) { f.list.InsertAt(new Item(-5), 2); }, 5, 4},
        {"InsertAt at the cursor's index moves it on", 10, 4, [](Filled& f) { f.list.InsertAt(new Item(-5), 4); },
         5, 4},
        {"InsertAt right after the cursor leaves it", 10, 4, [](Filled& f) { f.list.InsertAt(new Item(-5), 5); }, 4,
         4},
        {"InsertAt two after the cursor steps it on", 10, 4, [](Filled& f) { f.list.InsertAt(new Item(-5), 6); }, 5,
         5},
        {"the same index twice", 10, 4, [](Filled& f) { EXPECT_EQ(ValueOf(f.list.GetAt(4)), 4); }, 4, 4},
        {"the next index steps on", 10, 4, [](Filled& f) { EXPECT_EQ(ValueOf(f.list.GetAt(5)), 5); }, 5, 5},
        {"past the end gives null", 10, 4, [](Filled& f) { EXPECT_EQ(f.list.GetAt(10), nullptr); }, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Filled f(c.count);
        f.list.GetElement(c.cursor);
        ASSERT_EQ(f.list.m_CursorIndex, c.cursor);
        c.act(f);
        EXPECT_EQ(f.list.m_CursorIndex, c.expectCursor);
        if (c.expectCursor >= 0) {
            EXPECT_EQ(ValueOf(f.list.m_CursorElement), c.expectValueAtCursor);
        }
        // Elements added by a case are freed here; the fixture's own go with it.
        for (QanZListElement* e = f.list.m_Top.m_Next; e != &f.list.m_Top;) {
            QanZListElement* next = e->m_Next;
            if (ValueOf(e) == -5)
                delete f.list.Remove(e);
            e = next;
        }
    }
}

TEST(QanZList, InsertAtPositions)
{
    QanZList list;
    Item a(1), b(2), c(3);
    EXPECT_EQ(list.InsertAt(&a, 0), 0);
    EXPECT_EQ(list.InsertAt(&b, 1), 0);
    EXPECT_EQ(list.InsertAt(&c, 3), kErrListPosition);
    EXPECT_EQ(c.m_Next, &c); // not linked
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(ValueOf(list.GetAt(0)), 1);
    EXPECT_EQ(ValueOf(list.GetAt(1)), 2);
    EXPECT_EQ(list.InsertAt(&c, -1), kErrListPosition);
    list.RemoveAt(0);
    list.RemoveAt(0);
    EXPECT_EQ(list.m_Top.m_Next, &list.m_Top);
    ExpectFree(&a);
    ExpectFree(&b);
}

TEST(QanZList, SequentialLoopUsesTheCursor)
{
    Filled f(50);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(ValueOf(f.list.GetAt(i)), i);
        ASSERT_EQ(f.list.m_CursorIndex, i);
        ASSERT_EQ(f.list.GetAt(i), f.list.GetAt(i));
    }
    EXPECT_EQ(f.list.GetAt(50), nullptr);
    EXPECT_EQ(f.list.GetAt(-1), nullptr);
}

TEST(QanZList, DestructionWithoutAutoDeleteFreesTheElements)
{
    int deaths = 0;
    std::vector<std::unique_ptr<Item>> items;
    auto list = std::make_unique<QanZList>();
    for (int i = 0; i < 5; ++i) {
        items.push_back(std::make_unique<Item>(i, &deaths));
        list->InsBottom(items.back().get());
    }
    list.reset();
    EXPECT_EQ(deaths, 0);
    // The elements no longer refer to the freed list: they can join another list
    // and be removed there without touching the dead one.
    QanZList other;
    for (auto& item : items) {
        ExpectFree(item.get());
        other.InsBottom(item.get());
    }
    other.Remove(items[2].get());
    EXPECT_EQ(other.GetCount(), 4);
    while (other.RemoveTop()) {
    }
}

TEST(QanZList, DestructionWithAutoDeleteDeletesEachElementOnce)
{
    int deaths = 0;
    {
        QanZList list;
        list.m_AutoDelete = true;
        for (int i = 0; i < 7; ++i)
            list.InsBottom(new Item(i, &deaths));
    }
    EXPECT_EQ(deaths, 7);
}

TEST(QanZList, DelAllDeletesAndEmpties)
{
    int deaths = 0;
    QanZList list;
    for (int i = 0; i < 4; ++i)
        list.InsBottom(new Item(i, &deaths));
    list.GetElement(2);
    list.DelAll();
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.m_CursorIndex, -1);
    EXPECT_EQ(list.m_Top.m_Next, &list.m_Top);
}

// Copies, assignments and deletions of payloads, counted.
struct Payload {
    static inline int live = 0;
    explicit Payload(std::string t) : text(std::move(t)) { ++live; }
    Payload(const Payload& o) : text(o.text) { ++live; }
    Payload& operator=(const Payload&) = default;
    ~Payload() { --live; }
    std::string text;
};

TEST(QanZListTemplate, ValuesCopiesAndOwnership)
{
    {
        QanZListTemplate<Payload> list;
        EXPECT_EQ(list.GetAt(0), nullptr);
        for (const char* t : {"a", "b", "c"})
            ASSERT_NE(list.AddTail(Payload(t)), nullptr);
        EXPECT_EQ(Payload::live, 3);
        ASSERT_NE(list.GetAt(2), nullptr);
        EXPECT_EQ(list.GetAt(2)->text, "c");
        EXPECT_EQ(list.GetAt(3), nullptr);
        EXPECT_EQ(list.GetAt(-1), nullptr);

        QanZListTemplate<Payload> copy(list);
        ASSERT_EQ(copy.GetCount(), 3);
        EXPECT_EQ(copy.GetAt(0)->text, "a");
        EXPECT_NE(copy.GetAt(0), list.GetAt(0));

        QanZListTemplate<Payload> other;
        other.AddTail(Payload("x"));
        other = list;
        ASSERT_EQ(other.GetCount(), 3);
        EXPECT_EQ(other.GetAt(1)->text, "b");
        other = other;
        EXPECT_EQ(other.GetCount(), 3);
        EXPECT_EQ(Payload::live, 9);
        // The typed list deletes its elements even with auto-delete off.
        EXPECT_FALSE(list.m_AutoDelete);
    }
    EXPECT_EQ(Payload::live, 0);
}

TEST(QanZListTemplate, ContainerPayloadSharesAndReleases)
{
    int32_t seenState = -99;
    struct Probe : QanZObjContents {
        explicit Probe(int32_t* seen) : m_Seen(seen) {}
        ~Probe() override { *m_Seen = 1; }
        int32_t* m_Seen;
    };
    {
        QanZListTemplate<QanZObjContainer<Probe>> list;
        {
            QanZObjContainer<Probe> holder;
            holder.Set(new Probe(&seenState), sizeof(Probe));
            list.AddTail(holder);
            EXPECT_EQ(holder.Get()->m_RefCount, 2);
        }
        EXPECT_EQ(seenState, -99);
        EXPECT_EQ(list.GetAt(0)->Get()->m_RefCount, 1);
    }
    EXPECT_EQ(seenState, 1);
}

// An object whose list element is not its first base.
struct Job : std::string, QanZListElement {
    explicit Job(const char* s) : std::string(s) {}
};

TEST(QanZListPtr, AnswersTheContainingObject)
{
    Job a("a"), b("b"), c("c");
    QanZListPtr<Job> list;
    list.InsBottom(&a);
    list.InsBottom(&b);
    list.InsTop(&c);
    EXPECT_EQ(list.GetAt(0), &c);
    EXPECT_EQ(*list.GetAt(1), "a");
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.RemoveAt(1), &a);
    EXPECT_EQ(list.RemoveBottom(), &b);
    EXPECT_EQ(list.Remove(&c), &c);
    EXPECT_EQ(list.RemoveTop(), nullptr);

    QanZListPtrMT<Job> mt;
    mt.InsBottom(&a);
    mt.InsTop(&b);
    EXPECT_EQ(mt.GetCount(), 2);
    EXPECT_EQ(mt.GetAt(1), &a);
    EXPECT_EQ(mt.RemoveTop(), &b);
    EXPECT_EQ(mt.Remove(&a), &a);
    EXPECT_EQ(mt.GetCount(), 0);
}

// Producers and consumers on one MT list: every element comes out exactly once.
TEST(QanZListMT, ConcurrentInsertAndRemove)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 3000;
    QanZListMT list;
    std::vector<std::vector<Item>> items(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
            items[t].emplace_back(t * kPerThread + i);
    std::atomic<int> taken{0};
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < kPerThread; ++i) {
                if (i % 2)
                    list.InsTop(&items[t][i]);
                else
                    list.InsBottom(&items[t][i]);
                list.GetAt(i % 7);
                if (i % 3 == 0) {
                    if (QanZListElement* e = list.RemoveTop()) {
                        seen[t].push_back(ValueOf(e));
                        ++taken;
                    }
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    std::vector<int> all;
    for (auto& s : seen)
        all.insert(all.end(), s.begin(), s.end());
    while (QanZListElement* e = list.RemoveTop())
        all.push_back(ValueOf(e));
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
    for (int i = 0; i < kThreads * kPerThread; ++i)
        ASSERT_EQ(all[i], i);
}

// A list ordered by the items' values; each item also remembers where it stood.
class ValueList : public QanZList {
public:
    int32_t CompareElement(QanZListElement* a, QanZListElement* b) override
    {
        const int va = ValueOf(a);
        const int vb = ValueOf(b);
        return va < vb ? -1 : (va > vb ? 1 : 0);
    }
};

class CancelAtOnce : public QanZProgress {
public:
    bool IsCancelled() override { return true; }
};

// A started thread service in a holder while the object lives; null: none.
class ServiceIn {
public:
    explicit ServiceIn(QanZObjContainer<QanZThreadService>* holder) : m_Holder(holder)
    {
        if (!m_Holder)
            return;
        auto* service = new QanYThreadService;
        m_Holder->Set(service, sizeof *service);
        EXPECT_EQ(service->Start(0), 0);
    }
    ~ServiceIn()
    {
        if (!m_Holder)
            return;
        (*m_Holder)->Stop();
        m_Holder->Set(nullptr, 0);
    }

private:
    QanZObjContainer<QanZThreadService>* m_Holder;
};

TEST(QanZList, SortOrdersByCompareElementAndRelinks)
{
    struct Case {
        const char* name;
        int n;
        int minimumBlock;
        int maximumJobs;
        int keyRange;
        bool second;                                  // SortOnSecondService
        QanZObjContainer<QanZThreadService>* service; // where a service runs, or null
    };
    const Case cases[] = {
        {"empty", 0, 4, -1, 10, false, nullptr},
        {"one element", 1, 4, -1, 10, false, nullptr},
        {"caller alone, unit blocks (stable)", 3000, 1, -1, 20, false, nullptr},
        {"caller alone, quick-sorted blocks", 20000, 50, -1, 1000, false, nullptr},
        {"thread service, unit blocks (stable)", 3000, 1, -1, 20, false, &QanZThreadService::s_spService},
        {"thread service, large", 100000, 128, -1, 1 << 20, false, &QanZThreadService::s_spService},
        {"second holder empty: the caller does it all", 20000, 64, -1, 500, true, nullptr},
        {"second holder with a service", 50000, 64, 3, 500, true, &QanZSortSecondService()},
        {"second form while only the first holder has a service", 5000, 1, -1, 30, true, &QanZThreadService::s_spService},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceIn service(c.service);
        std::mt19937 g(seed++);
        std::vector<std::unique_ptr<Item>> items;
        ValueList list;
        for (int i = 0; i < c.n; ++i) {
            items.push_back(std::make_unique<Item>(static_cast<int>(g() % static_cast<uint32_t>(c.keyRange))));
            list.InsBottom(items.back().get());
        }
        list.GetAt(c.n / 2); // a cursor somewhere in the middle
        std::vector<Item*> expected;
        for (auto& item : items)
            expected.push_back(item.get());
        std::stable_sort(expected.begin(), expected.end(), [](Item* a, Item* b) { return a->value < b->value; });

        const int16_t result = c.second ? list.SortOnSecondService(c.minimumBlock, c.maximumJobs, nullptr)
                                        : list.Sort(c.minimumBlock, c.maximumJobs, nullptr);
        ASSERT_EQ(result, 0);
        if (c.minimumBlock <= 1) {
            ExpectMatches(list, std::list<Item*>(expected.begin(), expected.end()));
        } else {
            // Quick-sorted blocks may exchange equal values: compare the values and
            // check the ring against its own order.
            std::list<Item*> model;
            for (QanZListElement* e = list.m_Top.m_Next; e != &list.m_Top; e = e->m_Next)
                model.push_back(static_cast<Item*>(e));
            ExpectMatches(list, model);
            int i = 0;
            for (Item* m : model)
                ASSERT_EQ(m->value, expected[i++]->value);
        }
        if (c.n > 0) {
            EXPECT_EQ(list.m_CursorIndex, 0);
            EXPECT_EQ(list.m_CursorElement, list.m_Top.m_Next);
        } else {
            EXPECT_EQ(list.m_CursorIndex, -1);
        }
        while (list.RemoveTop()) {
        }
    }
}

TEST(QanZList, CancelledSortKeepsTheOldOrder)
{
    for (bool withService : {false, true}) {
        SCOPED_TRACE(withService ? "thread service" : "caller alone");
        ServiceIn service(withService ? &QanZThreadService::s_spService : nullptr);
        std::mt19937 g(3);
        std::vector<std::unique_ptr<Item>> items;
        ValueList list;
        std::list<Item*> model;
        for (int i = 0; i < 10000; ++i) {
            items.push_back(std::make_unique<Item>(static_cast<int>(g() % 100)));
            list.InsBottom(items.back().get());
            model.push_back(items.back().get());
        }
        CancelAtOnce cancel;
        EXPECT_EQ(list.Sort(16, -1, &cancel), 1);
        ExpectMatches(list, model);
        while (list.RemoveTop()) {
        }
    }
}

} // namespace
