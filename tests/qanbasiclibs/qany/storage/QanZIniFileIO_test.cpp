#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageReader.h"
#include "tests/support/TextStorage.h"
#include "tests/support/TraceCapture.h"

namespace {

void Add(QanZIniFileIOSection* section, const char* key, const char* value)
{
    QanZIniFileIOSection::ITEM item;
    item.m_Key = key;
    item.m_KeyHash = QanZIniFileIOSection::HashName(key);
    item.m_Value = value;
    ASSERT_NE(section->m_Items.AddTail(item), nullptr);
}

using tracecapture::TraceCapture;
using tracecapture::TraceLines;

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
    EXPECT_EQ(section.GetKeywordArray("Modes", static_cast<int32_t*>(nullptr), kTable, 1), 0);
    EXPECT_EQ(section.GetKeywordArray("Modes", &value, nullptr, 1), 0);
    EXPECT_EQ(value, 5);
}

// ---------------------------------------------------------------------------
// Helpers

using teststorage::TextStorage;

// The sections and entries of a document as "[name]{key=value|key=value}".
std::string Dump(QanZIniFileIO& doc)
{
    std::string out;
    for (int32_t i = 0; i < doc.GetSectionCount(); ++i) {
        QanZIniFileIOSection* section = doc.GetSectionAt(i);
        out += "[" + std::string(section->m_Name.GetText()) + "]{";
        for (int32_t k = 0; k < section->GetCount(); ++k) {
            QanZString key, value;
            section->GetItemAt(k, &key, &value);
            out += (k ? "|" : "") + std::string(key.GetText()) + "=" + value.GetText();
        }
        out += "}";
    }
    return out;
}

std::string WriteText(QanZIniFileIO& doc, bool endMarker = false, int16_t* result = nullptr)
{
    TextStorage storage;
    const int16_t r = doc.Write(&storage, endMarker);
    if (result)
        *result = r;
    return storage.m_Text;
}

int16_t ReadText(QanZIniFileIO& doc, const std::string& text)
{
    TextStorage storage(text);
    return doc.Read(&storage);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------
// Reading: the text rules

TEST(QanZIniFileIO, ReadsTheTextRules)
{
    struct Case {
        const char* name;
        std::string text;
        int16_t result;
        const char* dump;
    } cases[] = {
        {"empty text", "", -1, ""},
        {"only comments and blanks", "; a\r\n\r\n  \t\r\n;[A]\r\n", -1, ""},
        {"end marker first", "[END_OF_INIFILE_AREA]\r\n[A]\r\nk=v\r\n", -1, ""},
        {"plain section", "[A]\r\nk=v\r\nx=y\r\n", 0, "[A]{k=v|x=y}"},
        {"line starting with ;", "[A]\r\n;k=v\r\nx=y", 0, "[A]{x=y}"},
        {"blanks then ;", "[A]\r\n  ;k=v\r\n", 0, "[A]{}"},
        {"comment cuts a value", "[A]\r\nk=a;b\r\n", 0, "[A]{k=a}"},
        {"quoted ; stays", "[A]\r\nk=\"a;b\"\r\n", 0, "[A]{k=\"a;b\"}"},
        {"unclosed quote keeps the rest", "[A]\r\nk=\"a;b\r\n", 0, "[A]{k=\"a;b}"},
        {"; after the closing quote", "[A]\r\nk=\"a\";b\r\n", 0, "[A]{k=\"a\"}"},
        {"second ; outside quotes", "[A]\r\nk=\"x;y\"z;w\r\n", 0, "[A]{k=\"x;y\"z}"},
        {"name keeps its blanks", "[ Name ]\r\nk=v", 0, "[ Name ]{k=v}"},
        {"header without ]", "[Name\r\nk=v", 0, "[Name]{k=v}"},
        {"text after ]", "[Name] rest\r\nk=v", 0, "[Name]{k=v}"},
        {"empty name", "[]\r\nk=v", 0, "[]{k=v}"},
        {"header with blanks around", " \t[A]\t\r\nk=v", 0, "[A]{k=v}"},
        {"= first", "[A]\r\n=v\r\n  =w\r\nk=v", 0, "[A]{k=v}"},
        {"later = in the value", "[A]\r\nk==v\r\n", 0, "[A]{k==v}"},
        {"empty value", "[A]\r\nk=\r\n", 0, "[A]{k=}"},
        {"blanks inside key and value", "[A]\r\n\ta b = c d\t\r\n", 0, "[A]{a b=c d}"},
        {"lines without =", "[A]\r\ngarbage\r\n[\r\nk=v", 0, "[A]{}[]{k=v}"},
        {"lines before the first header", "k=v\r\n;x\r\nfree text\r\n[A]\r\nx=y", 0, "[A]{x=y}"},
        {"keys are case-sensitive", "[A]\r\nKey=1\r\nkey=2\r\n", 0, "[A]{Key=1|key=2}"},
        {"repeated key", "[A]\r\nk=1\r\nx=2\r\nk=3\r\n", 0, "[A]{k=3|x=2}"},
        {"repeated section", "[A]\r\na=1\r\n[B]\r\nb=1\r\n[A]\r\nc=2\r\n", 0, "[A]{c=2}[B]{b=1}"},
        {"names differing in case are one section", "[A]\r\na=1\r\n[B]\r\n[a]\r\nc=2\r\n", 0, "[a]{c=2}[B]{}"},
        {"end marker in lower case", "[A]\r\nk=v\r\n[end_of_inifile_area]\r\n[B]\r\nx=y\r\n", 0, "[A]{k=v}"},
        {"byte-order mark skipped", "\xEF\xBB\xBF[A]\r\nk=v\r\n", 0, "[A]{k=v}"},
        {"LF line ends", "[A]\nk=v\nx=y\n", 0, "[A]{k=v|x=y}"},
        {"CR line ends", "[A]\rk=v\rx=y", 0, "[A]{k=v|x=y}"},
        {"LF CR line ends", "[A]\n\rk=v\n\rx=y\n\r", 0, "[A]{k=v|x=y}"},
        {"NUL ends the line's text", std::string("[A]\r\nk=v\0w\r\nx=y", 16), 0, "[A]{k=v|x=y}"},
        {"UTF-8 text", "[設定]\r\n名前=日本語\r\n", 0, "[設定]{名前=日本語}"},
    };
    for (const Case& c : cases) {
        QanZIniFileIO doc;
        EXPECT_EQ(ReadText(doc, c.text), c.result) << c.name;
        EXPECT_EQ(Dump(doc), c.dump) << c.name;
    }
}

TEST(QanZIniFileIO, EndMarkerLeavesTheStorageBehindIt)
{
    const std::string head = "[A]\r\nk=v\r\n[END_of_INIFILE_area]\r\n";
    TextStorage storage(head + "binary tail");
    QanZIniFileIO doc;
    EXPECT_EQ(doc.Read(&storage), 0);
    EXPECT_EQ(storage.GetPos(), static_cast<int32_t>(head.size()));
    storage.Seek(0, 1);
    EXPECT_EQ(doc.ReadOrdered(&storage), 0);
    EXPECT_EQ(Dump(doc), "[A]{k=v}");
    EXPECT_EQ(storage.GetPos(), static_cast<int32_t>(head.size()));

    // Without a marker the storage ends at the end of the data.
    TextStorage plain("[A]\r\nk=v");
    EXPECT_EQ(doc.Read(&plain), 0);
    EXPECT_EQ(plain.GetPos(), plain.GetSize());

    // Reading starts at the storage's position.
    TextStorage offset("junk[B]\r\nx=1\r\n");
    offset.Seek(4, 1);
    EXPECT_EQ(doc.Read(&offset), 0);
    EXPECT_EQ(Dump(doc), "[B]{x=1}");
}

// Line ends as the reader splits them, also where a CR LF pair or a long line
// crosses the reader's window.
TEST(QanZIniFileIO, LineReaderSplitsLinesAcrossWindows)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF", "ab\r\ncd", {"ab", "cd"}},
        {"LF CR", "ab\n\rcd\n\r", {"ab", "cd"}},
        {"CR CR gives an empty line", "ab\r\rcd", {"ab", "", "cd"}},
        {"LF LF gives an empty line", "ab\n\ncd\n", {"ab", "", "cd"}},
        {"pair across the window", "abc\r\nd", {"abc", "d"}},
        {"long line", "0123456789abcdef\rx", {"0123456789abcdef", "x"}},
        {"line end alone", "\r\n", {""}},
        {"no line end", "abcdefgh", {"abcdefgh"}},
    };
    for (const Case& c : cases) {
        TextStorage storage(c.text);
        std::vector<std::string> lines;
        {
            QanZStorageReader reader(&storage, 4);
            QanZString line;
            while (reader.ReadString(&line) == 0)
                lines.push_back(line.GetText());
            EXPECT_EQ(reader.ReadString(&line), -1) << c.name;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(storage.GetPos(), storage.GetSize()) << c.name;
    }
}

