#include "qanbasiclibs/qanz/core/QanZListSorted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Entry : QanZListElement {
    Entry(uint64_t key, int serial) : m_Key(key), m_Serial(serial) {}
    uint64_t m_Key;
    int m_Serial;
};

// A key offered through an accessor instead of a field.
struct Named : QanZListElement {
    explicit Named(int k) : k(k) {}
    int GetKey() const { return k; }
    int k;
};

using Sorted = QanZListSorted<QanZList, Entry, uint64_t>;

std::vector<uint64_t> Keys(Sorted& list)
{
    std::vector<uint64_t> keys;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        keys.push_back(static_cast<Entry*>(list.GetAt(i))->m_Key);
    return keys;
}

QanZListElement* NthInRing(QanZList& list, int32_t index)
{
    QanZListElement* e = list.m_Top.m_Next;
    while (index-- > 0)
        e = e->m_Next;
    return e;
}

TEST(QanZListSorted, RandomInsertionsMatchLowerBound)
{
    std::mt19937_64 rng(7);
    Sorted list;
    list.m_AutoDelete = true;
    std::vector<uint64_t> model;
    std::vector<int> serials; // in list order
    for (int serial = 0; serial < 3000; ++serial) {
        // Few distinct keys, some with the top bit set, so that equal keys and
        // unsigned order both matter.
        uint64_t key = rng() % 200;
        if (key % 3 == 0)
            key |= uint64_t{1} << 63;
        const int32_t count = static_cast<int32_t>(model.size());
        const auto expect = static_cast<int32_t>(std::lower_bound(model.begin(), model.end(), key) - model.begin());
        ASSERT_EQ(list.FindInsertPos(count, key), expect);
        // A prefix of the list is searched on its own.
        const int32_t prefix = count ? static_cast<int32_t>(rng() % count) : 0;
        ASSERT_EQ(list.FindInsertPos(prefix, key),
                  static_cast<int32_t>(std::lower_bound(model.begin(), model.begin() + prefix, key) - model.begin()));
        if (count)
            list.GetAt(static_cast<int32_t>(rng() % count)); // a cursor anywhere
        ASSERT_EQ(list.Insert(new Entry(key, serial)), 0);
        if (list.m_CursorIndex >= 0) {
            ASSERT_EQ(list.m_CursorElement, NthInRing(list, list.m_CursorIndex));
        }
        model.insert(model.begin() + expect, key);
        serials.insert(serials.begin() + expect, serial);
    }
    ASSERT_EQ(Keys(list), model);
    // Equal keys stand newest first.
    for (int32_t i = 0; i < list.GetCount(); ++i)
        ASSERT_EQ(static_cast<Entry*>(list.GetAt(i))->m_Serial, serials[i]);
}

TEST(QanZListSorted, EdgePositions)
{
    Sorted list;
    list.m_AutoDelete = true;
    EXPECT_EQ(list.FindInsertPos(0, 5), 0);
    EXPECT_EQ(list.FindInsertPos(-3, 5), 0);
    auto* first = new Entry(10, 0);
    ASSERT_EQ(list.Insert(first), 0);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0), first);
    EXPECT_EQ(first->m_List, &list);
    for (uint64_t k : {20u, 30u, 40u})
        list.Insert(new Entry(k, 0));
    EXPECT_EQ(list.FindInsertPos(4, 1), 0);
    EXPECT_EQ(list.FindInsertPos(4, 10), 0);
    EXPECT_EQ(list.FindInsertPos(4, 11), 1);
    EXPECT_EQ(list.FindInsertPos(4, 40), 3);
    EXPECT_EQ(list.FindInsertPos(4, 41), 4);
    auto* big = new Entry(99, 0);
    list.Insert(big);
    EXPECT_EQ(list.m_Top.m_Prev, big);
    auto* equal = new Entry(30, 1);
    list.Insert(equal);
    EXPECT_EQ(list.GetAt(2), equal);
}

// Whatever walks the search makes, a valid cursor keeps naming the element at its
// index; an insertion at the front with the cursor further on raises its index.
TEST(QanZListSorted, CursorFollowsItsElement)
{
    for (uint64_t key : {5u, 10u, 25u, 30u, 35u, 50u, 60u}) {
        SCOPED_TRACE(key);
        Sorted list;
        list.m_AutoDelete = true;
        for (uint64_t k : {10u, 20u, 30u, 40u, 50u})
            list.Insert(new Entry(k, 0));
        QanZListElement* at2 = list.GetElement(2);
        list.Insert(new Entry(key, 1));
        if (key <= 10) {
            EXPECT_EQ(list.m_CursorIndex, 3);
            EXPECT_EQ(list.m_CursorElement, at2);
        }
        if (list.m_CursorIndex >= 0) {
            EXPECT_EQ(list.m_CursorElement, NthInRing(list, list.m_CursorIndex));
        }
        for (int32_t i = 0; i < list.GetCount(); ++i)
            EXPECT_EQ(list.GetAt(i), NthInRing(list, i));
    }
}

TEST(QanZListSorted, KeyThroughAccessor)
{
    QanZListSorted<QanZList, Named, int> list;
    list.m_AutoDelete = true;
    for (int k : {5, -3, 7, 0})
        list.Insert(new Named(k));
    std::vector<int> keys;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        keys.push_back(static_cast<Named*>(list.GetAt(i))->k);
    EXPECT_EQ(keys, (std::vector<int>{-3, 0, 5, 7}));
}

} // namespace
