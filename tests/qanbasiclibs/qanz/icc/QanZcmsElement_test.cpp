// ICC tag elements: the factory's choice and size rules, field reads and writes,
// fixed-point encodings, dumps, and the size checks that keep hostile counts
// from reading beyond a tag.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <memory>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"
#include "qanbasiclibs/qanz/math/QanZcmsNumber.h"
#include "tests/qanbasiclibs/qanz/icc/IccBuilder.h"

using namespace icctest;
using P = QanZcmsProfile;
using Element = P::QanZcmsElement;

namespace {

std::unique_ptr<Element> Make(const std::vector<uint8_t>& bytes)
{
    return std::unique_ptr<Element>(Element::Create(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

std::string DumpOf(Element& e, bool* answer = nullptr)
{
    QanZString text;
    const bool a = e.Dump(text);
    if (answer)
        *answer = a;
    return text.GetText();
}

std::vector<uint8_t> Body(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        Put32(b, w);
    return b;
}

} // namespace

TEST(QanZcmsElementFactory, ChoosesClassAndKeepsOrRefusesBytes)
{
    // The alternative XYZ type value reads as 'XYZ ' but copies out unchanged.
    std::vector<uint8_t> alt = XYZTag(1, 2, 3);
    Set32(alt, 0, 0x7C3B10C);
    auto xyz = Make(alt);
    ASSERT_TRUE(xyz);
    EXPECT_EQ(xyz->GetType(), QanZcmsSig("XYZ "));
    std::vector<uint8_t> out(20);
    ASSERT_TRUE(xyz->CopyTo(out.data(), 20));
    EXPECT_EQ(out, alt);

    // Two XYZNumbers: the element holds nothing and copies nothing.
    std::vector<uint8_t> twice = XYZTag(1, 2, 3);
    twice.resize(32, 7);
    auto empty = Make(twice);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_EQ(static_cast<P::QanZcmsElementXYZ*>(empty.get())->GetX(), 0.0);
    EXPECT_TRUE(empty->CopyTo(nullptr, 0));

    // A signature tag of the wrong size gives a fresh element.
    auto sig = Make(Tag("sig ", Body({QanZcmsSig("CRT "), 0})));
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->GetSize(), 12u);
    EXPECT_EQ(static_cast<P::QanZcmsElementSignature*>(sig.get())->GetSignature(), 0u);

    // Types without an element, and empty input.
    EXPECT_FALSE(Make(Tag("para", Body({0, 0}))));
    EXPECT_FALSE(Make(Tag("mAB ", Body({0}))));
    EXPECT_FALSE(Element::Create(nullptr, 20));
    EXPECT_FALSE(Element::Create(alt.data(), 0));
    EXPECT_TRUE(std::unique_ptr<Element>(Element::CreateEmpty(QanZcmsSig("curv"))));
    EXPECT_FALSE(std::unique_ptr<Element>(Element::CreateEmpty(QanZcmsSig("desc"))));
}

TEST(QanZcmsElementFactory, FixedPointEncodings)
{
    struct Case {
        double x;
        int32_t raw;
    } s15[] = {{1.0, 0x10000}, {-0.5, -32768}, {40000.0, INT32_MAX}, {-40000.0, INT32_MIN},
               {0.5 / 65536, 1}, {-0.5 / 65536, 0}};
    for (const Case& c : s15)
        EXPECT_EQ(QanZcmsValueS15Fixed16::FromDouble(c.x), c.raw) << c.x;
    int32_t raw = 0;
    EXPECT_DOUBLE_EQ(QanZcmsValueS15Fixed16::Quantise(0.964203, &raw), 63190 / 65536.0);
    EXPECT_EQ(raw, 63190);

    struct Case8 {
        double x;
        uint16_t v;
    } u8[] = {{2.2, 0x0233}, {300.0, 0xFFFF}, {-1.0, 0}};
    for (const Case8& c : u8) {
        uint8_t b[2];
        QanZcmsNumber::SetU8Fixed8(b, c.x);
        EXPECT_EQ((b[0] << 8) | b[1], c.v) << c.x;
    }
}

TEST(QanZcmsElementFactory, Dumps)
{
    P::QanZcmsElementXYZ xyz;
    bool answer = false;
    EXPECT_EQ(DumpOf(xyz, &answer), "[XYZ ] total:20 bytes\r\nX=0.000000\r\nY=0.000000\r\nZ=0.000000");
    EXPECT_TRUE(answer);

    // A class without a dump of its own: header only, answer false.
    std::vector<uint8_t> pseq = Tag("pseq", Body({0}));
    pseq.resize(52, 0);
    auto e = Make(pseq);
    ASSERT_TRUE(e);
    EXPECT_EQ(DumpOf(*e, &answer), "[pseq] total:52 bytes\r\n");
    EXPECT_FALSE(answer);

    P::QanZcmsElementCurve fresh;
    EXPECT_EQ(DumpOf(fresh), "[curv] total:12 bytes\r\ntotal:0");
    P::QanZcmsElementCurve gamma;
    gamma.SetGamma(2.2);
    EXPECT_EQ(DumpOf(gamma), "[curv] total:14 bytes\r\ntotal:1\r\nGamma=2.19922\r\n");

    P::QanZcmsElementSignature sig;
    sig.SetSignature(QanZcmsSig("CRT "));
    EXPECT_EQ(DumpOf(sig), "[sig ] total:12 bytes\r\nSignature=[CRT ]");
}

TEST(QanZcmsElementCurve, EntriesGammaAndSizeRule)
{
    P::QanZcmsElementCurve c;
    c.SetGamma(2.2);
    EXPECT_EQ(c.GetSize(), 14u);
    EXPECT_EQ(c.GetEntry(0), 0x0233);
    c.SetEntry(1, 7);
    EXPECT_EQ(c.GetEntry(1), 0);

    // Three entries with two filler bytes are not taken.
    std::vector<uint8_t> padded = Tag("curv", Body({3}));
    padded.resize(20, 0);
    auto e = Make(padded);
    ASSERT_TRUE(e);
    EXPECT_EQ(static_cast<P::QanZcmsElementCurve*>(e.get())->GetCount(), 0u);

    // A count whose 12 + 2n wraps to the tag size in 32 bits is refused.
    std::vector<uint8_t> hostile = Tag("curv", Body({0x80000000u}));
    auto h = Make(hostile);
    ASSERT_TRUE(h);
    EXPECT_EQ(static_cast<P::QanZcmsElementCurve*>(h.get())->GetCount(), 0u);
    EXPECT_EQ(static_cast<P::QanZcmsElementCurve*>(h.get())->GetEntry(1000), 0);
}

TEST(QanZcmsElementCurve, GammaTables)
{
    P::QanZcmsElementCurve linear;
    linear.SetGamma(1.0);
    std::unique_ptr<QanZcmsValueGamma> g(linear.CreateValueGamma(256));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->GetCount(), 256u);
    EXPECT_EQ(g->GetAt(1), 257);
    EXPECT_EQ(g->GetAt(255), 65535);
    EXPECT_FALSE(std::unique_ptr<QanZcmsValueGamma>(linear.CreateValueGamma(0)));

    P::QanZcmsElementCurve identity;
    std::unique_ptr<QanZcmsValueGamma> id(identity.CreateValueGamma(4096));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->GetCount(), 2u);
    for (uint32_t x : {0u, 1u, 1000u, 32768u, 65534u, 65535u})
        EXPECT_EQ(id->Evaluate(static_cast<uint16_t>(x)), x);

