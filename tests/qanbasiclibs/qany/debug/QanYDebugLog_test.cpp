#include "qanbasiclibs/qany/debug/QanYDebugLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Fatal.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/qandebuglogXXXXXX";
        m_Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(m_Path); }
    std::string File(const char* name) const { return m_Path + "/" + name; }
    // The file's path specification, kept alive with the folder.
    const QanYPathSpecA* Spec(const char* name)
    {
        m_Specs.push_back(std::make_unique<QanYPathSpecA>());
        m_Specs.back()->SetPath(File(name).c_str());
        return m_Specs.back().get();
    }
    // Names of the folder's entries.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_Path))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string m_Path;
    std::vector<std::unique_ptr<QanYPathSpecA>> m_Specs;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// The error log with the time column and the date line made constant, without the
// assert and trace sections of the process's logs.
std::string Normalised(const std::string& text)
{
    std::string t = text.substr(0, text.find("QanYDebugLog::WriteZDebugLog() : QanZ Level"));
    t = std::regex_replace(t, std::regex(R"((^|\n) *\d+\.\d{6} ([0-9a-f]{8}) )"), "$1T $2 ");
    return std::regex_replace(t, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"), "DATE");
}

std::string Hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

std::string Str(const QanZStringEx2& s)
{
    return static_cast<const char*>(s);
}

const std::string kHeader = "TIME          TID     Message \"FileName\"+LineNo\r\n";

// The lines of one record as the error log shows it, after normalising.
std::string Line(uint32_t tid, const std::string& rest)
{
    return "T " + Hex(tid) + " " + rest + "\r\n";
}

std::string SectionTitle(const char* kind, uint32_t tid)
{
    const bool main = tid == QanZSemaphoreX::GetMainThreadIdOfSystem();
    return std::string(kind) + " (ThreadID=" + Hex(tid) + (main ? "[MainThread]" : "[SubThread]") + ") ...\r\n";
}

// ---------------------------------------------------------------------------
// Ring and records

TEST(QanYDebugLog, RecordsNothingBeforeSetup)
{
    QanYDebugLog log;
    log.CallLog("x", nullptr, nullptr, 0, 0);
    log.CallLogAt("y", __FILE__, __LINE__);
    log.CallLogF("%d", 3);
    EXPECT_EQ(0, log.m_NextIndex);
    EXPECT_EQ(0, log.m_Ring.GetCount());
}

TEST(QanYDebugLog, RingKeepsTheLastRecordsAndTheErrorLogListsThemOldestFirst)
{
    TempDir dir;
    QanYDebugLog log;
    log.Setup(3, dir.Spec("error.log"), "Title");
    const uint32_t a = QanZSemaphoreX::GetMainThreadIdOfSystem();
    const uint32_t b = 0x2222;
    log.AddRecord(a, "r1", nullptr, nullptr, 0, 0);
    log.AddRecord(a, "r2", nullptr, nullptr, 0, 0);
    log.AddRecord(a, "r3", nullptr, "src\\dir/file.cpp", 10, QanYDebugLogElement::kEnter);
    log.AddRecord(b, "r4", "+more", "x:y.cpp", 0, QanYDebugLogElement::kEnterTop);
    log.AddRecord(a, "r5", nullptr, nullptr, 0, 0);
    EXPECT_EQ(2, log.m_NextIndex);
    EXPECT_EQ("r4+more", Str(log.m_Ring.m_Data[0].m_Message));
    EXPECT_EQ("r5", Str(log.m_Ring.m_Data[1].m_Message));
    EXPECT_EQ("r3", Str(log.m_Ring.m_Data[2].m_Message));
    EXPECT_EQ("src\\dir/file.cpp", Str(log.m_Ring.m_Data[2].m_File));
    EXPECT_EQ("", Str(log.m_Ring.m_Data[1].m_File));

    ASSERT_EQ(0, log.WriteErrorLog());
    const std::string expected = "Title\r\nDATE\r\nError Log (All Threads) ...\r\n" + kHeader +
                                 Line(a, "{ r3\"file.cpp\"+10") + Line(b, "{ r4+more\"y.cpp\"") + Line(a, "  r5") +
                                 SectionTitle("Error Log", a) + kHeader + Line(a, "{ r3\"file.cpp\"+10") +
                                 Line(a, "  r5") + SectionTitle("Error Log", b) + kHeader +
                                 Line(b, "{ r4+more\"y.cpp\"") + SectionTitle("Shrink Error Log", a) + kHeader +
                                 Line(a, "{ r3\"file.cpp\"+10") + Line(a, "  r5") +
                                 SectionTitle("Shrink Error Log", b) + kHeader + Line(b, "{ r4+more\"y.cpp\"");
    EXPECT_EQ(expected, Normalised(ReadAll(dir.File("error.log"))));
}

TEST(QanYDebugLog, ShrinkSectionsKeepTheLinesLeadingToTheEnd)
{
    struct Step {
        int32_t kind;
        const char* message;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> all;    // the thread's section
        std::vector<std::string> shrink; // its shrink section
    };
    const Case cases[] = {
        {"still inside A", {{1, "A"}, {1, "B"}, {-1, "B"}, {0, "C"}}, {"{ A", "  { B", "  } B", "  C"},
         {"{ A", "  { B", "  } B", "  C"}},
        {"back at the top", {{1, "A"}, {1, "B"}, {0, "X"}, {-1, "B"}, {-1, "A"}},
         {"{ A", "  { B", "    X", "  } B", "} A"}, {"{ A", "} A"}},
        {"a leave at depth 0 restarts at 0", {{-1, "L"}, {0, "P"}}, {"} L", "P"}, {"} L", "P"}},
        {"a top-level enter sets depth 2", {{1, "A"}, {1, "B"}, {2, "T"}, {0, "P"}}, {"{ A", "  { B", "{ T", "  P"},
         {"{ A", "  { B", "{ T", "  P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        QanYDebugLog log;
        log.Setup(16, dir.Spec("e.log"), nullptr);
        const uint32_t t = 0xabc;
        for (const Step& s : c.steps)
            log.AddRecord(t, s.message, nullptr, nullptr, 0, s.kind);
        ASSERT_EQ(0, log.WriteErrorLog());
        std::string all;
        for (const std::string& l : c.all)
            all += Line(t, l);
        std::string shrink;
        for (const std::string& l : c.shrink)
            shrink += Line(t, l);
        const std::string expected = std::string(QanYDebugLog::kFatalTitle) + "\r\nDATE\r\nError Log (All Threads) ...\r\n" +
                                     kHeader + all + SectionTitle("Error Log", t) + kHeader + all +
                                     SectionTitle("Shrink Error Log", t) + kHeader + shrink;
        EXPECT_EQ(expected, Normalised(ReadAll(dir.File("e.log"))));
    }
}

TEST(QanYDebugLog, FormatRecordLineDepthsAndTime)
{
    // enter A, enter B, plain X, leave B, leave A, leave again: depth never below 0.
    QanYDebugLogElement e;
    QanZStringEx2 out;
    int32_t depth = 0;
    const struct {
        int32_t kind;
        const char* name;
        int32_t lineDepth;
        const char* tail;
    } steps[] = {{1, "A", 0, "{ A"},  {1, "B", 2, "  { B"}, {0, "X", 4, "    X"},
                 {-1, "B", 2, "  } B"}, {-1, "A", 0, "} A"},  {-1, "A", -2, "} A"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.tail);
        int32_t lineDepth = 99;
        e.Set(1, 0xab, s.name, nullptr, nullptr, 0, s.kind);
        QanYDebugLog::FormatRecord(e, out, nullptr, &depth, &lineDepth);
        const std::string line = Str(out);
        EXPECT_EQ(s.lineDepth, lineDepth);
        EXPECT_EQ(s.tail, line.substr(line.find("000000ab ") + 9));
    }

    // Seconds and microseconds since the start stamp, from the counter frequency.
    const int64_t start = 1000;
    e.Set(start + 3 * 1000000000LL + 4567000, 0x1, "m", nullptr, "a/b.cpp", 7, 0);
    depth = 0;
    QanYDebugLog::FormatRecord(e, out, &start, &depth, nullptr);
    EXPECT_EQ("    3.004567 00000001 m\"b.cpp\"+7", Str(out));
}

TEST(QanYDebugLog, MoreThan128ThreadsShareTheLastTableEntry)
{
    TempDir dir;
    QanYDebugLog log;
    log.Setup(200, dir.Spec("e.log"), "T");
    for (uint32_t t = 1; t <= 130; ++t)
        log.AddRecord(t, "m", nullptr, nullptr, 0, 0);
    ASSERT_EQ(0, log.WriteErrorLog());
    const std::string text = ReadAll(dir.File("e.log"));
    size_t sections = 0;
    for (size_t p = text.find("\nError Log (ThreadID="); p != std::string::npos;
         p = text.find("\nError Log (ThreadID=", p + 1))
        ++sections;
    EXPECT_EQ(128u, sections);
    EXPECT_NE(std::string::npos, text.find("Error Log (ThreadID=" + Hex(130) + "[SubThread])"));
    EXPECT_EQ(std::string::npos, text.find("Error Log (ThreadID=" + Hex(128) + "[SubThread])"));
    // Every record is in the all-threads section.
    const std::string all = text.substr(0, text.find("\nError Log (ThreadID=") + 1);
    size_t records = 0;
    for (size_t p = all.find(" m\r\n"); p != std::string::npos; p = all.find(" m\r\n", p + 1))
        ++records;
    EXPECT_EQ(130u, records);
}

TEST(QanYDebugLog, EmptyRingWithAPathGivesTheHeadAlone)
{
    TempDir dir;
    QanYDebugLog log;
    log.Setup(4, dir.Spec("e.log"), "Title");
    ASSERT_EQ(0, log.WriteErrorLog());
    EXPECT_EQ("Title\r\nDATE\r\nError Log (All Threads) ...\r\n" + kHeader, Normalised(ReadAll(dir.File("e.log"))));
}

TEST(QanYDebugLog, SetupWithoutCountDisablesAndKeepsTheTitle)
{
    QanYDebugLog log;
    QanYPathSpecA x;
    x.SetPath("/tmp/x");
    log.Setup(100, &x, "one");
    EXPECT_TRUE(log.m_Enabled);
    EXPECT_EQ(100, log.m_Ring.GetCount());
    log.Setup(0, &x, "two");
    EXPECT_FALSE(log.m_Enabled);
    EXPECT_FALSE(log.m_ErrorLogPath.IsSet());
    EXPECT_EQ(0, log.m_Ring.GetCount());
    EXPECT_TRUE(log.m_Title == "two");
    EXPECT_EQ(-1, log.WriteErrorLog());
    log.CallLog("dropped", nullptr, nullptr, 0, 0);
    EXPECT_EQ(0, log.m_NextIndex);
}

TEST(QanYDebugLog, CallLogFFormatsAndCutsLongTexts)
{
    QanYDebugLog log;
    log.Setup(2, nullptr, nullptr);
    log.CallLogF("%s=%d", "n", 42);
    EXPECT_EQ("n=42", Str(log.m_Ring.m_Data[0].m_Message));
    EXPECT_EQ("", Str(log.m_Ring.m_Data[0].m_File));
    EXPECT_EQ(0, log.m_Ring.m_Data[0].GetLine());
    const std::string longText(200000, 'x');
    log.CallLogF("%s", longText.c_str());
    EXPECT_EQ(102399, log.m_Ring.m_Data[1].m_Message.GetLength());
}

TEST(QanYDebugLog, FileModeWritesOneLinePerRecord)
{
    TempDir dir;
    QanYDebugLog log;
    log.Setup(4, dir.Spec("call.log"), nullptr);
    log.SetFileMode(true);
    log.AddRecord(0x1234, "enter", "-two", "f.cpp", 12, 1);
    log.AddRecord(0x1234, "plain", nullptr, nullptr, 0, 0);
    EXPECT_EQ(0, log.m_NextIndex) << "nothing in the ring";
    // Flushed after each record: readable while the file is open.
    const std::string text = std::regex_replace(ReadAll(dir.File("call.log")),
                                                std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"), "DATE");
    EXPECT_EQ("DATE\r\nCall log...\r\n  0x1234\tenter\t-two\tf.cpp\t12\t1\r\n  0x1234\tplain\t\t*\t0\t0\r\n", text);
}

TEST(QanYDebugLog, FileModeFallsBackToTheRingWhenTheFileCannotBeMade)
{
    TempDir dir;
    QanYDebugLog log;
    log.Setup(4, dir.Spec("no/such/call.log"), nullptr);
    log.SetFileMode(true);
    log.CallLog("a", nullptr, nullptr, 0, 0);
    EXPECT_FALSE(log.m_FileMode);
    log.CallLog("b", nullptr, nullptr, 0, 0);
    EXPECT_EQ(2, log.m_NextIndex);
    EXPECT_EQ("a", Str(log.m_Ring.m_Data[0].m_Message));
}

TEST(QanYDebugLog, ConcurrentWritersAndADump)
{
    TempDir dir;
    QanYDebugLog log;
    log.Setup(64, dir.Spec("e.log"), "T");
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&log, &go, t] {
            while (!go)
                platform::yieldThread();
            for (int i = 0; i < 2000; ++i)
                log.CallLog("w", i % 2 ? "odd" : "even", __FILE__, t, i % 3 - 1);
        });
    }
    go = true;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(0, log.WriteErrorLog());
    for (auto& w : writers)
        w.join();
    ASSERT_EQ(0, log.WriteErrorLog());
    const std::string text = ReadAll(dir.File("e.log"));
    size_t records = 0;
    for (size_t p = text.find("\"QanYDebugLog_test.cpp\""); p != std::string::npos;
         p = text.find("\"QanYDebugLog_test.cpp\"", p + 1))
        ++records;
    // The ring three times over (all, per thread, and the shrink sections' share).
    EXPECT_GE(records, 128u);
}

// ---------------------------------------------------------------------------
// Faults

TEST(QanYDebugLog, RecordExceptionKeepsTheFirstFaultAndFreezesTheRing)
{
    TempDir dir;
    QanYDebugLog log;
    log.Setup(8, dir.Spec("e.log"), "T");
    log.CallLog("before", nullptr, nullptr, 0, 0);
    platform::FaultInfo info;
    info.code = 11;
    info.flags = 1;
    info.address = 0x12345678deadbeefULL;
    info.rax = 0x1;
    info.rbx = 0xffffffff00000002ULL;
    info.rip = 0xabcdef;
    info.eflags = 0x246;

    log.SetExceptionCapture(false);
    EXPECT_EQ(0, log.RecordException(&info));
    log.SetExceptionCapture(true);
    EXPECT_EQ(1, log.RecordException(&info));
    EXPECT_TRUE(log.m_ExceptionRecorded);
    EXPECT_FALSE(log.m_Enabled);
    EXPECT_EQ(0, log.RecordException(&info)) << "only the first fault";
    log.CallLog("after", nullptr, nullptr, 0, 0);
    EXPECT_EQ(1, log.m_NextIndex);

    const std::string fault = "ExceptionCode=0000000b ExceptionFlags=00000001 ExceptionAddress=deadbeef "
                              "RAX=               1 RBX=               2 RCX=               0 "
                              "RDX=               0 RSI=               0 RDI=               0 "
                              "RBP=               0 RSP=               0 RIP=          abcdef EFLAGS=00000246";
    EXPECT_EQ(fault, std::string(log.m_Fault.text));
    ASSERT_EQ(0, log.WriteErrorLog());
    const std::string text = ReadAll(dir.File("e.log"));
    const size_t before = text.find(" before\r\n");
    const size_t recorded = text.find(fault + "\"QanYDebugLog.cpp\"+");
    ASSERT_NE(std::string::npos, before);
    ASSERT_NE(std::string::npos, recorded);
    EXPECT_LT(before, recorded) << "the fault is the newest record";
    EXPECT_EQ(std::string::npos, text.find(" after"));
}

TEST(QanYDebugLogDeathTest, AnInstalledFilterLetsTheFaultEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QanYDebugLog& log = QanYDebugLog::GetInstance();
            log.Setup(4, nullptr, nullptr);
            if (!QanYDebugLog::InstallFaultHandler())
                std::_Exit(3);
            // Not null itself, so that the sanitizers' null check lets the fault happen.
            volatile uintptr_t address = 16;
            *reinterpret_cast<volatile int*>(address) = 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
}

TEST(QanYDebugLogDeathTest, ForcedStopsKeepTheTextAndEndWithTheirFault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QanYDebugLog::ForceAccessViolation("hung at x.cpp+3"), testing::KilledBySignal(SIGSEGV),
                "hung at x\\.cpp\\+3");
    EXPECT_EXIT(QanYDebugLog::ForceDivideByZero("no parameters"), testing::KilledBySignal(SIGFPE), "no parameters");
}

