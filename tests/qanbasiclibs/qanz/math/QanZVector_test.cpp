#include "qanbasiclibs/qanz/math/QanZVector.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(QanZVector3, ArraysStartAtZero)
{
    std::unique_ptr<QanZVector3[]> v(new QanZVector3[4]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, 0.0);
        EXPECT_EQ(v[i].y, 0.0);
        EXPECT_EQ(v[i].z, 0.0);
    }
}

} // namespace