TEST(QanZIniFileIO, ReadsBinaryJunkWithoutHarm)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        std::string text(static_cast<size_t>(random() % 3000), '\0');
        for (char& c : text) {
            // Mostly the syntax's own characters, so that every rule is reached.
            static const char kAlphabet[] = "[]=;\"\r\n \tab\\\x01\xEF\xBB\xBF";
            c = random() % 4 ? kAlphabet[random() % (sizeof(kAlphabet) - 1)] : static_cast<char>(random());
        }
        QanZIniFileIO doc;
        const int16_t result = ReadText(doc, text);
        EXPECT_TRUE(result == 0 || result == -1);
        // Whatever was read writes and reads back the same.
        if (result == 0 && doc.GetSectionCount() > 0) {
            int16_t written = 0;
            const std::string out = WriteText(doc, false, &written);
            if (written == 0) {
                QanZIniFileIO again;
                ReadText(again, out);
                // An empty-named section has no header and joins the one before.
                bool emptyName = false;
                for (int32_t i = 0; i < doc.GetSectionCount(); ++i)
                    emptyName = emptyName || doc.GetSectionAt(i)->m_Name.IsEmpty();
                if (!emptyName) {
                    EXPECT_EQ(Dump(again), Dump(doc));
                }
            }
        }
    }
}

TEST(QanZIniFileIO, OnSectionReadStopsReading)
{
    class StopAtB : public QanZIniFileIO {
    public:
        int16_t OnSectionRead(QanZIniFileIOSection* section) override
        {
            return section->MatchName("B", false, false) ? -7 : 0;
        }
    } doc;
    EXPECT_EQ(ReadText(doc, "[A]\r\na=1\r\n[B]\r\nb=1\r\n[C]\r\nc=1\r\n"), -7);
    EXPECT_EQ(Dump(doc), "[A]{a=1}");
}

// ---------------------------------------------------------------------------
// Writing and round trips

TEST(QanZIniFileIO, WritesHeadersAndEntries)
{
    QanZIniFileIO doc;
    ASSERT_EQ(ReadText(doc, "[A]\nk=v\n x = y \n[B]\n[]\ne=1\n"), 0);
    EXPECT_EQ(WriteText(doc), "[A]\r\nk=v\r\nx=y\r\n[B]\r\ne=1\r\n");
    EXPECT_EQ(WriteText(doc, true), "[A]\r\nk=v\r\nx=y\r\n[B]\r\ne=1\r\n[END_OF_INIFILE_AREA]\r\n");

    // An empty document writes nothing, not even the marker.
    QanZIniFileIO empty;
    int16_t result = 0;
    EXPECT_EQ(WriteText(empty, true, &result), "");
    EXPECT_EQ(result, -1);

    // A short write stops with -1; the lines before it stay written.
    TextStorage storage;
    storage.m_WriteLimit = 12;
    EXPECT_EQ(doc.Write(&storage, false), -1);
    EXPECT_EQ(storage.m_Text, "[A]\r\nk=v\r\nx=");
    EXPECT_EQ(doc.Write(nullptr, false), -1);
}

TEST(QanZIniFileIO, RoundTripsTexts)
{
    struct Case {
        const char* name;
        std::string text;
        const char* written; // the canonical form
    } cases[] = {
        {"comments and blanks go", "; head\r\n[A] ; c\r\n k = v ; c\r\n\r\n[B]\r\nq=\"x;y\"\r\n",
         "[A]\r\nk=v\r\n[B]\r\nq=\"x;y\"\r\n"},
        {"twins in case fold", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n", "[a]\r\nk=2\r\n"},
        {"order of sections and keys kept", "[Z]\r\nz=1\r\nb=2\r\na=3\r\n[M]\r\n[A]\r\n",
         "[Z]\r\nz=1\r\nb=2\r\na=3\r\n[M]\r\n[A]\r\n"},
        {"bad lines dropped", "[A]\r\n=x\r\nnoequal\r\nk=v\r\n", "[A]\r\nk=v\r\n"},
        {"UTF-8 kept byte for byte", "[日本]\r\nキー=値;注釈\r\n", "[日本]\r\nキー=値\r\n"},
    };
    for (const Case& c : cases) {
        QanZIniFileIO doc;
        ASSERT_EQ(ReadText(doc, c.text), 0) << c.name;
        const std::string written = WriteText(doc);
        EXPECT_EQ(written, c.written) << c.name;
        QanZIniFileIO again;
        ASSERT_EQ(ReadText(again, written), 0) << c.name;
        EXPECT_EQ(Dump(again), Dump(doc)) << c.name;
        EXPECT_EQ(WriteText(again), written) << c.name;
    }
}

TEST(QanZIniFileIO, LargeDocumentsRoundTrip)
{
    // Many sections, and one value far longer than the read window.
    QanZIniFileIO doc;
    const std::string longValue(200000, 'x');
    for (int s = 0; s < 600; ++s) {
        QanZIniFileIOSection section;
        section.SetName(("Section" + std::to_string(s)).c_str());
        for (int k = 0; k < 20; ++k)
            ASSERT_EQ(section.SetInt(("Key" + std::to_string(k)).c_str(), s * 100 + k), 0);
        if (s == 300) {
            ASSERT_EQ(section.SetValue("Long", longValue.c_str(), -1, true, -3), 0);
        }
        ASSERT_EQ(doc.PutSection(&section, -1, true), 0);
    }
    const std::string text = WriteText(doc);
    ASSERT_GT(text.size(), 300000u);
    QanZIniFileIO again;
    ASSERT_EQ(ReadText(again, text), 0);
    ASSERT_EQ(again.GetSectionCount(), 600);
    EXPECT_EQ(WriteText(again), text);
    int32_t value = 0;
    QanZIniFileIOSection* section = again.GetSection("section599", nullptr, false, true);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->GetInt(QanZString("Key19"), &value), 0);
    EXPECT_EQ(value, 59919);
    QanZString found;
    EXPECT_EQ(again.GetValueOf("Section300", "Long", &found, nullptr, nullptr), 0);
    EXPECT_EQ(found.GetLength(), 200000);
}

// ---------------------------------------------------------------------------
// Entries and escaping

TEST(QanZIniFileIOSection, SetValueKeepsPlacesAndCountsChanges)
{
    QanZIniFileIOSection section;
    EXPECT_EQ(section.SetValue("a", "1", -1, true, -3), 0);
    EXPECT_EQ(section.SetValue("b", "2", -1, true, -3), 0);
    EXPECT_EQ(section.SetValue("c", "0", 0, true, -3), 0); // inserted first
    EXPECT_EQ(section.SetValue("a", "9", 0, true, -3), 0); // keeps its place
    EXPECT_EQ(section.SetValue("d", "4", -1, false, -3), -1);
    EXPECT_EQ(section.SetValue("", "4", -1, true, -3), -1);
    EXPECT_EQ(section.SetValue(nullptr, "4", -1, true, -3), -1);
    QanZString key, value;
    std::string order;
    for (int32_t i = 0; i < section.GetCount(); ++i) {
        section.GetItemAt(i, &key, &value);
        order += std::string(key.GetText()) + value.GetText();
    }
    EXPECT_EQ(order, "c0a9b2");
    EXPECT_EQ(section.GetItemAt(4, &key, &value), -1);

    section.m_Modified = false;
    EXPECT_EQ(section.SetValue("e", "5", 9, true, -3), kErrListPosition);
    EXPECT_TRUE(section.m_Modified);
    EXPECT_EQ(section.GetCount(), 3);

    EXPECT_EQ(section.SetValue("a", "x", -1, true, 932), 0);
    section.FindKey("a", &value, nullptr);
    EXPECT_EQ(value.GetCodePage(), 932);

    // GetValue leaves the output alone when the key is missing.
    value = "kept";
    EXPECT_EQ(section.GetValue(QanZString("zz"), &value, nullptr), -1);
    EXPECT_STREQ(value.GetText(), "kept");
}

