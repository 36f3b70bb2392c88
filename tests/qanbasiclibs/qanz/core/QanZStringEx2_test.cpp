#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

using Element = QanZStringEx2Element;

std::string Text(const QanZStringEx2& s)
{
    return std::string(static_cast<const char*>(s));
}

const Element* ElementOf(const QanZStringEx2& s)
{
    return s.m_spText.Get();
}

int32_t CapacityOf(const QanZStringEx2& s)
{
    return ElementOf(s)->GetCapacity();
}

// The model: what each operation does to a std::string.
std::string ModelTrimLeft(std::string s)
{
    const size_t k = s.find_first_not_of(" \t");
    return k == std::string::npos ? std::string() : s.substr(k);
}

std::string ModelTrimRight(std::string s)
{
    const size_t k = s.find_last_not_of(" \t");
    return k == std::string::npos ? std::string() : s.substr(0, k + 1);
}

int32_t ModelReplace(std::string* s, const std::string& from, const std::string& to)
{
    if (from.empty())
        return 0;
    std::string out;
    int32_t count = 0;
    size_t c = 0;
    for (;;) {
        const size_t g = s->find(from, c);
        if (g == std::string::npos)
            break;
        out.append(*s, c, g - c);
        out += to;
        c = g + from.size();
        ++count;
    }
    if (count > 0) {
        out.append(*s, c, std::string::npos);
        *s = out;
    }
    return count;
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// Random texts over a small alphabet, so that finds and replacements hit.
std::string RandomText(std::mt19937& rng, int maxLength)
{
    static const char kAlphabet[] = "ab \tAB,x";
    std::uniform_int_distribution<int> len(0, maxLength);
    std::uniform_int_distribution<int> pick(0, sizeof(kAlphabet) - 2);
    std::string s(static_cast<size_t>(len(rng)), ' ');
    for (char& c : s)
        c = kAlphabet[pick(rng)];
    return s;
}

TEST(QanZStringEx2, MatchesStdStringModel)
{
    std::mt19937 rng(20240611);
    QanZStringEx2 s;
    std::string m;
    std::vector<std::pair<QanZStringEx2, std::string>> snapshots;
    for (int step = 0; step < 20000; ++step) {
        std::uniform_int_distribution<int> op(0, 19);
        const std::string t = RandomText(rng, step % 97 == 0 ? 300 : 12);
        std::uniform_int_distribution<int> idx(-3, static_cast<int>(m.size()) + 3);
        const int i = idx(rng);
        const int j = idx(rng);
        switch (op(rng)) {
        case 0:
            s = t.c_str();
            m = t;
            break;
        case 1:
            s += t.c_str();
            m += t;
            break;
        case 2:
            s += 'q';
            m += 'q';
            break;
        case 3: {
            QanZStringEx2 other(t.c_str());
            s += other;
            m += t;
            break;
        }
        case 4:
            s = s + t.c_str();
            m = m + t;
            break;
        case 5:
            s = t.c_str() + s;
            m = t + m;
            break;
        case 6:
            s = s.Left(i);
            m = i <= 0 ? std::string() : m.substr(0, static_cast<size_t>(i));
            break;
        case 7: {
            s = s.Mid(i, j);
            if (i <= 0)
                m = j <= 0 ? std::string() : m.substr(0, static_cast<size_t>(j));
            else if (j <= 0)
                m.clear();
            else
                m = m.substr(std::min(static_cast<size_t>(i), m.size()), static_cast<size_t>(j));
            break;
        }
        case 8:
            s = s.Mid(i);
            m = i <= 0 ? m : m.substr(std::min(static_cast<size_t>(i), m.size()));
            break;
        case 9:
            s = s.Right(i);
            m = i <= 0 ? std::string() : m.substr(m.size() - std::min(static_cast<size_t>(i), m.size()));
            break;
        case 10: {
            const std::string from = RandomText(rng, 2);
            const std::string to = RandomText(rng, 3);
            EXPECT_EQ(s.Replace(from.c_str(), to.c_str()), ModelReplace(&m, from, to));
            break;
        }
        case 11:
            s.Trim();
            m = ModelTrimLeft(ModelTrimRight(m));
            break;
        case 12:
            s.TrimLeft();
            m = ModelTrimLeft(m);
            break;
        case 13:
            s.TrimRight();
            m = ModelTrimRight(m);
            break;
        case 14:
            s.Format("%s<%d>", t.c_str(), i);
            m = t + "<" + std::to_string(i) + ">";
            break;
        case 15:
            s.AppendFormat("[%s]", t.c_str());
            m += "[" + t + "]";
            break;
        case 16: {
            char* p = s.GetBuffer(static_cast<int32_t>(m.size()) + 4);
            ASSERT_NE(p, nullptr);
            std::memcpy(p + m.size(), "zz", 3);
            s.ReleaseBuffer();
            m += "zz";
            break;
        }
        case 17:
            s.SetString(t.c_str(), i);
            m = i <= 0 ? std::string() : t.substr(0, static_cast<size_t>(i));
            break;
        case 18:
            // A copy that is then changed leaves the snapshot as it was.
            snapshots.emplace_back(s, m);
            if (snapshots.size() > 8)
                snapshots.erase(snapshots.begin());
            break;
        default: {
            QanZStringEx2 other(t.c_str());
            EXPECT_EQ(Sign(s.Compare(other)), Sign(m.compare(t)));
            EXPECT_EQ(s.Find(t.c_str()), t.empty() ? -1 : static_cast<int32_t>(m.find(t)));
            EXPECT_EQ(s.Find('a'), static_cast<int32_t>(m.find('a')));
            EXPECT_EQ(s.ReverseFind('b'), static_cast<int32_t>(m.rfind('b')));
            EXPECT_EQ(s.FindOneOf(", "), static_cast<int32_t>(m.find_first_of(", ")));
            break;
        }
        }
        ASSERT_EQ(Text(s), m) << "step " << step;
        ASSERT_EQ(s.GetLength(), static_cast<int32_t>(m.size()));
        const Element* e = ElementOf(s);
        ASSERT_GE(e->GetCapacity(), e->m_Length + 1);
        ASSERT_EQ(e->GetText()[e->m_Length], '\0');
    }
    for (const auto& [copy, text] : snapshots)
        EXPECT_EQ(Text(copy), text);
}

TEST(QanZStringEx2, CopiesShareOneElementUntilChanged)
{
    QanZStringEx2 a("shared text");
    QanZStringEx2 b(a);
    QanZStringEx2 c;
    c = b;
    EXPECT_EQ(ElementOf(a), ElementOf(b));
    EXPECT_EQ(ElementOf(a), ElementOf(c));
    EXPECT_EQ(ElementOf(a)->m_RefCount, 3);
    EXPECT_EQ(ElementOf(a.Mid(0)), ElementOf(a)); // Mid from 0 shares, no copy
    b += "!";
    EXPECT_NE(ElementOf(a), ElementOf(b));
    EXPECT_EQ(Text(a), "shared text");
    EXPECT_EQ(Text(b), "shared text!");
    EXPECT_EQ(Text(c), "shared text");
}

TEST(QanZStringEx2, CapacityGrowsInAllocationUnits)
{
    QanZStringEx2 s;
    EXPECT_EQ(CapacityOf(s), 64);
    s = std::string(63, 'x').c_str();
    EXPECT_EQ(CapacityOf(s), 64);
    s += 'y'; // 64 characters and the NUL need 65 bytes
    EXPECT_EQ(CapacityOf(s), 128);
    EXPECT_EQ(ElementOf(s)->m_Buffer.m_AlignedBlock, nullptr); // still the inline block
    s += std::string(64, 'z').c_str();
    EXPECT_EQ(CapacityOf(s), 192);
    EXPECT_NE(ElementOf(s)->m_Buffer.m_AlignedBlock, nullptr);

    // Producers size from their argument, not from the source.
    EXPECT_EQ(CapacityOf(s.Left(200)), 256);
    EXPECT_EQ(s.Left(200).GetLength(), 128);
    EXPECT_EQ(CapacityOf(s.Left(0)), 64);
    EXPECT_EQ(CapacityOf(s.Right(0)), 64);
    EXPECT_EQ(CapacityOf(s.Mid(5, 100)), 128);
    EXPECT_EQ(CapacityOf(QanZStringEx2(std::string(64, 'a').c_str())), 128);
}

TEST(QanZStringEx2, SubstringEdgeCases)
{
    const QanZStringEx2 s("abcdefg");
    struct Case {
        const char* name;
        QanZStringEx2 got;
        const char* want;
    } cases[] = {
        {"Left 0", s.Left(0), ""},
        {"Left past end", s.Left(50), "abcdefg"},
        {"Mid 0 n is Left n", s.Mid(0, 3), "abc"},
        {"Mid negative start", s.Mid(-2, 2), "ab"},
        {"Mid 2 3", s.Mid(2, 3), "cde"},
        {"Mid count 0", s.Mid(2, 0), ""},
        {"Mid past end", s.Mid(9, 3), ""},
        {"Mid tail", s.Mid(4), "efg"},
        {"Mid tail past end", s.Mid(20), ""},
        {"Right 3", s.Right(3), "efg"},
        {"Right past end", s.Right(30), "abcdefg"},
        {"Right negative", s.Right(-1), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.got), c.want) << c.name;
    EXPECT_EQ(Text(s), "abcdefg");
}

TEST(QanZStringEx2, ReadingOutsideTheTextGivesTheTerminator)
{
    const QanZStringEx2 s("abc");
    EXPECT_EQ(s.GetAt(0), 'a');
    EXPECT_EQ(s.GetAt(2), 'c');
    EXPECT_EQ(s.GetAt(3), '\0');
    EXPECT_EQ(s.GetAt(1000), '\0');
    EXPECT_EQ(s.GetAt(-1), '\0');
}

TEST(QanZStringEx2, SearchesAndComparisons)
{
    const QanZStringEx2 s("abcdcd");
    EXPECT_EQ(s.Find("cd"), 2);
    EXPECT_EQ(s.Find(""), -1);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(s.Find("cdx"), -1);
    EXPECT_EQ(s.Find('d'), 3);
    EXPECT_EQ(s.ReverseFind('d'), 5);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(s.FindOneOf("xd"), 3);
    EXPECT_EQ(s.FindOneOf(""), -1);
    EXPECT_EQ(QanZStringEx2().FindOneOf("a"), -1);

    EXPECT_EQ(s.CompareNoCase("ABCDCD"), 0);
    EXPECT_LT(s.CompareNoCase("ABCDCE"), 0);
    EXPECT_GT(s.CompareNoCase("ABC"), 0);
    EXPECT_GT(s.CompareNoCase(nullptr), 0);
    // Bytes compare unsigned: 0xE9 sorts after 'z'.
    EXPECT_GT(QanZStringEx2("\xE9").Compare(QanZStringEx2("z")), 0);
    EXPECT_EQ(s.Compare(s), 0);
}

TEST(QanZStringEx2, ReplaceCountsEveryOccurrence)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        int32_t count;
        const char* want;
    } cases[] = {
        {"abxab", "ab", "Q", 2, "QxQ"},     // at index 0 like anywhere else
        {"aaaa", "aa", "b", 2, "bb"},       // non-overlapping, left to right
        {"abc", "", "x", 0, "abc"},         // empty old text
        {"abc", nullptr, "x", 0, "abc"},    // null old text
        {"abc", "zz", "x", 0, "abc"},       // no occurrence
        {"abc", "b", nullptr, 1, "ac"},     // null new text removes
        {"a.b.c", ".", "--", 2, "a--b--c"}, // growing
    };
    for (const Case& c : cases) {
        QanZStringEx2 s(c.text);
        const Element* before = ElementOf(s);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_EQ(Text(s), c.want) << c.text;
        if (c.count == 0) {
            EXPECT_EQ(ElementOf(s), before) << c.text;
        }
    }
}

