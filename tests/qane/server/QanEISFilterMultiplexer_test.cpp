// The multiplexer: branches of one master read the tapped stage once per area,
// each with its own copy, on any thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qane/server/QanEISFilterMultiplexer.h"
#include "tests/qane/QaneTestSupport.h"

using qanetest::Expected;
using qanetest::ReadAll;
using qanetest::TestSource;

TEST(QanEISFilterMultiplexer, BranchesShareOneComputation)
{
    TestSource source({0, 0, 120, 80});
    QanZCacheManKey sourceKey;
    sourceKey.AddInt(3);
    source.SetCacheManKey(&sourceKey);
    QanZObjContainer<QanEImageServer> masterHolder;
    auto* master = new QanEISFilterMultiplexer;
    masterHolder.Set(master, sizeof *master);
    ASSERT_EQ(master->SetSrc(&source), 0);

    QanZObjContainer<QanEImageServer> a, b, c;
    ASSERT_EQ(master->NewBranch(a), 0);
    auto* branchA = QanEISFilterMultiplexer::Cast(a.Get());
    ASSERT_NE(branchA, nullptr);
    ASSERT_EQ(branchA->NewBranch(b), 0); // a branch of the master, not of the branch
    auto* branchB = QanEISFilterMultiplexer::Cast(b.Get());
    EXPECT_EQ(branchB->m_spMaster.Get(), master);
    EXPECT_EQ(branchB->GetSrc(), master);

    QanZCacheManKey ka, km;
    branchB->GetCacheManKey(&ka, nullptr, nullptr);
    master->GetCacheManKey(&km, nullptr, nullptr);
    EXPECT_EQ(ka.GetValue(), km.GetValue());

    const QanZRect area{10, 5, 100, 70};
    std::vector<uint8_t> rowsA, rowsB;
    std::thread ta([&] { rowsA = ReadAll(*branchA, area); });
    std::thread tb([&] { rowsB = ReadAll(*branchB, area); });
    ta.join();
    tb.join();
    EXPECT_EQ(rowsA, Expected(area, 6));
    EXPECT_EQ(rowsB, rowsA);
    EXPECT_EQ(source.m_RowsDelivered, area.bottom - area.top);
    EXPECT_EQ(ReadAll(*master, area), rowsA);
    EXPECT_EQ(source.m_RowsDelivered, area.bottom - area.top);

    // Closed readers refuse rows and closes.
    ASSERT_EQ(master->NewBranch(c), 0);
    auto* branchC = QanEISFilterMultiplexer::Cast(c.Get());
    std::vector<uint8_t> row(120 * 6);
    EXPECT_EQ(branchC->GetLine(row.data()), -1);
    EXPECT_EQ(branchC->CloseSequentialRead(), -1);

    // A cancel reported by the progress comes back after the row is copied.
    qanetest::CancelNow cancel;
    ASSERT_EQ(branchC->OpenSequentialRead(&area, &cancel), 1);
    qanetest::CancelAfter later(1000);
    ASSERT_EQ(branchC->OpenSequentialRead(&area, &later), 0);
    later.m_Count = 0;
    EXPECT_EQ(branchC->GetLine(row.data()), 1);
    EXPECT_EQ(row[0], qanetest::PixelByte(area.left, area.top, 0));
    branchC->CloseSequentialRead();
}
