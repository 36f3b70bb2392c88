// The compact cameras' maker note: recognition, reading with the file and from
// another object's MakerNote, the model type, the typed readers, the mode
// number, the colour matrices and the white-balance calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "qanbasiclibs/qanz/colour/QanZWBCalc.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifKestu.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"

namespace {

using namespace makernotetest;
using testsupport::TiffBuilder;

constexpr char kFirst[] = "Compact One";
constexpr char kSecond[] = "Compact Two";

// The model names are settings; the tests set their own and clear them after.
class QanZTiffExifKestuTest : public ::testing::Test {
protected:
    void SetUp() override { QanZTiffExifKestu::SetModelNames(kFirst, kSecond); }
    void TearDown() override { QanZTiffExifKestu::SetModelNames(nullptr, nullptr); }
};

Bytes KestuHeader()
{
    return {'K', 'e', 's', 't', 'u', 0, 0x12, 0x34};
}

Bytes Long32(uint32_t v, bool big)
{
    Bytes b;
    Put32(b, v, big);
    return b;
}

// A file whose IFD 0 holds Make and Model and whose Exif IFD holds the maker
// note; value offsets in the maker note count from the TIFF header.
Bytes KestuFile(bool big, const std::string& model, const std::vector<NoteEntry>& entries)
{
    TiffBuilder b(big);
    const uint32_t ifd0 = b.AddIFD({b.Ascii(271, "TORVEX"), b.Ascii(272, model), b.Raw(34665, 4, 1, 0)});
    b.SetFirst(ifd0);
    const uint32_t exifAt = (b.Size() + 1) & ~1u;
    const uint32_t noteAt = exifAt + 2 + 12 + 4;
    const Bytes note = BuildNote(KestuHeader(), big, entries, noteAt);
    const uint32_t exif = b.AddIFD({TiffBuilder::Bytes(37500, 7, note)});
    EXPECT_EQ(exif, exifAt);
    b.Patch32(TiffBuilder::EntryPosition(ifd0, 2) + 8, exif);
    return b.Bytes();
}

// The entries of a second-model shot: a SRATIONAL and a RATIONAL value (out of
// line), white-balance pairs and the image setting.
std::vector<NoteEntry> SampleEntries(bool big)
{
    Bytes minusThird;
    Put32(minusThird, static_cast<uint32_t>(-1), big);
    Put32(minusThird, 3, big);
    Bytes ninetySix;
    Put32(ninetySix, 96, big);
    Put32(ninetySix, 1, big);
    Bytes steps;
    Put16(steps, 0xFFF8, big);
    Put16(steps, 3, big);
    Bytes setting;
    Put16(setting, 19, big);
    return {{0x1004, 3, 2, steps},
            {0x100B, 10, 1, minusThird},
            {0x100C, 5, 1, ninetySix},
            {0x1010, 3, 1, setting},
            {0x1300, 4, 1, Long32(2048, big)},
            {0x1301, 4, 1, Long32(1536, big)},
            {0x1309, 4, 1, Long32(3072, big)},
            {0x130A, 4, 1, Long32(1024, big)}};
}

void ExpectSampleValues(QanZTiffExifKestu& k)
{
    int32_t a = 0, b = 0;
    ASSERT_EQ(k.GetTag1004(&a, &b), 0);
    EXPECT_EQ(a, 0xFFF8);
    EXPECT_EQ(b, 3);
    double v = 0;
    ASSERT_EQ(k.GetTag100B(&v), 0);
    EXPECT_DOUBLE_EQ(v, -1.0 / 3);
    ASSERT_EQ(k.GetTag100C(&v), 0);
    EXPECT_DOUBLE_EQ(v, 2.0);
    uint32_t mode = 0;
    ASSERT_EQ(k.GetModePrmNo(&mode), 0);
    EXPECT_EQ(mode, 0x10001u);
    double r = 0, bl = 0;
    ASSERT_EQ(k.GetWBGains1300(&r, &bl), 0);
    EXPECT_DOUBLE_EQ(r, 2.0);
    EXPECT_DOUBLE_EQ(bl, 1.5);
}

TEST_F(QanZTiffExifKestuTest, Header)
{
    const uint8_t five[] = {'K', 'e', 's', 't', 'u'};
    const uint8_t other[] = {'K', 'e', 's', 't', 'u', 1, 0, 0};
    const uint8_t six[] = {'K', 'e', 's', 't', 'u', 0};
    EXPECT_EQ(QanZTiffExifKestu::CheckMakerNoteHeader(five, 5), -1);
    EXPECT_EQ(QanZTiffExifKestu::CheckMakerNoteHeader(other, 8), -1);
    EXPECT_EQ(QanZTiffExifKestu::CheckMakerNoteHeader(nullptr, 8), -1);
    EXPECT_EQ(QanZTiffExifKestu::CheckMakerNoteHeader(six, 6), 8);
    QanZTiffExifKestu k;
    EXPECT_EQ(k.IsMakerNoteHeader(KestuHeader().data(), 8), 8);
    EXPECT_EQ(k.GetMakerNoteHeaderSize(), 8);
    EXPECT_EQ(k.GetKind(), 180);
    uint8_t out[8];
    std::memset(out, 0xAA, sizeof(out));
    ASSERT_EQ(k.WriteMakerNoteHeader(out), 0);
    EXPECT_EQ(std::memcmp(out, "Kestu\0\0\0", 8), 0);
}

// Read with the file in either byte order, written again by our writer and read
// back; and made from a plain model's MakerNote.
TEST_F(QanZTiffExifKestuTest, ReadsWritesAndCreatesFromTheMakerNote)
{
    for (const bool big : {true, false}) {
        const Bytes file = KestuFile(big, kSecond, SampleEntries(big));
        QanZTiffExifKestu read;
        ASSERT_EQ(ReadInto(read, file), 0);
        EXPECT_EQ(read.IsMakerNoteBigEndian(), big);
        ExpectSampleValues(read);
        EXPECT_EQ(read.GetCameraTypeValue(), 31);

        read.SetMakerNoteTag(Short(0x1010, {10}), 0);
        const Bytes again = Written(read);
        ASSERT_FALSE(again.empty());
        QanZTiffExifKestu back;
        ASSERT_EQ(ReadInto(back, again), 0);
        int32_t setting = 0;
        ASSERT_EQ(back.GetTag1010(&setting), 0);
        EXPECT_EQ(setting, 10);
        double v = 0;
        ASSERT_EQ(back.GetTag100B(&v), 0) << "out-of-line values follow the written maker note";
        EXPECT_DOUBLE_EQ(v, -1.0 / 3);

        QanZTiffExif plain;
        ASSERT_EQ(ReadInto(plain, file), 0);
        std::unique_ptr<QanZTiffExifKestu> made(QanZTiffExifKestu::CreateFromMakerNote(&plain));
        ASSERT_TRUE(made) << big;
        EXPECT_EQ(made->IsMakerNoteBigEndian(), big) << "the maker note is stored in the file's order";
        ExpectSampleValues(*made);
        int32_t type = 0;
        ASSERT_EQ(made->GetModelType(&type, nullptr), 0) << "IFD 0 came along";
        EXPECT_EQ(type, 2);
        QanZTiffExifTag tag;
        ASSERT_EQ(made->BuildMakerNoteTag(tag), 0);
        EXPECT_EQ(tag.tagId, 37500);
        ASSERT_GE(tag.value.GetValidCount(), 8);
        EXPECT_EQ(std::memcmp(tag.value.GetData(), "Kestu\0\0\0", 8), 0);
    }
}

TEST_F(QanZTiffExifKestuTest, CreateFromMakerNoteRefusesWhatItCannotRead)
{
    EXPECT_EQ(QanZTiffExifKestu::CreateFromMakerNote(nullptr), nullptr);
    QanZTiffExif none;
    ASSERT_EQ(ReadInto(none, KestuFile(true, kFirst, {})), 0);
    // A maker note of a header and an empty IFD reads; a header alone does not.
    std::unique_ptr<QanZTiffExifKestu> empty(QanZTiffExifKestu::CreateFromMakerNote(&none));
    EXPECT_TRUE(empty);

    // A value offset pointing past the maker note (into the file, or beyond it).
    for (const uint32_t offset : {8u, 4000u}) {
        Bytes file = KestuFile(true, kFirst, SampleEntries(true));
        QanZTiffExif plain;
        ASSERT_EQ(ReadInto(plain, file), 0);
        QanZBufferINT8U note;
        uint32_t at = 0;
        ASSERT_EQ(plain.GetMakerNote(note, &at), 0);
        // The 0x100B entry is the second; its value offset is at entry + 8.
        const size_t field = at + 8 + 2 + 12 + 8;
        file[field] = uint8_t(offset >> 24);
        file[field + 1] = uint8_t(offset >> 16);
        file[field + 2] = uint8_t(offset >> 8);
        file[field + 3] = uint8_t(offset);
        QanZTiffExif broken;
        ASSERT_EQ(ReadInto(broken, file), 0);
        EXPECT_EQ(QanZTiffExifKestu::CreateFromMakerNote(&broken), nullptr) << offset;
    }

    TiffBuilder b(true);
    const uint32_t ifd0 = b.AddIFD({b.Ascii(271, "TORVEX"), b.Raw(34665, 4, 1, 0)});
    b.SetFirst(ifd0);
    const uint32_t exif = b.AddIFD({TiffBuilder::Bytes(37500, 7, KestuHeader())});
    b.Patch32(TiffBuilder::EntryPosition(ifd0, 1) + 8, exif);
    QanZTiffExif headerOnly;
    ASSERT_EQ(ReadInto(headerOnly, b.Bytes()), 0);
    EXPECT_EQ(QanZTiffExifKestu::CreateFromMakerNote(&headerOnly), nullptr);
}

TEST_F(QanZTiffExifKestuTest, ModelTypeFromUniqueCameraModelOrModel)
{
    QanZTiffExifKestu k;
    k.InsertIFD(QanZTiffExifIFD(), -1);
    int32_t type = 0;
    uint8_t flag = 9;
    EXPECT_EQ(k.GetModelType(&type, &flag), -1);
    EXPECT_EQ(k.GetCameraTypeValue(), -1);

    k.SetTag(Ascii(272, "compact one"), 0);
    EXPECT_EQ(k.GetModelType(&type, &flag), -1) << "case-sensitive";
    EXPECT_EQ(flag, 1);
    k.SetTag(Ascii(272, "  Compact Two\t"), 0);
    ASSERT_EQ(k.GetModelType(&type, &flag), 0) << "a failed lookup is not remembered";
    EXPECT_EQ(type, 2);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(k.GetCameraTypeValue(), 31);

    // UniqueCameraModel wins; but a known type is kept and the flag not written.
    k.SetTag(Ascii(50708, "Compact One "), 0);
    flag = 9;
    ASSERT_EQ(k.GetModelType(&type, &flag), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(flag, 9);
    QanZTiffExifKestu copy(k);
    ASSERT_EQ(copy.GetModelType(&type, nullptr), 0);
    EXPECT_EQ(type, 2) << "copies carry the cache";

    QanZTiffExifKestu fresh(static_cast<const QanZTiffExif&>(k));
    ASSERT_EQ(fresh.GetModelType(&type, &flag), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(fresh.GetCameraType(nullptr), -10007);
    int32_t camera = 0;
    ASSERT_EQ(fresh.GetCameraType(&camera), 0);
    EXPECT_EQ(camera, 30);

    QanZTiffExifKestu::SetModelNames(nullptr, nullptr);
    QanZTiffExifKestu unnamed(static_cast<const QanZTiffExif&>(k));
    EXPECT_EQ(unnamed.GetModelType(&type, nullptr), -1) << "no names configured";
}

TEST_F(QanZTiffExifKestuTest, ReadersTakeTheirTypeAndExactCount)
{
    QanZTiffExifKestu k;
    uint32_t u = 77;
    int32_t i = 77;
    double d = 77;
    uint8_t flag = 77;
    // Missing tags leave the outputs.
    EXPECT_EQ(k.GetTag1001(&u), -1);
    EXPECT_EQ(k.GetTag1012(&u), -1);
    EXPECT_EQ(k.GetTag100B(&d), -1);
    EXPECT_EQ(k.GetTag1019(&flag), -1);
    EXPECT_EQ(u, 77u);
    EXPECT_EQ(d, 77.0);
    EXPECT_EQ(flag, 77);

    k.SetMakerNoteTag(Short(0x1012, {6}), 0);
    EXPECT_EQ(k.GetTag1012(&u), -1) << "LONG only";
    k.SetMakerNoteTag(Long(0x1012, {6, 7}), 0);
    EXPECT_EQ(k.GetTag1012(&u), -1) << "exactly one value";
    EXPECT_EQ(u, 77u);
    k.SetMakerNoteTag(Long(0x1012, {6}), 0);
    ASSERT_EQ(k.GetTag1012(&u), 0);
    EXPECT_EQ(u, 6u);
    QanZTiffExifTag ifdTyped = Long(0x1013, {4});
    ifdTyped.type = 13;
    k.SetMakerNoteTag(ifdTyped, 0);
    ASSERT_EQ(k.GetTag1013(&u), 0) << "the IFD type reads as LONG";
    EXPECT_EQ(u, 4u);
    EXPECT_EQ(k.GetTag1021(nullptr), -1);

    k.SetMakerNoteTag(Long(0x1001, {1}), 0);
    EXPECT_EQ(k.GetTag1001(&u), -1) << "SHORT only";
    k.SetMakerNoteTag(Short(0x1003, {0xFFFF}), 0);
    ASSERT_EQ(k.GetTag1003(&i), 0);
    EXPECT_EQ(i, 0xFFFF) << "SHORT values are unsigned";
    k.SetMakerNoteTag(Short(0x1004, {1}), 0);
    EXPECT_EQ(k.GetTag1004(&i, &i), -1);
    k.SetMakerNoteTag(Short(0x1019, {2}), 0);
    ASSERT_EQ(k.GetTag1019(&flag), 0);
    EXPECT_EQ(flag, 1);

    // A RATIONAL of one value decides alone; a zero denominator fails.
    const uint32_t zero[2] = {1, 0};
    k.SetMakerNoteTag(Raw(0x100B, 5, 1, zero, sizeof(zero)), 0);
    EXPECT_EQ(k.GetTag100B(&d), -1);
    const int32_t signedZero[2] = {-1, 0};
    k.SetMakerNoteTag(Raw(0x100B, 10, 1, signedZero, sizeof(signedZero)), 0);
    EXPECT_EQ(k.GetTag100B(&d), -1);
    EXPECT_EQ(d, 77.0);
    const int32_t twoSigned[4] = {1, 2, 3, 4};
    k.SetMakerNoteTag(Raw(0x100B, 10, 2, twoSigned, sizeof(twoSigned)), 0);
    EXPECT_EQ(k.GetTag100B(&d), -1);
    const uint32_t half[2] = {1, 2};
    k.SetMakerNoteTag(Raw(0x100B, 5, 1, half, sizeof(half)), 0);
    ASSERT_EQ(k.GetTag100B(&d), 0);
    EXPECT_DOUBLE_EQ(d, 0.5);
}

TEST_F(QanZTiffExifKestuTest, WhiteBalanceGainsAndPresets)
{
    QanZTiffExifKestu k;
    double r = 7, b = 7, t = 7, o = 7;
    k.SetMakerNoteTag(Long(0x1317, {1024}), 0);
    EXPECT_EQ(k.GetWBGains1317(&r, &b), -1);
    EXPECT_EQ(r, 7.0) << "both tags are read before anything is written";
    k.SetMakerNoteTag(Long(0x1318, {512}), 0);
    ASSERT_EQ(k.GetWBGains1317(&r, &b), 0);
    EXPECT_DOUBLE_EQ(b, 0.5);

    // The preset writes its gains, then refuses a third model type.
    r = b = 7;
    EXPECT_EQ(k.GetWBPreset1317(&r, &b, &t, &o, 3), -1);
    EXPECT_DOUBLE_EQ(r, 1.0);
    EXPECT_EQ(t, 7.0);
    ASSERT_EQ(k.GetWBPreset1317(&r, &b, &t, &o, 2), 0);
    EXPECT_EQ(t, 2850.0);
    EXPECT_DOUBLE_EQ(o, 0.0044);
    EXPECT_EQ(k.GetWBPreset1309(&r, &b, &t, &o, 1), -1) << "no pair";

    // The shot's second pair: optional outputs, the lookup's own code, the red
    // gain written before the blue tag is looked for.
    k.SetMakerNoteTag(Long(0x1304, {3072}), 0);
    r = b = 7;
    const int16_t missing = k.GetWBGains1304(&r, &b);
    EXPECT_NE(missing, 0);
    EXPECT_DOUBLE_EQ(r, 3.0);
    EXPECT_EQ(b, 7.0);
    k.SetMakerNoteTag(Long(0x1305, {2048}), 0);
    ASSERT_EQ(k.GetWBGains1304(nullptr, &b), 0);
    EXPECT_DOUBLE_EQ(b, 2.0);
}

TEST_F(QanZTiffExifKestuTest, ModeNumberOfTheImageSetting)
{
    QanZTiffExifKestu k;
    uint32_t mode = 5;
    EXPECT_EQ(k.GetModePrmNo(nullptr), -10007);
    EXPECT_EQ(k.GetModePrmNo(&mode), -1);
    EXPECT_EQ(mode, 5u);
    const std::pair<uint16_t, uint32_t> cases[] = {{1, 0x10001}, {19, 0x10001}, {3, 19}, {5, 19},
                                                   {22, 18},     {24, 16},      {0, 0x10000}, {25, 0x10000}};
    for (const auto& [setting, expected] : cases) {
        k.SetMakerNoteTag(Short(0x1010, {setting}), 0);
        ASSERT_EQ(k.GetModePrmNo(&mode), 0);
        EXPECT_EQ(mode, expected) << setting;
    }
}

TEST_F(QanZTiffExifKestuTest, ColourMatrixOfAMode)
{
    QanZTiffExifKestu k;
    k.InsertIFD(QanZTiffExifIFD(), -1);
    QanZMatrix3 m;
    EXPECT_EQ(k.GetColorMatrix(19, 0, 0, &m, nullptr), -3) << "no standard mode without the two models";
    EXPECT_EQ(k.GetColorMatrix(0x10000, 0, 0, &m, nullptr), -1);

    // The standard mode of the two models, from a table of the test's own.
    const QanZTiffExifTorvex::ModeMatrixRow rows[] = {{12, 9, {256, 0, 0, 0, 512, 0, 0, 0, 128}},
                                                      {0, 0, {256, 0, 0, 0, 256, 0, 0, 0, 256}}};
    QanZTiffExifTorvex::SetModeMatrixTable(rows, 2);
    k.SetTag(Ascii(272, kFirst), 0);
    QanZMatrix3 converted;
    ASSERT_EQ(k.GetColorMatrix(0x10001, 0, 0, &m, &converted), 0);
    // Stored in reversed column order: the diagonal 0.5, 2, 1.
    EXPECT_DOUBLE_EQ(m.m[0][0], 0.5);
    EXPECT_DOUBLE_EQ(m.m[1][1], 2.0);
    EXPECT_DOUBLE_EQ(m.m[2][2], 1.0);
    const double f[9] = {0.958984, 0, 0, 0.0408936, 1, 0.284912, 0, 0, 0.714966};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_NEAR(converted.m[i][j], f[3 * i + j] * m.m[j][j], 1e-12) << i << j;

    // Monochrome: the filter matrix times the standard one; no matrix for an
    // unknown filter.
    QanZMatrix3 mono;
    ASSERT_EQ(k.GetColorMatrix(19, 0, 0, &mono, nullptr), 0);
    QanZMatrix3 filter;
    QanZTiffExifTorvex::GetMonochromeFilterMatrix(30, 0, &filter);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_NEAR(mono.m[i][j], filter.m[i][j] * m.m[j][j], 1e-12);
    EXPECT_EQ(k.GetColorMatrix(19, 9, 0, &mono, nullptr), -10002);
    EXPECT_EQ(k.GetColorMatrix(1000, 0, 0, &mono, nullptr), -1) << "no matrix type";
    QanZTiffExifTorvex::ResetCameraTables();
}

TEST_F(QanZTiffExifKestuTest, WhiteBalanceCalibrationOfTheTwoModels)
{
    QanZTiffExifTorvex::WBCalibration cal;
    EXPECT_EQ(QanZTiffExifKestu::GetWBCalibration(nullptr, nullptr), -10007);
    EXPECT_EQ(QanZTiffExifKestu::GetWBCalibration(nullptr, &cal), -10002);
    QanZTiffExifKestu other;
    other.InsertIFD(QanZTiffExifIFD(), -1);
    other.SetTag(Ascii(272, "Another"), 0);
    EXPECT_EQ(QanZTiffExifKestu::GetWBCalibration(&other, &cal), -10002);

    // Both models hold every preset pair; only the second uses them, and only
    // the pairs it holds.
    for (const char* name : {kFirst, kSecond}) {
        QanZTiffExifKestu k;
        k.InsertIFD(QanZTiffExifIFD(), -1);
        k.SetTag(Ascii(272, name), 0);
        k.SetMakerNoteTag(Long(0x1317, {1024}), 0);
        k.SetMakerNoteTag(Long(0x1318, {4096}), 0);
        k.SetMakerNoteTag(Long(0x130B, {5120}), 0);
        k.SetMakerNoteTag(Long(0x130C, {1024}), 0);
        ASSERT_EQ(QanZTiffExifKestu::GetWBCalibration(&k, &cal), 0);
        ASSERT_EQ(cal.Count, 3);
        EXPECT_DOUBLE_EQ(cal.RefGainR, 3.20503896401581);
        EXPECT_EQ(cal.RefTemperature, 5160.0);
        EXPECT_DOUBLE_EQ(cal.SensorMatrix.m[2][2], 1.35270089418488);
        const bool second = std::strcmp(name, kSecond) == 0;
        EXPECT_DOUBLE_EQ(cal.GainR.GetData()[0], second ? 1.0 : 1.83628046124524);
        EXPECT_DOUBLE_EQ(cal.GainB.GetData()[0], second ? 4.0 : 2.8543309791239);
        EXPECT_EQ(cal.Temperature.GetData()[0], second ? 2850.0 : 2460.0);
        EXPECT_DOUBLE_EQ(cal.GainR.GetData()[1], 3.20503896401581) << "no 0x1309 pair: the default point";
        EXPECT_EQ(cal.Temperature.GetData()[1], 5160.0);
        EXPECT_DOUBLE_EQ(cal.GainR.GetData()[2], second ? 5.0 : 3.99820256807384);
        EXPECT_DOUBLE_EQ(cal.Offset.GetData()[2], second ? 0.0036 : 0.004);
    }
}

TEST_F(QanZTiffExifKestuTest, WhiteBalanceCalculatorOfTheFirstModel)
{
    QanZWBCalc calc;
    QanZTiffExifKestu k;
    k.InsertIFD(QanZTiffExifIFD(), -1);
    EXPECT_EQ(QanZTiffExifKestu::SetUpWBCalc(&k, nullptr), -10007);
    EXPECT_EQ(QanZTiffExifKestu::SetUpWBCalc(nullptr, &calc), -10002);
    EXPECT_EQ(QanZTiffExifKestu::SetUpWBCalc(&k, &calc), -10002);
    EXPECT_EQ(calc.m_TablePointCount, -1);
    k.SetTag(Ascii(272, kFirst), 0);
    ASSERT_EQ(QanZTiffExifKestu::SetUpWBCalc(&k, &calc), 0);
    EXPECT_EQ(calc.m_RefKelvin, 5160.0);
    EXPECT_EQ(calc.m_TablePointCount, 3 + 2);
    // The reference is one of the points: its gains give its temperature back.
    double kelvin = 0;
    double delta = 0;
    ASSERT_EQ(calc.Gain2Kelvin(3.20503896401581, 1.47012028122917, &kelvin, &delta), 0);
    EXPECT_NEAR(kelvin, 5160.0, 1.0);
    EXPECT_NEAR(delta, 0.003, 1e-4);
}

} // namespace
