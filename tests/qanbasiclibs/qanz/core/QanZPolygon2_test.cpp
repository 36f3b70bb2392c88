#include "qanbasiclibs/qanz/core/QanZPolygon2.h"

#include <gtest/gtest.h>

namespace {

TEST(QanZPolygon2, PointsByIndex)
{
    QanZPolygon2 polygon;
    for (int i = 0; i < 6; ++i) {
        QanZPolygon2Element* e = polygon.AddTail(_QANZVECTOR2{i * 1.5, -i * 0.25});
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_List, &polygon);
    }
    ASSERT_EQ(polygon.GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const _QANZVECTOR2 p = polygon.GetAt(i);
        EXPECT_EQ(p.x, i * 1.5);
        EXPECT_EQ(p.y, -i * 0.25);
    }
    for (int index : {-1, 6, 100}) {
        const _QANZVECTOR2 p = polygon.GetAt(index);
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
    }
}

TEST(QanZPolygon2, CopyReplacesThePoints)
{
    QanZPolygon2 a, b;
    a.AddTail(_QANZVECTOR2{1, 2});
    a.AddTail(_QANZVECTOR2{3, 4});
    b.AddTail(_QANZVECTOR2{9, 9});
    b.Copy(a);
    ASSERT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b.GetAt(1).x, 3.0);
    EXPECT_EQ(b.GetAt(1).y, 4.0);
    b.Copy(b);
    ASSERT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b.GetAt(0).x, 1.0);
    // Destroying both deletes every point (checked by the leak sanitizer).
}

} // namespace