    // One sample and gamma 0 are defined (no 0/0).
    QanZcmsValueGamma one;
    ASSERT_TRUE(one.SetPower(1, 2.2));
    EXPECT_EQ(one.GetAt(0), 0);
    ASSERT_TRUE(one.SetPower(5, 0.0));
    EXPECT_EQ(one.GetAt(4), 0);

    // The inverse answers the input itself.
    QanZcmsValueGamma pw;
    ASSERT_TRUE(pw.SetPower(1024, 2.2));
    for (uint32_t x : {0u, 5000u, 40000u, 65535u}) {
        const uint16_t y = pw.Evaluate(static_cast<uint16_t>(x));
        EXPECT_EQ(pw.Evaluate(pw.Inverse(y)), y);
    }
    EXPECT_EQ(id->Inverse(1234), 1234);
    QanZcmsValueGamma inv;
    ASSERT_TRUE(inv.MakeInverseTable(*id, *id));
    EXPECT_EQ(inv.GetCount(), 256u);
    EXPECT_EQ(inv.GetAt(255), 65535);
}

TEST(QanZcmsElementText, TextAndDescription)
{
    struct Case {
        const char* text;
        uint32_t size;
    } cases[] = {{"", 12}, {"abc", 12}, {"abcd", 16}, {"abcdefg", 16}};
    for (const Case& c : cases) {
        P::QanZcmsElementText t;
        t.SetText(c.text);
        EXPECT_EQ(t.GetSize(), c.size) << c.text;
        EXPECT_STREQ(t.GetText(), c.text);
    }
    EXPECT_FALSE(Make(Tag("text", {'a', 'b', 'c', 'd'})));

    // desc with n = 5, m = 0: 8 + 87 bytes are needed.
    std::vector<uint8_t> desc = Tag("desc", Body({5}));
    for (char ch : {'h', 'e', 'l', 'o', '\0'})
        desc.push_back(static_cast<uint8_t>(ch));
    desc.resize(95, 0);
    auto d = Make(desc);
    ASSERT_TRUE(d);
    EXPECT_STREQ(static_cast<P::QanZcmsElementTxtDesc*>(d.get())->GetAscii(), "helo");
    desc.resize(94);
    EXPECT_FALSE(Make(desc));

    // A huge Unicode count cannot pass by wrapping round.
    std::vector<uint8_t> hostile = Tag("desc", Body({1}));
    hostile.push_back(0);
    Put32(hostile, 0);
    Put32(hostile, 0x7FFFFFD0u);
    hostile.resize(120, 0);
    EXPECT_FALSE(Make(hostile));

    P::QanZcmsElementTxtDesc fresh;
    fresh.SetAscii("sRGB IEC61966-2.1");
    fresh.SetScriptCode("sRGB IEC61966-2.1");
    EXPECT_EQ(fresh.GetDescriptionSize(), 100u);
    EXPECT_EQ(fresh.GetSize(), 108u);
    std::vector<uint8_t> out(108);
    ASSERT_TRUE(fresh.CopyTo(out.data(), 108));
    EXPECT_EQ(QanZEndianBig::GetBE32(out.data()), QanZcmsSig("desc"));
    EXPECT_EQ(QanZEndianBig::GetBE32(out.data() + 8), 18u);
    EXPECT_FALSE(fresh.CopyTo(out.data(), 107));
    auto back = Make(out);
    ASSERT_TRUE(back);
    auto* bd = static_cast<P::QanZcmsElementTxtDesc*>(back.get());
    EXPECT_STREQ(bd->GetAscii(), "sRGB IEC61966-2.1");
    EXPECT_EQ(bd->GetScriptCode(), "sRGB IEC61966-2.1");
    EXPECT_EQ(bd->GetScriptCodeCount(), 18);
}