// ---------------------------------------------------------------------------
// Files

TEST(QanYDebugLog, SaveToFileReplacesTheWholeFile)
{
    TempDir dir;
    const std::string p = dir.File("profile.icc");
    const QanYPathSpecA* spec = dir.Spec("profile.icc");
    std::ofstream(p) << std::string(100, 'x');
    EXPECT_FALSE(QanYDebugLog::SaveToFile(*spec, nullptr, 10));
    EXPECT_FALSE(QanYDebugLog::SaveToFile(*spec, "abc", 0));
    EXPECT_FALSE(QanYDebugLog::SaveToFile(*spec, "abc", -1));
    EXPECT_EQ(100u, ReadAll(p).size());
    EXPECT_FALSE(QanYDebugLog::SaveToFile(*dir.Spec("new.icc"), nullptr, 3));
    EXPECT_FALSE(Exists(dir.File("new.icc"))) << "no file for nothing";
    // No stale tail of the longer old contents.
    ASSERT_TRUE(QanYDebugLog::SaveToFile(*spec, "0123456789", 10));
    EXPECT_EQ("0123456789", ReadAll(p));
    EXPECT_FALSE(QanYDebugLog::SaveToFile(*dir.Spec("no/such"), "a", 1));
    EXPECT_EQ(std::vector<std::string>{"profile.icc"}, dir.Entries()) << "no temporary file left";
}

