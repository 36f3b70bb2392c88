// The lossless block holder: line shapes, row spans, cancel and failures.
#include <gtest/gtest.h>

#include <vector>

#include "qane/input/QanEJLossLessDecoder.h"
#include "qanbasiclibs/qany/system/QanYCancelPoll.h"
#include "tests/cam3/qanbh/lossless/LosslessTestEncoder.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

TEST(QanEJLossLessDecoder, TwoHalfWidthComponentsFillTheBlockRowByRow)
{
    // A 8 × 3 block stored as two interleaved components of width 4.
    lltest::Frame f;
    f.precision = 14;
    f.width = 4;
    f.height = 3;
    f.components = 2;
    const auto planes = lltest::RandomPlanes(2, 4, 3, 14, 7);
    lltest::Source source(lltest::EncodeFrame(f, planes));
    QanEJLossLessDecoder holder;
    ASSERT_EQ(holder.DecodeBlock(source.get(), 1, 17, 8, 3, nullptr), 0);
    std::vector<uint16_t> row(8);
    for (int y = 0; y < 3; ++y) {
        ASSERT_EQ(holder.GetRow(row.data(), y, 0, 8), 0);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(row[x], planes[x % 2][static_cast<size_t>(y) * 4 + x / 2]) << x << "," << y;
    }
    EXPECT_EQ(holder.GetRow(row.data(), 2, 3, 5), 0);
    EXPECT_EQ(holder.GetRow(row.data(), 2, 3, 6), -1);
    EXPECT_EQ(holder.GetRow(row.data(), 3, 0, 1), -1);
    EXPECT_EQ(holder.GetRow(row.data(), 0, -1, 1), -1);
}

TEST(QanEJLossLessDecoder, FailuresLeaveTheHolderEmpty)
{
    lltest::Frame f;
    f.precision = 12;
    f.width = 2;
    f.height = 2;
    f.components = 2;
    const auto planes = lltest::RandomPlanes(2, 2, 2, 12, 3);
    std::vector<uint8_t> bytes = lltest::EncodeFrame(f, planes);
    QanEJLossLessDecoder holder;
    std::vector<uint16_t> row(4);
    EXPECT_EQ(holder.GetRow(row.data(), 0, 0, 1), -1);
    {
        lltest::Source source(bytes);
        qanetest::CancelNow cancel;
        QanYCancelPoll poll;
        poll.Reset(&cancel);
        poll.m_Cancelled = 1;
        EXPECT_EQ(holder.DecodeBlock(source.get(), 1, 17, 4, 2, &poll), 1);
        EXPECT_EQ(holder.m_PixelFormat, -1);
    }
    {
        lltest::Source source(bytes);
        EXPECT_EQ(holder.DecodeBlock(source.get(), 1, 20, 4, 2, nullptr), -1);
    }
    {
        // Cut in the middle of the entropy data.
        lltest::Source source(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() - 6)));
        EXPECT_NE(holder.DecodeBlock(source.get(), 1, 17, 4, 2, nullptr), 0);
        EXPECT_EQ(holder.GetRow(row.data(), 0, 0, 1), -1);
    }
    {
        lltest::Source source(bytes);
        ASSERT_EQ(holder.DecodeBlock(source.get(), 1, 17, 4, 2, nullptr), 0);
        ASSERT_EQ(holder.GetRow(row.data(), 1, 0, 4), 0);
        EXPECT_EQ(row[3], planes[1][3]);
    }
}

} // namespace