// Keys and values that would not read back as the same entry are refused.
TEST(QanZIniFileIOSection, RefusesEntriesThatWouldInjectLines)
{
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        bool escape;
        int16_t result;
    } cases[] = {
        {"plain", "key", "value", false, 0},
        {"= in the key", "a=b", "v", false, -1},
        {"key opening a header", "[x", "v", false, -1},
        {"blanks then [", " \t[x", "v", false, -1},
        {"key opening a comment", ";x", "v", false, -1},
        {"line break in the key", "a\nb", "v", false, -1},
        {"LF in the value", "k", "a\n[Evil]\nx=1", false, -1},
        {"CR in the value", "k", "a\rb", false, -1},
        {"escaped value may hold breaks", "k", "a\n[Evil]\nx=1", true, 0},
        {"[ later in the key", "a[x]", "v", false, 0},
        {"[ and ; in the value", "k", "[x];y", false, 0},
    };
    for (const Case& c : cases) {
        QanZIniFileIOSection section;
        section.SetName("A");
        section.m_EscapeValues = c.escape;
        EXPECT_EQ(section.SetValue(c.key, c.value, -1, true, -3), c.result) << c.name;
        EXPECT_EQ(section.GetCount(), c.result == 0 ? 1 : 0) << c.name;
    }
    QanZIniFileIOSection section;
    EXPECT_EQ(section.SetName("A\r\n[B]"), -1);
    EXPECT_EQ(section.SetName("A"), 0);
    EXPECT_EQ(section.SetString("text", QanZString("line\r\n[B]")), 0); // free text is encoded

    // Entries put into the list by hand are refused at writing, before any byte.
    QanZIniFileIO doc;
    doc.PutSection(&section, -1, true);
    QanZIniFileIOSection bad;
    bad.SetName("Bad");
    Add(&bad, "k", "v\r\n[Injected]");
    doc.PutSection(&bad, -1, true);
    int16_t result = 0;
    EXPECT_EQ(WriteText(doc, false, &result), "");
    EXPECT_EQ(result, -1);
    TextStorage storage;
    EXPECT_EQ(bad.Write(&storage), -1);
    EXPECT_EQ(storage.m_Text, "");

    // A section named like the end marker would hide everything after it.
    QanZIniFileIOSection marker;
    marker.SetName("end_of_inifile_area");
    Add(&marker, "k", "v");
    QanZIniFileIO second;
    second.PutSection(&marker, -1, true);
    EXPECT_EQ(WriteText(second, false, &result), "");
    EXPECT_EQ(result, -1);
}