TEST(QanZcmsElementText, MultiLocalized)
{
    auto mluc = [](uint32_t count, std::vector<std::array<uint32_t, 4>> records, size_t size) {
        std::vector<uint8_t> b = Tag("mluc", Body({count, 12}));
        for (const auto& r : records) {
            Put16(b, static_cast<uint16_t>(r[0]));
            Put16(b, static_cast<uint16_t>(r[1]));
            Put32(b, r[2]);
            Put32(b, r[3]);
        }
        const char16_t text[] = u"Hello";
        while (b.size() < size)
            b.push_back(0);
        for (size_t i = 0; i < 5 && 28 + 2 * i + 1 < b.size(); ++i) {
            b[28 + 2 * i] = 0;
            b[28 + 2 * i + 1] = static_cast<uint8_t>(text[i]);
        }
        return b;
    };
    const uint32_t en = ('e' << 8) | 'n', us = ('U' << 8) | 'S';
    auto e = Make(mluc(1, {{en, us, 10, 28}}, 38));
    ASSERT_TRUE(e);
    auto* m = static_cast<P::QanZcmsElementMultiUnicode*>(e.get());
    uint32_t length = 0;
    EXPECT_EQ(m->FindLanguage(static_cast<uint16_t>(en), &length), u"Hello");
    EXPECT_EQ(length, 10u);
    EXPECT_TRUE(m->FindLanguage(('j' << 8) | 'a').empty());
    EXPECT_EQ(m->FindCountry(static_cast<uint16_t>(us)), u"Hello");

    auto odd = Make(mluc(1, {{en, us, 3, 28}}, 38));
    ASSERT_TRUE(odd);
    EXPECT_EQ(static_cast<P::QanZcmsElementMultiUnicode*>(odd.get())->GetString(0), u"He");

    // Records pointing outside the tag, or sums that wrap in 32 bits, are refused.
    EXPECT_FALSE(Make(mluc(1, {{en, us, 10, 30}}, 38)));
    EXPECT_FALSE(Make(mluc(1, {{en, us, 0xFFFFFFF0u, 28}}, 38)));
    EXPECT_FALSE(Make(mluc(0x20000000u, {}, 38)));
    EXPECT_TRUE(Make(mluc(0, {}, 16)));
}

