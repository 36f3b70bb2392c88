#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

// Strings take the library default at construction; the engine sets UTF-8.
class QanZStringTest : public ::testing::Test {
protected:
    void SetUp() override { m_Saved = QanZDefaultCodePage.exchange(QanZString::kCodePageUtf8); }
    void TearDown() override { QanZDefaultCodePage.store(m_Saved); }

private:
    int32_t m_Saved = 0;
};

bool IsInline(const QanZString& s)
{
    const char* p = s.GetText();
    const char* begin = reinterpret_cast<const char*>(&s);
    return p >= begin && p < begin + sizeof(QanZString);
}

int TotalAsserts()
{
    int total = 0;
    QanZDebug::GetAssertCount(&total);
    return total;
}

TEST_F(QanZStringTest, ShortTextsStayInlineLongOnesGoToTheHeap)
{
    const std::string t127(127, 'x');
    const std::string t128(128, 'y');
    QanZString a(t127.c_str());
    QanZString b(t128.c_str());
    EXPECT_TRUE(IsInline(a));
    EXPECT_FALSE(IsInline(b));
    EXPECT_EQ(a.GetLength(), 127);
    EXPECT_EQ(b.GetLength(), 128);
    EXPECT_EQ(std::string(b.GetText()), t128);

    QanZString c(std::string(126, 'c').c_str());
    c += 'd';
    EXPECT_TRUE(IsInline(c));
    EXPECT_EQ(c.GetLength(), 127);
    c += 'e'; // 128 bytes: moves to the heap, an inline text is not retired
    EXPECT_FALSE(IsInline(c));
    EXPECT_EQ(c.GetRetiredText(), nullptr);
    EXPECT_EQ(std::string(c.GetText()), std::string(126, 'c') + "de");
}

TEST_F(QanZStringTest, AReplacedHeapTextStaysReadableForOneChange)
{
    QanZString s(std::string(200, 'a').c_str());
    const char* first = s.GetText();
    s = std::string(300, 'b').c_str();
    const char* second = s.GetText();
    EXPECT_EQ(s.GetRetiredText(), first);
    EXPECT_NE(second, first);
    EXPECT_EQ(std::string(first), std::string(200, 'a')); // still readable
    s = std::string(400, 'c').c_str();
    EXPECT_EQ(s.GetRetiredText(), second); // the first block is freed now
    EXPECT_EQ(std::string(second), std::string(300, 'b'));
    const char* third = s.GetText();
    s = "short"; // the heap text is retired, the inline one takes its place
    EXPECT_TRUE(IsInline(s));
    EXPECT_EQ(s.GetRetiredText(), third);
    EXPECT_STREQ(s.GetText(), "short");
}

TEST_F(QanZStringTest, Construction)
{
    QanZString marked("\x01" "abc");
    EXPECT_EQ(marked.GetCodePage(), QanZString::kCodePageEncoded);
    QanZString markedThree("\x01" "abc", 100);
    EXPECT_EQ(markedThree.GetCodePage(), QanZString::kCodePageUtf8);
    QanZString cut("abcdef", 3, 932);
    EXPECT_STREQ(cut.GetText(), "abc");
    EXPECT_EQ(cut.GetCodePage(), 932);
    QanZString none(static_cast<const char*>(nullptr), 5, QanZString::kCodePageDefault);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetCodePage(), QanZString::kCodePageUtf8);
    QanZString repeated('z', 3, 1252);
    EXPECT_STREQ(repeated.GetText(), "zzz");
    QanZString longRepeated('q', 500, 1252);
    EXPECT_EQ(longRepeated.GetLength(), 500);
    QanZString zero('z', 0, 1252);
    EXPECT_TRUE(zero.IsEmpty());

    QanZDefaultCodePage.store(QanZString::kCodePageNotSet);
    QanZString unset;
    EXPECT_FALSE(unset.IsCodePageSet());
    QanZDefaultCodePage.store(QanZString::kCodePageUtf8);
    EXPECT_EQ(unset.GetCodePage(), QanZString::kCodePageNotSet); // later changes do not reach it
    unset.ResolveCodePage();
    EXPECT_EQ(unset.GetCodePage(), QanZString::kCodePageUtf8);
    EXPECT_TRUE(unset.IsCodePageSet());

    QanZString copy(cut);
    EXPECT_STREQ(copy.GetText(), "abc");
    EXPECT_EQ(copy.GetCodePage(), 932);
}

