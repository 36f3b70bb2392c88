#include "qanbasiclibs/qany/selftest/QanYTestForStringReliability.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/DebugFolder.h"
#include "tests/support/TestData.h"
#include "tests/support/TraceCapture.h"

using tracecapture::CapturedTrace;
using tracecapture::TraceCapture;
using tracecapture::TraceLines;

namespace {

// A string whose appending of another string turns the last byte into a 'Z'.
class CorruptingString : public QanZStringEx2 {
public:
    using QanZStringEx2::QanZStringEx2;
    using QanZStringEx2::operator=;
    using QanZStringEx2::operator+=;
    CorruptingString(const QanZStringEx2& other) : QanZStringEx2(other) {}
    CorruptingString& operator+=(const CorruptingString& other)
    {
        QanZStringEx2::operator+=(other);
        const int32_t n = GetLength();
        if (n > 0) {
            char* buffer = GetBuffer(n);
            buffer[n - 1] = buffer[n - 1] == 'Z' ? 'Y' : 'Z';
            ReleaseBuffer(n);
        }
        return *this;
    }
};

using StringTest = QanYTestForStringReliability<QanZStringEx2, QanZStringEx2>;

} // namespace

TEST(QanYTestForStringReliability, SharedStringsKeepTheirTextsOnBothThreads)
{
    TraceCapture capture;
    StringTest test("QanZStringEx2", 300);
    EXPECT_EQ(test.ExecTest(2), 0);
    EXPECT_EQ(TraceLines("QanYTestForStringReliability <QanZStringEx2> の信頼性テスト (300回 x 1 セット目)\n"), 1);
    EXPECT_EQ(TraceLines("テストステータス: Main=0 Sub=0\n"), 2);
    EXPECT_EQ(TraceLines("QanZStringEx2 のテストはすべて正常に終了しました。\n"), 1);
    EXPECT_EQ(TraceLines("矛盾検出"), 0);
}

TEST(QanYTestForStringReliability, CheckReadsTheChecksumAtTheEnd)
{
    TraceCapture capture;
    // CRC-32 of "123456789" is cbf43926 (zlib's check value).
    EXPECT_EQ(StringTest::Check("123456789cbf43926"), 0);
    EXPECT_EQ(StringTest::Check("123456789CBF43926"), 0) << "hexadecimal in either case";
    EXPECT_EQ(StringTest::Check("cbf43926"), -1);
    EXPECT_EQ(StringTest::Check("1zzzzzzzz"), -1);
    EXPECT_EQ(StringTest::Check(""), -1);
    EXPECT_EQ(TraceLines("QanYTestForStringReliability::Check() : #2 矛盾検出("), 3);
    EXPECT_EQ(StringTest::Check("123456789cbf43927"), -1);
    EXPECT_EQ(TraceLines("QanYTestForStringReliability::Check() : #1 矛盾検出(123456789cbf43927 != cbf43926)\n"), 1);
}

TEST(QanYTestForStringReliability, TestTextsCarryTheirChecksum)
{
    QanZSRand(3);
    for (int i = 0; i < 200; ++i) {
        QanZStringEx2 made;
        EXPECT_EQ(StringTest::MakeTestText(made), 0);
        QanZStringEx2 filled;
        StringTest::FillByBuffer(filled);
        const QanZStringEx2 copy(filled);
        EXPECT_EQ(StringTest::Check(copy), 0);
        const int32_t n = filled.GetLength() - 8;
        EXPECT_GE(n, 10);
        EXPECT_LE(n, 256);
        const std::string payload(static_cast<const char*>(copy), static_cast<size_t>(n));
        EXPECT_EQ(payload.find_first_not_of(kQanYStringTestAlphabet), std::string::npos);
    }
    // A clone is a private element with the same text and capacity.
    QanZStringEx2 source("some text");
    QanZStringEx2 clone;
    StringTest::CloneText(clone, source);
    EXPECT_EQ(clone.Compare(source), 0);
    EXPECT_NE(clone.m_spText.Get(), source.m_spText.Get());
    EXPECT_EQ(clone.m_spText->GetCapacity(), source.m_spText->GetCapacity());
    EXPECT_EQ(source.m_spText->m_RefCount, 1);
}

TEST(QanYTestForStringReliability, AStringThatCorruptsAByteIsReportedBeforeAnyThread)
{
    TraceCapture capture;
    QanYTestForStringReliability<CorruptingString, QanZStringEx2> test("CorruptingString", 10);
    EXPECT_EQ(test.ExecTest(1), -1);
    EXPECT_EQ(TraceLines("QanYTestForStringReliability::Check() : #1 矛盾検出("), 2);
    EXPECT_EQ(TraceLines("自己矛盾\n"), 1);
    EXPECT_EQ(test.GetState(), QanZThreadBase::kStateCreated);
}

TEST(QanYTestForStringReliability, NoSetsWritesNothing)
{
    TraceCapture capture;
    StringTest test(nullptr, 10);
    EXPECT_EQ(test.ExecTest(0), -1);
    EXPECT_TRUE(CapturedTrace().empty());
}

TEST(QanYTestForStringReliability, TheEntryRunsWatchedAndWritesTheLogs)
{
    testsupport::TempFolder folder;
    platform::setDebugFolder(folder.Path().c_str());
    EXPECT_EQ(QanYOneShotThread::DebugStringReliability(1, 100), 0);
    platform::setDebugFolder(nullptr);
    std::ifstream in(folder / "QanYLog.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("QanYOneShotThread::DebugStringReliability()\r\n"), std::string::npos) << text.str();
}