TEST(QanYDebugLog, WriteZDebugLogTouchesNoFileWithoutEntries)
{
    int32_t total = 0;
    if (QanZDebug::GetAssertCount(&total) != 0)
        GTEST_SKIP() << "the process's assert log is not empty";
    TempDir dir;
    EXPECT_EQ(1, QanYDebugLog::WriteZDebugLog(*dir.Spec("z.log")));
    EXPECT_FALSE(Exists(dir.File("z.log")));
}

TEST(QanYDebugLog, WriteZDebugLogWritesTheAssertAndTraceSections)
{
    TempDir dir;
    QanZDebug::Assert(0, "src/zlog.cpp", 321, "zlog message", true, 0, nullptr, "ZLog::Test");
    QanZDebug::TraceLog("trace %d\n", 7);
    EXPECT_EQ(-1, QanYDebugLog::WriteZDebugLog(QanYPathSpecA()));
    EXPECT_EQ(-1, QanYDebugLog::WriteZDebugLog(*dir.Spec("no/such/z.log")));
    ASSERT_EQ(0, QanYDebugLog::WriteZDebugLog(*dir.Spec("z.log")));
    const std::string text = ReadAll(dir.File("z.log"));
    const std::string assertHead = "QanYDebugLog::WriteZDebugLog() : QanZ Level Assert Log ...\r\n"
                                   "Source Pathname(LineNo) : [AssertCount] Assert Message\r\n";
    EXPECT_EQ(0u, text.find(assertHead));
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\r\nsrc/zlog\.cpp\(321\) : Cnt=\d+ No=\d+ zlog message\r\n)")));
    const size_t trace = text.find("QanYDebugLog::WriteZDebugLog() : QanZ Level Trace Log ...\r\n");
    ASSERT_NE(std::string::npos, trace);
    EXPECT_NE(std::string::npos, text.find("trace 7\r\n", trace));

    // The error log ends with the same two sections.
    QanYDebugLog log;
    log.Setup(2, dir.Spec("e.log"), "T");
    ASSERT_EQ(0, log.WriteErrorLog());
    const std::string errorLog = ReadAll(dir.File("e.log"));
    const size_t sections = errorLog.find(assertHead);
    ASSERT_NE(std::string::npos, sections);
    EXPECT_EQ(text, errorLog.substr(sections));
}

