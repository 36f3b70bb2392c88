#include "qane/filter/QanEISFilterFullSize.h"

#include <gtest/gtest.h>

#include "tests/qane/QaneTestSupport.h"

namespace {

using qanetest::ReadAll;
using qanetest::TestSource;

TEST(QanEISFilterFullSize, ValidRectByModeAndSetRect)
{
    TestSource src(QanZRect(0, 0, 100, 80));
    QanEISFilterFullSize stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    struct Case {
        QanZRect rect;
        QanZRect want;
    };
    stage.m_nMode = 1;
    for (const Case& c : {Case{{-10, -10, 50, 50}, {0, 0, 50, 50}}, Case{{200, 200, 300, 300}, {0, 0, 0, 0}}}) {
        ASSERT_EQ(stage.SetRect(c.rect, 1), 0);
        const QanZRect r = stage.GetValidRect();
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
    }
    stage.m_nMode = 0;
    EXPECT_EQ(stage.GetValidRect().right, 100);

    ASSERT_EQ(stage.SetRect(QanZRect(0, 0, 99, 101), 2), 0);
    EXPECT_EQ(stage.m_Rect.right, 50);
    EXPECT_EQ(stage.m_Rect.bottom, 51);
    // A reduction of 0 would divide by zero: refused, the rectangle kept.
    EXPECT_EQ(stage.SetRect(QanZRect(1, 1, 2, 2), 0), -10001);
    EXPECT_EQ(stage.m_Rect.right, 50);
}

TEST(QanEISFilterFullSize, KeysByModeAndNopAddsNothing)
{
    TestSource src(QanZRect(0, 0, 16, 16));
    QanZCacheManKey base;
    base.AddInt(5);
    ASSERT_EQ(src.SetCacheManKey(&base), 0);
    QanEISFilterFullSize a, b;
    a.SetSrc(&src);
    b.SetSrc(&src);
    b.m_nMode = 2;
    QanZCacheManKey ka, kb, kn;
    ASSERT_EQ(a.GetCacheManKey(&ka, nullptr, nullptr), 0);
    ASSERT_EQ(b.GetCacheManKey(&kb, nullptr, nullptr), 0);
    EXPECT_NE(ka.GetValue(), kb.GetValue());

    QanEISFilterNop nop;
    nop.SetSrc(&src);
    ASSERT_EQ(nop.GetCacheManKey(&kn, nullptr, nullptr), 0);
    EXPECT_EQ(kn.GetValue(), base.GetValue());
}

TEST(QanEISFilterNop, CopiesEveryFormat)
{
    for (const auto& [format, bpp] : {std::pair{QanEImageTypeDefine::PF_BGR48, 6}, {QanEImageTypeDefine::PF_BGR32, 4},
                                      {QanEImageTypeDefine::PF_BAYER, 2}, {QanEImageTypeDefine::PF_BGR64, 8}}) {
        TestSource src(QanZRect(0, 0, 23, 17), format, bpp);
        QanEISFilterNop nop;
        ASSERT_EQ(nop.SetSrc(&src), 0);
        const QanZRect area(2, 3, 21, 15);
        EXPECT_EQ(ReadAll(nop, area), ReadAll(src, area)) << format;
    }
}

} // namespace