TEST_F(QanZStringTest, Substrings)
{
    const QanZString s("abcdefg", 100, 932);
    struct Case {
        const char* name;
        QanZString result;
        const char* expected;
    };
    const Case cases[] = {
        {"Left(-1)", s.Left(-1), ""},
        {"Left(3)", s.Left(3), "abc"},
        {"Left(99)", s.Left(99), "abcdefg"},
        {"Right(-1)", s.Right(-1), ""},
        {"Right(2)", s.Right(2), "fg"},
        {"Right(99)", s.Right(99), "abcdefg"},
        {"Mid(2)", s.Mid(2), "cdefg"},
        {"Mid(7)", s.Mid(7), ""},
        {"Mid(99)", s.Mid(99), ""},
        {"Mid(2,3)", s.Mid(2, 3), "cde"},
        {"Mid(5,9)", s.Mid(5, 9), "fg"},
        {"SpanExcluding(;,)", QanZString("ab;c,d").SpanExcluding(";,"), "ab"},
        {"SpanExcluding()", QanZString("ab;c,d").SpanExcluding(""), "ab;c,d"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.result.GetText(), c.expected) << c.name;
    EXPECT_EQ(s.Mid(1).GetCodePage(), 932);
}

TEST_F(QanZStringTest, Searching)
{
    struct Case {
        const char* text;
        const char* sub;
        int32_t start;
        int32_t expected;
    };
    const Case cases[] = {
        {"abc", "", 0, -1},     {"abc", nullptr, 0, -1}, {"abcdcd", "cd", 3, 4}, {"abc", "abc", 1, -1},
        {"abc", "abc", 0, 0},   {"abc", "c", 3, -1},     {"abc", "c", 10, -1},   {"abcabc", "bc", 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanZString(c.text).Find(c.sub, c.start), c.expected) << c.text << " / " << (c.sub ? c.sub : "null");
    const QanZString s("abcc");
    EXPECT_EQ(s.Find('c'), 2);
    EXPECT_EQ(s.ReverseFind('c'), 3);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(s.Find('\0'), -1);
    EXPECT_EQ(s.FindOneOf("xc"), 2);
    EXPECT_EQ(QanZString("").FindOneOf("a"), -1);
    EXPECT_EQ(s.FindOneOf(""), -1);
}

TEST_F(QanZStringTest, CaseAndBlanks)
{
    QanZString s(" \t\rab\n\t ");
    s.Trim();
    EXPECT_STREQ(s.GetText(), "\rab\n");

    QanZString heap((std::string("  \t") + std::string(200, 'h') + " ").c_str());
    heap.TrimLeft();
    EXPECT_EQ(heap.GetLength(), 201);
    heap.TrimRight();
    EXPECT_EQ(std::string(heap.GetText()), std::string(200, 'h'));

    QanZString mixed("aZ\xE3\x81\x82q");
    mixed.MakeUpper();
    EXPECT_STREQ(mixed.GetText(), "AZ\xE3\x81\x82Q");
    mixed.MakeLower();
    EXPECT_STREQ(mixed.GetText(), "az\xE3\x81\x82q");

    QanZString slashes("a//");
    EXPECT_EQ(slashes.TrimRightChar('/'), 0);
    EXPECT_STREQ(slashes.GetText(), "a");
    QanZString all("///");
    EXPECT_EQ(all.TrimRightChar('/'), -1);
    EXPECT_TRUE(all.IsEmpty());
}

TEST_F(QanZStringTest, Editing)
{
    QanZString s("aaaa");
    EXPECT_EQ(s.Replace("aa", "b"), 2);
    EXPECT_STREQ(s.GetText(), "bb");
    EXPECT_EQ(s.Replace("zz", "q"), 0);
    EXPECT_STREQ(s.GetText(), "bb");
    EXPECT_EQ(s.Replace("", "q"), 0);
    QanZString grow("x.x.x");
    EXPECT_EQ(grow.Replace(".", std::string(100, '-').c_str()), 2);
    EXPECT_EQ(grow.GetLength(), 203);

    QanZString r("a,b,,c");
    EXPECT_EQ(r.Remove(','), 3);
    EXPECT_STREQ(r.GetText(), "abc");
    EXPECT_FALSE(IsInline(r)); // Remove always builds a new block

    QanZString q("\"\"");
    EXPECT_TRUE(q.RemoveQuotes());
    EXPECT_TRUE(q.IsEmpty());
    QanZString one("\"a");
    EXPECT_FALSE(one.RemoveQuotes());
    EXPECT_STREQ(one.GetText(), "\"a");
    QanZString quoted("\"path with blanks\"");
    EXPECT_TRUE(quoted.RemoveQuotes());
    EXPECT_STREQ(quoted.GetText(), "path with blanks");
}

TEST_F(QanZStringTest, BufferAccess)
{
    QanZString s("0123456789");
    char* p = s.GetBuffer(200);
    EXPECT_FALSE(IsInline(s));
    EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
    for (int i = 10; i <= 200; ++i)
        ASSERT_EQ(p[i], '\0') << i;
    QanZString t("0123456789");
    t.GetBuffer(5);
    EXPECT_STREQ(t.GetText(), "01234");
    QanZString u("0123456789");
    EXPECT_EQ(u.ReserveBuffer(5), u.GetText());
    EXPECT_STREQ(u.GetText(), "0123456789");
    char* room = u.ReserveBuffer(300);
    std::strcat(room, "abc");
    u.ReleaseBuffer();
    EXPECT_STREQ(u.GetText(), "0123456789abc");

    QanZString b;
    b.SetBuffer("ab\0cd", 5);
    EXPECT_STREQ(b.GetText(), "ab");
    const unsigned char pascal[] = {3, 'x', 'y', 'z', 'w'};
    b.SetPascalString(pascal);
    EXPECT_STREQ(b.GetText(), "xyz");
}

TEST_F(QanZStringTest, GetAtChecksItsIndex)
{
    const QanZString s("abc");
    EXPECT_EQ(s.GetAt(0), 'a');
    EXPECT_EQ(s.GetAt(2), 'c');
    EXPECT_EQ(s.GetAt(3), '\0'); // the terminator
    const int before = TotalAsserts();
    EXPECT_EQ(s.GetAt(4), '\0');
    EXPECT_EQ(s.GetAt(-1), '\0');
    EXPECT_EQ(s.GetAt(1 << 30), '\0');
    EXPECT_EQ(TotalAsserts(), before + 3);
}

TEST_F(QanZStringTest, FormatSizesItsOutput)
{
    QanZString s;
    s.Format("%s-%d", "abc", 42);
    EXPECT_STREQ(s.GetText(), "abc-42");
    EXPECT_TRUE(IsInline(s));

    // Far beyond any fixed work area: the text must hold every byte.
    const std::string big(300000, 'k');
    s.Format("<%s>%d", big.c_str(), 7);
    EXPECT_EQ(s.GetLength(), 300003);
    EXPECT_EQ(std::string(s.GetText()), "<" + big + ">7");

    for (int length : {126, 127, 128, 255, 256, 257}) {
        s.Format("%0*d", length, 0);
        EXPECT_EQ(s.GetLength(), length);
        EXPECT_EQ(IsInline(s), length < 128) << length;
    }

    // An argument that points into the string itself.
    QanZString self("abc");
    self.Format("%s/%s", self.GetText(), self.GetText());
    EXPECT_STREQ(self.GetText(), "abc/abc");
    QanZString selfHeap(std::string(150, 'h').c_str());
    selfHeap.Format("%s%s", selfHeap.GetText(), "!");
    EXPECT_EQ(std::string(selfHeap.GetText()), std::string(150, 'h') + "!");
}

TEST_F(QanZStringTest, Hashing)
{
    EXPECT_EQ(QanZString::CalcHash("ab"), QanZString::CalcHash("AB"));
    EXPECT_EQ(QanZString::CalcHash("AB"), 'A' ^ 'B');
    EXPECT_EQ(QanZString::CalcHash(nullptr), 0);
    EXPECT_EQ(QanZString::CalcHash(""), 0);
    QanZString s;
    s.UpdateHash();
    EXPECT_EQ(s.GetHashCache(), -1);
    s = "ab";
    s.UpdateHash();
    EXPECT_EQ(s.GetHashCache(), 'A' ^ 'B');
    s += "c";
    EXPECT_EQ(s.GetHashCache(), -1); // a change drops the cache
}

TEST_F(QanZStringTest, StaticHelpers)
{
    EXPECT_EQ(QanZString::StrNICmp("abcX", "ABCy", 3), 0);
    EXPECT_LT(QanZString::StrNICmp("abcX", "ABCy", 4), 0);
    EXPECT_EQ(QanZString::StrNICmp("ab", "AB", 10), 0);
    int32_t length = 0;
    EXPECT_EQ(QanZString::StrNICmpPrefix("HeLLo world", "hello", &length), 0);
    EXPECT_EQ(length, 5);
    EXPECT_NE(QanZString::StrNCmpPrefix("HeLLo world", "hello", nullptr), 0);
    EXPECT_EQ(QanZString::StrNCmpPrefix("hello world", "hello", nullptr), 0);
    EXPECT_EQ(QanZString::StrLen("abcd"), 4);
    EXPECT_EQ(QanZString::HexDigitValue("7"), 7);
    EXPECT_EQ(QanZString::HexDigitValue("b"), 11);
    EXPECT_EQ(QanZString::HexDigitValue("F"), 15);
    EXPECT_EQ(QanZString::HexDigitValue("g"), 255);
    EXPECT_STREQ(QanZString::HexDigit(10, 932).GetText(), "A");
    EXPECT_EQ(QanZString::HexDigit(10, 932).GetCodePage(), 932);
    EXPECT_STREQ(QanZString::HexDigit(16, 932).GetText(), "");
    EXPECT_STREQ(QanZString::HexDigit(0x105, 932).GetText(), "5"); // the low byte counts
}

TEST_F(QanZStringTest, PathHelpersUseSlashOnly)
{
    struct Case {
        const char* path;
        const char* removed;
        const char* added;
        const char* name;
        const char* stem;
        const char* ext;
        const char* extDot;
    };
    const Case cases[] = {
        {"/dir/file.txt", "/dir/file.txt", "/dir/file.txt/", "file.txt", "file", "txt", ".txt"},
        {"/dir/", "/dir", "/dir/", "dir", "dir", "", ""},
        {"dir/", "dir", "dir/", "dir", "dir", "", ""},
        {"/", "/", "/", "", "", "", ""},
        {"a", "a", "a", "a", "a", "", ""},
        {"", "", "", "", "", "", ""},
        {"/dir/.profile", "/dir/.profile", "/dir/.profile/", ".profile", "", "profile", ".profile"},
        {"/dir/name.", "/dir/name.", "/dir/name./", "name.", "name.", "", ""},
        {"a.b.txt", "a.b.txt", "a.b.txt/", "a.b.txt", "a.b", "txt", ".txt"},
        // A backslash is an ordinary file-name character.
        {"/dir/a\\b.c\\", "/dir/a\\b.c\\", "/dir/a\\b.c\\/", "a\\b.c\\", "a\\b", "c\\", ".c\\"},
        {"/日本/写真.JPG", "/日本/写真.JPG", "/日本/写真.JPG/", "写真.JPG", "写真", "JPG", ".JPG"},
        // Invalid UTF-8 is kept byte for byte, never dropped.
        {"/d\xFF/f\xFE", "/d\xFF/f\xFE", "/d\xFF/f\xFE/", "f\xFE", "f\xFE", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(QanZString::RemoveTrailingSeparator(c.path, 65001).GetText(), c.removed) << c.path;
        EXPECT_STREQ(QanZString::AddTrailingBackslash(c.path, 65001).GetText(), c.added) << c.path;
        EXPECT_STREQ(QanZString::GetFileName(c.path, false, 65001).GetText(), c.name) << c.path;
        EXPECT_STREQ(QanZString::GetFileName(c.path, true, 65001).GetText(), c.stem) << c.path;
        EXPECT_STREQ(QanZString::GetFileExtension(c.path, false, 65001).GetText(), c.ext) << c.path;
        EXPECT_STREQ(QanZString::GetFileExtension(c.path, true, 65001).GetText(), c.extDot) << c.path;
    }
    EXPECT_EQ(QanZString::FindFileName(nullptr, -1), nullptr);
    const char* path = "/a/b/c";
    EXPECT_EQ(QanZString::FindFileName(path, -1), path + 5);
    EXPECT_EQ(QanZString::AddTrailingBackslash("/x", 932).GetCodePage(), 932);

    // A marked path (encoded form) gets its separator the same way.
    const char marked[] = "\x01/\x93\xA0\xE4\xB2";
    EXPECT_STREQ(QanZString::AddTrailingBackslash(marked, QanZString::kCodePageEncoded).GetText(),
                 "\x01/\x93\xA0\xE4\xB2/");
    EXPECT_STREQ(QanZString::GetFileName(marked, false, QanZString::kCodePageEncoded).GetText(),
                 "\x93\xA0\xE4\xB2");

    // The extension is converted into the requested code page.
    const QanZString ext = QanZString::GetFileExtension("/x/写真.ｊｐｇ", true, 932);
    EXPECT_EQ(ext.GetCodePage(), 932);
    EXPECT_STREQ(ext.GetText(), ".\x82\x8A\x82\x90\x82\x87");
    // An extension the code page cannot hold gives no extension, not a lone dot.
    EXPECT_STREQ(QanZString::GetFileExtension("/x/a.写真", true, 1252).GetText(), "");
}

TEST_F(QanZStringTest, MbcsFindChar)
{
    EXPECT_EQ(QanZMbcsFindChar("ab\\c", '\\'), 2);
    EXPECT_EQ(QanZMbcsFindChar("abc", '\\'), -1);
    EXPECT_EQ(QanZMbcsFindChar(nullptr, 'a'), -1);
    // UTF-8 is not a double-byte code page: every byte is looked at.
    EXPECT_EQ(QanZMbcsFindChar("\xE3\x81\x82/", '/'), 3);
}

TEST_F(QanZStringTest, ComparisonAcrossCodePages)
{
    QanZString utf8("ソ表");
    QanZString sjis("\x83\x5C\x95\x5C", 100, 932);
    EXPECT_TRUE(sjis == utf8); // the right-hand string is converted to 932 first
    EXPECT_TRUE(utf8 == sjis);
    QanZString other("ソ");
    EXPECT_TRUE(sjis != other);
    EXPECT_TRUE(utf8 == "ソ表");
    EXPECT_TRUE("ソ表" == utf8);
    EXPECT_TRUE(utf8 != "x");
    QanZString ansi("ソ表", 100, QanZString::kCodePageAnsi);
    EXPECT_TRUE(ansi == utf8);
}

TEST_F(QanZStringTest, AssigningAndAppendingItself)
{
    for (size_t length : {5u, 100u}) {
        const std::string text(length, 'm');
        QanZString s(text.c_str());
        s = s;
        EXPECT_EQ(std::string(s.GetText()), text);
        s = s.GetText();
        EXPECT_EQ(std::string(s.GetText()), text);
        s += s;
        EXPECT_EQ(std::string(s.GetText()), text + text);
        s += s.GetText();
        EXPECT_EQ(std::string(s.GetText()), text + text + text + text);
        s = s.GetText() + 1; // a suffix of its own text
        EXPECT_EQ(std::string(s.GetText()), (text + text + text + text).substr(1));
    }
}

TEST_F(QanZStringTest, Concatenation)
{
    const QanZString a("ab", 10, 932);
    const QanZString b("cd");
    EXPECT_STREQ((a + b).GetText(), "abcd");
    EXPECT_EQ((a + b).GetCodePage(), 932);
    EXPECT_STREQ((a + "x").GetText(), "abx");
    EXPECT_STREQ(("x" + a).GetText(), "xab");
    EXPECT_EQ(("x" + a).GetCodePage(), 932);
    EXPECT_STREQ((a + 'z').GetText(), "abz");
    EXPECT_STREQ(('z' + a).GetText(), "zab");
    EXPECT_EQ(('z' + a).GetCodePage(), 932);

    QanZString sjis("", 10, 932);
    sjis += QanZString("写真"); // converted from UTF-8
    EXPECT_STREQ(sjis.GetText(), "\x8E\xCA\x90\x5E");
}

TEST_F(QanZStringTest, AFailedConversionIsReportedNotSwallowed)
{
    QanZString folder("C/dir/", 100, 1252);
    const QanZString name("写真.jpg"); // not in code page 1252
    const int before = TotalAsserts();
    EXPECT_EQ(folder.Append(name), -1);
    folder += name;
    EXPECT_STREQ(folder.GetText(), "C/dir/"); // unchanged, never a partial text
    EXPECT_EQ(TotalAsserts(), before + 2);
    EXPECT_EQ(folder.Append(QanZString("ok.jpg")), 0);
    EXPECT_STREQ(folder.GetText(), "C/dir/ok.jpg");
}

// Writers and readers share strings; every member takes the string's lock, so
// ThreadSanitizer sees no race and the retired-block rule is never relied on.
TEST_F(QanZStringTest, ConcurrentReadersAndWriters)
{
    QanZString shared("start");
    QanZString other("other");
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 3000; ++i) {
                switch (i % 6) {
                case 0: shared += "abc"; break;
                case 1: shared.Format("%d-%s", i, w ? std::string(200, 'w').c_str() : "short"); break;
                case 2: shared = other; break;
                case 3: other = shared; break;
                case 4: shared.TrimRightChar('c'); break;
                default: shared.Empty(); break;
                }
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            size_t seen = 0;
            while (!stop.load()) {
                const QanZString copy(shared);
                seen += static_cast<size_t>(copy.GetLength());
                seen += static_cast<size_t>(shared.GetLength());
                seen += shared.Find("abc") >= 0 ? 1 : 0;
                seen += shared == other ? 1 : 0;
                seen += shared == "start" ? 1 : 0;
                seen += static_cast<size_t>(shared.Mid(1, 3).GetLength());
                seen += static_cast<uint8_t>(shared.GetAt(0));
                QanZString sum = shared + other;
                seen += static_cast<size_t>(sum.GetLength());
            }
            EXPECT_GE(seen, 0u);
        });
    }
    for (int w = 0; w < 2; ++w)
        threads[static_cast<size_t>(w)].join();
    stop.store(true);
    for (size_t t = 2; t < threads.size(); ++t)
        threads[t].join();
    EXPECT_GE(shared.GetLength(), 0);
}

} // namespace

TEST(QanZStringWords, TextOfASixteenByteValue)
{
    const uint16_t words[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_STREQ(QanZString(words, nullptr).GetText(), "|0007|0006|0005|0004|0003|0002|0001|0000|");
    const uint16_t big[8] = {0xbeef, 0, 0, 0, 0, 0, 0, 0xdead};
    EXPECT_STREQ(QanZString(big, "%x-%x-%x-%x-%x-%x-%x-%x").GetText(), "dead-0-0-0-0-0-0-beef");
}