TEST(QanYDebugLog, CriticalTimeOutIsAPlainSettingAndOffAtStart)
{
    QanYDebugLog log;
    EXPECT_EQ(0, log.GetCriticalTimeOut());
    EXPECT_FALSE(log.GetUserBreakChord());
    EXPECT_EQ(0, log.SetCriticalTimeOut(2000));
    EXPECT_EQ(2000, log.GetCriticalTimeOut());
    EXPECT_EQ(0, log.SetCriticalTimeOut(-5));
    EXPECT_EQ(-5, log.GetCriticalTimeOut());
}

// ---------------------------------------------------------------------------
// Fatal exit

// Called by the dying process once the error log is written: tells on stderr
// what the log holds, for the parent to match.
void ReportErrorLog(const char* text, void* path)
{
    const std::string log = ReadAll(*static_cast<const std::string*>(path));
    const size_t lastWords = log.find(" last words\"QanYDebugLog_test.cpp\"+1\r\n");
    std::fprintf(stderr, "callback:%s|first line:%s|last words:%s", text, log.substr(0, log.find("\r\n")).c_str(),
                 lastWords == std::string::npos ? "missing" : "found");
    std::fflush(stderr);
    // The process ends without unwinding: its temporary folder goes here.
    std::filesystem::remove_all(std::filesystem::path(*static_cast<const std::string*>(path)).parent_path());
}

