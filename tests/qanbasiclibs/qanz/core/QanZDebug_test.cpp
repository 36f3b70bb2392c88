#include "qanbasiclibs/qanz/core/QanZDebug.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/DebugFolder.h"
#include "platform/Fatal.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Collects trace output; a null text is a flush request.
std::vector<std::string> g_Traced;
int g_FlushRequests = 0;

void CaptureTrace(const char* text)
{
    if (text)
        g_Traced.push_back(text);
    else
        ++g_FlushRequests;
}

class TraceCapture {
public:
    TraceCapture()
    {
        g_Traced.clear();
        g_FlushRequests = 0;
        QanZDebug::SetTraceCallback(CaptureTrace);
    }
    ~TraceCapture() { QanZDebug::SetTraceCallback(nullptr); }
};

// Assert log.

TEST(QanZDebugAssert, KeyFoldsTheFileNameButNotTheMessage)
{
    struct Case {
        const char* name;
        const char* fileA;
        const char* messageA;
        const char* fileB;
        const char* messageB;
        bool same;
    };
    const Case cases[] = {
        {"same position and message", "src/a.cpp", "m", "src/a.cpp", "m", true},
        {"file differs only in letter case", "src/Path.cpp", "m", "SRC/PATH.CPP", "m", true},
        {"message differs only in letter case", "a.cpp", "message", "a.cpp", "MESSAGE", false},
        {"different message", "a.cpp", "one", "a.cpp", "two", false},
        {"null and empty texts", nullptr, nullptr, "", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanZDebug::MakeAssertKey(c.fileA, 10, c.messageA) == QanZDebug::MakeAssertKey(c.fileB, 10, c.messageB),
                  c.same)
            << c.name;
    EXPECT_NE(QanZDebug::MakeAssertKey("a.cpp", 10, "m"), QanZDebug::MakeAssertKey("a.cpp", 11, "m"));
}

TEST(QanZDebugAssert, KeyHashesEachByteWithACyclingShift)
{
    // File "ab" → 'A' << 0 ^ 'B' << 1; message "x" → 'x' << 0 in the high word.
    const uint32_t file = 0x41u ^ (0x42u << 1);
    EXPECT_EQ(QanZDebug::MakeAssertKey("ab", 7, "x"), static_cast<uint64_t>(file ^ 7u) | (uint64_t{0x78} << 32));
    // Shifts run 0..24 and start again: the 26th byte is shifted by 0.
    const std::string twentySix(26, 'A');
    uint32_t h = 0;
    for (int i = 0; i < 26; ++i)
        h ^= 0x41u << (i % 25);
    EXPECT_EQ(QanZDebug::MakeAssertKey(twentySix.c_str(), 0, nullptr), static_cast<uint64_t>(h));
    // Bytes above 0x7f enter as negative values, sign-extended.
    EXPECT_EQ(QanZDebug::MakeAssertKey("\xe3", 0, nullptr), static_cast<uint64_t>(0xffffffe3u));
}

TEST(QanZDebugAssert, CountsReportsPerPosition)
{
    const char* file = "QanZDebugAssert/counts.cpp";
    int totalBefore = 0;
    const int32_t entriesBefore = QanZDebug::GetAssertCount(&totalBefore);

    QanZDebug::Assert(0, file, 10, "first", true, 0, nullptr, nullptr);
    QanZDebug::Assert(0, file, 10, "first", true, 0, nullptr, nullptr);
    QanZDebug::Assert(0, "QANZDEBUGASSERT/COUNTS.CPP", 10, "first", true, 0, nullptr, nullptr);
    QanZDebug::Assert(0, file, 10, "other", true, 0, nullptr, nullptr);
    QanZDebug::Assert(1, file, 10, "holds", true, 0, nullptr, nullptr);
    QanZDebug::Assert(0, file, 20, nullptr, true, 0x1234, nullptr, nullptr);

    EXPECT_EQ(QanZDebug::GetAssertCountOf(QanZDebug::MakeAssertKey(file, 10, "first")), 3);
    EXPECT_EQ(QanZDebug::GetAssertCountOf(QanZDebug::MakeAssertKey(file, 10, "other")), 1);
    EXPECT_EQ(QanZDebug::GetAssertCountOf(QanZDebug::MakeAssertKey(file, 10, "holds")), 0);
    EXPECT_EQ(QanZDebug::GetAssertCountOf(0x1234), 1);
    int total = 0;
    EXPECT_EQ(QanZDebug::GetAssertCount(&total), entriesBefore + 3);
    EXPECT_EQ(total, totalBefore + 5);
    EXPECT_EQ(QanZDebug::GetAssertCount(nullptr), entriesBefore + 3);
}

TEST(QanZDebugAssert, QuietReportsPrintNothing)
{
    TraceCapture capture;
    QanZDebug::Assert(0, "quiet.cpp", 1, "quiet", true, 0, "extra", "Fn");
    EXPECT_TRUE(g_Traced.empty());
}

TEST(QanZDebugAssert, LoudReportPrintsHeaderMessageAndExtraText)
{
    TraceCapture capture;
    QanZDebug::Assert(0, "loud.cpp", 12, "the message", false, 0, "the extra", "QanZThing::Do");
    QanZDebug::Assert(0, "loud.cpp", 13, nullptr, false, 0, nullptr, nullptr);
    QanZDebug::SetShowFunctionName(true);
    QanZDebug::Assert(0, "loud.cpp", 14, nullptr, false, 0, nullptr, "QanZThing::Do");
    QanZDebug::SetShowFunctionName(false);
    const std::vector<std::string> expected = {
        "loud.cpp(12) : Assert Failed.\n", "the message\n", "the extra\n",
        "loud.cpp(13) : Assert Failed.\n", "loud.cpp(14) : QanZThing::Do() : Assert Failed.\n",
    };
    EXPECT_EQ(g_Traced, expected);
}

TEST(QanZDebugAssert, NotifyTargetFlushesOnTheFirstReportOfAPosition)
{
    TraceCapture capture;
    int target = 0;
    QanZDebug::SetAssertNotify(&target);
    QanZDebug::Assert(0, "notify.cpp", 1, "n", false, 0, nullptr, nullptr);
    QanZDebug::Assert(0, "notify.cpp", 1, "n", false, 0, nullptr, nullptr);
    QanZDebug::Assert(0, "notify.cpp", 2, "n", true, 0, nullptr, nullptr);
    QanZDebug::SetAssertNotify(nullptr);
    QanZDebug::Assert(0, "notify.cpp", 3, "n", false, 0, nullptr, nullptr);
    EXPECT_EQ(g_FlushRequests, 1);
}

TEST(QanZDebugAssert, VerifyReportsOnlyNegativeResults)
{
    const char* file = "verify.cpp";
    for (int result : {0, 5, 32767})
        QanZDebug::Verify(result, file, 40, true);
    QanZDebug::Verify(-1, file, 41, true);
    QanZDebug::Verify(-10202, file, 42, true);
    EXPECT_EQ(QanZDebug::GetAssertCountOf(QanZDebug::MakeAssertKey(file, 40, "Verify Error Failed.(ret=0)")), 0);
    EXPECT_EQ(QanZDebug::GetAssertCountOf(QanZDebug::MakeAssertKey(file, 41, "Verify Error Failed.(ret=-1)")), 1);
    EXPECT_EQ(QanZDebug::GetAssertCountOf(QanZDebug::MakeAssertKey(file, 42, "Verify Error Failed.(ret=-10202)")), 1);

    TraceCapture capture;
    QanZDebug::Verify(-3, file, 43, false);
    const std::vector<std::string> expected = {"verify.cpp(43) : Assert Failed.\n", "Verify Error Failed.(ret=-3)\n"};
    EXPECT_EQ(g_Traced, expected);
}

// Line of the assert log for this file and line, or "".
std::string LogLineOf(const std::string& log, const std::string& fileAndLine)
{
    const size_t at = log.find("\r\n" + fileAndLine + " : ");
    if (at == std::string::npos)
        return "";
    const size_t end = log.find("\r\n", at + 2);
    return log.substr(at + 2, end - at - 2);
}

TEST(QanZDebugAssertLog, EntriesCountRepeatsAndKeepTheirFirstSerialNumber)
{
    QanZDebug::Assert(0, "log/first.cpp", 1, "alpha", true, 0, nullptr, nullptr);
    QanZDebug::Assert(0, "LOG/FIRST.CPP", 1, "alpha", true, 0, nullptr, nullptr);
    QanZDebug::Assert(0, "log/second.cpp", 2, nullptr, true, 0, nullptr, nullptr);
    QanZStringEx2 out;
    const int32_t entries = QanZDebug::GetAssertLog(out, "\r\n");
    EXPECT_EQ(entries, QanZDebug::GetAssertCount(nullptr));
    const std::string log = static_cast<const char*>(out);
    EXPECT_EQ(log.rfind("Source Pathname(LineNo) : [AssertCount] Assert Message\r\n", 0), 0u);
    std::smatch first, second;
    const std::string firstLine = LogLineOf(log, "log/first.cpp(1)");
    const std::string secondLine = LogLineOf(log, "log/second.cpp(2)");
    ASSERT_TRUE(std::regex_match(firstLine, first, std::regex("log/first\\.cpp\\(1\\) : Cnt=2 No=([0-9]+) alpha")))
        << firstLine;
    ASSERT_TRUE(std::regex_match(secondLine, second, std::regex("log/second\\.cpp\\(2\\) : Cnt=1 No=([0-9]+) ")))
        << secondLine;
    // The repeat took a serial number too.
    EXPECT_EQ(std::stoi(second[1]), std::stoi(first[1]) + 2);
    size_t lines = 0;
    for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 1))
        ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(entries) + 1);
}

