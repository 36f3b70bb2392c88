#include "qanbasiclibs/qanz/core/QanZArrayContainer.h"

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"

namespace {

struct Plain {
    double x;
    double y;
};

struct Counted {
    Counted() : value(7) {}
    Counted(const Counted& other) : value(other.value + 100) {}
    int32_t value;
};

} // namespace

TEST(QanZArrayContainer, DetachCreatesCopiesOnlyWhenSharedAndBooksTheArray)
{
    const int64_t booked = QanZObjMemoryCounter().GetValue();
    {
        QanZArrayContainer<Plain, 3> a;
        EXPECT_EQ(a.Get(), nullptr);
        EXPECT_EQ(a.GetAt(0), nullptr);
        ASSERT_EQ(a.Detach(), 0);
        ASSERT_NE(a.Get(), nullptr);
        EXPECT_EQ(a.GetAt(2)->x, 0.0) << "values without a constructor start at zero";
        const auto arrayBytes = static_cast<int64_t>(sizeof(QanZArrayContainer<Plain, 3>::Array));
        EXPECT_EQ(QanZObjMemoryCounter().GetValue(), booked + arrayBytes);
        auto* own = a.Get();
        ASSERT_EQ(a.Detach(), 0);
        EXPECT_EQ(a.Get(), own) << "an array held alone stays";

        QanZArrayContainer<Plain, 3> b(a);
        EXPECT_EQ(b.Get(), own);
        EXPECT_EQ(own->m_RefCount, 2);
        b.GetWritableAt(1)->y = 5.0;
        EXPECT_NE(b.Get(), own) << "a write goes to a copy";
        EXPECT_EQ(a.GetAt(1)->y, 0.0);
        EXPECT_EQ(b.GetAt(1)->y, 5.0);
        EXPECT_EQ(own->m_RefCount, 1);
        EXPECT_EQ(b.GetWritableAt(3), nullptr);
        EXPECT_EQ(b.GetWritableAt(-1), nullptr);
        a = b;
        EXPECT_EQ(a.Get(), b.Get());
    }
    EXPECT_EQ(QanZObjMemoryCounter().GetValue(), booked);
}

TEST(QanZArrayContainer, ACopyConstructsEachValueFromItsPlace)
{
    QanZArrayContainer<Counted, 2> a;
    a.Detach();
    EXPECT_EQ(a.GetAt(0)->value, 7);
    QanZArrayContainer<Counted, 2> b(a);
    b.Detach();
    EXPECT_EQ(b.GetAt(0)->value, 107);
    EXPECT_EQ(b.GetAt(1)->value, 107);
}
