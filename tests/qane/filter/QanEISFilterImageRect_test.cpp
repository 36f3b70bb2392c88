// Image-rectangle stage: own rectangles only when they have an area, each set
// apart from the other, rows and key those of the source.
#include "qane/filter/QanEISFilterImageRect.h"

#include <gtest/gtest.h>

#include "tests/qane/QaneTestSupport.h"
#include "tests/qane/filter/FilterTestSupport.h"

namespace {

using develtest::MosaicSource;

bool Same(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(QanEISFilterImageRect, RectanglesRowsAndKey)
{
    MosaicSource src(8, 6, develtest::RandomSamples(48, 4), QanEImageTypeDefine::PF_GRAYSCALE16, 1);
    QanZCacheManKey base;
    base.AddInt(12);
    src.SetCacheManKey(&base);
    QanEISFilterImageRect stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    EXPECT_TRUE(Same(stage.GetImageRect(), src.GetImageRect()));
    EXPECT_TRUE(Same(stage.GetValidRect(), src.GetValidRect()));

    const QanZRect inner(1, 1, 7, 5);
    ASSERT_EQ(stage.SetImageRect(&inner), 0);
    EXPECT_TRUE(Same(stage.GetImageRect(), inner));
    EXPECT_TRUE(Same(stage.GetValidRect(), src.GetValidRect()));
    const QanZRect valid(2, 2, 6, 4);
    ASSERT_EQ(stage.SetValidRect(&valid), 0);
    EXPECT_TRUE(Same(stage.GetValidRect(), valid));
    EXPECT_TRUE(Same(stage.GetImageRect(), inner));
    // Without an area a rectangle counts as not set.
    const QanZRect flat(3, 3, 3, 9);
    ASSERT_EQ(stage.SetImageRect(&flat), 0);
    EXPECT_TRUE(Same(stage.GetImageRect(), src.GetImageRect()));
    ASSERT_EQ(stage.SetValidRect(nullptr), 0);
    EXPECT_TRUE(Same(stage.GetValidRect(), src.GetValidRect()));

    // Rows and key are the source's.
    EXPECT_EQ(develtest::Read16(stage, &inner), develtest::Read16(src, &inner));
    QanZCacheManKey a, b;
    ASSERT_EQ(stage.GetCacheManKey(&a, nullptr, nullptr), 0);
    ASSERT_EQ(src.GetCacheManKey(&b, nullptr, nullptr), 0);
    EXPECT_EQ(a.GetValue(), b.GetValue());
    EXPECT_EQ(QanEISFilterImageRect::CastFrom(&stage), &stage);
    EXPECT_EQ(QanEISFilterImageRect::CastFrom(&src), nullptr);
}

} // namespace
