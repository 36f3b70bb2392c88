// The Exif field accessors: the ISO family with the Exif 2.3 sensitivity tags,
// the user comment with its character-code prefixes (checked against exiftool
// both ways), the CFA pattern, time codes, lens names and the XMP lens.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ToolOracle.h"

namespace {

using testsupport::TiffBuilder;

class ExifFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Saved = QanZDefaultCodePage.exchange(QanZString::kCodePageUtf8);
        model.InsertIFD(QanZTiffExifIFD(), -1);
        model.InsertExifIFD(QanZTiffExifIFD(), -1);
        model.InsertInteroperabilityIFD(QanZTiffExifIFD(), -1);
    }
    void TearDown() override { QanZDefaultCodePage.store(m_Saved); }

    void SetExifShort(uint16_t id, int32_t v)
    {
        QanZTiffExifTag tag;
        tag.SetSHORT(id, v);
        ASSERT_EQ(model.SetExifTag(tag, 0), 0);
    }
    void SetExifLong(uint16_t id, uint32_t v)
    {
        QanZTiffExifTag tag;
        tag.SetLONG(id, v);
        ASSERT_EQ(model.SetExifTag(tag, 0), 0);
    }
    void SetExifBytes(uint16_t id, const std::vector<uint8_t>& bytes, int32_t type = 7)
    {
        QanZTiffExifTag tag;
        if (type == 7)
            tag.SetUNDEFINED(id, bytes.data(), static_cast<int32_t>(bytes.size()));
        else
            tag.SetBYTE(id, bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(model.SetExifTag(tag, 0), 0);
    }
    uint32_t ExifLong(uint16_t id)
    {
        int32_t v = -1;
        return model.GetExifTagInt(&v, 0, id) == 0 ? static_cast<uint32_t>(v) : 0xFFFFFFFFu;
    }

    QanZTiffExif model;

private:
    int32_t m_Saved = 0;
};

std::vector<uint8_t> Prefixed(const char prefix[8], const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes(prefix, prefix + 8);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<uint8_t> Utf16(const std::u16string& text, bool big)
{
    std::vector<uint8_t> bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<uint8_t>(big ? u >> 8 : u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(big ? u & 0xFF : u >> 8));
    }
    return bytes;
}

} // namespace

// --- ISO --------------------------------------------------------------------------------

TEST_F(ExifFields, IsoComesFromTheRatingsOrTheSensitivityTagTheTypeNames)
{
    struct Case {
        const char* name;
        int32_t ratings; // -1: absent
        int32_t type;    // -1: absent
        uint32_t sos, rei, iso;
        int32_t expected;
    } cases[] = {
        {"ratings below 65535", 400, 2, 0, 800, 0, 400},
        {"65535 with type 2", 65535, 2, 0, 102400, 0, 102400},
        {"type 1 takes SOS even when 0", 65535, 1, 0, 102400, 204800, 0},
        {"type 3 takes ISOSpeed", -1, 3, 1, 2, 3, 3},
        {"type 7 takes SOS", -1, 7, 5, 6, 7, 5},
        {"no type: ISOSpeed first", -1, -1, 5, 6, 7, 7},
        {"no type: REI when ISOSpeed is 0", -1, -1, 5, 6, 0, 6},
        {"no type: SOS last", -1, 0, 5, 0, 0, 5},
        {"nothing at all", -1, -1, 0, 0, 0, INT_MIN},
        {"65535 and nothing else", 65535, -1, 0, 0, 0, 65535},
        {"ratings 0 counts as unusable", 0, 8, 0, 0, 0, INT_MIN},
    };
    for (const Case& c : cases) {
        model.DeleteAllExifIFDs();
        model.InsertExifIFD(QanZTiffExifIFD(), -1);
        if (c.ratings >= 0)
            SetExifShort(34855, c.ratings);
        if (c.type >= 0)
            SetExifShort(34864, c.type);
        if (c.sos)
            SetExifLong(34865, c.sos);
        if (c.rei)
            SetExifLong(34866, c.rei);
        if (c.iso)
            SetExifLong(34867, c.iso);
        EXPECT_EQ(model.GetISO(), c.expected) << c.name;
    }
}

