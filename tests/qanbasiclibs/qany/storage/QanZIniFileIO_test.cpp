#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

void Add(QanZIniFileIOSection* section, const char* key, const char* value)
{
    QanZIniFileIOSection::ITEM item;
    item.m_Key = key;
    item.m_KeyHash = QanZIniFileIOSection::HashName(key);
    item.m_Value = value;
    ASSERT_NE(section->m_Items.AddTail(item), nullptr);
}

// Trace output of the test's own thread, counted by a needle.
std::string g_Trace;

void CaptureTrace(const char* text)
{
    if (text)
        g_Trace += text;
}

class TraceCapture {
public:
    TraceCapture()
    {
        g_Trace.clear();
        QanZDebug::SetTraceCallback(&CaptureTrace);
    }
    ~TraceCapture() { QanZDebug::SetTraceCallback(nullptr); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
};

int32_t TraceLines(const char* needle)
{
    int32_t n = 0;
    for (size_t at = 0; (at = g_Trace.find(needle, at)) != std::string::npos; ++at)
        ++n;
    return n;
}

TEST(QanZIniFileIOSection, HashFoldsLetterCase)
{
    EXPECT_EQ(QanZIniFileIOSection::HashName("ab"), QanZIniFileIOSection::HashName("AB"));
    EXPECT_EQ(QanZIniFileIOSection::HashName("AB"), uint8_t{'A' ^ 'B'});
    EXPECT_EQ(QanZIniFileIOSection::HashName(""), 0);
    EXPECT_EQ(QanZIniFileIOSection::HashName(nullptr), 0);
}

TEST(QanZIniFileIOSection, FindKeyIsCaseSensitiveAndTakesTheFirst)
{
    QanZIniFileIOSection section;
    Add(&section, "Key", "upper");
    Add(&section, "key", "lower");
    Add(&section, "kEY", "mixed"); // same hash as the others
    Add(&section, "Key", "second");
    QanZString value("stale");
    int32_t index = 99;
    EXPECT_EQ(section.FindKey("key", &value, &index), 0);
    EXPECT_STREQ(value.GetText(), "lower");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(section.FindKey("Key", &value, &index), 0);
    EXPECT_STREQ(value.GetText(), "upper");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(section.FindKey("KEY", &value, &index), -1);
    EXPECT_STREQ(value.GetText(), ""); // emptied first
    EXPECT_EQ(index, -1);
    EXPECT_EQ(section.FindKey(nullptr, &value, nullptr), -1);
    EXPECT_EQ(section.FindKey("kEY", nullptr, nullptr), 0);
}

const QanZKeyword kTable[] = {{"ALPHA", 1}, {"BETA", 2}, {"GAMMA", -3}, {"BETA", 99}, {nullptr, 0}};

TEST(QanZIniFileIOSection, KeywordArrays)
{
    TraceCapture capture;
    struct Case {
        const char* name;
        const char* value;
        int32_t count;
        std::vector<int32_t> want;
        bool logged; // names left unread go to the trace log
    } cases[] = {
        {"comma and blank, then comma", "ALPHA, BETA,GAMMA", 3, {1, 2, -3}, false},
        {"blank and tab separators", "ALPHA BETA\tGAMMA", 3, {1, 2, -3}, false},
        {"letter case ignored", "alpha,Beta", 3, {1, 2}, false},
        {"first table entry wins", "BETA", 1, {2}, false},
        {"count limits the read", "ALPHA,BETA,GAMMA", 2, {1, 2}, false},
        {"trailing comma", "ALPHA,", 3, {1}, false},
        {"empty value", "", 3, {}, false},
        {"leading comma", ",ALPHA", 3, {}, true},
        {"blank before a comma", "ALPHA ,BETA", 3, {1}, true},
        {"two commas", "ALPHA,,BETA", 3, {1}, true},
        {"unknown name", "ALPHA,DELTA,BETA", 3, {1}, true},
        {"unknown last name", "ALPHA,DELTA", 3, {1}, true},
    };
    for (const Case& c : cases) {
        QanZIniFileIOSection section;
        Add(&section, "Modes", c.value);
        std::vector<int32_t> values(4, 77);
        const int32_t before = TraceLines("GetKeywordArray");
        const int32_t n = section.GetKeywordArray("Modes", values.data(), kTable, c.count);
        EXPECT_EQ(n, static_cast<int32_t>(c.want.size())) << c.name;
        std::vector<int32_t> want = c.want;
        want.resize(4, 77); // outputs beyond the count read stay as they were
        EXPECT_EQ(values, want) << c.name;
        EXPECT_EQ(TraceLines("GetKeywordArray") - before, c.logged ? 1 : 0) << c.name;
    }
}

TEST(QanZIniFileIOSection, KeywordArrayWithoutKeyOrRoom)
{
    QanZIniFileIOSection section;
    Add(&section, "Modes", "ALPHA");
    int32_t value = 5;
    EXPECT_EQ(section.GetKeywordArray("Missing", &value, kTable, 1), 0);
    EXPECT_EQ(section.GetKeywordArray("Modes", &value, kTable, 0), 0);
    EXPECT_EQ(section.GetKeywordArray("Modes", nullptr, kTable, 1), 0);
    EXPECT_EQ(section.GetKeywordArray("Modes", &value, nullptr, 1), 0);
    EXPECT_EQ(value, 5);
}

} // namespace
