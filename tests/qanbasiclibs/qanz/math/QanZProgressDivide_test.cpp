#include "qanbasiclibs/qanz/math/QanZProgressDivide.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Parent that records what reaches it and answers a settable cancel state.
class Recorder : public QanZProgress {
public:
    void OnProgress(int32_t percent) override { sent.push_back(percent); }
    bool IsCancelled() override
    {
        ++asked;
        return cancel;
    }
    bool IsCancelCheckEnabled() override { return polls; }

    std::vector<int32_t> sent;
    int asked = 0;
    bool cancel = false;
    bool polls = false;
};

TEST(QanZProgressDivide, BlendsOwnAndSlavePercentages)
{
    Recorder parent;
    QanZProgressDivide divide;
    ASSERT_EQ(divide.Start(&parent, 100), 0);
    EXPECT_TRUE(parent.sent.empty()); // 0 equals the last sent value
    divide.OnProgress(40);
    divide.GetSlave()->OnProgress(60);
    divide.GetSlave()->OnProgress(60);
    EXPECT_EQ(parent.sent, (std::vector<int32_t>{20, 50}));
    EXPECT_EQ(divide.GetProgressKind(), 2);
    EXPECT_EQ(divide.GetSlave()->GetProgressKind(), 3);
}

TEST(QanZProgressDivide, WeightSelectsTheShares)
{
    struct Case {
        double weight;
        double stored;
        int32_t expected;
    };
    const Case cases[] = {{1.0, 1.0, 60}, {0.0, 0.0, 40}, {1.7, 1.0, 60}, {-2, 0.0, 40}, {0.25, 0.25, 45}};
    for (const Case& c : cases) {
        Recorder parent;
        QanZProgressDivide divide;
        divide.SetWeight(c.weight);
        EXPECT_EQ(divide.m_Weight.load(), c.stored);
        divide.Start(&parent, 10);
        divide.OnProgress(40);
        divide.GetSlave()->OnProgress(60);
        ASSERT_FALSE(parent.sent.empty());
        EXPECT_EQ(parent.sent.back(), c.expected) << c.weight;
    }
}

TEST(QanZProgressDivide, PositionsReportOneToNinetyNineAndEndReportsHundred)
{
    Recorder parent;
    QanZProgressDivide divide;
    divide.SetWeight(1.0);
    EXPECT_EQ(divide.SetPos(3, false), -1);
    divide.Start(&parent, 200);
    ASSERT_EQ(divide.SetPos(0, false), 0);
    ASSERT_EQ(divide.SetPos(1, false), 0); // 0 % is raised to 1 and sent
    ASSERT_EQ(divide.SetPos(199, false), 0);
    ASSERT_EQ(divide.End(), 0);
    EXPECT_EQ(parent.sent, (std::vector<int32_t>{1, 99, 100}));
    EXPECT_EQ(divide.End(), -1);

    divide.Start(&parent, 100);
    divide.SetPos(5, true);
    divide.SetPos(5, true);
    EXPECT_EQ(divide.m_StepPos.load(), 10);
    EXPECT_EQ(divide.SetPos(0, true), 0);
}

TEST(QanZProgressDivide, ZeroTotalDoesNotDivide)
{
    Recorder parent;
    QanZProgressDivide divide;
    divide.SetWeight(1.0);
    divide.Start(&parent, 0);
    EXPECT_EQ(divide.SetPos(5, false), 0);
    EXPECT_EQ(divide.SetPos(17, false), 0);
    EXPECT_TRUE(parent.sent.empty());
}

TEST(QanZProgressDivide, SuppressedParentHearsNothingButIsPolled)
{
    Recorder parent;
    parent.m_Nest = 1;
    QanZProgressDivide divide;
    divide.SetWeight(1.0);
    divide.SetCancelCheck(true);
    divide.Start(&parent, 100);
    EXPECT_TRUE(divide.m_Polling.load());
    EXPECT_TRUE(divide.IsCancelCheckEnabled());
    const int before = parent.asked;
    divide.SetPos(50, false);
    EXPECT_TRUE(parent.sent.empty());
    EXPECT_GT(parent.asked, before);
    parent.cancel = true;
    divide.SetPos(60, false);
    EXPECT_TRUE(divide.IsCancelled());
}

TEST(QanZProgressDivide, CancellationIsLatched)
{
    Recorder parent;
    QanZProgressDivide divide;
    divide.Start(&parent, 100);
    EXPECT_FALSE(divide.IsCancelled());
    parent.cancel = true;
    EXPECT_TRUE(divide.IsCancelled());
    parent.cancel = false;
    EXPECT_TRUE(divide.IsCancelled());
    EXPECT_TRUE(divide.GetSlave()->IsCancelled());
    parent.sent.clear();
    divide.End();
    EXPECT_TRUE(parent.sent.empty()); // no 100 after cancellation
}

TEST(QanZProgressDivide, StartOnARunningDivideFinishesTheOldParent)
{
    Recorder first;
    Recorder second;
    QanZProgressDivide divide;
    divide.SetWeight(1.0);
    divide.Start(&first, 10);
    divide.Start(&second, 10);
    EXPECT_EQ(first.sent, (std::vector<int32_t>{100}));
    divide.SetPos(5, false);
    EXPECT_EQ(second.sent, (std::vector<int32_t>{50}));
    EXPECT_EQ(first.sent.size(), 1u);
}

TEST(QanZProgressDivide, WithoutParentEverythingIsQuiet)
{
    QanZProgressDivide divide;
    divide.OnProgress(50);
    divide.GetSlave()->OnProgress(50);
    EXPECT_FALSE(divide.IsCancelled());
    EXPECT_FALSE(divide.GetSlave()->IsCancelled());
    EXPECT_FALSE(divide.IsCancelCheckEnabled());
    EXPECT_FALSE(divide.CheckCancel());
}

TEST(QanZProgressDivide, WorkersReportWhileTheOwnerAsks)
{
    class Quiet : public QanZProgress {
    public:
        void OnProgress(int32_t) override { ++count; }
        std::atomic<int> count{0};
    } parent;
    QanZProgressDivide divide;
    divide.Start(&parent, 8000);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                divide.SetPos(1, true);
                divide.GetSlave()->OnProgress((i + t) % 100);
            }
        });
    }
    for (int i = 0; i < 1000; ++i)
        divide.IsCancelled();
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(divide.End(), 0);
    EXPECT_GT(parent.count.load(), 0);
}

TEST(QanZProgressDivide, AddPercent)
{
    EXPECT_EQ(QanZAddPercent(200, 10), 220);
    EXPECT_EQ(QanZAddPercent(15, 10), 17);
    EXPECT_EQ(QanZAddPercent(-15, 10), -16);
}

} // namespace
