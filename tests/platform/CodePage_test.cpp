#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/CodePage.h"
#include "tests/support/IconvOracle.h"

namespace {

using namespace platform::codepage;
using testsupport::FromUtf16Le;
using testsupport::RunIconv;
using testsupport::ToUtf16Le;

std::u16string Wide(int32_t codePage, const std::string& bytes, int32_t flags = 0, bool* ok = nullptr)
{
    std::u16string out;
    const bool r = toUtf16(codePage, bytes.data(), bytes.size(), &out, flags);
    if (ok)
        *ok = r;
    return out;
}

std::string Narrow(int32_t codePage, const std::u16string& units, bool* usedDefault = nullptr, int32_t flags = 0,
                   bool* ok = nullptr)
{
    std::string out;
    bool dummy = false;
    const bool r = fromUtf16(codePage, units.data(), units.size(), &out, usedDefault ? usedDefault : &dummy, flags);
    if (ok)
        *ok = r;
    return out;
}

// Japanese text with kana, kanji, half-width katakana, the characters whose
// Shift-JIS trail byte is 0x5C (ソ表能), NEC specials and ASCII.
const char kJapanese[] = "日本語のテキスト ｶﾀｶﾅ ソ表能 ～ ① Ⅸ abc\\~";

TEST(PlatformCodePage, Utf8MatchesIconvOnRandomScalarValues)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<uint32_t> plane(0, 3);
    std::uniform_int_distribution<uint32_t> bmp(0x01, 0xFFFF);
    std::uniform_int_distribution<uint32_t> supp(0x10000, 0x10FFFF);
    std::u16string units;
    for (int i = 0; i < 4000; ++i) {
        uint32_t c = plane(rng) == 0 ? supp(rng) : bmp(rng);
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    std::string expected;
    ASSERT_TRUE(RunIconv("UTF-16LE", "UTF-8", ToUtf16Le(units), &expected));
    bool usedDefault = false;
    const std::string utf8 = Narrow(kUtf8, units, &usedDefault);
    EXPECT_EQ(utf8, expected);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(Wide(kUtf8, expected), units);
}

TEST(PlatformCodePage, ShiftJisRoundTripMatchesIconv)
{
    std::string sjis;
    ASSERT_TRUE(RunIconv("UTF-8", "CP932", kJapanese, &sjis));
    std::string utf16;
    ASSERT_TRUE(RunIconv("UTF-8", "UTF-16LE", kJapanese, &utf16));
    const std::u16string units = FromUtf16Le(utf16);

    bool usedDefault = false;
    EXPECT_EQ(Narrow(932, units, &usedDefault), sjis);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(Wide(932, sjis), units);
    // The backslash and the tilde stay ASCII in code page 932.
    EXPECT_NE(sjis.find('\\'), std::string::npos);
}

TEST(PlatformCodePage, OtherCodePagesMatchIconv)
{
    struct Case {
        int32_t codePage;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {1252, "CP1252", "Café – “quoted” €"},
        {936, "CP936", "简体中文"},
        {949, "CP949", "한국어"},
        {950, "CP950", "繁體中文"},
        {1251, "CP1251", "Кириллица"},
        {437, "CP437", "╔═╗ ü"},
        {50220, "ISO-2022-JP", "漢字とASCII"},
        {kUtf7, "UTF-7", "A≢Α. 日本"},
    };
    for (const Case& c : cases) {
        std::string expected;
        ASSERT_TRUE(RunIconv("UTF-8", c.name, c.text, &expected)) << c.name;
        std::string utf16;
        ASSERT_TRUE(RunIconv("UTF-8", "UTF-16LE", c.text, &utf16));
        const std::u16string units = FromUtf16Le(utf16);
        bool usedDefault = false;
        EXPECT_EQ(Narrow(c.codePage, units, &usedDefault), expected) << c.name;
        EXPECT_FALSE(usedDefault) << c.name;
        EXPECT_EQ(Wide(c.codePage, expected), units) << c.name;
    }
}

TEST(PlatformCodePage, UnrepresentableCharactersBecomeTheDefaultCharacter)
{
    struct Case {
        int32_t codePage;
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {1252, u"a\u3042b", "a?b"},
        {932, u"x\U0001F600y", "x?y"},      // a surrogate pair is one character
        {932, u"\u00E9", "?"},               // no accented Latin letters in Shift-JIS
        {50220, u"\u6F22?\U0001F600\u5B57", ""}, // stateful: the escape returns to ASCII before '?'
    };
    for (const Case& c : cases) {
        bool usedDefault = false;
        const std::string out = Narrow(c.codePage, c.text, &usedDefault);
        EXPECT_TRUE(usedDefault) << c.codePage;
        if (!c.expected.empty()) {
            EXPECT_EQ(out, c.expected) << c.codePage;
        } else {
            std::string back;
            ASSERT_TRUE(RunIconv("ISO-2022-JP", "UTF-8", out, &back));
            EXPECT_EQ(back, "漢??字");
        }
    }
}

TEST(PlatformCodePage, Cp1252KeepsEveryByte)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    bool ok = false;
    const std::u16string units = Wide(1252, all, kFailOnInvalidInput, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(units.size(), all.size());
    EXPECT_EQ(units[0x81 - 1], u'\u0081');
    EXPECT_EQ(units[0x80 - 1], u'\u20AC');
    bool usedDefault = false;
    EXPECT_EQ(Narrow(1252, units, &usedDefault), all);
    EXPECT_FALSE(usedDefault);
}

TEST(PlatformCodePage, InvalidInputIsReplacedOrRefused)
{
    struct Case {
        int32_t codePage;
        std::string bytes;
        std::u16string replaced;
    };
    const Case cases[] = {
        {kUtf8, "a\xC3", u"a\uFFFD"},                      // cut sequence at the end
        {kUtf8, "\xE3\x81x", u"\uFFFDx"},                  // one replacement for the valid prefix
        {kUtf8, "\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong: each byte on its own
        {kUtf8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
        {kUtf8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {kUtf8, "\xFF", u"\uFFFD"},
        {932, "\x82", u"\uFFFD"},                          // lead byte without trail
        {932, "\x81\x20", u"\uFFFD "},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(Wide(c.codePage, c.bytes, 0, &ok), c.replaced) << c.bytes;
        EXPECT_TRUE(ok);
        std::u16string out = u"keep";
        EXPECT_FALSE(toUtf16(c.codePage, c.bytes.data(), c.bytes.size(), &out, kFailOnInvalidInput)) << c.bytes;
        EXPECT_EQ(out, u"keep");
    }
}

TEST(PlatformCodePage, UnpairedSurrogates)
{
    const std::u16string lone = u"a\xD800" u"b\xDC00";
    bool usedDefault = false;
    EXPECT_EQ(Narrow(kUtf8, lone, &usedDefault), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_TRUE(usedDefault);
    bool ok = true;
    Narrow(kUtf8, lone, nullptr, kFailOnInvalidWide, &ok);
    EXPECT_FALSE(ok);
    usedDefault = false;
    EXPECT_EQ(Narrow(932, lone, &usedDefault), "a?b?");
    EXPECT_TRUE(usedDefault);
    Narrow(932, u"\xD800", nullptr, kFailOnInvalidWide, &ok);
    EXPECT_FALSE(ok);
}

TEST(PlatformCodePage, UnsupportedCodePageFails)
{
    std::u16string wide;
    std::string narrow;
    EXPECT_FALSE(isSupported(12345));
    EXPECT_FALSE(toUtf16(12345, "a", 1, &wide, 0));
    EXPECT_FALSE(fromUtf16(12345, u"a", 1, &narrow, nullptr, 0));
    EXPECT_TRUE(isSupported(932));
    EXPECT_TRUE(isSupported(kUtf8));
    EXPECT_EQ(ansiCodePage(), kUtf8);
}

TEST(PlatformCodePage, LeadBytesOfDoubleByteCodePages)
{
    struct Case {
        int32_t codePage;
        uint8_t byte;
        bool lead;
    };
    const Case cases[] = {
        {932, 0x80, false}, {932, 0x81, true}, {932, 0x9F, true}, {932, 0xA0, false}, {932, 0xDF, false},
        {932, 0xE0, true},  {932, 0xFC, true}, {932, 0xFD, false}, {932, 0x5C, false}, {936, 0x80, false},
        {936, 0x81, true},  {936, 0xFE, true}, {936, 0xFF, false}, {949, 0x81, true}, {949, 0xFE, true},
        {950, 0x81, true},  {950, 0x7F, false}, {1252, 0x81, false}, {kUtf8, 0xE3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLeadByte(c.codePage, c.byte), c.lead) << c.codePage << " " << int(c.byte);
}

// Every byte that iconv reads as the first of a two-byte character must be in
// the lead-byte table (unassigned rows may be leads without iconv knowing them).
TEST(PlatformCodePage, LeadByteTableCoversIconvPairs)
{
    for (int32_t codePage : {932, 936, 949, 950}) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            bool opensPair = false;
            for (int t = 0x40; t <= 0xFE && !opensPair; ++t) {
                const std::string pair = {static_cast<char>(b), static_cast<char>(t)};
                opensPair = Wide(codePage, pair).size() == 1;
            }
            if (opensPair) {
                EXPECT_TRUE(isLeadByte(codePage, static_cast<uint8_t>(b))) << codePage << " " << b;
            }
        }
    }
}

} // namespace