TEST(QanZDebugAssertLog, LinesFollowAscendingKeys)
{
    for (uint64_t key : {0xF000000000000003ull, 0xF000000000000001ull, 0xF000000000000002ull})
        QanZDebug::Assert(0, "log/keys.cpp", static_cast<int>(key & 0xF), nullptr, true, key, nullptr, nullptr);
    QanZStringEx2 out;
    QanZDebug::GetAssertLog(out, "|");
    const std::string log = static_cast<const char*>(out);
    const size_t a = log.find("log/keys.cpp(1)");
    const size_t b = log.find("log/keys.cpp(2)");
    const size_t c = log.find("log/keys.cpp(3)");
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // Unsigned order: these keys sort after every computed one with a clear top bit.
    EXPECT_EQ(log.find('|', c), log.size() - 1);
}

// In a fresh process: an empty log, then the very first report numbered 0.
TEST(QanZDebugAssertLogDeathTest, FreshProcessStartsEmptyAndNumbersFromZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QanZStringEx2 out("stale");
            const int32_t none = QanZDebug::GetAssertLog(out, "\n");
            std::fprintf(stderr, "[empty %d '%s']\n", static_cast<int>(none), static_cast<const char*>(out));
            QanZDebug::Assert(0, "fresh.cpp", 3, "m", true, 1, nullptr, nullptr);
            QanZDebug::Assert(0, "fresh.cpp", 4, "m", true, 2, nullptr, nullptr);
            const int32_t two = QanZDebug::GetAssertLog(out, "\n");
            std::fprintf(stderr, "[%d]%s", static_cast<int>(two), static_cast<const char*>(out));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[empty 0 ''\\]\n\\[2\\]Source Pathname\\(LineNo\\) : \\[AssertCount\\] Assert Message\n"
        "fresh\\.cpp\\(3\\) : Cnt=1 No=0 m\nfresh\\.cpp\\(4\\) : Cnt=1 No=1 m\n");
}

