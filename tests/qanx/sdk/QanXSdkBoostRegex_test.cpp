#include "qanx/sdk/QanXSdkBoostRegex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/formats/QanZStringList.h"
#include "tests/support/TraceCapture.h"

namespace {

const std::string kPacket = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                            " <rdf:Description xmp:ModifyDate=\"2023-04-05T10:20:30+09:00\">"
                            "<xmp:CreatorTool>Qan Studio 2.1</xmp:CreatorTool></rdf:Description>\n"
                            "</x:xmpmeta>\n";

std::string Capitalised(std::string s)
{
    for (size_t at; (at = s.find("CreatorTool")) != std::string::npos;)
        s.replace(at, 11, "CREATORTOOL");
    return s;
}

std::vector<std::string> Texts(QanZStringList& list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.emplace_back(list.GetAt(i).GetText());
    return out;
}

std::unique_ptr<QanZRegex> NewRegex(const char* pattern)
{
    std::unique_ptr<QanZRegex> regex(QanXSdkBoostRegex::CreateInstance());
    EXPECT_NE(regex, nullptr);
    if (regex)
        regex->SetPattern(QanZString(pattern));
    return regex;
}

// Expected values from Python's re (flags re.S, plus re.I for ignoreCase),
// searching with pattern.search(text, start): the match's start and end, the
// groups (None as empty) and the next start (end, or end + 1 after an empty
// match).
struct Case {
    const char* name;
    const char* pattern;
    bool ignoreCase;
    std::string text;
    int32_t start;
    bool matched;
    int32_t matchStart;
    int32_t matchEnd;
    std::vector<std::string> groups;
    int32_t next;
};

const Case kCases[] = {
    {"creator tool", ".*<xmp:CreatorTool>([^<]*)</xmp:CreatorTool>", false, kPacket, 0, true, 0, 198,
     {"Qan Studio 2.1"}, 198},
    {"creator tool in capitals", ".*<xmp:CreatorTool>([^<]*)</xmp:CreatorTool>", true, Capitalised(kPacket), 0, true,
     0, 198, {"Qan Studio 2.1"}, 198},
    {"capitals with case kept", ".*<xmp:CreatorTool>([^<]*)</xmp:CreatorTool>", false, Capitalised(kPacket), 0,
     false, 0, 0, {}, 0},
    {"xmp date", "(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})([+-]\\d{2}:\\d{2}|Z)?", false, kPacket, 0, true,
     122, 147, {"2023", "04", "05", "10", "20", "30", "+09:00"}, 147},
    {"rational", "(-?\\d+)/(\\d+)", false, "-35/10", 0, true, 0, 6, {"-35", "10"}, 6},
    {"group that took no part", "(a)|(b)", false, "xb", 0, true, 1, 2, {"", "b"}, 2},
    {"leftmost first alternative", "a|ab", false, "ab", 0, true, 0, 1, {}, 1},
    {"dot crosses lines", "a.b", false, "a\nb", 0, true, 0, 3, {}, 3},
    {"negated class crosses lines", "<([^<]*)>", false, "<a\nb>", 0, true, 0, 5, {"a\nb"}, 5},
    {"from a later start", "\\d+", false, "a1b22c333", 3, true, 3, 5, {}, 5},
    {"empty match moves on", "x*", false, "ab", 1, true, 1, 1, {}, 2},
    {"empty pattern at the end", "", false, "abc", 3, true, 3, 3, {}, 4},
    {"letter at the end", "a", false, "abc", 3, false, 0, 0, {}, 3},
    {"case differs", "ABC", false, "abc", 0, false, 0, 0, {}, 0},
    {"case ignored", "ABC", true, "xabc", 0, true, 1, 4, {}, 4},
    {"no match", "q", false, "abc", 0, false, 0, 0, {}, 0},
    {"start of text only at its start", "^b", false, "ab", 1, false, 0, 0, {}, 1},
    {"word boundary sees the byte before", "\\bc", false, "abc cd", 2, true, 4, 5, {}, 5},
    {"look-behind sees the byte before", "(?<=a)b", false, "ab", 1, true, 1, 2, {}, 2},
};

TEST(QanXSdkBoostRegex, AgreesWithPythonRe)
{
    for (const Case& c : kCases) {
        auto regex = NewRegex(c.pattern);
        ASSERT_NE(regex, nullptr);
        QanZStringList results;
        results.AddTail("kept"); // the list is appended to, never cleared
        int32_t position = c.start;
        const QanZString text(c.text.c_str());
        EXPECT_EQ(regex->Search(text, c.ignoreCase, &position, &results), c.matched) << c.name;
        EXPECT_EQ(position, c.next) << c.name;
        std::vector<std::string> want{"kept"};
        if (c.matched) {
            want.push_back(c.text.substr(static_cast<size_t>(c.matchStart),
                                         static_cast<size_t>(c.matchEnd - c.matchStart)));
            want.insert(want.end(), c.groups.begin(), c.groups.end());
        }
        EXPECT_EQ(Texts(results), want) << c.name;
    }
}

// Searching again from the returned start walks the text as Python's finditer does.
TEST(QanXSdkBoostRegex, RepeatedSearchWalksEveryMatch)
{
    struct Walk {
        const char* pattern;
        const char* text;
        std::vector<std::string> matches;
    } walks[] = {
        {"\\d+", "a1b22c333", {"1", "22", "333"}},
        {"a*", "baa", {"", "aa", ""}},
        {"x*", "ab", {"", "", ""}},
        {".*<xmp:CreatorTool>([^<]*)</xmp:CreatorTool>", kPacket.c_str(), {kPacket.substr(0, 198)}},
    };
    for (const Walk& w : walks) {
        auto regex = NewRegex(w.pattern);
        ASSERT_NE(regex, nullptr);
        const QanZString text(w.text);
        std::vector<std::string> found;
        int32_t position = 0;
        for (int guard = 0; guard < 100; ++guard) {
            QanZStringList results;
            if (!regex->Search(text, false, &position, &results))
                break;
            found.emplace_back(results.GetAt(0).GetText());
        }
        EXPECT_EQ(found, w.matches) << w.pattern;
    }
}

using tracecapture::TraceCapture;
using tracecapture::TraceLines;

TEST(QanXSdkBoostRegex, FailuresAreReportedNotThrown)
{
    TraceCapture capture;
    struct Failure {
        const char* name;
        const char* pattern;
        std::string text;
        int32_t start;
        bool reported;
    } failures[] = {
        {"pattern that does not compile", "(", "abc", 0, true},
        {"match beyond the library's limits", "(a*)*b", std::string(30, 'a'), 0, true},
        {"negative start", "a", "abc", -1, true},
        {"start past the end", "a", "abc", 4, false},
    };
    for (const Failure& f : failures) {
        const int32_t before = TraceLines("QanXSdkBoostRegex::Search()");
        auto regex = NewRegex(f.pattern);
        ASSERT_NE(regex, nullptr);
        QanZStringList results;
        int32_t position = f.start;
        EXPECT_FALSE(regex->Search(QanZString(f.text.c_str()), false, &position, &results)) << f.name;
        EXPECT_EQ(position, f.start) << f.name;
        EXPECT_EQ(results.GetCount(), 0) << f.name;
        EXPECT_EQ(TraceLines("QanXSdkBoostRegex::Search()"), before + (f.reported ? 1 : 0)) << f.name;
    }
}

TEST(QanXSdkBoostRegex, RegistrationMakesTheFactoryAnswer)
{
    QanZRegex::SetCreator(nullptr);
    EXPECT_EQ(QanZRegex::Create(), nullptr);
    QanXSdkBoostRegex::Register();
    std::unique_ptr<QanZRegex> regex(QanZRegex::Create());
    ASSERT_NE(regex, nullptr);
    EXPECT_NE(dynamic_cast<QanXSdkBoostRegex*>(regex.get()), nullptr);
    QanZRegex::SetCreator(nullptr);
}

TEST(QanXSdkBoostRegex, PatternIsACopy)
{
    QanXSdkBoostRegex regex;
    QanZString pattern("b+", 100, 65001);
    regex.SetPattern(pattern);
    pattern = "zzz";
    EXPECT_STREQ(regex.m_Pattern.GetText(), "b+");
    EXPECT_EQ(regex.m_Pattern.GetCodePage(), 65001);
    int32_t position = 0;
    QanZStringList results;
    EXPECT_TRUE(regex.Search(QanZString("abbc"), false, &position, &results));
    EXPECT_EQ(position, 3);
}

} // namespace
