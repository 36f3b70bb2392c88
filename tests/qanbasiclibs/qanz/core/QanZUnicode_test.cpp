#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "tests/support/IconvOracle.h"

namespace {

using testsupport::FromUtf16Le;
using testsupport::RunIconv;

class QanZUnicodeTest : public ::testing::Test {
protected:
    void SetUp() override { m_Saved = QanZDefaultCodePage.exchange(QanZString::kCodePageUtf8); }
    void TearDown() override { QanZDefaultCodePage.store(m_Saved); }

private:
    int32_t m_Saved = 0;
};

// The encoded form computed straight from its definition, as an independent
// model for the oracle tests.
std::string ModelEncode(const std::u16string& units)
{
    std::string out;
    for (char16_t u : units) {
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        out.push_back(static_cast<char>(0x90 | (u >> 12)));
        out.push_back(static_cast<char>(0xA0 | ((u >> 8) & 15)));
        out.push_back(static_cast<char>(0xE0 | ((u >> 4) & 15)));
        out.push_back(static_cast<char>(0xB0 | (u & 15)));
    }
    return out;
}

std::u16string Units(const QanZUnicode& u)
{
    return u.GetText() ? std::u16string(u.GetText(), static_cast<size_t>(u.GetLength())) : std::u16string();
}

const char kJapanese[] = "写真/2024年 ｶﾒﾗ ソ表能～①.JPG \\~ 😀 é";

TEST_F(QanZUnicodeTest, EncodedFormBytes)
{
    struct Case {
        std::u16string units;
        std::string bytes;
    };
    const Case cases[] = {
        {u"A\u00E9\u3042", "\x41\x90\xA0\xEE\xB9\x93\xA0\xE4\xB2"},
        {u"\uFFFF", "\x9F\xAF\xEF\xBF"},
        {u"\u007F", "\x7F"},
        {u"\u0080", "\x90\xA0\xE8\xB0"},
        {u"\U0001F600", "\x9D\xA8\xE3\xBD\x9D\xAE\xE0\xB0"}, // each surrogate half is a unit
        {u"a/b.c:", "a/b.c:"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        QanZString s;
        EXPECT_EQ(s.SetUnicodeEncoded(c.units.c_str()), 0);
        EXPECT_EQ(std::string(s.GetText()), c.bytes);
        EXPECT_EQ(s.GetCodePage(), QanZString::kCodePageUtf8); // the field is not changed

        QanZUnicode u;
        EXPECT_EQ(u.DecodeEncodedBody(c.bytes.c_str()), 0);
        EXPECT_EQ(Units(u), c.units);
        EXPECT_EQ(QanZUnicode::CountEncodedChars(c.bytes.c_str()), static_cast<int32_t>(c.units.size()));

        QanZString marked;
        EXPECT_EQ(QanZUnicode::MakeEncodedString(&marked, c.units.c_str()), 0);
        EXPECT_EQ(std::string(marked.GetText()), "\x01" + c.bytes);
        EXPECT_EQ(marked.GetCodePage(), QanZString::kCodePageEncoded);
        EXPECT_TRUE(QanZUnicode::IsEncodedString(marked.GetText()));
    }
    QanZString s("keep");
    EXPECT_EQ(s.SetUnicodeEncoded(nullptr), 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(QanZUnicode::MakeEncodedString(nullptr, u"x"), 0);
}

TEST_F(QanZUnicodeTest, MalformedEncodedTextsAreRefused)
{
    struct Case {
        const char* body;
        int32_t count;
    };
    const Case cases[] = {
        {"AB", 2},
        {"", 0},
        {"\x9F\xA0\xE0", -1},         // a group cut short by the terminator
        {"\x9F\xB0\xE0\xB0", -1},     // second byte with high nibble B
        {"\x90\x41", -1},
        {"\x80\xA0\xE0\xB0", -1},     // a group must start with 0x9h
        {"\xA0", -1},
        {"x\x90\xA0\xE0\xB0y", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanZUnicode::CountEncodedChars(c.body), c.count) << c.body;
    EXPECT_EQ(QanZUnicode::CountEncodedChars(nullptr), 0);

    QanZUnicode u;
    ASSERT_EQ(u.DecodeEncodedBody("ok"), 0);
    EXPECT_EQ(u.DecodeEncodedBody("\x90\x41"), -1);
    EXPECT_EQ(Units(u), u"ok"); // nothing changed
    EXPECT_EQ(u.DecodeEncodedBody(nullptr), 0);
    EXPECT_EQ(u.GetText(), nullptr);
    EXPECT_EQ(u.GetLength(), 0);
}

TEST_F(QanZUnicodeTest, SetEncodedStringNeedsTheMarker)
{
    QanZUnicode u;
    ASSERT_EQ(u.SetEncodedString("\x01" "ab\x90\xA0\xEE\xB9"), 0);
    EXPECT_EQ(Units(u), u"ab\u00E9");
    EXPECT_EQ(u.SetEncodedString("ab"), kErrNotMarked);
    EXPECT_EQ(Units(u), u"ab\u00E9");
    EXPECT_EQ(u.SetEncodedString(""), 0);
    EXPECT_EQ(u.GetLength(), 0);
    EXPECT_FALSE(QanZUnicode::IsEncodedString(nullptr));
    EXPECT_FALSE(QanZUnicode::IsEncodedString("a"));
}

TEST_F(QanZUnicodeTest, LongTextsGrowInSteps)
{
    std::u16string longText(1000, u'\u3042');
    QanZString encoded;
    encoded.SetUnicodeEncoded(longText.c_str());
    EXPECT_EQ(encoded.GetLength(), 4000);
    QanZUnicode u;
    ASSERT_EQ(u.DecodeEncodedBody(encoded.GetText()), 0);
    EXPECT_EQ(Units(u), longText);
    ASSERT_EQ(u.SetString(std::string(5000, 'a').c_str(), 65001), 0);
    EXPECT_EQ(u.GetLength(), 5000);
    EXPECT_EQ(u.m_Count, 5056); // 5001 units rounded up to the growth step of 64
}

// Texts beyond the inline 260 units take booked heap storage, returned on release.
TEST_F(QanZUnicodeTest, HeapTextsAreBooked)
{
    const int64_t before = QanZBufferMemoryCounter().GetValue();
    {
        QanZUnicode u;
        ASSERT_EQ(u.SetString(std::string(200, 'a').c_str(), 65001), 0);
        EXPECT_TRUE(u.IsInline());
        EXPECT_EQ(QanZBufferMemoryCounter().GetValue(), before);
        ASSERT_EQ(u.SetString(std::string(300, 'a').c_str(), 65001), 0);
        EXPECT_FALSE(u.IsInline());
        EXPECT_EQ(QanZBufferMemoryCounter().GetValue(), before + 320 * 2);
    }
    EXPECT_EQ(QanZBufferMemoryCounter().GetValue(), before);
}

TEST_F(QanZUnicodeTest, MultiByteToWide)
{
    char16_t out[8];
    int32_t count = -1;
    ASSERT_EQ(QanZUnicode::MultiByteToWide("abc", out, 10, &count, -1, 0), 0);
    EXPECT_EQ(count, 4); // the terminator is counted
    EXPECT_EQ(std::u16string(out, 4), std::u16string(u"abc\0", 4));
    EXPECT_EQ(QanZUnicode::MultiByteToWide("abc", out, 8, &count, -1, 0), -1);

    // The encoded form counts without the terminator.
    ASSERT_EQ(QanZUnicode::MultiByteToWide("a\x90\xA0\xEE\xB9", out, 16, &count, 65530, 0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::u16string(out), u"a\u00E9");
    ASSERT_EQ(QanZUnicode::MultiByteToWide("", out, 16, &count, 65530, 0), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(QanZUnicode::MultiByteToWide("abc", out, 6, &count, 65530, 0), -1);
    EXPECT_EQ(QanZUnicode::MultiByteToWide("\x90\x41", out, 16, &count, 65530, 0), -1);

    ASSERT_EQ(QanZUnicode::MultiByteToWide("\x83\x5C", out, 16, &count, 932, 0), 0);
    EXPECT_EQ(std::u16string(out), u"\u30BD");
    // Invalid bytes: replaced, or refused when asked.
    ASSERT_EQ(QanZUnicode::MultiByteToWide("a\xFF", out, 16, &count, 65001, 0), 0);
    EXPECT_EQ(std::u16string(out), u"a\uFFFD");
    EXPECT_EQ(QanZUnicode::MultiByteToWide("a\xFF", out, 16, &count, 65001, 0x08), -1);
    EXPECT_EQ(QanZUnicode::MultiByteToWide("a", out, 16, &count, 12345, 0), -1);

    // -2 is the library default; unset, the conversion fails.
    EXPECT_EQ(QanZUnicode::MultiByteToWide("a", out, 16, &count, -2, 0), 0);
    QanZDefaultCodePage.store(QanZString::kCodePageNotSet);
    EXPECT_EQ(QanZUnicode::MultiByteToWide("a", out, 16, &count, -2, 0), -1);
}

TEST_F(QanZUnicodeTest, WideToMultiByte)
{
    char out[16];
    ASSERT_EQ(QanZUnicode::WideToMultiByte(u"\u30BD", out, sizeof out, true, 932, 0), 0);
    EXPECT_STREQ(out, "\x83\x5C");
    EXPECT_EQ(QanZUnicode::WideToMultiByte(u"a\u3042", out, sizeof out, true, 1252, 0), -1);
    ASSERT_EQ(QanZUnicode::WideToMultiByte(u"a\u3042", out, sizeof out, false, 1252, 0), 0);
    EXPECT_STREQ(out, "a?");
    // UTF-8 holds everything: no loss test, even with strict set.
    ASSERT_EQ(QanZUnicode::WideToMultiByte(u"\u3042", out, sizeof out, true, 65001, 0), 0);
    EXPECT_STREQ(out, "\xE3\x81\x82");
    ASSERT_EQ(QanZUnicode::WideToMultiByte(u"\u00E9", out, sizeof out, true, 65530, 0), 0);
    EXPECT_STREQ(out, "\x90\xA0\xEE\xB9");
    ASSERT_EQ(QanZUnicode::WideToMultiByte(u"", out, sizeof out, true, 65530, 0), 0);
    EXPECT_STREQ(out, "");
    // The output must have room for the bytes and a terminator.
    EXPECT_EQ(QanZUnicode::WideToMultiByte(u"\u00E9", out, 4, true, 65530, 0), -1);
    EXPECT_EQ(QanZUnicode::WideToMultiByte(u"abc", out, 4, true, 65001, 0), -1);
    ASSERT_EQ(QanZUnicode::WideToMultiByte(u"abc", out, 5, true, 65001, 0), 0);
    EXPECT_STREQ(out, "abc");
}

TEST_F(QanZUnicodeTest, SetStringAndCodePageMinusOne)
{
    QanZUnicode u;
    ASSERT_EQ(u.SetString("\x01" "a\x90\xA0\xEE\xB9", -1), 0); // a marked text is decoded
    EXPECT_EQ(Units(u), u"a\u00E9");
    ASSERT_EQ(u.SetString("\x01" "a\x90\xA0\xEE\xB9", 65530), 0); // 65530 strings may carry the marker
    EXPECT_EQ(Units(u), u"a\u00E9");
    ASSERT_EQ(u.SetString("a\x90\xA0\xEE\xB9", 65530), 0);
    EXPECT_EQ(Units(u), u"a\u00E9");
    ASSERT_EQ(u.SetString("\x01" "a", 65001), 0); // other code pages read the raw bytes
    EXPECT_EQ(Units(u), u"\u0001a");
    ASSERT_EQ(u.SetString("\x8E\xCA\x90\x5E", 932), 0);
    EXPECT_EQ(Units(u), u"写真");
    EXPECT_EQ(u.SetString("x", 12345), -1);
    EXPECT_EQ(Units(u), u"写真");
    ASSERT_EQ(u.SetString("", 932), 0);
    EXPECT_EQ(u.GetText(), nullptr);
    ASSERT_EQ(u.SetString("abc", -2), 0); // -2 reads as ANSI
    EXPECT_EQ(Units(u), u"abc");
    ASSERT_EQ(u.SetString(nullptr, 932), 0);
    EXPECT_EQ(u.GetLength(), 0);
}

TEST_F(QanZUnicodeTest, SetUnicode)
{
    QanZString s("keep", 10, 1252);
    EXPECT_EQ(s.SetUnicode(u"", true, 1252), 0);
    EXPECT_TRUE(s.IsEmpty());
    s = "keep";
    EXPECT_EQ(s.SetUnicode(u"\u3042", true, 1252), -1);
    EXPECT_STREQ(s.GetText(), "keep");
    EXPECT_EQ(s.SetUnicode(u"caf\u00E9", true, 1252), 0);
    EXPECT_STREQ(s.GetText(), "caf\xE9");
    EXPECT_EQ(s.GetCodePage(), 1252);
    EXPECT_EQ(s.SetUnicode(u"\u3042", true, 932), 0);
    EXPECT_STREQ(s.GetText(), "\x82\xA0");
    EXPECT_EQ(s.GetCodePage(), 1252); // the field is the caller's business
    EXPECT_EQ(s.SetUnicode(nullptr, true, 932), 0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST_F(QanZUnicodeTest, SetUnicodeWithCodePageTagsEvenOnFailure)
{
    QanZString s("keep");
    EXPECT_EQ(s.SetUnicodeWithCodePage(u"\u00E9", true, 932), -1);
    EXPECT_STREQ(s.GetText(), "keep");
    EXPECT_EQ(s.GetCodePage(), 932);
    EXPECT_EQ(s.SetUnicodeWithCodePage(u"\u00E9", true, 65530), 0);
    EXPECT_STREQ(s.GetText(), "\x90\xA0\xEE\xB9");
    EXPECT_EQ(s.GetCodePage(), 65530);
}

TEST_F(QanZUnicodeTest, WideConstructorUsesTheLibraryDefault)
{
    const QanZString utf8(u"\u3042");
    EXPECT_STREQ(utf8.GetText(), "\xE3\x81\x82");
    EXPECT_EQ(utf8.GetCodePage(), 65001);
    QanZDefaultCodePage.store(QanZString::kCodePageEncoded);
    const QanZString encoded(u"\u3042");
    EXPECT_STREQ(encoded.GetText(), "\x93\xA0\xE4\xB2");
    EXPECT_EQ(encoded.GetCodePage(), 65530);
    QanZDefaultCodePage.store(1252);
    const QanZString lossy(u"\u3042");
    EXPECT_TRUE(lossy.IsEmpty());
    QanZDefaultCodePage.store(QanZString::kCodePageNotSet);
    const QanZString unset(u"a");
    EXPECT_TRUE(unset.IsEmpty());
}

TEST_F(QanZUnicodeTest, ConvertCodePage)
{
    const QanZString utf8("写真");
    int16_t error = 99;
    QanZString same = utf8.ConvertCodePage(65001, -2, &error);
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(same.GetText(), "写真");
    QanZString untouched = utf8.ConvertCodePage(-2, -2, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(untouched.GetCodePage(), 65001);

    QanZString sjis = utf8.ConvertCodePage(932, -2, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(sjis.GetCodePage(), 932);
    EXPECT_STREQ(sjis.GetText(), "\x8E\xCA\x90\x5E");
    QanZString encoded = sjis.ConvertCodePage(65530, -2, &error);
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(encoded.GetText(), "\x95\xA1\xE9\xB9\x97\xA7\xE1\xBF");

    // A marked string (tagged 65530 by its marker) compares by its characters.
    const QanZString marked("\x01" "\x95\xA1\xE9\xB9\x97\xA7\xE1\xBF");
    EXPECT_EQ(marked.GetCodePage(), 65530);
    EXPECT_TRUE(utf8 == marked);
    EXPECT_STREQ(marked.ConvertCodePage(65001, -2, &error).GetText(), "写真");

    // A failure leaves the unconverted copy, tagged with the target; the code tells.
    QanZString failed = utf8.ConvertCodePage(1252, -2, &error);
    EXPECT_EQ(error, -1);
    EXPECT_STREQ(failed.GetText(), "写真");
    EXPECT_EQ(failed.GetCodePage(), 1252);
}

TEST_F(QanZUnicodeTest, SetConverted)
{
    QanZString s("x", 10, 1252);
    EXPECT_EQ(s.SetConverted(932, "\xFF\xFE\x81", 932, true), 0); // bytes kept as they are
    EXPECT_STREQ(s.GetText(), "\xFF\xFE\x81");
    EXPECT_EQ(s.SetConverted(65001, "\x8E\xCA\x90\x5E", 932, true), 0);
    EXPECT_STREQ(s.GetText(), "写真");
    EXPECT_EQ(s.GetCodePage(), 65001);
    EXPECT_EQ(s.SetConverted(65530, "\x82\xA0", 932, true), 0);
    EXPECT_STREQ(s.GetText(), "\x93\xA0\xE4\xB2");
    EXPECT_EQ(s.GetCodePage(), 65530);
    EXPECT_EQ(s.SetConverted(-2, "raw", 932, true), 0);
    EXPECT_EQ(s.GetCodePage(), 932);
    EXPECT_EQ(s.SetConverted(1252, "raw2", -2, true), 0);
    EXPECT_STREQ(s.GetText(), "raw2");
    // A failure leaves text and code page as they were.
    QanZString t("keep", 10, 65001);
    EXPECT_EQ(t.SetConverted(1252, "写真", 65001, true), -1);
    EXPECT_STREQ(t.GetText(), "keep");
    EXPECT_EQ(t.GetCodePage(), 65001);
}

TEST_F(QanZUnicodeTest, EncodedSettersOfPathTexts)
{
    QanZString s;
    EXPECT_EQ(s.SetEncodedFromCodePage("plain/ascii.txt", -1), 0);
    EXPECT_STREQ(s.GetText(), "plain/ascii.txt");
    EXPECT_EQ(s.SetEncodedFromCodePage("\x01" "\x93\xA0\xE4\xB2", -1), 0); // marked: decoded, re-encoded
    EXPECT_STREQ(s.GetText(), "\x93\xA0\xE4\xB2");
    EXPECT_EQ(s.SetEncodedFromCodePage("\x82\xA0", 932), 0);
    EXPECT_STREQ(s.GetText(), "\x93\xA0\xE4\xB2");
    EXPECT_EQ(s.GetCodePage(), 65001);

    EXPECT_EQ(s.SetFromEncodedText("\x93\xA0\xE4\xB2", 1, 932), 0);
    EXPECT_STREQ(s.GetText(), "\x82\xA0");
    EXPECT_EQ(s.SetFromEncodedText("\x90\xA0\xEE\xB9", 1, 932), -1); // é is not in 932
    EXPECT_STREQ(s.GetText(), "\x82\xA0");
    EXPECT_EQ(s.SetFromEncodedText("\x90\x41", 1, 932), -1);

    QanZString m;
    EXPECT_EQ(m.SetFromEncoded("\x01" "\x93\xA0\xE4\xB2", 932), 0);
    EXPECT_STREQ(m.GetText(), "\x82\xA0");
    EXPECT_EQ(m.GetCodePage(), 932);
    EXPECT_EQ(m.SetFromEncoded("\x93\xA0\xE4\xB2", 932), kErrNotMarked);
    EXPECT_EQ(m.SetFromEncoded("\x01" "\x93\xA0\xE4\xB2", 65530), 0);
    EXPECT_STREQ(m.GetText(), "\x01" "\x93\xA0\xE4\xB2");
    EXPECT_EQ(m.GetCodePage(), 65530);
}

TEST_F(QanZUnicodeTest, StringToWide)
{
    const QanZString marked("\x01" "a\x90\xA0\xEE\xB9");
    std::u16string out = u"old";
    EXPECT_EQ(QanZStringToCStringW(&out, marked, -1), 0);
    EXPECT_EQ(out, u"a\u00E9");
    EXPECT_EQ(QanZStringToCStringW(&out, marked, 65001), 0);
    // The raw bytes as UTF-8: U+0001, 'a', then 0x90, 0xA0 and the cut 0xEE 0xB9 invalid.
    EXPECT_EQ(out, u"\u0001a\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(QanZStringToCStringW(&out, QanZString("a\x90\xA0\xEE\xB9"), 65530), 0);
    EXPECT_EQ(out, u"a\u00E9");
    EXPECT_EQ(QanZStringToCStringW(&out, QanZString("a\x90\x41"), 65530), -1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(QanZStringToCStringW(&out, QanZString("\x82\xA0", 10, 932), 932), 0);
    EXPECT_EQ(out, u"\u3042");
}

// Shift-JIS and the encoded form against the iconv command.
TEST_F(QanZUnicodeTest, RoundTripsMatchIconv)
{
    std::string sjisOracle;
    std::string utf16Oracle;
    const std::string japaneseNoEmoji = "写真/2024年 ｶﾒﾗ ソ表能～①.JPG \\~";
    ASSERT_TRUE(RunIconv("UTF-8", "CP932", japaneseNoEmoji, &sjisOracle));
    ASSERT_TRUE(RunIconv("UTF-8", "UTF-16LE", kJapanese, &utf16Oracle));
    const std::u16string units = FromUtf16Le(utf16Oracle);

    // UTF-8 → Shift-JIS → UTF-8.
    QanZString sjis;
    ASSERT_EQ(sjis.SetConverted(932, japaneseNoEmoji.c_str(), 65001, true), 0);
    EXPECT_EQ(std::string(sjis.GetText()), sjisOracle);
    QanZString back;
    ASSERT_EQ(back.SetConverted(65001, sjis.GetText(), 932, true), 0);
    EXPECT_EQ(std::string(back.GetText()), japaneseNoEmoji);
    // The emoji and é have no Shift-JIS form: strict conversion refuses the text.
    EXPECT_EQ(sjis.SetConverted(932, kJapanese, 65001, true), -1);

    // UTF-8 → encoded form (checked against the model over iconv's UTF-16).
    QanZString encoded;
    ASSERT_EQ(encoded.SetEncodedFromCodePage(kJapanese, 65001), 0);
    EXPECT_EQ(std::string(encoded.GetText()), ModelEncode(units));
    QanZUnicode wide;
    ASSERT_EQ(wide.DecodeEncodedBody(encoded.GetText()), 0);
    EXPECT_EQ(Units(wide), units);
    QanZString utf8;
    ASSERT_EQ(utf8.SetFromEncodedText(encoded.GetText(), 1, 65001), 0);
    EXPECT_EQ(std::string(utf8.GetText()), kJapanese);

    // Shift-JIS → marked form → Shift-JIS.
    QanZUnicode fromSjis;
    ASSERT_EQ(fromSjis.SetString(sjisOracle.c_str(), 932), 0);
    QanZString marked;
    ASSERT_EQ(QanZUnicode::MakeEncodedString(&marked, fromSjis.GetText()), 0);
    QanZString sjisAgain;
    ASSERT_EQ(sjisAgain.SetFromEncoded(marked.GetText(), 932), 0);
    EXPECT_EQ(std::string(sjisAgain.GetText()), sjisOracle);
    // And the marked text converts to the same UTF-8 as iconv gives.
    std::string utf8Oracle;
    ASSERT_TRUE(RunIconv("CP932", "UTF-8", sjisOracle, &utf8Oracle));
    QanZString fromMarked;
    ASSERT_EQ(fromMarked.SetConverted(65001, marked.GetText(), -1, true), 0);
    EXPECT_EQ(std::string(fromMarked.GetText()), utf8Oracle);
}

TEST_F(QanZUnicodeTest, CharacterTableOfASingleByteCodePage)
{
    for (int32_t codePage : {28591, 1252}) {
        QanZString table;
        QanZString special;
        bool doubleByte = true;
        ASSERT_EQ(QanZUnicode::MakeUpCharterCodeTable(&table, codePage, &special, &doubleByte), 0) << codePage;
        const std::string text = table.GetText();
        EXPECT_FALSE(doubleByte);
        EXPECT_EQ(text.find("2 byte character\r\n"), std::string::npos);
        EXPECT_NE(text.find("CodePage=" + std::to_string(codePage) + "\r\n"), std::string::npos);
        EXPECT_NE(text.find("1 byte character 20H - ffH Count=224\r\n"), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - 32), "2 byte character is not exist.\r\n");
        EXPECT_EQ(special.GetLength(), 0x9F - 0x82 + 1);
    }
}

TEST_F(QanZUnicodeTest, CharacterTableOfShiftJis)
{
    QanZString table;
    QanZString special;
    bool doubleByte = false;
    ASSERT_EQ(QanZUnicode::MakeUpCharterCodeTable(&table, 932, &special, &doubleByte), 0);
    EXPECT_TRUE(doubleByte);
    const std::string text = table.GetText();
    EXPECT_EQ(text.rfind("QanZUnicode::MakeUpCharterCodeTable() : Generate charcter code table.\r\n", 0), 0u);
    // ASCII and the half-width katakana are single bytes.
    EXPECT_NE(text.find("1 byte character 20H - 7fH, a1H - dfH,  Count="), std::string::npos);
    EXPECT_NE(text.find("2 byte character\r\n__:01"), std::string::npos);
    // The row of lead byte 0x82 holds あ (0x82A0).
    const size_t row = text.find("\r\n82:");
    ASSERT_NE(row, std::string::npos);
    EXPECT_EQ(text.substr(row + 5 + (0xA0 - 1) * 2, 2), "\x82\xA0");
    EXPECT_EQ(text.substr(row + 5, 2), "##"); // 0x82 0x01 is no character
    // Characters whose trail byte is the backslash.
    const std::string specials = special.GetText();
    EXPECT_NE(specials.find("\x83\x5C"), std::string::npos); // ソ
    EXPECT_NE(specials.find("\x95\x5C"), std::string::npos); // 表
    EXPECT_NE(specials.find("\x94\x5C"), std::string::npos); // 能
    EXPECT_NE(text.find("Total 2 byte character Count="), std::string::npos);
}

TEST_F(QanZUnicodeTest, CharacterTableRefusesWhatItCannotRead)
{
    QanZString table("keep");
    EXPECT_EQ(QanZUnicode::MakeUpCharterCodeTable(nullptr, 932, nullptr, nullptr), -1);
    EXPECT_EQ(QanZUnicode::MakeUpCharterCodeTable(&table, 12345, nullptr, nullptr), -1);
    EXPECT_STREQ(table.GetText(), "keep");
}

} // namespace
