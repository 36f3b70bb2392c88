#include "qanbasiclibs/qany/selftest/QanYTestForPathSpecReliability.h"

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "tests/support/TraceCapture.h"

using tracecapture::CapturedTrace;
using tracecapture::TraceCapture;
using tracecapture::TraceLines;

TEST(QanYTestForPathSpecReliability, BuiltAndSharedPathsAgreeOnBothThreads)
{
    TraceCapture capture;
    EXPECT_EQ(QanYTestForPathSpecReliability::Test(3, 200), 0);
    EXPECT_EQ(TraceLines("QanYTestForPathSpecReliabilityの信頼性テスト (200回 x "), 3);
    EXPECT_EQ(TraceLines("テストステータス: Main=0 Sub=0\n"), 3);
    EXPECT_EQ(TraceLines("テストはすべて正常に終了しました。\n"), 1);
}

TEST(QanYTestForPathSpecReliability, ABuiltPathThatDiffersFailsBeforeAnyThread)
{
    TraceCapture capture;
    QanYTestForPathSpecReliability test(10);
    test.m_Expected = "/u/tmp/test/Test.TXT";
    EXPECT_EQ(test.RunSets(1), -1);
    EXPECT_EQ(test.GetState(), QanZThreadBase::kStateCreated);
    EXPECT_EQ(CapturedTrace(),
              "QanYTestForPathSpecReliability::TestFunc() : #1 矛盾検出(/u/tmp/test/Test.txt)\n自己矛盾\n");
}

TEST(QanYTestForPathSpecReliability, ASharedPathThatReadsDifferentlyIsReported)
{
    TraceCapture capture;
    // The shared path holds its text in the encoded form, so that its path text
    // is a marked text where the built path's is plain.
    QanYTestForPathSpecReliability test(10);
    test.m_SharedPath.FixCodePage(QanZString::kCodePageEncoded);
    EXPECT_EQ(test.RunSets(1), -1);
    EXPECT_EQ(TraceLines("QanYTestForPathSpecReliability::TestFunc() : #2 矛盾検出(/u/tmp/test/Test.txt)["), 1);
    EXPECT_EQ(TraceLines("自己矛盾\n"), 1);
}

TEST(QanYTestForPathSpecReliability, NoSetsTracesNothing)
{
    TraceCapture capture;
    QanYTestForPathSpecReliability test(10);
    EXPECT_EQ(test.RunSets(0), -1);
    EXPECT_TRUE(CapturedTrace().empty());
    EXPECT_EQ(test.GetState(), QanZThreadBase::kStateCreated);
}