TEST(QanZDebugTraceLog, RingKeepsTheLast65536TextsOldestFirst)
{
    constexpr int kWritten = 70000;
    for (int i = 0; i < kWritten; ++i)
        QanZDebug::TraceLog("ring %d\n", i);
    QanZStringEx2 out;
    EXPECT_EQ(QanZDebug::GetTraceLog(out), 65536);
    std::string expected;
    for (int i = kWritten - 65536; i < kWritten; ++i)
        expected += "ring " + std::to_string(i) + "\r\n";
    EXPECT_TRUE(static_cast<const char*>(out) == expected);
    EXPECT_EQ(out.GetLength(), static_cast<int32_t>(expected.size()));
}

TEST(QanZDebugTraceLog, TextsAreConcatenatedAsStored)
{
    // Fill the ring so that only this test's texts are in it.
    for (int i = 0; i < 65536; ++i)
        QanZDebug::TraceLog("%s", "");
    QanZDebug::TraceLog("no line end, ");
    QanZDebug::TraceLog("two\nlines\n");
    const std::string long_(50000, 'z');
    QanZDebug::TraceLog("%s\n", long_.c_str());
    QanZStringEx2 out;
    EXPECT_EQ(QanZDebug::GetTraceLog(out), 3);
    EXPECT_TRUE(static_cast<const char*>(out) == "no line end, two\r\nlines\r\n" + long_ + "\r\n");
}