TEST(QanZStringEx2, TrimRemovesOnlyBlanksAndTabs)
{
    QanZStringEx2 s(" \t a b \t ");
    s.Trim();
    EXPECT_EQ(Text(s), "a b");
    QanZStringEx2 blanks(" \t\t ");
    blanks.Trim();
    EXPECT_EQ(Text(blanks), "");
    EXPECT_EQ(blanks.GetLength(), 0);
    QanZStringEx2 crlf(" \r\nx\r\n ");
    crlf.Trim();
    EXPECT_EQ(Text(crlf), "\r\nx\r\n");
    QanZStringEx2 left(" x ");
    left.TrimLeft();
    EXPECT_EQ(Text(left), "x ");
    QanZStringEx2 right(" x ");
    right.TrimRight();
    EXPECT_EQ(Text(right), " x");
}

TEST(QanZStringEx2, SetStringAndPascalString)
{
    QanZStringEx2 s("old");
    s.SetString("abcdef", 3);
    EXPECT_EQ(Text(s), "abc");
    s.SetString("ab\0cd", 5); // stops at the NUL
    EXPECT_EQ(Text(s), "ab");
    EXPECT_EQ(s.GetLength(), 2);
    s.SetString(nullptr, 5);
    EXPECT_EQ(Text(s), "");
    s = "x";
    QanZStringEx2 copy(s);
    s.SetString("abc", 0);
    EXPECT_EQ(Text(s), "");
    EXPECT_EQ(Text(copy), "x");

    const unsigned char pascal[] = {3, 'x', 'y', 'z', 'w'};
    s.SetPascalString(pascal);
    EXPECT_EQ(Text(s), "xyz");
    const unsigned char empty[] = {0, 'q'};
    s.SetPascalString(empty);
    EXPECT_EQ(Text(s), "");
}