TEST_F(ExifFields, SetIsoWritesTheRatingsAndTheNamedTags)
{
    struct Case {
        uint32_t value;
        uint16_t type;
        uint32_t ratings, sos, rei, iso; // 0xFFFFFFFF: absent
    } cases[] = {
        {80000, 2, 65535, 0xFFFFFFFF, 80000, 0xFFFFFFFF},
        {400, 7, 400, 400, 400, 400},
        {400, 5, 400, 400, 0xFFFFFFFF, 400},
        {400, 9, 400, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {80000, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        model.DeleteAllExifIFDs();
        model.InsertExifIFD(QanZTiffExifIFD(), -1);
        EXPECT_EQ(model.SetISO(c.value, c.type), 0);
        EXPECT_EQ(ExifLong(34855), c.ratings) << c.value << " type " << c.type;
        EXPECT_EQ(ExifLong(34865), c.sos) << c.type;
        EXPECT_EQ(ExifLong(34866), c.rei) << c.type;
        EXPECT_EQ(ExifLong(34867), c.iso) << c.type;
        EXPECT_EQ(ExifLong(34864), 0xFFFFFFFFu) << "the type itself is the caller's";
    }
    QanZTiffExif noExif;
    EXPECT_EQ(noExif.SetISO(100, 1), -1);
}

TEST_F(ExifFields, NikonMakerNoteObjectAnswersTheIso)
{
    class Nikon : public QanZTiffExif {
    public:
        int32_t GetKind() override { return 50; }
        int32_t GetISO() override { return 1234; }
    };
    SetExifShort(34855, 200);
    QanZObjContainer<QanZTiffExif> holder;
    holder.Set(new Nikon, sizeof(Nikon));
    model.SetMakerNoteObject(holder);
    EXPECT_EQ(model.GetISO(), 1234);
}

// --- UserComment ---------------------------------------------------------------------------

TEST_F(ExifFields, UserCommentTextAndCodeByPrefix)
{
    const std::u16string japanese = u"日本語のコメント";
    struct Case {
        const char* name;
        std::vector<uint8_t> value;
        bool bigEndianModel;
        int16_t code;
        std::string text;
    } cases[] = {
        {"ASCII", Prefixed("ASCII\0\0", {'a', 'b', 'c'}), true, 1, "abc"},
        {"ASCII up to the NUL", Prefixed("ASCII\0\0", {'a', 0, 'c'}), true, 1, "a"},
        {"eight zero bytes only", std::vector<uint8_t>(8, 0), true, 0, ""},
        {"undefined", Prefixed("\0\0\0\0\0\0\0", {'x', 'y'}), true, 0, "xy"},
        {"JIS", Prefixed("JIS\0\0\0\0", {'j'}), true, 2, "j"},
        {"UNICODE big-endian read whole", Prefixed("UNICODE", Utf16(japanese, true)), true, 3,
         "日本語のコメント"},
        {"UNICODE little-endian read whole", Prefixed("UNICODE", Utf16(japanese, false)), false, 3,
         "日本語のコメント"},
        {"UNICODE with a mark against the file's order", Prefixed("UNICODE", [&] {
             std::vector<uint8_t> b = {0xFF, 0xFE};
             const std::vector<uint8_t> units = Utf16(u"Ab", false);
             b.insert(b.end(), units.begin(), units.end());
             return b;
         }()), true, 3, "Ab"},
        {"UNICODE ASCII text is not cut at its first zero byte", Prefixed("UNICODE", Utf16(u"Hello", true)), true,
         3, "Hello"},
    };
    for (const Case& c : cases) {
        model.SetBigEndian(c.bigEndianModel);
        SetExifBytes(37510, c.value);
        QanZString text("unchanged");
        EXPECT_EQ(model.GetUserCommentText(text), c.code) << c.name;
        EXPECT_EQ(std::string(text.GetText()), c.text) << c.name;
        QanZBufferINT8U bytes;
        ASSERT_EQ(model.GetUserCommentBytes(bytes), 0) << c.name;
        ASSERT_GE(bytes.GetValidCount(), 8) << c.name;
        EXPECT_EQ(std::memcmp(bytes.GetData(), c.value.data(), 8), 0) << c.name;
    }

    // Refused: another prefix, fewer than 8 bytes, another type, absent.
    QanZString text("unchanged");
    SetExifBytes(37510, Prefixed("BINARY\0\0", {'x'}));
    EXPECT_EQ(model.GetUserCommentText(text), -1);
    SetExifBytes(37510, {'A', 'S', 'C'});
    EXPECT_EQ(model.GetUserCommentText(text), -1);
    SetExifBytes(37510, Prefixed("ASCII\0\0", {'x'}), 1);
    EXPECT_EQ(model.GetUserCommentText(text), -1);
    model.DeleteExifTag(0, 37510);
    QanZBufferINT8U bytes;
    EXPECT_EQ(model.GetUserCommentBytes(bytes), -1);
    EXPECT_STREQ(text.GetText(), "unchanged");
}

// Under a library code page that lacks some of its characters, a UNICODE
// comment keeps what the code page holds, a replacement mark for the rest.
TEST_F(ExifFields, UnicodeCommentUnderANarrowCodePageKeepsTheMappableText)
{
    QanZDefaultCodePage.store(1252);
    model.SetBigEndian(true);
    SetExifBytes(37510, Prefixed("UNICODE", Utf16(u"caf\u00E9 \u5199\u771F ok", true)));
    QanZString text("unchanged");
    EXPECT_EQ(model.GetUserCommentText(text), 3);
    const std::string got = text.GetText();
    ASSERT_EQ(got.size(), 10u) << got;
    EXPECT_EQ(got.substr(0, 5), "caf\xE9 ");
    EXPECT_EQ(got.substr(7), " ok");
    EXPECT_NE(got[5], '\0');
    EXPECT_NE(got[6], '\0');
}

TEST_F(ExifFields, SetUserCommentChoosesThePrefix)
{
    struct Case {
        int32_t code;
        const char* text;
        std::vector<uint8_t> expected;
        int16_t result;
    } cases[] = {
        {32, "plain text", Prefixed("ASCII\0\0", {'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'}), 0},
        {32, "caf\xc3\xa9", Prefixed("\0\0\0\0\0\0\0", {'c', 'a', 'f', 0xC3, 0xA9}), 0},
        {32, nullptr, Prefixed("ASCII\0\0", {}), 0},
        {2, "j", Prefixed("JIS\0\0\0\0", {'j'}), 0},
        {3, "A\xe6\x97\xa5", Prefixed("UNICODE", {0, 'A', 0x65, 0xE5}), 0},
        {4, "x", {}, -1},
        {-1, "x", {}, -1},
    };
    for (const Case& c : cases) {
        model.DeleteExifTag(0, 37510);
        EXPECT_EQ(model.SetUserComment(c.code, c.text), c.result) << c.code;
        QanZTiffExifTag tag;
        if (c.result != 0) {
            EXPECT_NE(model.GetExifTag(&tag, 0, 37510, nullptr), 0);
            continue;
        }
        ASSERT_EQ(model.GetExifTag(&tag, 0, 37510, nullptr), 0);
        EXPECT_EQ(tag.type, 7);
        ASSERT_EQ(tag.count, c.expected.size()) << c.code;
        EXPECT_EQ(std::memcmp(tag.value.GetData(), c.expected.data(), c.expected.size()), 0) << c.code;
    }
}

// A UNICODE comment written by exiftool is read whole; ours reads back in
// exiftool.
TEST_F(ExifFields, UnicodeUserCommentAgainstExiftool)
{
    QAN_REQUIRE_TOOL("exiftool");
    const std::string comment = "日本語 comment ü";
    for (bool big : {true, false}) {
        testsupport::TempFolder folder;
        TiffBuilder b(big);
        const uint32_t exif = b.AddIFD({b.Ascii(36867, "2020:01:02 03:04:05")});
        b.SetFirst(b.AddIFD({b.Short(274, {1}), b.Long(34665, {exif})}));
        const auto path = folder / "comment.tif";
        ASSERT_TRUE(testsupport::WriteWholeFile(path, b.Bytes()));
        const auto run = testsupport::RunTool("exiftool -q -overwrite_original -UserComment=" +
                                              testsupport::ShellQuote(comment) + " " +
                                              testsupport::ShellQuote(path.string()));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        QanZTiffExif read;
        ASSERT_EQ(read.ReadFile(path.c_str()), 0);
        QanZString text;
        EXPECT_EQ(read.GetUserCommentText(text), 3) << "exiftool stores non-ASCII text as UNICODE";
        EXPECT_EQ(std::string(text.GetText()), comment);

        ASSERT_EQ(read.SetUserComment(3, "ours: 日本"), 0);
        const auto out = folder / "ours.tif";
        QanZBufferINT8U bytes;
        ASSERT_EQ(read.WriteToMemory(bytes), 0);
        ASSERT_TRUE(testsupport::WriteWholeFile(
            out, std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetValidCount())));
        const auto shown = testsupport::RunTool("exiftool -s3 -UserComment " + testsupport::ShellQuote(out.string()));
        EXPECT_EQ(shown.output, "ours: 日本\n") << (big ? "MM" : "II");
    }
}

// --- CFA pattern, time codes, frame rate --------------------------------------------------------

TEST_F(ExifFields, CfaPatternWithBothDimensionOrders)
{
    struct Case {
        const char* name;
        bool big;
        std::vector<uint8_t> bytes;
        int16_t result;
        int32_t columns, rows, kind;
    } cases[] = {
        {"little-endian file with big-endian dimensions", false, {0, 2, 0, 2, 0, 1, 1, 2}, 0, 2, 2, 0},
        {"little-endian dimensions", false, {2, 0, 2, 0, 1, 0, 2, 1}, 0, 2, 2, 1},
        {"big-endian GBRG", true, {0, 2, 0, 2, 1, 2, 0, 1}, 0, 2, 2, 2},
        {"big-endian BGGR", true, {0, 2, 0, 2, 2, 1, 1, 0}, 0, 2, 2, 3},
        {"other 2 x 2 colours", true, {0, 2, 0, 2, 0, 0, 1, 2}, 0, 2, 2, -1},
        {"2 x 2 with only 6 bytes", true, {0, 2, 0, 2, 0, 1}, -1, 0, 0, -1},
        {"3 x 1", true, {0, 3, 0, 1, 0, 1, 2}, 0, 3, 1, -1},
        {"0 x 0", true, {0, 0, 0, 0}, -1, 0, 0, -1},
        {"shorter than the dimensions", true, {0, 2}, -1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        model.SetBigEndian(c.big);
        SetExifBytes(41730, c.bytes);
        int32_t columns = 0;
        int32_t rows = 0;
        QanZBufferINT8U pattern;
        EXPECT_EQ(model.GetCFAPattern(&columns, &rows, pattern), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(columns, c.columns) << c.name;
            EXPECT_EQ(rows, c.rows) << c.name;
            ASSERT_EQ(pattern.GetValidCount(), c.columns * c.rows) << c.name;
            EXPECT_EQ(std::memcmp(pattern.GetData(), c.bytes.data() + 4, pattern.GetValidCount()), 0) << c.name;
        }
        EXPECT_EQ(model.GetCFAPatternKind(), c.kind) << c.name;
    }
}

TEST_F(ExifFields, TimeCodeAndFrameRateOfMovingImageDng)
{
    QanZTiffExifTag tag;
    const uint8_t code[8] = {0x12, 0x34, 0x59, 0x23, 0xFF, 0xFF, 0xFF, 0xFF};
    tag.SetBYTE(51043, code, 8);
    model.SetTag(tag, 0);
    int32_t h = -1, m = -1, s = -1, f = -1;
    ASSERT_EQ(model.GetTimeCode(&h, &m, &s, &f, 0), 0);
    EXPECT_EQ(f, 12);
    EXPECT_EQ(s, 34);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(h, 23);
    // Flag bits above the tens digit are masked off.
    const uint8_t flagged[8] = {0xC5, 0x80, 0x80, 0xC1, 0, 0, 0, 0};
    tag.SetBYTE(51043, flagged, 8);
    model.SetTag(tag, 0);
    ASSERT_EQ(model.GetTimeCode(&h, &m, &s, &f, 0), 0);
    EXPECT_EQ(f, 5);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(model.GetTimeCode(&h, &m, nullptr, &f, 0), -1);
    EXPECT_EQ(model.GetTimeCode(&h, &m, &s, &f, 1), -1);
    tag.SetBYTE(51043, code, 7);
    model.SetTag(tag, 0);
    h = -1;
    EXPECT_EQ(model.GetTimeCode(&h, &m, &s, &f, 0), -1);
    EXPECT_EQ(h, -1);

    double rate = -1;
    EXPECT_EQ(model.GetFrameRate(&rate, 0), -1);
    tag.SetSRATIONAL(51044, -30000, 1001);
    model.SetTag(tag, 0);
    ASSERT_EQ(model.GetFrameRate(&rate, 0), 0);
    EXPECT_DOUBLE_EQ(rate, -30000.0 / 1001.0);
    tag.SetSRATIONAL(51044, 24, 0);
    model.SetTag(tag, 0);
    ASSERT_EQ(model.GetFrameRate(&rate, 0), 0);
    EXPECT_EQ(rate, 0.0);
}

// --- Rationals, modes, texts ---------------------------------------------------------------

TEST_F(ExifFields, RationalGettersAndTheirAbsentAnswers)
{
    QanZTiffExifRational r{7, 7};
    EXPECT_EQ(model.GetFocalPlaneXResolution(&r), -1);
    EXPECT_EQ(r.numerator, 7u);
    EXPECT_EQ(model.GetFocalPlaneXResolutionValue(), -10000000000.0);
    QanZTiffExifTag tag;
    tag.SetRATIONAL(41486, 4000, 0);
    model.SetExifTag(tag, 0);
    EXPECT_EQ(model.GetFocalPlaneXResolutionValue(), 0.0);
    ASSERT_EQ(model.GetFocalPlaneXResolution(&r), 0);
    EXPECT_EQ(r.numerator, 4000u);
    EXPECT_EQ(r.denominator, 0u);
    tag.SetRATIONAL(41487, 3000, 2);
    model.SetExifTag(tag, 0);
    EXPECT_EQ(model.GetFocalPlaneYResolutionValue(), 1500.0);

    tag.SetRATIONAL(33434, 1, 250);
    model.SetExifTag(tag, 0);
    ASSERT_EQ(model.GetExposureTime(&r), 0);
    EXPECT_EQ(r.denominator, 250u);
    QanZTiffExifSrational sr{1, 1};
    EXPECT_EQ(model.GetShutterSpeedValue(&sr), -1);
    tag.SetRATIONAL(37377, 8, 1); // the wrong type
    model.SetExifTag(tag, 0);
    EXPECT_EQ(model.GetShutterSpeedValue(&sr), -1);
    tag.SetSRATIONAL(37377, -3, 1);
    model.SetExifTag(tag, 0);
    ASSERT_EQ(model.GetShutterSpeedValue(&sr), 0);
    EXPECT_EQ(sr.numerator, -3);

    EXPECT_EQ(model.GetExposureMode(), -1);
    for (auto [stored, expected] : {std::pair{0, 0}, {2, 2}, {3, 3}, {200, 3}}) {
        SetExifShort(41986, stored);
        EXPECT_EQ(model.GetExposureMode(), expected);
    }
}

TEST_F(ExifFields, TextGettersLookInTheirOwnIfd)
{
    QanZTiffExifTag tag;
    auto ascii = [&](uint16_t id, const char* text) { tag.SetASCII(id, text); };
    ascii(315, "the artist");
    model.SetTag(tag, 0);
    ascii(33432, "(c) someone");
    model.SetTag(tag, 0);
    ascii(36867, "2021:02:03 04:05:06");
    model.SetExifTag(tag, 0);
    ascii(37521, "123");
    model.SetExifTag(tag, 0);
    ascii(42016, "0123456789abcdef");
    model.SetExifTag(tag, 0);
    ascii(42036, "EF 50mm");
    model.SetExifTag(tag, 0);
    ascii(42035, "Lens maker"); // in the Exif IFD only
    model.SetExifTag(tag, 0);
    ascii(1, "R03");
    model.SetInteropTag(tag, 0);
    tag.SetUNDEFINED(2, reinterpret_cast<const uint8_t*>("0100"), 4);
    model.SetInteropTag(tag, 0);
    tag.SetUNDEFINED(36864, reinterpret_cast<const uint8_t*>("0230"), 4);
    model.SetExifTag(tag, 0);
    tag.SetSHORT(4097, 1920);
    model.SetInteropTag(tag, 0);
    tag.SetLONG(4098, 1080u);
    model.SetInteropTag(tag, 0);

    EXPECT_STREQ(model.GetArtist().GetText(), "the artist");
    EXPECT_STREQ(model.GetCopyright().GetText(), "(c) someone");
    EXPECT_STREQ(model.GetDateTimeOriginal().GetText(), "2021:02:03 04:05:06");
    EXPECT_STREQ(model.GetDateTimeDigitized().GetText(), "");
    EXPECT_STREQ(model.GetSubSecTimeOriginal().GetText(), "123");
    EXPECT_STREQ(model.GetSubSecTimeDigitized().GetText(), "");
    EXPECT_STREQ(model.GetImageUniqueID().GetText(), "0123456789abcdef");
    EXPECT_STREQ(model.GetLensModel().GetText(), "EF 50mm");
    EXPECT_STREQ(model.GetInteroperabilityIndex().GetText(), "R03");
    EXPECT_STREQ(model.GetInteroperabilityVersion().GetText(), "0100");
    EXPECT_STREQ(model.GetExifVersion().GetText(), "0230");
    EXPECT_EQ(model.GetRelatedImageWidth(), 1920);
    EXPECT_EQ(model.GetRelatedImageLength(), 1080);

    QanZString make("unchanged");
    EXPECT_EQ(model.GetLensMake(make), -1) << "LensMake is looked up in IFD0";
    EXPECT_STREQ(make.GetText(), "unchanged");
    ascii(42035, "Lens maker");
    model.SetTag(tag, 0);
    ASSERT_EQ(model.GetLensMake(make), 0);
    EXPECT_STREQ(make.GetText(), "Lens maker");
    QanZTiffExif empty;
    EXPECT_EQ(empty.GetLensMake(make), -1);
    EXPECT_STREQ(empty.GetArtist().GetText(), "");
    EXPECT_EQ(empty.GetRelatedImageWidth(), -1);
    EXPECT_EQ(empty.GetSensitivityType(), 0);
    EXPECT_EQ(empty.GetISOSpeed(), 0u);
}

TEST_F(ExifFields, MakerNoteBytesWithTheirOffset)
{
    QanZBufferINT8U bytes;
    uint32_t offset = 99;
    EXPECT_EQ(model.GetMakerNote(bytes, &offset), -1);
    EXPECT_EQ(offset, 99u);
    QanZTiffExifTag tag;
    const uint8_t note[5] = {1, 2, 3, 4, 5};
    tag.SetUNDEFINED(37500, note, 5);
    tag.valueOffset = 1234;
    model.SetExifTag(tag, 0);
    ASSERT_EQ(model.GetMakerNote(bytes, &offset), 0);
    EXPECT_EQ(offset, 1234u);
    ASSERT_EQ(bytes.GetValidCount(), 5);
    EXPECT_EQ(bytes.GetData()[4], 5);
    EXPECT_EQ(model.GetMakerNote(bytes, nullptr), 0);
}

// --- XMP ------------------------------------------------------------------------------------

TEST_F(ExifFields, XmpLensFromEitherFormOfTheProperty)
{
    struct Case {
        const char* name;
        std::string packet;
        int16_t result;
        const char* lens;
    } cases[] = {
        {"attribute",
         R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
         R"(<rdf:Description rdf:about="" xmlns:aux="http://ns.adobe.com/exif/1.0/aux/" aux:Lens="EF24-70mm f/2.8L &amp; more"/>)"
         R"(</rdf:RDF></x:xmpmeta>)",
         0, "EF24-70mm f/2.8L & more"},
        {"element with another prefix",
         R"(<rdf:Description xmlns:ax='http://ns.adobe.com/exif/1.0/aux/'><ax:Lens>Nikkor &#x65E5;</ax:Lens></rdf:Description>)",
         0, "Nikkor 日"},
        {"same name in another namespace",
         R"(<rdf:Description xmlns:aux="http://example.com/other/" aux:Lens="wrong"/>)", -1, "unchanged"},
        {"empty property", R"(<d xmlns:aux="http://ns.adobe.com/exif/1.0/aux/" aux:Lens=""/>)", 0, "unchanged"},
        {"no property", R"(<d xmlns:aux="http://ns.adobe.com/exif/1.0/aux/" aux:LensID="4"/>)", -1, "unchanged"},
    };
    for (const Case& c : cases) {
        QanZBufferINT8U packet;
        packet.Alloc(static_cast<int32_t>(c.packet.size()), true);
        std::memcpy(packet.GetData(), c.packet.data(), c.packet.size());
        model.SetXmpSegment(packet);
        QanZString lens("unchanged");
        EXPECT_EQ(model.GetXmpLens(lens), c.result) << c.name;
        EXPECT_EQ(std::string(lens.GetText()), c.lens) << c.name;
    }
    QanZTiffExif none;
    QanZString lens;
    QanZBufferINT8U packet;
    EXPECT_EQ(none.GetXmpPacket(packet), -1);
    EXPECT_EQ(none.GetXmpLens(lens), -1);
}

TEST_F(ExifFields, XmpPacketOfATiffAndTheLensExiftoolWrote)
{
    QAN_REQUIRE_TOOL("exiftool");
    testsupport::TempFolder folder;
    TiffBuilder b(false);
    b.SetFirst(b.AddIFD({b.Short(274, {1})}));
    const auto path = folder / "xmp.tif";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, b.Bytes()));
    const auto run = testsupport::RunTool("exiftool -q -overwrite_original '-XMP-aux:Lens=24-105mm F4 <L>' " +
                                          testsupport::ShellQuote(path.string()));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    QanZTiffExif read;
    ASSERT_EQ(read.ReadFile(path.c_str()), 0);
    QanZBufferINT8U packet;
    ASSERT_EQ(read.GetXmpPacket(packet), 0);
    EXPECT_GT(packet.GetValidCount(), 100);
    QanZString lens;
    ASSERT_EQ(read.GetXmpLens(lens), 0);
    EXPECT_STREQ(lens.GetText(), "24-105mm F4 <L>");
}