TEST(QanZDebugTraceLogDeathTest, NeverWrittenRingGivesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QanZStringEx2 out("stale");
            const int32_t n = QanZDebug::GetTraceLog(out);
            std::fprintf(stderr, "[%d '%s']\n", static_cast<int>(n), static_cast<const char*>(out));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[0 ''\\]");
}

TEST(QanZDebugTrace, LongTextIsFormattedWhole)
{
    TraceCapture capture;
    const std::string big(100000, 'x');
    EXPECT_EQ(QanZDebug::TracePrintf("[%s]%d", big.c_str(), 7), 0);
    ASSERT_EQ(g_Traced.size(), 1u);
    EXPECT_EQ(g_Traced[0], "[" + big + "]7");
}

// Debug file.

class QanZDebugFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Folder = fs::temp_directory_path() / ("qan_debugfile_" + std::to_string(::getpid()));
        fs::remove_all(m_Folder);
        platform::setDebugFolder(m_Folder.c_str());
        QanZDebug::CloseDebugFile();
        const int number = 7;
        QanZDebug::SetDebugFileNumber(&number);
        QanZDebug::SetRepeatFold(true);
    }
    void TearDown() override
    {
        QanZDebug::DeleteDebugFile();
        const int number = 0;
        QanZDebug::SetDebugFileNumber(&number);
        QanZDebug::SetRepeatFold(true);
        platform::setDebugFolder(nullptr);
        fs::remove_all(m_Folder);
    }
    std::string Contents()
    {
        QanZDebug::Flush();
        return ReadFile(QanZDebug::GetDebugFilePath(nullptr));
    }

    fs::path m_Folder;
};

const char kStamp[] = "\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} ---\n";

TEST_F(QanZDebugFile, OpensInTheDebugFolderWithAHeader)
{
    QanZDebug::TracePrintf("hello %d\n", 1);
    int size = 0;
    const std::string path = QanZDebug::GetDebugFilePath(&size);
    EXPECT_EQ(size, 512);
    EXPECT_EQ(path, (m_Folder / "QanZDebugLog7.txt").string());
    EXPECT_TRUE(std::regex_match(Contents(), std::regex(std::string("--- Open Debug File ") + kStamp + "hello 1\n")));
}

TEST_F(QanZDebugFile, FoldsRepeatedLines)
{
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        const char* body;
    };
    const Case cases[] = {
        {"three repeats then another line", {"A\n", "A\n", "A\n", "B\n"}, "A\n..(x3)\nB\n"},
        {"no repeat", {"A\n", "B\n", "A\n"}, "A\nB\nA\n"},
        {"two repeats, then two of another", {"A\n", "A\n", "B\n", "B\n", "C\n"}, "A\n.(x2)\nB\n.(x2)\nC\n"},
        {"empty texts are dropped", {"A\n", "", "A\n", "B\n"}, "A\n.(x2)\nB\n"},
    };
    for (const Case& c : cases) {
        for (const char* line : c.lines)
            QanZDebug::TracePrintf("%s", line);
        EXPECT_TRUE(std::regex_match(Contents(), std::regex(std::string("--- Open Debug File ") + kStamp +
                                                            std::regex_replace(c.body, std::regex("[.()]"), "\\$&"))))
            << c.name;
        QanZDebug::DeleteDebugFile();
    }
}

TEST_F(QanZDebugFile, FoldingOffWritesEveryLine)
{
    QanZDebug::TracePrintf("A\n");
    QanZDebug::TracePrintf("A\n");
    QanZDebug::SetRepeatFold(false);
    QanZDebug::TracePrintf("A\n");
    QanZDebug::TracePrintf("A\n");
    QanZDebug::SetRepeatFold(true);
    QanZDebug::TracePrintf("A\n");
    // The owed marker goes before the first unfolded line, not after a later one.
    EXPECT_TRUE(std::regex_match(Contents(), std::regex(std::string("--- Open Debug File ") + kStamp +
                                                        "A\n\\.\\(x2\\)\nA\nA\nA\n")));
}

TEST_F(QanZDebugFile, CloseWritesAClosingLineAndTheNextWriteReopens)
{
    QanZDebug::TracePrintf("A\n");
    QanZDebug::TracePrintf("A\n");
    QanZDebug::CloseDebugFile();
    QanZDebug::CloseDebugFile();  // already closed: nothing more
    QanZDebug::TracePrintf("A\n");
    const std::string open = std::string("--- Open Debug File ") + kStamp;
    const std::string close = std::string("--- Close Debug File ") + kStamp;
    EXPECT_TRUE(std::regex_match(Contents(), std::regex(open + "A\n\\.\\(x2\\)\n" + close + open + "A\n")));
}