TEST(QanZStringEx2, ConcatenationForms)
{
    const QanZStringEx2 a("ab");
    const QanZStringEx2 b("cd");
    EXPECT_EQ(Text(a + b), "abcd");
    EXPECT_EQ(Text(a + "x"), "abx");
    EXPECT_EQ(Text(a + 'y'), "aby");
    EXPECT_EQ(Text("w" + a), "wab");
    QanZStringEx2 self("xy");
    self += self;
    EXPECT_EQ(Text(self), "xyxy");
    QanZStringEx2 big(std::string(100, 'k').c_str());
    big += big; // grows past its capacity while reading its own text
    EXPECT_EQ(Text(big), std::string(200, 'k'));
    EXPECT_EQ(Text(a), "ab");
}

TEST(QanZStringEx2, FormatIsSizedToItsOutput)
{
    const std::string large(200000, 'L');
    QanZStringEx2 s;
    s.Format("<%s>", large.c_str());
    EXPECT_EQ(s.GetLength(), 200002);
    EXPECT_EQ(Text(s), "<" + large + ">");
    s.AppendFormat("%s%d", large.c_str(), 7);
    EXPECT_EQ(s.GetLength(), 400003);
    QanZStringEx2 shared(s);
    shared.Format("%d-%s", 12, "x");
    EXPECT_EQ(Text(shared), "12-x");
    EXPECT_EQ(s.GetLength(), 400003);
}

