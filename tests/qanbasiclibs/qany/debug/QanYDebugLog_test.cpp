#include "qanbasiclibs/qany/debug/QanYDebugLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/qandebuglogXXXXXX";
        m_Path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + m_Path + "'").c_str()); }
    std::string File(const char* name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The error log with the time column and the date line made constant.
std::string Normalised(const std::string& text)
{
    std::string t = std::regex_replace(text, std::regex(R"( *\d+\.\d{6} ([0-9a-f]{8}) )"), "T $1 ");
    return std::regex_replace(t, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"), "DATE");
}

std::string Hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

TEST(QanYDebugLog, RecordsNothingBeforeSetup)
{
    QanYDebugLog log;
    log.CallLog("x", nullptr, nullptr, 0, 0);
    EXPECT_EQ(0, log.m_NextIndex);
}

TEST(QanYDebugLog, RingKeepsTheLastRecordsOldestFirst)
{
    TempDir dir;
    QanYDebugLog log;
    log.Setup(3, dir.File("error.log").c_str(), "Title");
    const uint32_t a = 0x1111, b = 0x2222;
    log.AddRecord(a, "r1", nullptr, nullptr, 0, 0);
    log.AddRecord(a, "r2", nullptr, nullptr, 0, 0);
    log.AddRecord(a, "A", nullptr, "src\\dir/file.cpp", 10, QanYDebugLogElement::kEnter);
    log.AddRecord(b, "top", "+more", "x:y.cpp", 0, QanYDebugLogElement::kEnterTop);
    log.AddRecord(a, "C", nullptr, nullptr, 0, 0);
    EXPECT_EQ(2, log.m_NextIndex);
    ASSERT_EQ(0, log.WriteErrorLog());
    const std::string expected = "Title\r\n"
                                 "DATE\r\n"
                                 "Error Log (All Threads) ...\r\n"
                                 "TIME          TID     Message \"FileName\"+LineNo\r\n"
                                 "T " + Hex(a) + " { A\"file.cpp\"+10\r\n"
                                 "T " + Hex(b) + " { top+more\"y.cpp\"\r\n"
                                 "T " + Hex(a) + "   C\r\n"
                                 "Error Log (ThreadID=" + Hex(a) + "[SubThread]) ...\r\n"
                                 "TIME          TID     Message \"FileName\"+LineNo\r\n"
                                 "T " + Hex(a) + " { A\"file.cpp\"+10\r\n"
                                 "T " + Hex(a) + "   C\r\n"
                                 "Error Log (ThreadID=" + Hex(b) + "[SubThread]) ...\r\n"
                                 "TIME          TID     Message \"FileName\"+LineNo\r\n"
                                 "T " + Hex(b) + " { top+more\"y.cpp\"\r\n"
                                 "Shrink Error Log (ThreadID=" + Hex(a) + "[SubThread]) ...\r\n"
                                 "TIME          TID     Message \"FileName\"+LineNo\r\n"
                                 "T " + Hex(a) + " { A\"file.cpp\"+10\r\n"
                                 "T " + Hex(a) + "   C\r\n"
                                 "Shrink Error Log (ThreadID=" + Hex(b) + "[SubThread]) ...\r\n"
                                 "TIME          TID     Message \"FileName\"+LineNo\r\n"
                                 "T " + Hex(b) + " { top+more\"y.cpp\"\r\n";
    const std::string text = Normalised(ReadAll(dir.File("error.log")));
    EXPECT_EQ(expected, text.substr(0, expected.size()));
}

TEST(QanYDebugLog, FormatRecordDepths)
{
    // enter A, enter B, plain X, leave B, leave A: line depths 0 2 4 2 0.
    QanYDebugLogElement e;
    QanZStringEx2 out;
    int32_t depth = 0, lineDepth = -1;
    const struct {
        int32_t kind;
        int32_t lineDepth;
        const char* tail;
    } steps[] = {{1, 0, "{ A"}, {1, 2, "  { B"}, {0, 4, "    X"}, {-1, 2, "  } B"}, {-1, 0, "} A"}, {-1, 0, "} A"}};
    const char* names[] = {"A", "B", "X", "B", "A", "A"};
    for (size_t i = 0; i < 6; ++i) {
        e.Set(1, 0xab, names[i], nullptr, nullptr, 0, steps[i].kind);
        QanYDebugLog::FormatRecord(e, out, nullptr, &depth, &lineDepth);
        const std::string line = out.GetString();
        EXPECT_EQ(steps[i].lineDepth, lineDepth) << i;
        EXPECT_EQ(steps[i].tail, line.substr(line.find("000000ab ") + 9)) << i;
    }
    EXPECT_EQ(0, depth);
}

TEST(QanYDebugLog, SetupWithoutCountDisablesAndKeepsTitle)
{
    QanYDebugLog log;
    log.Setup(100, "/tmp/x", "one");
    EXPECT_TRUE(log.m_Enabled);
    log.Setup(0, "/tmp/x", "two");
    EXPECT_FALSE(log.m_Enabled);
    EXPECT_TRUE(log.m_ErrorLogPath.empty());
    EXPECT_EQ("two", log.m_Title);
    EXPECT_EQ(-1, log.WriteErrorLog());
}

TEST(QanYDebugLog, SaveToFileReplacesTheWholeFile)
{
    TempDir dir;
    const std::string p = dir.File("profile.icc");
    std::ofstream(p) << std::string(100, 'x');
    EXPECT_FALSE(QanYDebugLog::SaveToFile(p.c_str(), nullptr, 10));
    EXPECT_FALSE(QanYDebugLog::SaveToFile(p.c_str(), "abc", 0));
    EXPECT_EQ(100u, ReadAll(p).size());
    ASSERT_TRUE(QanYDebugLog::SaveToFile(p.c_str(), "0123456789", 10));
    EXPECT_EQ("0123456789", ReadAll(p));
    EXPECT_FALSE(QanYDebugLog::SaveToFile(dir.File("no/such").c_str(), "a", 1));
}

TEST(QanYDebugLog, CriticalTimeOutIsAPlainSetting)
{
    QanYDebugLog log;
    EXPECT_EQ(0, log.GetCriticalTimeOut());
    EXPECT_EQ(0, log.SetCriticalTimeOut(2000));
    EXPECT_EQ(2000, log.GetCriticalTimeOut());
}

TEST(QanYDebugLogDeathTest, FatalExitEndsWith255AndCallsTheCallback)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QanYDebugLog& log = QanYDebugLog::GetInstance();
            log.SetFatalCallback([](const char* text, void*) { std::fprintf(stderr, "callback:%s\n", text); }, nullptr);
            log.FatalExit();
        },
        testing::ExitedWithCode(255), "callback:");
}

} // namespace