TEST_F(QanZDebugFile, DeleteRemovesTheFile)
{
    QanZDebug::TracePrintf("gone\n");
    const std::string path = QanZDebug::GetDebugFilePath(nullptr);
    QanZDebug::Flush();
    EXPECT_TRUE(fs::exists(path));
    QanZDebug::DeleteDebugFile();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(QanZDebugFile, FailedOpenDropsTheTextAndTheNextWriteRetries)
{
    // The previous path's folder is gone and the new folder cannot be made.
    QanZDebug::TracePrintf("before\n");
    QanZDebug::CloseDebugFile();
    fs::remove_all(m_Folder);
    const fs::path blocker = m_Folder.string() + "_blocker";
    std::ofstream(blocker.string()) << "x";
    platform::setDebugFolder((blocker / "sub").c_str());
    QanZDebug::TracePrintf("lost\n");
    platform::setDebugFolder(m_Folder.c_str());
    QanZDebug::TracePrintf("kept\n");
    fs::remove(blocker);
    const std::string text = Contents();
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_TRUE(std::regex_match(text, std::regex(std::string("--- Open Debug File ") + kStamp + "kept\n")));
}

TEST_F(QanZDebugFile, TooLongPathKeepsThePreviousOne)
{
    QanZDebug::TracePrintf("first\n");
    const std::string path = QanZDebug::GetDebugFilePath(nullptr);
    QanZDebug::CloseDebugFile();
    const fs::path deep = m_Folder / std::string(200, 'd') / std::string(200, 'e') / std::string(200, 'f');
    platform::setDebugFolder(deep.c_str());
    QanZDebug::TracePrintf("second\n");
    EXPECT_EQ(std::string(QanZDebug::GetDebugFilePath(nullptr)), path);
    platform::setDebugFolder(m_Folder.c_str());
    EXPECT_NE(Contents().find("second\n"), std::string::npos);
}

TEST(QanZDebugDump, RectListItemsAreNumberedFromOne)
{
    QanZRectList list;
    QanZString out("stale");
    QanZDebug::DumpRectList(out, list);
    EXPECT_STREQ(out.GetText(), "");
    list.InsBottom(QanZRectList::NewElement(QanZRect(0, 0, 10, 20)));
    list.InsBottom(QanZRectList::NewElement(QanZRect(-5, 3, 7, 9)));
    QanZDebug::DumpRectList(out, list);
    EXPECT_STREQ(out.GetText(), "1: (0,0)-(10,20), 2: (-5,3)-(7,9)");
}

// Break points, hooks and time recorders.

int g_BreakResult = 0;
std::string g_BreakSeen;

int CaptureBreakPoint(const char* where, int offset, va_list args)
{
    g_BreakSeen = std::string(where) + "+" + std::to_string(offset) + ":" + std::to_string(va_arg(args, int));
    return g_BreakResult;
}

TEST(QanZDebugBreakPoint, WithoutCallbackPrintsTheOffsetInDecimal)
{
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(QanZDebug::BreakPoint("QanZThing::Do", 255), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "QanZDebug::BreakPoint() : break at QanZThing::Do+255\n");
}

TEST(QanZDebugBreakPoint, CallbackReceivesEveryArgument)
{
    QanZDebug::SetBreakPointCallback(CaptureBreakPoint);
    g_BreakResult = 42;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(QanZDebug::BreakPoint("here", 3, 99), 42);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_BreakSeen, "here+3:99");
    QanZDebug::SetBreakPointCallback(nullptr);
}

struct Marks {
    int created = 0;
    int deleted = 0;
    int hooksDeleted = 0;
    int64_t sum = 0;
    std::string label;
    int flag = -1;
    int value = -1;
};
Marks g_Marks;

class CountingRecord : public QanZDebugTimeRecord {
public:
    ~CountingRecord() override { ++g_Marks.deleted; }
    void Mark(int64_t a, int64_t b, int64_t c) override { g_Marks.sum += a + b + c; }
};

class CountingHook : public QanZDebug {
public:
    ~CountingHook() override { ++g_Marks.hooksDeleted; }
    int64_t OnDebugCall(void* argument) override { return *static_cast<int64_t*>(argument) * 2; }
    QanZDebugTimeRecord* CreateTimeRecord(const char* label, uint8_t flag, int32_t value) override
    {
        ++g_Marks.created;
        g_Marks.label = label;
        g_Marks.flag = flag;
        g_Marks.value = value;
        return new CountingRecord;
    }
};

