#include "qanbasiclibs/qanz/core/QanZRect.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

void ExpectRect(const QanZRect& r, int32_t l, int32_t t, int32_t rt, int32_t b)
{
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

TEST(QanZRect, Constructors)
{
    ExpectRect(QanZRect(), 0, 0, 0, 0);
    ExpectRect(QanZRect(1, 2, 3, 4), 1, 2, 3, 4);
}

TEST(QanZRect, Intersect)
{
    struct Case {
        const char* name;
        QanZRect a, b, out;
        bool result;
    };
    const Case cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 2, 20, 8}, {5, 2, 10, 8}, true},
        {"touching edges intersect", {0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, true},
        {"disjoint", {0, 0, 10, 10}, {11, 0, 20, 10}, {0, 0, 0, 0}, false},
        {"disjoint vertically", {0, 0, 10, 10}, {0, 12, 10, 20}, {0, 0, 0, 0}, false},
        {"contained", {-5, -5, 5, 5}, {-1, -2, 3, 4}, {-1, -2, 3, 4}, true},
        // The extent exceeds int32: the test must not overflow into "disjoint".
        {"huge", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {INT32_MIN + 1, 0, INT32_MAX, 1},
         {INT32_MIN + 1, 0, INT32_MAX, 1}, true},
    };
    for (const Case& c : cases) {
        QanZRect out(9, 9, 9, 9);
        EXPECT_EQ(QanZRect::Intersect(&out, c.a, c.b), c.result) << c.name;
        ExpectRect(out, c.out.left, c.out.top, c.out.right, c.out.bottom);
    }

    // The output may be one of the inputs.
    QanZRect a(0, 0, 10, 10);
    EXPECT_TRUE(QanZRect::Intersect(&a, a, QanZRect(3, 4, 30, 40)));
    ExpectRect(a, 3, 4, 10, 10);
    QanZRect b(3, 4, 30, 40);
    EXPECT_TRUE(QanZRect::Intersect(&b, QanZRect(0, 0, 10, 10), b));
    ExpectRect(b, 3, 4, 10, 10);
}

// The member form: this becomes the intersection, and meeting edges give all zero.
TEST(QanZRect, IntersectInPlaceAndIsEmpty)
{
    struct Case {
        const char* name;
        QanZRect a, b, out;
    };
    const Case cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 2, 20, 8}, {5, 2, 10, 8}},
        {"touching edges give zero", {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}},
        {"disjoint", {0, 0, 10, 10}, {30, 30, 40, 40}, {0, 0, 0, 0}},
        {"huge", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {-1, -2, 3, 4}, {-1, -2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZRect a = c.a;
        QanZRect out(9, 9, 9, 9);
        EXPECT_EQ(a.Intersect(&out, c.b), &out);
        ExpectRect(a, c.out.left, c.out.top, c.out.right, c.out.bottom);
        ExpectRect(out, c.out.left, c.out.top, c.out.right, c.out.bottom);
        QanZRect alone = c.a;
        EXPECT_EQ(alone.Intersect(nullptr, c.b), nullptr);
        ExpectRect(alone, c.out.left, c.out.top, c.out.right, c.out.bottom);
    }

    EXPECT_TRUE(QanZRect(5, 5, 5, 9).IsEmpty());
    EXPECT_TRUE(QanZRect(5, 5, 9, 4).IsEmpty());
    EXPECT_FALSE(QanZRect(5, 5, 6, 6).IsEmpty());
    EXPECT_FALSE(QanZRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX).IsEmpty());
}

TEST(QanZRectW, NotEqualTreatsNaNAsDifferent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QanZRectW a;
    EXPECT_EQ(a.left, 0.0);
    EXPECT_EQ(a.bottom, 0.0);
    QanZRectW b;
    EXPECT_FALSE(a != b);
    for (double QanZRectW::*field : {&QanZRectW::left, &QanZRectW::top, &QanZRectW::right, &QanZRectW::bottom}) {
        QanZRectW c = a;
        c.*field = 1.0;
        EXPECT_TRUE(a != c);
        c.*field = nan;
        EXPECT_TRUE(a != c);
        EXPECT_TRUE(c != c);
    }
    QanZRectW z;
    z.left = -0.0;
    EXPECT_FALSE(a != z);
}

} // namespace