TEST(QanZIniFileIOSection, EscapesAndUnescapesValues)
{
    struct Case {
        const char* stored;
        const char* unescaped;
    } unescapes[] = {
        {"a\\nb", "a\r\nb"},
        {"a\\rb", "a\r\nb"},
        {"a\\r\\nb", "a\r\nb"},
        {"a\\n\\rb", "a\r\n\r\nb"},
        {"a\\r\\\\\\nb", "a\r\n\\\r\nb"},
        {"a\\r\\r\\nb", "a\r\n\r\nb"},
        {"\\\\", "\\"},
        {"\\q", "q"},
        {"end\\", "end"},
        {"", ""},
    };
    for (const Case& c : unescapes) {
        QanZString out;
        QanZIniFileIOSection::UnescapeValue(c.stored, &out);
        EXPECT_STREQ(out.GetText(), c.unescaped) << c.stored;
    }
    QanZString escaped;
    QanZIniFileIOSection::EscapeValue("a\nb\rc\\d", &escaped);
    EXPECT_STREQ(escaped.GetText(), "a\\nb\\rc\\\\d");

    // Written escaped, read back through a section that unescapes.
    QanZIniFileIOSection section;
    section.SetName("A");
    section.m_EscapeValues = true;
    ASSERT_EQ(section.SetValue("k", "one\ntwo\\three", -1, true, -3), 0);
    TextStorage storage;
    ASSERT_EQ(section.Write(&storage), 0);
    EXPECT_EQ(storage.m_Text, "[A]\r\nk=one\\ntwo\\\\three\r\n");
    storage.Seek(0, 1);
    QanZIniFileIOSection read;
    read.m_EscapeValues = true;
    {
        QanZStorageReader reader(&storage);
        EXPECT_EQ(read.ReadSection(&reader, -3), 0);
    }
    QanZString value;
    read.FindKey("k", &value, nullptr);
    EXPECT_STREQ(value.GetText(), "one\r\ntwo\\three");

    // A whole-document read never unescapes.
    QanZIniFileIO doc;
    ASSERT_EQ(ReadText(doc, storage.m_Text), 0);
    EXPECT_EQ(doc.GetValueOf("a", "k", &value, nullptr, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "one\\ntwo\\\\three");
}

TEST(QanZIniFileIOSection, FindsCommentPositions)
{
    struct Case {
        const char* line;
        int32_t answer;
    } cases[] = {
        {"k=a;b", 3},
        {"k=\"a;b\"", -1},
        {"k=\"a;b", -1},
        {"k=\"a\";b", 5},
        {"k=\"a;\"\"b;\";c", 10},
        {"\"x\"k=a;b", 6},
    };
    for (const Case& c : cases) {
        const int32_t first = static_cast<int32_t>(std::strchr(c.line, ';') - c.line);
        EXPECT_EQ(QanZIniFileIOSection::FindCommentPos(first, c.line), c.answer) << c.line;
    }
}

// ---------------------------------------------------------------------------
// Sections in the document

TEST(QanZIniFileIO, OneCaseRuleForSectionNames)
{
    QanZIniFileIO doc;
    ASSERT_EQ(ReadText(doc, "[ABC]\r\nk=old\r\n[Other]\r\n"), 0);
    QanZIniFileIOSection edit;
    edit.SetName("abc");
    edit.SetValue("k", "new", -1, true, -3);
    // The edit replaces the section in its place instead of hiding behind it.
    EXPECT_EQ(doc.PutSection(&edit, -1, true), 0);
    EXPECT_EQ(Dump(doc), "[abc]{k=new}[Other]{}");
    QanZString value;
    EXPECT_EQ(doc.GetValueOf("Abc", "k", &value, nullptr, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "new");
    int32_t index = -1;
    EXPECT_EQ(doc.GetSection("ABC", &index, false, false), nullptr); // exact case asked
    EXPECT_NE(doc.GetSection("ABC", &index, false, true), nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_NE(doc.GetSection("Oth", &index, true, true), nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(doc.GetSection("oth", &index, true, false), nullptr);

    // Merging and deleting follow the same rule.
    QanZIniFileIO other;
    ASSERT_EQ(ReadText(other, "[OTHER]\r\nx=1\r\n[ABC]\r\ny=2\r\n"), 0);
    EXPECT_EQ(doc.MergeFrom(&other, false, true), 0);
    EXPECT_EQ(Dump(doc), "[abc]{k=new|y=2}[Other]{x=1}");
    EXPECT_EQ(doc.DeleteSection("OTHER"), 0);
    EXPECT_EQ(doc.DeleteSection("OTHER"), -1);
    EXPECT_EQ(Dump(doc), "[abc]{k=new|y=2}");
}

TEST(QanZIniFileIO, StoresAndRemovesSections)
{
    QanZIniFileIO doc;
    QanZIniFileIOSection a, b, c, empty;
    a.SetName("A");
    a.SetInt("a", 1);
    b.SetName("B");
    b.SetInt("b", 2);
    c.SetName("C");
    c.SetInt("c", 3);
    empty.SetName("E");
    EXPECT_EQ(doc.PutSection(&a, -1, true), 0);
    EXPECT_EQ(doc.PutSection(&b, 0, true), 0);
    EXPECT_EQ(doc.PutSection(&c, 7, true), kErrListPosition);
    EXPECT_EQ(doc.PutSection(&c, -1, false), 0); // missing, not created
    EXPECT_EQ(doc.PutSection(nullptr, -1, true), -1);
    EXPECT_EQ(doc.PutSection(&empty, 1, true), 0);
    EXPECT_EQ(Dump(doc), "[B]{b=2}[E]{}[A]{a=1}");
    EXPECT_FALSE(doc.m_Sorted);

    // A section of the document stored again replaces itself safely.
    EXPECT_EQ(doc.PutSection(doc.GetSectionAt(2), -1, true), 0);
    EXPECT_EQ(doc.SetSection(*doc.GetSectionAt(0), -1, true), 0);
    EXPECT_EQ(Dump(doc), "[B]{b=2}[E]{}[A]{a=1}");

    // Copies are deep.
    QanZIniFileIO copy(doc);
    copy.GetSectionAt(0)->SetInt("b", 5);
    EXPECT_EQ(Dump(doc), "[B]{b=2}[E]{}[A]{a=1}");
    EXPECT_EQ(Dump(copy), "[B]{b=5}[E]{}[A]{a=1}");
    copy = doc;
    EXPECT_EQ(Dump(copy), Dump(doc));

    EXPECT_EQ(doc.RemoveEmptySections(), 0);
    EXPECT_EQ(Dump(doc), "[B]{b=2}[A]{a=1}");
    EXPECT_EQ(doc.RemoveSectionAt(5), kErrListNoElement);
    EXPECT_EQ(doc.DeleteSectionAt(0), 0);
    EXPECT_EQ(doc.GetSectionAt(1), nullptr);
    EXPECT_EQ(doc.RemoveAllSections(), 0);
    EXPECT_EQ(doc.GetSectionCount(), 0);
    EXPECT_TRUE(doc.m_Sorted);

    QanZIniFileIOSection* made = nullptr;
    EXPECT_EQ(doc.GetOrCreateSection("New", &made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(doc.SetValueOf("new", "k", "v"), 0);
    EXPECT_EQ(Dump(doc), "[New]{k=v}");
    int32_t sectionIndex = 9, keyIndex = 9;
    QanZString value;
    EXPECT_EQ(doc.GetValueOf("Missing", "k", &value, &sectionIndex, &keyIndex), -1);
    EXPECT_EQ(sectionIndex, -1);
    EXPECT_EQ(keyIndex, -1);
}

TEST(QanZIniFileIO, MergesDocuments)
{
    QanZIniFileIO doc, other;
    ASSERT_EQ(ReadText(doc, "[A]\r\na=1\r\nb=2\r\n"), 0);
    ASSERT_EQ(ReadText(other, "[A]\r\nb=3\r\nc=4\r\n[B]\r\nx=1\r\n"), 0);
    QanZIniFileIO merged(doc);
    EXPECT_EQ(merged.MergeFrom(&other, false, false), 0); // B is skipped
    EXPECT_EQ(Dump(merged), "[A]{a=1|b=3|c=4}");
    merged = doc;
    EXPECT_EQ(merged.MergeFrom(&other, true, true), 0); // whole sections replace
    EXPECT_EQ(Dump(merged), "[A]{b=3|c=4}[B]{x=1}");
    QanZIniFileIO empty;
    EXPECT_EQ(merged.MergeFrom(&empty, true, true), -1);
    EXPECT_EQ(merged.MergeFrom(nullptr, true, true), -1);

    // Section merge without create stops at the first missing key.
    QanZIniFileIOSection target, source;
    target.SetValue("a", "1", -1, true, -3);
    source.SetValue("a", "2", -1, true, -3);
    source.SetValue("z", "3", -1, true, -3);
    EXPECT_EQ(target.MergeFrom(&source, false), -1);
    QanZString value;
    target.FindKey("a", &value, nullptr);
    EXPECT_STREQ(value.GetText(), "2");
    EXPECT_EQ(target.MergeFrom(nullptr, true), -1);
}

TEST(QanZIniFileIO, ConvertsSectionsBetweenCodePages)
{
    QanZIniFileIOSection source, target;
    source.SetValue("ja", "\x93\xfa\x96\x7b", -1, true, -3); // 日本 in code page 932
    source.SetValue("enc", "\x01" "abc", -1, true, -3);
    ASSERT_EQ(QanZIniFileIO::ConvertSection(source, &target, 932, 65001), 0);
    QanZString value;
    target.FindKey("ja", &value, nullptr);
    EXPECT_STREQ(value.GetText(), "日本");
    target.FindKey("enc", &value, nullptr);
    EXPECT_STREQ(value.GetText(), "\x01" "abc"); // the encoded form passes unchanged
}

// ---------------------------------------------------------------------------
// Typed values

TEST(QanZIniFileIOSection, ReadsNumberLists)
{
    struct Case {
        const char* value;
        int32_t ints;    // GetIntArray answer, asked for 4
        int32_t first;   // its first element
        int32_t reals;   // GetDoubleArray answer, asked for 4
        int32_t hexes;   // GetHexArray answer, asked for 4
    } cases[] = {
        {"", 1, 0, 1, 0},
        {"1, 2", 2, 1, 2, 2},
        {"1 2", 1, 1, 1, 1},
        {"1,x,3", 3, 1, 3, 1},
        {"  -7,8,9,10,11", 4, -7, 4, 4},
        {"99999999999,1", 2, INT32_MAX, 2, 2},
        {"-99999999999", 1, INT32_MIN, 1, 1},
        {"zz,1", 2, 0, 2, 0},
    };
    for (const Case& c : cases) {
        QanZIniFileIOSection section;
        section.SetValue("k", c.value, -1, true, -3);
        int32_t ints[5] = {55, 55, 55, 55, 55};
        double reals[4] = {};
        uint32_t hexes[4] = {};
        EXPECT_EQ(section.GetIntArray("k", ints, 4), c.ints) << c.value;
        EXPECT_EQ(ints[0], c.first) << c.value;
        EXPECT_EQ(ints[4], 55) << c.value;
        EXPECT_EQ(section.GetDoubleArray("k", reals, 4), c.reals) << c.value;
        EXPECT_EQ(section.GetHexArray("k", hexes, 4), c.hexes) << c.value;
        EXPECT_EQ(section.GetIntArray("missing", ints, 4), 0);
    }
    QanZIniFileIOSection section;
    section.SetValue("h", "ff,0x10,-1,123456789ab,g", -1, true, -3);
    uint32_t hexes[5] = {};
    EXPECT_EQ(section.GetHexArray("h", hexes, 5), 4);
    EXPECT_EQ(hexes[0], 0xFFu);
    EXPECT_EQ(hexes[1], 0x10u);
    EXPECT_EQ(hexes[2], 0xFFFFFFFFu);
    EXPECT_EQ(hexes[3], 0xFFFFFFFFu);

    section.SetValue("r", "1.5,-2e3, .25,1e999,-1e-999,inf,x", -1, true, -3);
    double reals[7] = {};
    EXPECT_EQ(section.GetDoubleArray("r", reals, 7), 7);
    EXPECT_EQ(reals[0], 1.5);
    EXPECT_EQ(reals[1], -2000.0);
    EXPECT_EQ(reals[2], 0.25);
    EXPECT_TRUE(std::isinf(reals[3]) && reals[3] > 0);
    EXPECT_EQ(reals[4], 0.0);
    EXPECT_TRUE(std::isinf(reals[5]));
    EXPECT_EQ(reals[6], 0.0);
}

TEST(QanZIniFileIOSection, ReadsGroupedValues)
{
    QanZIniFileIOSection section;
    section.SetValue("five", "1,2,3,4,5", -1, true, -3);
    section.SetValue("seven", "1,2,3,4,5,6,7", -1, true, -3);
    section.SetValue("nine", "1,2,3,4,5,6,7,8,9,10", -1, true, -3);
    _QANZVECTOR2 points[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
    EXPECT_EQ(section.GetPointArray("five", points, 3), 2);
    EXPECT_EQ(points[1].x, 3.0);
    EXPECT_EQ(points[2].x, -1.0); // untouched
    _QANZVECTOR3 triples[3] = {};
    EXPECT_EQ(section.GetPoint3Array("seven", triples, 3), 2);
    EXPECT_EQ(triples[1].z, 6.0);
    double matrix[9] = {};
    EXPECT_FALSE(section.GetMatrix3x3("seven", matrix));
    EXPECT_TRUE(section.GetMatrix3x3("nine", matrix));
    EXPECT_EQ(matrix[8], 9.0);
    int32_t rects[8] = {};
    EXPECT_EQ(section.GetRectArray("nine", rects, 2), 2);
    EXPECT_EQ(rects[7], 8);
    int32_t pairs[4] = {};
    EXPECT_EQ(section.GetIntPairArray("five", pairs, 2), 2);
    uint8_t colours[6] = {};
    section.SetValue("rgb", "1,256,-1,4", -1, true, -3);
    EXPECT_EQ(section.GetByteTripleArray("rgb", colours, 2), 1);
    EXPECT_EQ(colours[1], 0);
    EXPECT_EQ(colours[2], 255);

    _QANZVECTOR2 point = {7, 7};
    EXPECT_EQ(section.GetPoint(QanZString("five"), &point), 0);
    EXPECT_EQ(point.y, 2.0);
    section.SetValue("one", "3.5", -1, true, -3);
    EXPECT_EQ(section.GetPoint(QanZString("one"), &point), -2);
    EXPECT_EQ(section.GetPoint(QanZString("none"), &point), -1);
    EXPECT_EQ(point.y, 2.0);
}

// A real list that takes its values in one call, like the colour code's.
struct RealList {
    int16_t Set(const double* v, int32_t n)
    {
        values.assign(v, v + std::max(n, 0));
        return 0;
    }
    std::vector<double> values = {99};
};

TEST(QanZIniFileIOSection, ReadsAndWritesRealLists)
{
    QanZIniFileIOSection section;
    const double values[3] = {0.5, -1.25, 3};
    EXPECT_EQ(section.SetRealList("three", values, 3), 0);
    EXPECT_EQ(section.SetRealList("none", values, 0), 0);
    QanZString text;
    section.FindKey("three", &text, nullptr);
    EXPECT_STREQ(text.GetText(), "3,0.5,-1.25,3");
    section.FindKey("none", &text, nullptr);
    EXPECT_STREQ(text.GetText(), "0");
    RealList list;
    EXPECT_TRUE(section.GetRealList("three", &list));
    EXPECT_EQ(list.values, std::vector<double>(values, values + 3));
    EXPECT_TRUE(section.GetRealList("none", &list));
    EXPECT_TRUE(list.values.empty());

    struct Case {
        const char* value;
        bool ok;
    } cases[] = {{"2,1,2", true}, {"2,1", false}, {"2,1,2,3", true}, {"-1", false}, {"2147483647,1", false},
                 {"", true}};
    for (const Case& c : cases) {
        section.SetValue("k", c.value, -1, true, -3);
        EXPECT_EQ(section.GetRealList("k", &list), c.ok) << c.value;
    }
    QanZIniFileIO doc;
    EXPECT_EQ(doc.SetRealList("S", "list", values, 2), 0);
    EXPECT_TRUE(doc.GetRealList("s", "list", &list));
    EXPECT_EQ(list.values.size(), 2u);
    EXPECT_FALSE(doc.GetRealList("missing", "list", &list));
}

TEST(QanZIniFileIOSection, WritesValueTexts)
{
    QanZIniFileIOSection section;
    const int32_t ints[3] = {1, -2, 2147483647};
    const uint32_t hexes[2] = {255, 0xDEADBEEF};
    const double reals[3] = {0.1, 1.0 / 3.0, 1e100};
    const _QANZVECTOR2 points[2] = {{1, 2}, {0.5, -0.5}};
    const _QANZVECTOR3 triple = {1, 2, 3};
    const double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint8_t colour[3] = {255, 0, 7};
    const int32_t pair[2] = {4, 5};
    const uint8_t bools[3] = {0, 7, 1};
    struct Case {
        const char* key;
        int16_t result;
        const char* text;
    } cases[] = {
        {"int", section.SetInt("int", -5), "-5"},
        {"ints", section.SetIntArray("ints", ints, 3), "1,-2,2147483647"},
        {"noints", section.SetIntArray("noints", ints, 0), ""},
        {"hex", section.SetHex("hex", 0xAbC), "abc"},
        {"hexes", section.SetHexArray("hexes", hexes, 2), "ff,deadbeef"},
        {"real", section.SetDouble("real", 0.1), "0.1"},
        {"reals", section.SetDoubleArray("reals", reals, 3), "0.1,0.333333333333333,1e+100"},
        {"point", section.SetPoint("point", points[1]), "0.5,-0.5"},
        {"points", section.SetPointArray("points", points, 2), "1,2,0.5,-0.5"},
        {"triple", section.SetPoint3("triple", triple), "1,2,3"},
        {"matrix", section.SetMatrix3x3("matrix", matrix), "1,0,0,0,1,0,0,0,1"},
        {"rect", section.SetRect("rect", QanZRect(1, 2, 3, 4)), "1,2,3,4"},
        {"pair", section.SetIntPair("pair", pair), "4,5"},
        {"colour", section.SetByteTriple("colour", colour), "255,0,7"},
        {"prec", section.SetDoublePrec("prec", 4, 123.456), "123.5"},
        {"precexp", section.SetDoubleArrayPrec("precexp", 3, reals + 2, 1), "1e100"},
        {"precpoint", section.SetPointPrec("precpoint", 2, {1.25e-5, 100}), "1.3e-5,1e2"},
        {"precpoints", section.SetPointArrayPrec("precpoints", 1, points, 2), "1,2,0.5,-0.5"},
        {"bool", section.SetBool("bool", true), "TRUE"},
        {"bools", section.SetBoolArray("bools", bools, 3), "FALSE,TRUE,TRUE"},
        {"keywords", section.SetKeywordArray("keywords", colour + 1, 1, kTable), ""},
        {"string", section.SetString("string", QanZString("100% a\r\nb")), "100%% a%r%nb"},
    };
    for (const Case& c : cases) {
        QanZString text;
        const int16_t found = section.FindKey(c.key, &text, nullptr);
        if (std::string(c.key) == "keywords") {
            // 0 has no name in the table: nothing stored.
            EXPECT_EQ(c.result, -1);
            EXPECT_EQ(found, -1);
            continue;
        }
        EXPECT_EQ(c.result, 0) << c.key;
        EXPECT_STREQ(text.GetText(), c.text) << c.key;
    }
    const uint8_t beta = 2;
    EXPECT_EQ(section.SetKeywordArray("kw", &beta, 1, kTable), 0);
    EXPECT_EQ(section.SetKeywordArray("kw0", &beta, 0, kTable), -1);
    EXPECT_EQ(section.FindKey("kw0", nullptr, nullptr), -1);
    QanZString text;
    section.FindKey("kw", &text, nullptr);
    EXPECT_STREQ(text.GetText(), "BETA");
}

TEST(QanZIniFileIOSection, ReadsSingleValues)
{
    QanZIniFileIOSection section;
    section.SetValue("int", " 42x", -1, true, -3);
    section.SetValue("hex", "1F", -1, true, -3);
    section.SetValue("nothex", "xyz", -1, true, -3);
    section.SetValue("real", "-2.5e-3", -1, true, -3);
    section.SetValue("t", "true", -1, true, -3);
    section.SetValue("f", "False", -1, true, -3);
    section.SetValue("one", "1", -1, true, -3);
    section.SetValue("bools", "TRUE FALSE,true", -1, true, -3);
    int32_t i = 0;
    uint32_t h = 7;
    double d = 0;
    uint8_t b = 9;
    EXPECT_EQ(section.GetInt(QanZString("int"), &i), 0);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(section.GetHex(QanZString("hex"), &h), 0);
    EXPECT_EQ(h, 0x1Fu);
    EXPECT_EQ(section.GetHex(QanZString("nothex"), &h), -2);
    EXPECT_EQ(section.GetHex(QanZString("none"), &h), -1);
    EXPECT_EQ(h, 0x1Fu);
    EXPECT_EQ(section.GetDouble(QanZString("real"), &d), 0);
    EXPECT_EQ(d, -2.5e-3);
    EXPECT_EQ(section.GetBool(QanZString("t"), &b), 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(section.GetBool(QanZString("f"), &b), 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(section.GetBool(QanZString("one"), &b), -1);
    EXPECT_EQ(b, 0);
    uint8_t bools[4] = {5, 5, 5, 5};
    EXPECT_EQ(section.GetBool("bools", bools, 4), 3);
    EXPECT_EQ(bools[0], 1);
    EXPECT_EQ(bools[1], 0);
    EXPECT_EQ(bools[3], 5);
    EXPECT_EQ(section.GetBool("one", bools, 4), 0);
    uint8_t kw = 0;
    EXPECT_EQ(QanZIniFileIOSection::FindKeyword(&kw, kTable, "gamma"), 0);
    EXPECT_EQ(kw, static_cast<uint8_t>(-3));
    EXPECT_EQ(QanZIniFileIOSection::FindKeyword(&kw, kTable, "delta"), -1);
    section.SetValue("kw", "beta", -1, true, -3);
    EXPECT_EQ(section.GetKeyword(QanZString("kw"), &kw, kTable), 0);
    EXPECT_EQ(kw, 2);
    uint8_t kws[3] = {};
    section.SetValue("kws", "ALPHA,gamma", -1, true, -3);
    EXPECT_EQ(section.GetKeywordArray("kws", kws, kTable, 3), 2);
    EXPECT_EQ(kws[1], static_cast<uint8_t>(-3));
}

TEST(QanZIniFileIOSection, FreeTextRoundTrips)
{
    struct Case {
        const char* text;
        const char* stored;   // a stored text read back
        const char* decoded;
        int16_t result;
    } cases[] = {
        {"a\r\nb", nullptr, "a\r\nb", 0},
        {"100% sure", nullptr, "100% sure", 0},
        {"%%%", nullptr, "%%%", 0},
        {nullptr, "100%", "100", 0},
        {nullptr, "a%qb", "ab", -1},
        {nullptr, "%n%r%%", "\n\r%", 0},
    };
    for (const Case& c : cases) {
        QanZIniFileIOSection section;
        if (c.text)
            ASSERT_EQ(section.SetString("k", QanZString(c.text)), 0);
        else
            section.SetValue("k", c.stored, -1, true, -3);
        QanZString out("old");
        EXPECT_EQ(section.GetString(QanZString("k"), &out), c.result);
        EXPECT_STREQ(out.GetText(), c.decoded);
    }
    QanZIniFileIOSection section;
    QanZString out("old");
    EXPECT_EQ(section.GetString(QanZString("missing"), &out), -1);
    EXPECT_STREQ(out.GetText(), "old");
}

TEST(QanZIniFileIOSection, FormatsRealsWithShortExponents)
{
    struct Case {
        double value;
        int32_t digits;
        const char* text;
    } cases[] = {
        {1e100, 6, "1e100"},   {1e-100, 6, "1e-100"}, {1.5e-5, 6, "1.5e-5"}, {1.5e5, 2, "1.5e5"},
        {123.456, 4, "123.5"}, {0.5, 0, "0.5"},       {-0.0, 3, "-0"},      {1e22, 17, "1e22"},
        {0.1, 20, "0.10000000000000000555"},
    };
    for (const Case& c : cases) {
        QanZString text;
        QanZIniFileIOSection::FormatReal(&text, c.value, c.digits);
        EXPECT_STREQ(text.GetText(), c.text) << c.value << " " << c.digits;
    }
}

TEST(QanZIniFileIOSection, RealsRoundTripTo15Digits)
{
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    QanZIniFileIOSection section;
    for (int i = 0; i < 2000; ++i) {
        const double value = std::ldexp(mantissa(random), static_cast<int>(random() % 200) - 100);
        ASSERT_EQ(section.SetDouble("r", value), 0);
        double back = 0;
        ASSERT_EQ(section.GetDouble(QanZString("r"), &back), 0);
        EXPECT_NEAR(back, value, std::fabs(value) * 1e-14);
    }
}

// Numbers ignore the process's locale. A locale with a decimal comma is built
// for the test where the system's locale sources allow it.
TEST(QanZIniFileIOSection, NumbersIgnoreTheLocale)
{
    char dir[] = "/tmp/qanz_locale_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string command = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    const bool built = std::system(command.c_str()) == 0;
    setenv("LOCPATH", dir, 1);
    const bool set = built && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (!set) {
        std::system((std::string("rm -rf ") + dir).c_str());
        unsetenv("LOCPATH");
        if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")
            FAIL() << "no de_DE locale could be built (package locales)";
        GTEST_SKIP() << "no de_DE locale could be built (package locales)";
    }
    char printed[16];
    std::snprintf(printed, sizeof(printed), "%.1f", 0.5);
    QanZIniFileIOSection section;
    section.SetDouble("r", 0.5);
    const double pair[2] = {1.25, -2.5};
    section.SetDoubleArray("rs", pair, 2);
    section.SetValue("in", "0.75,1.5", -1, true, -3);
    QanZString text;
    section.FindKey("r", &text, nullptr);
    const std::string written = text.GetText();
    section.FindKey("rs", &text, nullptr);
    const std::string writtenPair = text.GetText();
    double read[2] = {};
    const int32_t n = section.GetDoubleArray("in", read, 2);
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::system((std::string("rm -rf ") + dir).c_str());
    EXPECT_STREQ(printed, "0,5"); // the locale was in force
    EXPECT_EQ(written, "0.5");
    EXPECT_EQ(writtenPair, "1.25,-2.5");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(read[0], 0.75);
    EXPECT_EQ(read[1], 1.5);
}

TEST(QanZIniFileIO, DocumentShortcuts)
{
    QanZIniFileIO doc;
    const int32_t ints[2] = {3, 4};
    const uint32_t hexes[2] = {10, 11};
    const double reals[2] = {0.5, 1.5};
    const uint8_t bools[2] = {1, 0};
    const _QANZVECTOR2 point = {1, 2};
    const _QANZVECTOR3 triple = {1, 2, 3};
    EXPECT_EQ(doc.SetInt("S", "i", 7), 0);
    EXPECT_EQ(doc.SetIntArray("s", "ia", ints, 2), 0);
    EXPECT_EQ(doc.SetHex("S", "h", 255), 0);
    EXPECT_EQ(doc.SetHexArray("S", "ha", hexes, 2), 0);
    EXPECT_EQ(doc.SetDouble("S", "d", 0.25), 0);
    EXPECT_EQ(doc.SetDoubleArray("S", "da", reals, 2), 0);
    EXPECT_EQ(doc.SetBool("S", "b", true), 0);
    EXPECT_EQ(doc.SetBoolArray("S", "ba", bools, 2), 0);
    EXPECT_EQ(doc.SetPoint("S", "p", point), 0);
    EXPECT_EQ(doc.SetPointArray("S", "pa", &point, 1), 0);
    EXPECT_EQ(doc.SetPoint3("S", "t", triple), 0);
    EXPECT_EQ(doc.SetPoint3Array("T", "ta", &triple, 1), 0);
    EXPECT_EQ(WriteText(doc), "[S]\r\ni=7\r\nia=3,4\r\nh=ff\r\nha=a,b\r\nd=0.25\r\nda=0.5,1.5\r\nb=TRUE\r\n"
                              "ba=TRUE,FALSE\r\np=1,2\r\npa=1,2\r\nt=1,2,3\r\n[T]\r\nta=1,2,3\r\n");
    int32_t i[2] = {};
    uint32_t h[2] = {};
    double d[2] = {};
    uint8_t b[2] = {};
    _QANZVECTOR2 p = {};
    _QANZVECTOR3 t = {};
    EXPECT_EQ(doc.GetIntArray("s", "ia", i, 2), 2);
    EXPECT_EQ(doc.GetHexArray("s", "ha", h, 2), 2);
    EXPECT_EQ(doc.GetDoubleArray("s", "da", d, 2), 2);
    EXPECT_EQ(doc.GetBool("s", "ba", b, 2), 2);
    EXPECT_EQ(doc.GetPointArray("s", "pa", &p, 1), 1);
    EXPECT_EQ(doc.GetPoint3Array("t", "ta", &t, 1), 1);
    EXPECT_EQ(i[1], 4);
    EXPECT_EQ(h[1], 11u);
    EXPECT_EQ(d[1], 1.5);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(t.z, 3.0);
    EXPECT_EQ(doc.GetIntArray("missing", "ia", i, 2), 0);
}

// ---------------------------------------------------------------------------
// Hash-ordered sections

TEST(QanZIniFileIOSectionSorted, OrderedReadFindsEveryKey)
{
    // Keys of equal hash (ab and BA fold alike), repeated keys, a section twice.
    std::string text = "[A]\r\nab=1\r\nzz=2\r\nBA=3\r\nab=4\r\nba=5\r\n";
    for (int k = 0; k < 300; ++k)
        text += "key" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
    text += "[B]\r\nx=1\r\n[a]\r\n";
    text += text.substr(5, text.find("[B]") - 5); // the same entries again
    QanZIniFileIO doc;
    TextStorage storage(text);
    ASSERT_EQ(doc.ReadOrdered(&storage), 0);
    EXPECT_FALSE(doc.m_Sorted);
    EXPECT_EQ(doc.GetSectionCount(), 2); // [a] replaced [A] in its place
    auto* section = dynamic_cast<QanZIniFileIOSectionSorted*>(doc.GetSectionAt(0));
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->m_Ordered);
    EXPECT_EQ(section->GetCount(), 304);
    for (int32_t i = 0; i + 1 < section->GetCount(); ++i)
        EXPECT_LE(section->m_Items.GetAt(i)->m_KeyHash, section->m_Items.GetAt(i + 1)->m_KeyHash);
    QanZString value;
    EXPECT_EQ(section->FindKey("ab", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "4");
    EXPECT_EQ(section->FindKey("BA", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "3");
    EXPECT_EQ(section->FindKey("ba", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "5");
    for (int k = 0; k < 300; ++k) {
        int32_t index = -1;
        ASSERT_EQ(section->FindKey(("key" + std::to_string(k)).c_str(), &value, &index), 0) << k;
        EXPECT_EQ(value.GetText(), std::to_string(k));
        EXPECT_EQ(section->m_Items.GetAt(index)->m_Key, ("key" + std::to_string(k)).c_str());
    }
    value = "kept";
    EXPECT_EQ(section->FindKey("missing", &value, nullptr), -1);
    EXPECT_STREQ(value.GetText(), "kept");
    EXPECT_EQ(section->GetValue(QanZString("missing"), &value, nullptr), -1);
    EXPECT_STREQ(value.GetText(), "kept");
    EXPECT_EQ(section->GetValue(QanZString("zz"), nullptr, nullptr), -1);

    // The ordered document writes and reads back like a plain one.
    QanZIniFileIO plain;
    ASSERT_EQ(ReadText(plain, WriteText(doc)), 0);
    QanZString a, b;
    EXPECT_EQ(plain.GetValueOf("A", "key299", &a, nullptr, nullptr), 0);
    EXPECT_STREQ(a.GetText(), "299");
}

TEST(QanZIniFileIOSectionSorted, OrderedSettersKeepTheOrder)
{
    QanZIniFileIOSectionSorted section;
    section.SetName("S");
    EXPECT_EQ(section.SetInt(QanZString("b"), 1), 0);
    EXPECT_EQ(section.SetDouble(QanZString("a"), 0.1), 0);
    EXPECT_EQ(section.SetBool(QanZString("c"), 1), 0);
    EXPECT_EQ(section.SetKeyword(QanZString("d"), 2, kTable), 0);
    EXPECT_EQ(section.SetKeyword(QanZString("e"), 77, kTable), -1);
    EXPECT_EQ(section.SetEntry(QanZString("f"), QanZString("x"), false), -1);
    EXPECT_EQ(section.SetInt(QanZString("b"), 5), 0);
    EXPECT_EQ(section.ReplaceEntry(QanZString("a"), QanZString("r"), -2), 0);
    EXPECT_EQ(section.RemoveKey(QanZString("c")), 0);
    EXPECT_EQ(section.RemoveKey(QanZString("c")), 1);
    EXPECT_EQ(section.InsertEntry(QanZString(""), QanZString("x"), -1), -1);
    EXPECT_EQ(section.InsertEntry(QanZString("a=b"), QanZString("x"), -2), -1);
    EXPECT_TRUE(section.m_Ordered);
    EXPECT_EQ(section.GetCount(), 3);
    QanZString value;
    EXPECT_EQ(section.FindKey("a", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "r");
    EXPECT_EQ(section.FindKey("b", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "5");
    EXPECT_EQ(section.FindKey("d", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "BETA");

    // A copy keeps the flag; an entry out of order clears it and lookups walk.
    std::unique_ptr<QanZIniFileIOSection> clone(section.Clone());
    EXPECT_TRUE(dynamic_cast<QanZIniFileIOSectionSorted*>(clone.get())->m_Ordered);
    EXPECT_EQ(section.InsertEntry(QanZString("z"), QanZString("first"), 0), 0); // its hash is the largest
    EXPECT_FALSE(section.m_Ordered);
    EXPECT_EQ(section.FindKey("b", &value, nullptr), 0);
    EXPECT_EQ(section.FindKey("z", &value, nullptr), 0);
    EXPECT_EQ(section.SetInt(QanZString("z"), 1), -1);
    EXPECT_EQ(section.RemoveKey(QanZString("b")), -1);

    // SetValue ends the order too.
    auto* other = dynamic_cast<QanZIniFileIOSectionSorted*>(clone.get());
    EXPECT_EQ(other->SetValue("k", "v", -1, true, -3), 0);
    EXPECT_FALSE(other->m_Ordered);
    EXPECT_EQ(other->SetInt(QanZString("k"), 1), -1);
    EXPECT_EQ(other->FindKey("k", &value, nullptr), 0);
}

// ---------------------------------------------------------------------------
// UTF-8 twin sections

TEST(QanZIniFileIO, TwinSectionsHoldUtf8Values)
{
    QanZIniFileIO doc;
    doc.m_TextCodePage = 65001;
    doc.m_FileCodePage = 932;
    ASSERT_TRUE(doc.IsTwinMode());
    // 日本 in code page 932; the twin of B is in the file already and wins.
    ASSERT_EQ(ReadText(doc, "[A]\r\nname=\x93\xfa\x96\x7b\r\n[B]\r\nk=plain\r\n[UTF8_B]\r\nk=twin\r\n"), 0);
    EXPECT_EQ(Dump(doc), "[UTF8_B]{k=twin}[UTF8_A]{name=日本}");
    QanZString value;
    EXPECT_EQ(doc.GetValueOf("a", "name", &value, nullptr, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "日本");
    EXPECT_EQ(doc.GetSectionConst("A", nullptr, false, true), doc.GetSection("A", nullptr, false, true));

    // Only twins are written, unless legacy sections are asked for.
    EXPECT_EQ(WriteText(doc), "[UTF8_B]\r\nk=twin\r\n[UTF8_A]\r\nname=日本\r\n");
    doc.m_WriteLegacySections = true;
    EXPECT_EQ(doc.SetValueOf("A", "more", "テスト"), 0);
    EXPECT_EQ(WriteText(doc), "[UTF8_B]\r\nk=twin\r\n[UTF8_A]\r\nname=日本\r\nmore=テスト\r\n"
                              "[A]\r\nname=日本\r\nmore=テスト\r\n");

    // A plain section stored in twin mode lands twice; deleting removes both.
    QanZIniFileIOSection plain;
    plain.SetName("C");
    plain.SetValue("k", "v", -1, true, -3);
    EXPECT_EQ(doc.SetSection(plain, -1, true), 0);
    EXPECT_NE(doc.FindSectionByName("C", nullptr, false, false), nullptr);
    EXPECT_NE(doc.FindSectionByName("UTF8_C", nullptr, false, false), nullptr);
    EXPECT_EQ(doc.DeleteSection("C"), 0);
    EXPECT_EQ(doc.FindSectionByName("C", nullptr, false, true), nullptr);
    EXPECT_EQ(doc.FindSectionByName("UTF8_C", nullptr, false, true), nullptr);

    // A plain section put in without its twin gets one on first lookup.
    doc.PutSection(&plain, -1, true);
    QanZIniFileIOSection* twin = doc.GetSection("c", nullptr, false, true);
    ASSERT_NE(twin, nullptr);
    EXPECT_STREQ(twin->m_Name.GetText(), "UTF8_C");

    QanZString name;
    EXPECT_EQ(doc.MakeTwinName("X", &name), 0);
    EXPECT_STREQ(name.GetText(), "UTF8_X");
    EXPECT_EQ(doc.GetTwinBaseName("UTF8_X", &name), 0);
    EXPECT_STREQ(name.GetText(), "X");
    EXPECT_EQ(doc.GetTwinBaseName("X", &name), 1);
    EXPECT_TRUE(QanZIniFileIO::IsUtf8Name("UTF8_"));
    EXPECT_FALSE(QanZIniFileIO::IsUtf8Name("utf8_x"));
    QanZIniFileIO native;
    EXPECT_EQ(native.MakeTwinName("X", &name), -1);
}

TEST(QanZIniFileIO, DefaultCodePagesKeepPlainSections)
{
    QanZIniFileIO doc;
    EXPECT_FALSE(doc.IsTwinMode());
    doc.m_TextCodePage = -1;
    doc.m_FileCodePage = -3;
    EXPECT_FALSE(doc.IsTwinMode());
    ASSERT_EQ(ReadText(doc, "[A]\r\nk=v\r\n[UTF8_A]\r\nk=w\r\n"), 0);
    EXPECT_EQ(WriteText(doc), "[A]\r\nk=v\r\n[UTF8_A]\r\nk=w\r\n");
}

// ---------------------------------------------------------------------------
// Ordering by compare elements

class NumberElm : public QanZIniFileIOCompareElm {
public:
    explicit NumberElm(int32_t n) : m_Number(n) {}
    QanZIniFileIOCompareElm* Clone() const override { return new NumberElm(*this); }
    int32_t Compare(const QanZIniFileIOCompareElm* other) const override
    {
        const auto* o = dynamic_cast<const NumberElm*>(other);
        const int32_t theirs = o ? o->m_Number : 0;
        return m_Number < theirs ? -1 : m_Number > theirs ? 1 : 0;
    }
    int32_t m_Number;
};

QanZIniFileIOSection Numbered(const char* name, int32_t n)
{
    QanZIniFileIOSection section;
    section.SetName(name);
    section.m_CompareElm.Set(new NumberElm(n), sizeof(NumberElm));
    return section;
}

TEST(QanZIniFileIO, SortsSectionsByCompareElements)
{
    QanZIniFileIO plain;
    ASSERT_EQ(ReadText(plain, "[B]\r\n[A]\r\n[C]\r\n"), 0);
    EXPECT_FALSE(plain.m_Sorted);
    bool found = true;
    EXPECT_EQ(plain.FindSection(nullptr, &found), -2);
    EXPECT_EQ(plain.SortSections(), 0);
    EXPECT_EQ(Dump(plain), "[C]{}[B]{}[A]{}");
    EXPECT_TRUE(plain.m_Sorted);

    QanZIniFileIO doc;
    for (const auto& [name, n] : std::vector<std::pair<const char*, int32_t>>{{"s30", 30}, {"s10", 10}, {"s20", 20}}) {
        QanZIniFileIOSection section = Numbered(name, n);
        doc.PutSection(&section, -1, true);
    }
    QanZIniFileIOSection extra = Numbered("s15", 15);
    EXPECT_EQ(doc.AddSection(&extra, true), -1); // not sorted yet
    EXPECT_FALSE(doc.IsInCompareOrder());
    EXPECT_EQ(doc.SortSections(), 0);
    EXPECT_TRUE(doc.IsInCompareOrder());
    EXPECT_EQ(Dump(doc), "[s10]{}[s20]{}[s30]{}");
    EXPECT_EQ(doc.AddSection(&extra, true), 0);
    EXPECT_EQ(Dump(doc), "[s10]{}[s15]{}[s20]{}[s30]{}");
    EXPECT_TRUE(doc.m_Sorted);

    NumberElm probe(20);
    EXPECT_EQ(doc.FindSection(&probe, &found), 2);
    EXPECT_TRUE(found);
    probe.m_Number = 25;
    EXPECT_EQ(doc.FindSection(&probe, &found), 3);
    EXPECT_FALSE(found);
    probe.m_Number = 99;
    EXPECT_EQ(doc.FindSection(&probe, &found), 4);
    probe.m_Number = 1;
    EXPECT_EQ(doc.FindSection(&probe, &found), 0);

    // Replacing keeps one section per element; a missing one without create fails.
    QanZIniFileIOSection replacement = Numbered("s20bis", 20);
    replacement.SetInt("k", 1);
    EXPECT_EQ(doc.AddSection(&replacement, false), 0);
    EXPECT_EQ(Dump(doc), "[s10]{}[s15]{}[s20bis]{k=1}[s30]{}");
    QanZIniFileIOSection missing = Numbered("s40", 40);
    EXPECT_EQ(doc.AddSection(&missing, false), -1);
    QanZIniFileIOSection none;
    none.SetName("none");
    EXPECT_EQ(doc.FindSectionOf(&none, &found), -1);
    EXPECT_EQ(doc.AddSection(&none, true), kErrListPosition);
}

// ---------------------------------------------------------------------------
// Files

class QanZIniFileIOFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/qanz_ini_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_Dir = dir;
        m_Path = m_Dir + "/settings.ini";
    }
    void TearDown() override { std::system(("rm -rf " + m_Dir).c_str()); }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(m_Dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Saves doc in a child process whose files may grow to limit bytes; answers
    // the child's exit code, or 100 + the signal that ended it.
    int SaveWithSizeLimit(QanZIniFileIO& doc, rlim_t limit, bool crash)
    {
        const pid_t child = fork();
        if (child == 0) {
            rlimit size = {limit, limit};
            rlimit core = {0, 0};
            setrlimit(RLIMIT_CORE, &core);
            signal(SIGXFSZ, crash ? SIG_DFL : SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &size);
            _exit(doc.WriteFile(m_Path.c_str()) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }

    std::string m_Dir;
    std::string m_Path;
};

TEST_F(QanZIniFileIOFileTest, WritesAndReadsFiles)
{
    QanZIniFileIO doc;
    ASSERT_EQ(ReadText(doc, "[A]\r\nk=v\r\n[B]\r\nx=1\r\n"), 0);
    EXPECT_EQ(doc.WriteFile(m_Path.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(m_Path), "[A]\r\nk=v\r\n[B]\r\nx=1\r\n"); // never an end marker
    QanZIniFileIO back;
    EXPECT_EQ(back.ReadFile(m_Path.c_str()), 0);
    EXPECT_EQ(Dump(back), Dump(doc));
    EXPECT_EQ(back.ReadFile((m_Dir + "/missing.ini").c_str()), QanZFile4html::kErrFileMissing);
    EXPECT_EQ(back.WriteFile(""), -1);
    EXPECT_EQ(back.WriteFile((m_Dir + "/no/such/dir.ini").c_str()), -10601);
    EXPECT_EQ(Files(), std::vector<std::string>{"settings.ini"});

    // Through a path specification.
    QanYPathSpecA spec;
    ASSERT_EQ(spec.SetPath((m_Dir + "/spec.ini").c_str()), 0);
    EXPECT_EQ(doc.WriteFile(spec), 0);
    QanZIniFileIO bySpec;
    EXPECT_EQ(bySpec.ReadFile(spec), 0);
    EXPECT_EQ(Dump(bySpec), Dump(doc));
    EXPECT_EQ(bySpec.ReadFile(QanYPathSpecA()), -1);
    EXPECT_EQ(bySpec.WriteFile(QanYPathSpecA()), -1);
    ASSERT_EQ(unlink(spec.GetSystemPath().c_str()), 0);

    // Nothing to write, or a refused entry: the old file stays as it was.
    QanZIniFileIO empty;
    EXPECT_EQ(empty.WriteFile(m_Path.c_str()), -1);
    QanZIniFileIOSection bad;
    bad.SetName("A");
    Add(&bad, "k", "a\nb");
    empty.PutSection(&bad, -1, true);
    EXPECT_EQ(empty.WriteFile(m_Path.c_str()), -1);
    EXPECT_EQ(ReadWholeFile(m_Path), "[A]\r\nk=v\r\n[B]\r\nx=1\r\n");
}

TEST_F(QanZIniFileIOFileTest, InterruptedSaveLeavesTheOldFile)
{
    QanZIniFileIO old;
    ASSERT_EQ(ReadText(old, "[Old]\r\nk=v\r\n"), 0);
    ASSERT_EQ(old.WriteFile(m_Path.c_str()), 0);
    const std::string before = ReadWholeFile(m_Path);

    QanZIniFileIO big;
    QanZIniFileIOSection section;
    section.SetName("New");
    for (int k = 0; k < 2000; ++k)
        section.SetInt(("Key" + std::to_string(k)).c_str(), k);
    big.PutSection(&section, -1, true);

    // The disk fills up halfway: the save fails, the temporary file goes.
    EXPECT_EQ(SaveWithSizeLimit(big, 4096, false), 1);
    EXPECT_EQ(ReadWholeFile(m_Path), before);
    EXPECT_EQ(Files(), std::vector<std::string>{"settings.ini"});

    // The process dies in the middle of writing: the settings file is untouched.
    EXPECT_EQ(SaveWithSizeLimit(big, 4096, true), 100 + SIGXFSZ);
    EXPECT_EQ(ReadWholeFile(m_Path), before);

    EXPECT_EQ(SaveWithSizeLimit(big, RLIM_INFINITY, false), 0);
    QanZIniFileIO back;
    ASSERT_EQ(back.ReadFile(m_Path.c_str()), 0);
    EXPECT_EQ(Dump(back), Dump(big));
}

} // namespace