TEST(QanZcmsElementLut, TablePositions)
{
    // mft1, i = o = 3, g = 2, identity matrix.
    std::vector<uint8_t> b = Tag("mft1", {3, 3, 2, 0});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Put32(b, r == c ? 0x10000 : 0);
    b.resize(48 + 768 + 24 + 768, 0);
    b[48 + 5] = 0x80;       // input table, channel 0, entry 5
    b[48 + 768 + 4] = 0x80; // CLUT entry 4: a=0 b=0 c=1 channel 1
    b[48 + 792] = 0x11;     // first output entry
    auto e = Make(b);
    ASSERT_TRUE(e);
    auto* lut = static_cast<P::QanZcmsElementLut*>(e.get());
    EXPECT_EQ(lut->GetInputTableSize(), 768u);
    EXPECT_EQ(lut->GetClutSize(), 24u);
    EXPECT_EQ(lut->GetOutputTable(0, 0), 0x11u);
    EXPECT_EQ(lut->GetInputTable(0, 5), 0x80u);
    EXPECT_EQ(lut->GetClut(0, 0, 1, 1), 0x8000u);
    EXPECT_EQ(lut->GetInputTable(3, 0), 0u);
    EXPECT_EQ(lut->GetMatrix(1, 1), 1.0);
    EXPECT_EQ(lut->GetMatrix(0, 1), 0.0);
    QanZString text;
    ASSERT_TRUE(lut->Dump(text));
    EXPECT_NE(std::string(text.GetText()).find("--- matrix ---\r\n1.000000 0.000000 0.000000\r\n"), std::string::npos);

    // A truncated table reads zeros beyond the tag, never past it.
    b.resize(60);
    auto t = Make(b);
    ASSERT_TRUE(t);
    EXPECT_EQ(static_cast<P::QanZcmsElementLut*>(t.get())->GetOutputTable(2, 255), 0u);
    auto tiny = Make(std::vector<uint8_t>(b.begin(), b.begin() + 50));
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->GetSize(), 0u);

    // Four inputs: the table dump walks three grid axes.
    std::vector<uint8_t> four = Tag("mft1", {4, 1, 2, 0});
    four.resize(48 + 1024 + 16 + 256, 0);
    auto f = Make(four);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->DumpTables(text));
    const std::string tables = text.GetText();
    size_t brackets = 0;
    for (size_t at = tables.find("["); at != std::string::npos; at = tables.find("[", at + 1))
        ++brackets;
    EXPECT_EQ(brackets, 4u + 8u); // 4 "[a,b]" heads and 2 × 2 × 2 "[%04X]" values
}