TEST(QanZDebugHook, NoHookByDefault)
{
    EXPECT_EQ(QanZDebug::GetDebugHook(), nullptr);
    int64_t argument = 5;
    EXPECT_EQ(QanZDebug::CallDebugHook(&argument), 0);
    EXPECT_EQ(QanZDebug::CreateTimeRecord("x", 0, 0), nullptr);
    QanZDebugTimeRecoder recorder("QanZMemVirtual::ReadBlock() [Total]", 0, 10);
    EXPECT_EQ(recorder.m_Record, nullptr);
    recorder.Mark(1, 2, 3);
    QanZDebugTimeRecoder empty;
    EXPECT_EQ(empty.m_Record, nullptr);
}

TEST(QanZDebugHook, ReplacingDeletesTheOwnedHookOnce)
{
    g_Marks = Marks{};
    QanZDebug::SetDebugHook(new CountingHook);
    QanZDebug::SetDebugHook(new CountingHook);
    EXPECT_EQ(g_Marks.hooksDeleted, 1);
    int64_t argument = 21;
    EXPECT_EQ(QanZDebug::CallDebugHook(&argument), 42);
    {
        QanZDebugTimeRecoder recorder("QanE::Write() [Prepare]", 0x1ff, 10);
        EXPECT_NE(recorder.m_Record, nullptr);
        recorder.Mark(1, 2, 3);
        EXPECT_EQ(g_Marks.deleted, 0);
    }
    EXPECT_EQ(g_Marks.created, 1);
    EXPECT_EQ(g_Marks.deleted, 1);
    EXPECT_EQ(g_Marks.sum, 6);
    EXPECT_EQ(g_Marks.label, "QanE::Write() [Prepare]");
    EXPECT_EQ(g_Marks.flag, 0xff);  // low byte of the flag
    EXPECT_EQ(g_Marks.value, 10);
    QanZDebug::SetDebugHook(nullptr);
    EXPECT_EQ(g_Marks.hooksDeleted, 2);
    EXPECT_EQ(QanZDebug::GetDebugHook(), nullptr);
    QanZDebug::SetDebugHook(nullptr);
    EXPECT_EQ(g_Marks.hooksDeleted, 2);
}

// Memory-destruction reports end the process; the fatal handler of the dying
// process names the message that reached the assert log.
const char kDestroyedFile[] = "destroyed.cpp";
constexpr int kDestroyedLine = 77;

void NameDestroyedMessage(const char*)
{
    const char* likely = "メモリ破壊を検出しました(デストラクト後に参照された可能性が大きいと思われます)";
    const char* maybe = "メモリ破壊を検出しました(デストラクト後の参照かもしれません)";
    if (QanZDebug::GetAssertCountOf(QanZDebug::MakeAssertKey(kDestroyedFile, kDestroyedLine, likely)) == 1)
        std::fputs("[after destruction]\n", stderr);
    if (QanZDebug::GetAssertCountOf(QanZDebug::MakeAssertKey(kDestroyedFile, kDestroyedLine, maybe)) == 1)
        std::fputs("[maybe after destruction]\n", stderr);
}

TEST(QanZDebugDeathTest, MemoryDestroyedChoosesItsMessageByTheExactMarker)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        uint32_t marker;
        const char* expected;
    };
    const Case cases[] = {
        {0xABCDEF01u, "\\[after destruction\\]"},
        {0xABCDEF00u, "\\[maybe after destruction\\]"},
        {0u, "\\[maybe after destruction\\]"},
    };
    for (const Case& c : cases) {
        const int marker = static_cast<int>(c.marker);
        EXPECT_DEATH(
            {
                platform::setFatalHandler(NameDestroyedMessage);
                QanZDebug::ReportMemoryDestroyed(&marker, &marker, kDestroyedFile, kDestroyedLine);
            },
            c.expected);
    }
    EXPECT_DEATH(QanZDebug::Halt(nullptr, "halt.cpp", 5), "QanZDebug::Halt\\(\\) : .*halt\\.cpp\\(5\\)");
}

TEST(QanZDebugDeathTest, FaultTriggersEndTheProcessWithTheirSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QanZDebug::RaiseAccessViolation(), ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(QanZDebug::RaiseDivideByZero(), ::testing::KilledBySignal(SIGFPE), "");
}

} // namespace
