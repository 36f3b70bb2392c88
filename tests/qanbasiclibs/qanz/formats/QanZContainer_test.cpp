#include "qanbasiclibs/qanz/formats/QanZContainer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Counts destructions, so that ownership shows.
int g_Destroyed = 0;

class Counted : public QanZContainer {
public:
    explicit Counted(int id) : m_Id(id) {}
    ~Counted() override { ++g_Destroyed; }
    int m_Id;
};

int IdAt(const QanZContainerHolder& holder, int32_t index)
{
    const auto* element = static_cast<const Counted*>(holder.GetAt(index));
    return element ? element->m_Id : -1;
}

TEST(QanZContainer, BlocksEndWithAZeroByte)
{
    QanZContainer empty;
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_FALSE(empty.owns);

    ASSERT_EQ(empty.Alloc(0), 0);
    ASSERT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.data[0], 0);
    EXPECT_TRUE(empty.owns);

    QanZContainer text;
    ASSERT_EQ(text.SetData(reinterpret_cast<const uint8_t*>("abcXYZ"), 3), 0);
    EXPECT_EQ(text.GetSize(), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data), "abc");

    EXPECT_EQ(text.Alloc(-1), -1);
    EXPECT_EQ(text.data, nullptr);
    EXPECT_EQ(text.size, 0);
}

TEST(QanZContainer, CopiesAndClonesAreIndependent)
{
    QanZContainer source;
    source.SetData(reinterpret_cast<const uint8_t*>("data"), 4);
    QanZContainer* clone = source.Clone();
    ASSERT_NE(clone, nullptr);
    clone->data[0] = 'X';
    EXPECT_EQ(source.data[0], 'd');
    QanZContainer copy(source);
    EXPECT_NE(copy.data, source.data);
    EXPECT_EQ(std::memcmp(copy.data, "data", 5), 0);
    QanZContainer assigned;
    assigned.Assign(*clone);
    EXPECT_EQ(assigned.data[0], 'X');
    assigned.Assign(assigned);
    EXPECT_EQ(assigned.size, 4);
    // From its own bytes.
    ASSERT_EQ(assigned.SetData(assigned.data + 1, 3), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(assigned.data), "ata");
    delete clone;
}

TEST(QanZContainer, FreeDataLeavesBlocksItDoesNotOwn)
{
    uint8_t outside[4] = {1, 2, 3, 4};
    QanZContainer view;
    view.data = outside;
    view.size = 4;
    view.FreeData();
    EXPECT_EQ(view.data, outside);
    view.data = nullptr;

    view.Alloc(2);
    view.FreeData();
    EXPECT_EQ(view.data, nullptr);
    EXPECT_EQ(view.size, 2); // the size stays
}

TEST(QanZContainerHolder, GrowsByTenAndOwnsItsElements)
{
    g_Destroyed = 0;
    {
        QanZContainerHolder holder;
        EXPECT_EQ(holder.Add(new Counted(0)), 0);
        EXPECT_EQ(holder.capacity, 10);
        for (int i = 1; i < 11; ++i)
            EXPECT_EQ(holder.Add(new Counted(i)), i);
        EXPECT_EQ(holder.capacity, 20);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(IdAt(holder, i), i);
        EXPECT_EQ(holder.Add(nullptr), 11);
        EXPECT_EQ(holder.GetCount(), 12);
    }
    EXPECT_EQ(g_Destroyed, 11);
}

TEST(QanZContainerHolder, BadIndexesAndRemoval)
{
    g_Destroyed = 0;
    QanZContainerHolder holder;
    for (int i = 0; i < 3; ++i)
        holder.Add(new Counted(i));
    EXPECT_EQ(holder.GetAt(-1), nullptr);
    EXPECT_EQ(holder.GetAt(3), nullptr);
    holder.Remove(3);
    holder.Remove(-1);
    EXPECT_EQ(holder.GetCount(), 3);
    holder.Remove(0);
    EXPECT_EQ(g_Destroyed, 1);
    EXPECT_EQ(IdAt(holder, 0), 1);
    EXPECT_EQ(IdAt(holder, 1), 2);
    EXPECT_EQ(holder.GetAt(2), nullptr);
    holder.RemoveAll();
    EXPECT_EQ(g_Destroyed, 3);
    EXPECT_EQ(holder.GetCount(), 0);
    EXPECT_EQ(holder.capacity, 0);
    EXPECT_EQ(holder.Add(new Counted(9)), 0);
}

} // namespace
