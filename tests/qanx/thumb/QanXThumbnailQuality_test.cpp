#include "qanx/thumb/QanXThumbnailQuality.h"

#include <gtest/gtest.h>

TEST(QanXQualityToZoomMode, EachQualityHasItsMode)
{
    struct Case {
        int32_t quality;
        int32_t mode;
    } cases[] = {{16, 0}, {64, 1}, {128, 2}, {0, 1}, {-1, 1}, {32, 1}, {256, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(QanXQualityToZoomMode(c.quality), c.mode) << c.quality;
}