TEST(QanZStringEx2, ExposedTextSurvivesTwoConversions)
{
    QanZStringEx2 s("first");
    const char* p1 = s;
    const Element* e1 = ElementOf(s);
    s += " second";
    EXPECT_STREQ(p1, "first"); // the exposed element was detached, not changed
    const char* p2 = s;
    EXPECT_STREQ(p2, "first second");
    EXPECT_STREQ(p1, "first");
    EXPECT_EQ(s.m_spExposedPrev.Get(), e1);
    s += " third";
    const char* p3 = s;
    EXPECT_STREQ(p3, "first second third");
    EXPECT_STREQ(p2, "first second");
    EXPECT_NE(s.m_spExposed.Get(), e1);
    EXPECT_NE(s.m_spExposedPrev.Get(), e1);
    // Converting unchanged text does not move the exposure.
    const char* p4 = s;
    EXPECT_EQ(p3, p4);
    EXPECT_STREQ(p2, "first second");
}

TEST(QanZStringEx2, BufferEditIsPublishedOnRelease)
{
    QanZStringEx2 s("before");
    s.ReleaseBuffer(); // nothing pending: no change
    EXPECT_EQ(Text(s), "before");
    EXPECT_EQ(s.GetBuffer(-1), nullptr);
    char* p = s.GetBuffer(20);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "before");
    EXPECT_GE(s.m_spEdit.Get()->GetCapacity(), 21);
    std::strcpy(p, "after edit");
    EXPECT_EQ(Text(s), "before"); // readers see the old text until the release
    s.ReleaseBuffer(5);
    EXPECT_EQ(Text(s), "after");
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(s.m_spEdit.Get(), nullptr);

    // A length past the buffer, or no terminator, keeps the NUL inside it.
    p = s.GetBuffer(3);
    const int32_t capacity = s.m_spEdit.Get()->GetCapacity();
    std::memset(p, 'm', static_cast<size_t>(capacity));
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), capacity - 1);
    p = s.GetBuffer(3);
    s.ReleaseBuffer(capacity + 100);
    EXPECT_EQ(s.GetLength(), capacity - 1);
}

TEST(QanZStringEx2, EachThreadEditsItsOwnBuffer)
{
    // Two threads edit one string at once: each writes into its own buffer and
    // publishes its own text whole, whatever the other does meanwhile.
    QanZStringEx2 s("start");
    std::atomic<int> step{0};
    auto waitFor = [&step](int n) {
        while (step.load() < n)
            std::this_thread::yield();
    };
    std::string seenByFirst;
    std::thread first([&] {
        char* p = s.GetBuffer(40);
        ASSERT_NE(p, nullptr);
        step = 1;
        waitFor(2); // the other thread has its buffer too
        std::strcpy(p, "first thread's text");
        s.ReleaseBuffer();
        seenByFirst = Text(s);
        step = 3;
    });
    std::thread second([&] {
        waitFor(1);
        char* p = s.GetBuffer(40);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p, "start");
        std::strcpy(p, "second");
        step = 2;
        waitFor(3);
        s.ReleaseBuffer();
    });
    first.join();
    second.join();
    EXPECT_EQ(seenByFirst, "first thread's text");
    EXPECT_EQ(Text(s), "second");
    EXPECT_EQ(s.m_spEdit.Get(), nullptr);
    // A thread without a pending edit publishes nothing.
    std::thread([&] {
        s.GetBuffer(4);
    }).join();
    s.ReleaseBuffer();
    EXPECT_EQ(Text(s), "second");
}