TEST(QanYDebugLogDeathTest, FatalExitWritesTheErrorLogAndEndsWith255)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* title;
        const char* expected;
    };
    const Case cases[] = {
        {"own title", "Engine stopped", "callback:Engine stopped\\|first line:Engine stopped\\|last words:found"},
        {"built-in text", nullptr,
         "callback:回復不可能なエラーが発生しました。プログラムを終了します。\n"
         "ご迷惑をおかけして申し訳ありません。\\|first line:回復不可能なエラーが発生しました。"
         "プログラムを終了します。ご迷惑をおかけして申し訳ありません。\\|last words:found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                TempDir dir;
                static std::string path;
                path = dir.File("fatal.log");
                QanYDebugLog& log = QanYDebugLog::GetInstance();
                log.Setup(8, dir.Spec("fatal.log"), c.title);
                log.CallLog("last words", nullptr, __FILE__, 1, 0);
                log.SetFatalCallback(ReportErrorLog, &path);
                log.FatalExit();
            },
            testing::ExitedWithCode(255), c.expected);
    }
}

int32_t PrintBox(const char* text, int32_t style)
{
    std::fprintf(stderr, "box(%x):%s\n", static_cast<unsigned>(style), text);
    std::fflush(stderr);
    return platform::kMessageBoxResultOk;
}

