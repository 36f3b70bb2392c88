#include "qanbasiclibs/qany/selftest/QanYTestForObjContainerReliability.h"

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "platform/ThreadControl.h"
#include "tests/support/TraceCapture.h"

using tracecapture::TraceCapture;
using tracecapture::TraceLines;

namespace {

// Copy on write that never copies: a shared element is filled in place.
class InPlaceUpdate : public QanYTestForObjContainerReliability {
public:
    using QanYTestForObjContainerReliability::QanYTestForObjContainerReliability;
    ~InPlaceUpdate() override { Quit(); }
    void UpdateNew(Holder& container) override
    {
        QanZObjContainerLock handle = container.GetLockedObj(false);
        Fill(handle.Get<Element>());
    }
};

// A fill that gets c wrong now and then.
class WrongSum : public QanYTestForObjContainerReliability {
public:
    using QanYTestForObjContainerReliability::QanYTestForObjContainerReliability;
    ~WrongSum() override { Quit(); }
    void Fill(Element* element) override
    {
        QanYTestForObjContainerReliability::Fill(element);
        if (element && ++m_Fills % 7 == 0)
            element->m_c.store(element->m_c.load() + 1);
    }
    std::atomic<int32_t> m_Fills{0};
};

} // namespace

TEST(QanYTestForObjContainerReliability, SharedContainersStayConsistentAndFreeEverything)
{
    TraceCapture capture;
    const int64_t booked = QanZObjMemoryCounter().GetValue();
    EXPECT_EQ(QanYTestForObjContainerReliability::Test(2, 300), 0);
    EXPECT_EQ(QanZObjMemoryCounter().GetValue(), booked);
    EXPECT_EQ(TraceLines("QanYTestForObjContainerReliability の信頼性テスト (300回 x 1 セット目)\n"), 1);
    EXPECT_EQ(TraceLines("テストステータス: Main=0 Sub=0\n"), 2);
    EXPECT_EQ(TraceLines("テストはすべて正常に終了しました。\n"), 1);
    EXPECT_EQ(TraceLines("矛盾"), 0);
}

TEST(QanYTestForObjContainerReliability, AnUpdateThatChangesASharedElementIsReported)
{
    TraceCapture capture;
    InPlaceUpdate test(50);
    EXPECT_EQ(test.ExecTest(1), -1);
    EXPECT_EQ(TraceLines("QanYTestForObjContainerReliability::TestFunc() : #1 矛盾が検出されました。") +
                  TraceLines("QanYTestForObjContainerReliability::TestFunc() : #2 矛盾が検出されました。"),
              TraceLines("TestFunc() : #"));
    EXPECT_GE(TraceLines("TestFunc() : #"), 1);
    EXPECT_EQ(TraceLines("テストはすべて正常に終了しました。"), 0);
}

TEST(QanYTestForObjContainerReliability, AnInconsistentElementIsReported)
{
    TraceCapture capture;
    WrongSum test(50);
    EXPECT_NE(test.ExecTest(1), 0);
    EXPECT_GE(TraceLines("矛盾が検出されました。"), 1);
}

TEST(QanYTestForObjContainerReliability, FillStaysInTheHalfWordRange)
{
    QanYTestForObjContainerReliability test(1);
    QanYTestForObjContainerReliabilityElement e;
    QanZSRand(7);
    for (int i = 0; i < 2000; ++i) {
        test.Fill(&e);
        EXPECT_GE(e.m_a.load(), -32768);
        EXPECT_LE(e.m_a.load(), 32767);
        EXPECT_EQ(e.m_a.load() + e.m_b.load(), e.m_c.load());
    }
}

TEST(QanYTestForObjContainerReliability, NoSetsOrNoThreadIsAFailure)
{
    TraceCapture capture;
    QanYTestForObjContainerReliability test(5);
    EXPECT_EQ(test.ExecTest(0), -1);
    EXPECT_EQ(test.GetState(), QanZThreadBase::kStateCreated);
    platform::ThreadHandle::failStartsForTesting(1);
    EXPECT_NE(test.ExecTest(1), 0);
    EXPECT_EQ(TraceLines("スレッドの生成に失敗\n"), 1);
}