TEST(QanZcmsElementOther, ArraysAndRecords)
{
    auto ui16 = Make(Tag("ui16", {0x01, 0x02}));
    ASSERT_TRUE(ui16);
    auto* a16 = static_cast<P::QanZcmsElementUI16Array*>(ui16.get());
    EXPECT_EQ(a16->GetAt(0), 0x0102);
    EXPECT_EQ(DumpOf(*a16), "[ui16] total:10 bytes\r\n1 elems\r\n  0:0102 ");
    auto odd16 = Make(Tag("ui16", {1, 2, 3}));
    EXPECT_EQ(static_cast<P::QanZcmsElementUI16Array*>(odd16.get())->GetCount(), 1u);
    a16->SetCount(4);
    EXPECT_EQ(a16->GetAt(0), 0x0102);
    EXPECT_EQ(a16->GetAt(3), 0);
    EXPECT_EQ(a16->GetSize(), 16u);
    a16->SetCount(1);
    EXPECT_EQ(a16->GetSize(), 10u);
    EXPECT_EQ(a16->GetAt(0), 0x0102);

    auto short32 = Make(Tag("ui32", {1, 2, 3}));
    EXPECT_EQ(static_cast<P::QanZcmsElementUI32Array*>(short32.get())->GetCount(), 0u);
    auto ui32 = Make(Tag("ui32", {0, 0, 1, 2}));
    EXPECT_EQ(static_cast<P::QanZcmsElementUI32Array*>(ui32.get())->GetAt(0), 0x0102u);

    auto sf = Make(Tag("sf32", Body({0xFFFF8000u, 0x00018000u})));
    auto* s = static_cast<P::QanZcmsElementFixed16Array*>(sf.get());
    EXPECT_EQ(s->GetValue(0), -0.5);
    EXPECT_EQ(s->GetValue(1), 1.5);
    EXPECT_EQ(s->GetValue(2), 0.0);

    P::QanZcmsElementDateTime dt;
    EXPECT_EQ(dt.GetType(), QanZcmsSig("dtim"));
    EXPECT_EQ(dt.GetYear(), 0);

    // Screening of one channel in exactly 28 bytes is not taken.
    auto scrn = Make(Tag("scrn", Body({0, 1, 0, 0, 0})));
    EXPECT_EQ(scrn->GetSize(), 0u);

    // Named colours with four device coordinates: record 1 at 84 + 46.
    std::vector<uint8_t> ncl = Tag("ncl2", Body({0, 2, 4}));
    ncl.resize(84 + 2 * 46, 0);
    ncl[130] = 'B';
    Put16(ncl, 0);
    ncl[130 + 32] = 0x12;
    ncl[130 + 33] = 0x34;
    auto n = Make(ncl);
    auto* nc = static_cast<P::QanZcmsElementNamedColor2*>(n.get());
    EXPECT_EQ(nc->GetColor(1) - nc->GetColor(0), 46);
    EXPECT_EQ(nc->GetName(1), "B");
    EXPECT_EQ(nc->GetPcs(1, 0), 0x1234);
    EXPECT_EQ(nc->GetPcs(2, 0), 0);

    // pseq: 12 bytes are not taken; 20 bytes with no descriptions parse to none.
    EXPECT_EQ(Make(Tag("pseq", Body({0})))->GetSize(), 0u);
    auto pseq = Make(Tag("pseq", Body({0, 0, 0})));
    EXPECT_EQ(static_cast<P::QanZcmsElementProfileSequenceDesc*>(pseq.get())->GetCount(), 0u);
    // A count far beyond the bytes parses only what is there.
    auto big = Make(Tag("pseq", Body({1000000, 0, 0, 0, 0, 0})));
    EXPECT_EQ(static_cast<P::QanZcmsElementProfileSequenceDesc*>(big.get())->GetCount(), 0u);

    // UCR/BG counts beyond the tag read as zero values.
    auto bfd = Make(Tag("bfd ", Body({0x40000000u, 0, 0})));
    auto* u = static_cast<P::QanZcmsElementUcrBg*>(bfd.get());
    EXPECT_EQ(u->GetUcr(100000), 0);
    EXPECT_EQ(u->GetDescription(), nullptr);

    // CRD info: counts that lead outside leave the pointers null.
    auto crdi = Make(Tag("crdi", Body({2, 0x41420000u, 0xFFFFFFF0u, 0, 0})));
    auto* cr = static_cast<P::QanZcmsElementCrdInfo*>(crdi.get());
    EXPECT_NE(cr->GetCrdName(0), nullptr);
    EXPECT_EQ(cr->GetCrdName(1), nullptr);
    EXPECT_EQ(cr->GetCrdName(4), nullptr);
}

TEST(QanZcmsElementOther, DateTimeNowIsLocalTime)
{
    setenv("TZ", "UTC", 1);
    tzset();
    QanZcmsDateTimeNumber::s_Clock = [] { return static_cast<std::time_t>(1704067205); }; // 2024-01-01 00:00:05
    QanZcmsDateTimeNumber now;
    now.SetNow();
    QanZcmsDateTimeNumber::s_Clock = nullptr;
    EXPECT_EQ(now.GetYear(), 2024);
    EXPECT_EQ(now.GetMonth(), 1);
    EXPECT_EQ(now.GetDay(), 1);
    EXPECT_EQ(now.GetHours(), 0);
    EXPECT_EQ(now.GetMinutes(), 0);
    EXPECT_EQ(now.GetSeconds(), 5);
}