void PrintOpen(const char* path)
{
    std::fprintf(stderr, "open:%s\n", std::strrchr(path, '/') + 1);
    std::fflush(stderr);
    // The dying process's temporary folder.
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(QanYDebugLogDeathTest, FatalExitShowsTheLogOrABoxWhenNotQuiet)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without a viewer the creator thread shows the error box.
    EXPECT_EXIT(
        {
            platform::setMessageBoxHandler(PrintBox);
            QanYDebugLog& log = QanYDebugLog::GetInstance();
            log.Setup(4, nullptr, "Boxed");
            log.SetQuiet(false);
            log.SetFatalCallback([](const char*, void*) { std::fprintf(stderr, "callback\n"); }, nullptr);
            log.FatalExit();
        },
        testing::ExitedWithCode(255), "box\\(10\\):Boxed\n$");
    // A viewer takes the written error log; no box then.
    EXPECT_EXIT(
        {
            platform::setMessageBoxHandler(PrintBox);
            platform::setOpenFileHandler(PrintOpen);
            static TempDir dir;
            QanYDebugLog& log = QanYDebugLog::GetInstance();
            log.Setup(4, dir.Spec("viewed.log"), "Viewed");
            log.SetQuiet(false);
            log.FatalExit();
        },
        testing::ExitedWithCode(255), "open:viewed\\.log\n$");
}

TEST(QanYDebugLogDeathTest, ABrokenLockEndsThroughTheFatalExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QanYDebugLog::GetInstance();
            QanZSemaphoreX lock;
            lock.DebugSetLockWord(7);
            lock.Attempt();
        },
        testing::ExitedWithCode(255), "ErrorFunc4Lock");
    EXPECT_EXIT(platform::fatalError("invariant broken"), testing::ExitedWithCode(255), "invariant broken");
}

} // namespace
