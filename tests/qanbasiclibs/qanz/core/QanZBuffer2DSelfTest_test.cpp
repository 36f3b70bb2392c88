#include "qanbasiclibs/qanz/core/QanZBuffer2DSelfTest.h"

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"

namespace {

// Rows that all share one block, as a row buffer handing out the same storage
// twice would.
class SharedRow : public QanZBuffer<int32_t> {
public:
    int32_t* Alloc(int32_t count, bool) override
    {
        static int32_t shared[4096];
        if (count > 4096)
            return nullptr;
        m_Data = shared;
        m_Count = count;
        m_Own = false;
        return m_Data;
    }
};

} // namespace

TEST(QanZBuffer2DSelfTest, PassesAtFullSizeAndReleasesEverything)
{
    const int64_t booked = QanZBufferMemoryCounter().GetValue();
    EXPECT_EQ(QanZBuffer2DSelfTest(), 0);
    EXPECT_EQ(QanZBuffer2DSelfTest(3, 5), 0);
    EXPECT_EQ(QanZBufferMemoryCounter().GetValue(), booked);
    EXPECT_EQ(QanZBuffer2DSelfTest(0, 5), -1);
}

TEST(QanZBuffer2DSelfTest, RowsThatShareStorageAreReported)
{
    EXPECT_EQ((QanZBuffer2DSelfTestWith<QanZBufferAligned<int32_t, 128>, SharedRow>(64, 16)), -1);
}
