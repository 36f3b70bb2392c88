#include "qane/develop/QanEISThread.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using qanetest::ReadAll;
using qanetest::TestSource;

TEST(QanEISThread, DeliversTheSourceRowsUnchanged)
{
    TestSource src(QanZRect{0, 0, 53, 71});
    const QanZRect areas[] = {{0, 0, 53, 71}, {5, 9, 40, 10}, {2, 3, 51, 70}};
    for (int32_t lines : {4, 5, 256}) {
        QanEISThread stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        ASSERT_EQ(stage.SetFIFOLineCount(lines), 0);
        for (const QanZRect& a : areas) {
            int16_t r = -9;
            EXPECT_EQ(ReadAll(stage, a, &r), qanetest::Expected(a, 6)) << lines;
            EXPECT_EQ(r, 0);
        }
        EXPECT_EQ(stage.GetClassID(), 3600);
        EXPECT_EQ(stage.GetPixelFormat(), src.GetPixelFormat());
    }
}

TEST(QanEISThread, SettingsAndRowLimits)
{
    QanEISThread stage;
    EXPECT_EQ(stage.SetFIFOLineCount(3), -1);
    EXPECT_EQ(stage.m_nLineCount, 256);
    TestSource src(QanZRect{0, 0, 8, 3});
    stage.SetSrc(&src);
    const QanZRect a{0, 0, 8, 3};
    ASSERT_EQ(stage.OpenSequentialRead(&a, nullptr), 0);
    std::vector<uint8_t> row(48);
    EXPECT_EQ(stage.GetLine(nullptr), 0);
    EXPECT_EQ(stage.GetLine(row.data()), 0);
    EXPECT_EQ(row, qanetest::Expected(QanZRect{0, 1, 8, 2}, 6));
    EXPECT_EQ(stage.GetLine(row.data()), 0);
    EXPECT_EQ(stage.GetLine(row.data()), -1);
    EXPECT_EQ(stage.CloseSequentialRead(), 0);
}

TEST(QanEISThread, SourceErrorArrivesAtItsRowAndEarlyCloseStopsTheProducer)
{
    TestSource src(QanZRect{0, 0, 16, 400});
    src.m_FailRow = 30;
    QanEISThread stage;
    stage.SetSrc(&src);
    stage.SetFIFOLineCount(8);
    const QanZRect a{0, 0, 16, 400};
    ASSERT_EQ(stage.OpenSequentialRead(&a, nullptr), 0);
    std::vector<uint8_t> row(96);
    for (int32_t y = 0; y < 30; ++y) {
        ASSERT_EQ(stage.GetLine(row.data()), 0);
        ASSERT_EQ(row, qanetest::Expected(QanZRect{0, y, 16, y + 1}, 6));
    }
    EXPECT_EQ(stage.GetLine(row.data()), -5);
    EXPECT_EQ(stage.CloseSequentialRead(), 0);

    src.m_FailRow = INT32_MIN;
    for (bool abort : {false, true}) {
        stage.SetAbortOnClose(abort);
        // Read only while no producer runs.
        const int32_t before = src.m_RowsDelivered;
        ASSERT_EQ(stage.OpenSequentialRead(&a, nullptr), 0);
        for (int32_t y = 0; y < 10; ++y)
            ASSERT_EQ(stage.GetLine(row.data()), 0);
        EXPECT_EQ(stage.CloseSequentialRead(), 0);
        EXPECT_LT(src.m_RowsDelivered - before, 400) << "the producer stopped early";
    }
}

TEST(QanEISThread, OpenAndCloseWithoutRowsKeepsTheThreadForTheNextOpen)
{
    TestSource src(QanZRect{0, 0, 9, 9});
    QanEISThread stage;
    stage.SetSrc(&src);
    const QanZRect a{0, 0, 9, 9};
    ASSERT_EQ(stage.OpenSequentialRead(&a, nullptr), 0);
    EXPECT_EQ(stage.CloseSequentialRead(), 0);
    EXPECT_EQ(ReadAll(stage, a), qanetest::Expected(a, 6));
    const QanZRect one{0, 4, 9, 5};
    EXPECT_EQ(ReadAll(stage, one), qanetest::Expected(one, 6));
}

TEST(QanEISThread, CancelStopsTheRead)
{
    TestSource src(QanZRect{0, 0, 9, 900});
    QanEISThread stage;
    stage.SetSrc(&src);
    qanetest::CancelAfter cancel(20);
    int16_t r = 0;
    EXPECT_TRUE(ReadAll(stage, QanZRect{0, 0, 9, 900}, &r, 0, &cancel).empty());
    EXPECT_EQ(r, 1);
}

} // namespace
