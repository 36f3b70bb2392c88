#include "qanbasiclibs/qanz/core/QanZCpuFeatures.h"

#include <gtest/gtest.h>

TEST(QanZCpuFeatures, SSE2IsAskedOnceAndAnsweredAsTheProcessorSays)
{
    const bool first = QanZIsSSE2Available();
    EXPECT_EQ(first, __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(QanZGetSSE2Queries(), 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(QanZIsSSE2Available(), first);
    EXPECT_EQ(QanZGetSSE2Queries(), 1);
}
