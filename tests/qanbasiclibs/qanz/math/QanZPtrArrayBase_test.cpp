#include "qanbasiclibs/qanz/math/QanZPtrArrayBase.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Item : QanZListElement {
    explicit Item(int v, int* deleted = nullptr) : m_V(v), m_Deleted(deleted) {}
    ~Item() override
    {
        if (m_Deleted)
            ++*m_Deleted;
    }
    int m_V;
    int* m_Deleted;
};

// The smallest typed array: removal deletes the element.
class Array : public QanZPtrArrayBase {
public:
    ~Array() override { RemoveAll(); }
    void RemoveAt(int32_t index) override { delete RemoveElementAt(index); }
    int ValueAt(int32_t index)
    {
        QanZListElement* e = GetAt(index);
        return e ? static_cast<Item*>(e)->m_V : -999;
    }
    std::vector<int> Values()
    {
        std::vector<int> v;
        for (int32_t i = 0; i < GetCount(); ++i)
            v.push_back(ValueAt(i));
        return v;
    }
};

TEST(QanZPtrArrayBase, NewArrayIsEmpty)
{
    Array a;
    EXPECT_EQ(0, a.GetCount());
    EXPECT_EQ(nullptr, a.GetAt(0));
    EXPECT_EQ(nullptr, a.RemoveElementAt(0));
    ASSERT_NE(nullptr, a.m_List.Get());
}

TEST(QanZPtrArrayBase, SequentialAndRandomLookupAgree)
{
    Array a;
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(0, a.AddTailElement(new Item(i)));
    EXPECT_EQ(50, a.GetCount());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(i, a.ValueAt(i));
    EXPECT_EQ(nullptr, a.GetAt(50));
    EXPECT_EQ(nullptr, a.GetAt(-1));
    std::mt19937 g(5);
    for (int k = 0; k < 200; ++k) {
        const int i = static_cast<int>(g() % 50);
        EXPECT_EQ(i, a.ValueAt(i));
    }
}

TEST(QanZPtrArrayBase, InsertKeepsIndicesAndCursor)
{
    Array a;
    for (int i = 0; i < 5; ++i)
        a.AddTailElement(new Item(i * 10));
    EXPECT_EQ(30, a.ValueAt(3)); // cursor at 3
    ASSERT_EQ(0, a.InsertElementAt(new Item(-1), 0));
    // The cursor follows its element: index 4 now names 30, and 5 the next one.
    EXPECT_EQ(30, a.ValueAt(4));
    EXPECT_EQ(40, a.ValueAt(5));
    ASSERT_EQ(0, a.InsertElementAt(new Item(15), 3));
    ASSERT_EQ(0, a.InsertElementAt(new Item(99), a.GetCount())); // index = count appends
    EXPECT_EQ((std::vector<int>{-1, 0, 10, 15, 20, 30, 40, 99}), a.Values());

    // Past the end: nothing is linked and the caller still owns the element.
    int deleted = 0;
    Item* stray = new Item(7, &deleted);
    EXPECT_EQ(-1, a.InsertElementAt(stray, a.GetCount() + 1));
    EXPECT_EQ(-1, a.InsertElementAt(stray, -1));
    EXPECT_EQ(8, a.GetCount());
    EXPECT_EQ(stray, stray->m_Next);
    EXPECT_EQ(nullptr, stray->m_List);
    delete stray;
    EXPECT_EQ(1, deleted);
}

TEST(QanZPtrArrayBase, RemoveAroundTheCursor)
{
    struct Case {
        const char* name;
        int cursorAt;
        int removeAt;
    } cases[] = {
        {"at the cursor", 4, 4},
        {"below the cursor", 4, 1},
        {"above the cursor", 4, 7},
        {"first at the cursor", 0, 0},
        {"last at the cursor", 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array a;
        std::vector<int> model;
        for (int i = 0; i < 10; ++i) {
            a.AddTailElement(new Item(i));
            model.push_back(i);
        }
        EXPECT_EQ(c.cursorAt, a.ValueAt(c.cursorAt));
        QanZListElement* e = a.RemoveElementAt(c.removeAt);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.removeAt, static_cast<Item*>(e)->m_V);
        EXPECT_EQ(e, e->m_Next);
        EXPECT_EQ(e, e->m_Prev);
        EXPECT_EQ(nullptr, e->m_List);
        delete e;
        model.erase(model.begin() + c.removeAt);
        // Reading on from where the cursor now stands, then everything again.
        const int next = c.removeAt < c.cursorAt ? c.cursorAt : c.removeAt;
        if (next < static_cast<int>(model.size())) {
            EXPECT_EQ(model[next], a.ValueAt(next));
        }
        EXPECT_EQ(model, a.Values());
    }
}

TEST(QanZPtrArrayBase, RemoveAllCallsTheRemovalOncePerElement)
{
    int deleted = 0;
    {
        Array a;
        for (int i = 0; i < 6; ++i)
            a.AddTailElement(new Item(i, &deleted));
        a.RemoveAll();
        EXPECT_EQ(6, deleted);
        EXPECT_EQ(0, a.GetCount());
        a.AddTailElement(new Item(1, &deleted));
    } // the destructor removes what is left
    EXPECT_EQ(7, deleted);
}

} // namespace

TEST(QanZPtrArrayBaseIndex, ValidIndexAndCount)
{
    struct Array : QanZPtrArrayBase {
        void RemoveAt(int32_t index) override { delete RemoveElementAt(index); }
        ~Array() override { RemoveAll(); }
    } array;
    EXPECT_FALSE(array.IsValidIndex(0));
    ASSERT_EQ(array.AddTailElement(new QanZListElement), 0);
    ASSERT_EQ(array.AddTailElement(new QanZListElement), 0);
    EXPECT_EQ(array.GetCountOf(), 2);
    EXPECT_TRUE(array.IsValidIndex(0));
    EXPECT_TRUE(array.IsValidIndex(1));
    EXPECT_FALSE(array.IsValidIndex(2));
    EXPECT_FALSE(array.IsValidIndex(-1));
}