TEST(QanZStringEx2, ElementOperations)
{
    Element* e = Element::Make(Element::kAllocUnit, 64, "abc", 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Append("def"), 0);
    EXPECT_STREQ(e->GetText(), "abcdef");
    EXPECT_EQ(e->GetCapacity(), 64);
    EXPECT_EQ(e->Append(std::string(100, 'g').c_str()), 0);
    EXPECT_EQ(e->m_Length, 106);
    EXPECT_EQ(e->GetCapacity(), 128);
    EXPECT_EQ(e->SetString("xyz12", 3), 0);
    EXPECT_STREQ(e->GetText(), "xyz");
    EXPECT_EQ(e->GetCapacity(), 128); // a smaller text keeps the buffer
    EXPECT_EQ(e->SetString(std::string(300, 'h').c_str(), -1), 0);
    EXPECT_EQ(e->m_Length, 300);
    EXPECT_EQ(e->GetCapacity(), 320);
    delete e;
}

std::string g_Trace;

void CaptureTrace(const char* text)
{
    if (text)
        g_Trace += text;
}

TEST(QanZStringEx2, TestCodeAnnouncesItself)
{
    g_Trace.clear();
    QanZDebug::SetTraceCallback(&CaptureTrace);
    EXPECT_EQ(QanZStringEx2::TestCode(), -1);
    QanZDebug::SetTraceCallback(nullptr);
    EXPECT_EQ(g_Trace, "QanZStringEx2::TestCode()\n\tQanZStringEx2 - CString 互換性テスト\n");
}

TEST(QanZStringEx2, ArrayBufferOfStrings)
{
    QanZBuffer<QanZStringEx2> strings;
    QanZStringEx2* p = strings.Alloc(3, true);
    ASSERT_NE(p, nullptr);
    p[0] = "zero";
    p[2] = p[0] + "two";
    EXPECT_EQ(Text(p[1]), "");
    EXPECT_EQ(Text(p[2]), "zerotwo");
    EXPECT_EQ(strings.DeleteFunc(), 0);
    EXPECT_EQ(strings.DeleteFunc(), -1);
}

// One string object used by several threads: a writer changes it, readers convert
// and copy it, and every text they see is one the writer wrote whole.
TEST(QanZStringEx2, SharedObjectAcrossThreads)
{
    QanZStringEx2 s("0:");
    std::atomic<bool> stop{false};
    auto wellFormed = [](const std::string& t) { return t.size() >= 2 && t.find(':') != std::string::npos; };

    std::thread writer([&] {
        for (int i = 0; i < 4000; ++i) {
            switch (i % 5) {
            case 0:
                s = "1:";
                break;
            case 1:
                s += "abc";
                break;
            case 2:
                s.AppendFormat("%d", i);
                break;
            case 3:
                s.Replace("a", "AA");
                break;
            default: {
                char* p = s.GetBuffer(64);
                if (p) {
                    std::strcpy(p, "2:edited");
                    s.ReleaseBuffer();
                }
                break;
            }
            }
        }
        stop = true;
    });
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            while (!stop) {
                if (r == 0) {
                    const char* p = s; // only this thread converts s
                    if (!wellFormed(p))
                        ++bad;
                } else {
                    QanZStringEx2 copy(s);
                    copy += "-local";
                    const std::string t = Text(copy);
                    if (!wellFormed(t) || t.substr(t.size() - 6) != "-local")
                        ++bad;
                    if (s.GetLength() < 2 || s.Left(2).GetAt(1) != ':')
                        ++bad;
                }
            }
        });
    }
    writer.join();
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// Two strings that append each other from two threads take both holders by
// try-and-back-off and never deadlock.
TEST(QanZStringEx2, CrossAppendFromTwoThreads)
{
    QanZStringEx2 a("a");
    QanZStringEx2 b("b");
    std::thread t1([&] {
        for (int i = 0; i < 300; ++i) {
            a += b;
            a = a.Right(8);
        }
    });
    std::thread t2([&] {
        for (int i = 0; i < 300; ++i) {
            b += a;
            b = b.Left(8);
            (void)b.Compare(a);
        }
    });
    t1.join();
    t2.join();
    EXPECT_LE(a.GetLength(), 8);
    EXPECT_LE(b.GetLength(), 8);
}

} // namespace
