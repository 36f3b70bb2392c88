// Recognition and reading of the maker's maker note: the header forms, their
// offset bases and byte orders in TIFF, JPEG and DNG files, the tone curve and
// colour matrix loaded on Read, the APP7 preview location, the RAW file checks
// and the pixel-defect lists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"

namespace {

using namespace makernotetest;
using testsupport::TiffBuilder;

const char kText[] = "value longer than four bytes";

Bytes TextValue()
{
    return Bytes(kText, kText + sizeof(kText));
}

// Tag 5 (model id) inline, tag 558 (ASCII, out of line) in a note of that header.
Bytes NoteFor(const Bytes& header, bool big, uint32_t base)
{
    Bytes id;
    Put32(id, 90017, big);
    return BuildNote(header, big, {{5, 4, 1, id}, {558, 2, sizeof(kText), TextValue()}}, base);
}

TEST(QanZTiffExifTorvexHeader, RecognisesTheHeaderForms)
{
    struct Case {
        Bytes bytes;
        int32_t size;
        int32_t order;
    };
    Bytes partnerLong = {'S', 'A', 'M', 'S', 'U', 'N', 'G', 0, 0x49, 0x49, 0x2A, 0x00, 0, 0, 0, 0, '0', '0', '1', '0'};
    Bytes partnerOld = partnerLong;
    std::memcpy(partnerOld.data() + 16, "0100", 4);
    const Case cases[] = {
        {{'K', 'V', 'T', 0, 'I', 'I'}, 6, 0},
        {{'K', 'V', 'T', 0, 'M', 'M', 0, 0}, 6, 1},
        {{'K', 'V', 'T', 0, 'I', 'M'}, -1, -1},
        {{'K', 'V', 'T', 1, 'I', 'I', 0, 0, 0, 0}, -1, -1},
        {{'T', 'O', 'R', 'V', 'E', 'X', ' ', 0, 'M', 'M'}, 10, 1},
        {{'T', 'O', 'R', 'V', 'E', 'X', ' ', 0, 'M'}, -1, -1},
        {{'S', 'A', 'M', 'A', 'U', 'N', 'G', 0, 'M', 'M'}, 10, 1},
        {{'S', 'A', 'M', 'S', 'U', 'N', 'G', 0, 'I', 'I', 1, 2}, 10, 0},
        {partnerLong, 20, 0},
        {partnerOld, 10, 0},
        {{'X', 'X', 'X', 0, 'I', 'I', 0, 0, 0, 0}, -1, -1},
    };
    for (const Case& c : cases) {
        uint8_t order = 9;
        EXPECT_EQ(QanZTiffExifTorvex::CheckMakerNoteHeader(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &order),
                  c.size);
        if (c.size > 0) {
            EXPECT_EQ(order, c.order);
        }
    }
    EXPECT_EQ(QanZTiffExifTorvex::CheckMakerNoteHeader(nullptr, 10, nullptr), -1);
}

// Each header form read from a TIFF file: the tag value out of line proves the
// offset base, the model id the byte order.
TEST(QanZTiffExifTorvexRead, ReadsEachHeaderFormWithItsOffsetBase)
{
    struct Case {
        bool fileBig;
        bool noteBig;
        bool selfRelative;
    };
    for (const Case c : {Case{true, true, false}, Case{false, false, false}, Case{false, true, false},
                         Case{true, false, true}, Case{false, false, true}}) {
        const Bytes file = TiffWithNote(c.fileBig, [&](uint32_t at) {
            return c.selfRelative ? NoteFor(LongHeader(c.noteBig), c.noteBig, 0)
                                  : NoteFor(ShortHeader(c.noteBig), c.noteBig, at);
        });
        QanZTiffExifTorvex model;
        ASSERT_EQ(ReadInto(model, file), 0);
        EXPECT_EQ(model.GetMakerNoteTagCount(), 2);
        int32_t id = 0;
        EXPECT_EQ(model.GetModelID(&id), 0);
        EXPECT_EQ(id, 90017) << "the header's byte-order mark decides";
        EXPECT_STREQ(model.GetArtistMovie().GetText(), kText);
        EXPECT_EQ(model.IsMakerNoteBigEndian(), c.noteBig);
    }
}

TEST(QanZTiffExifTorvexRead, FileWithoutMakerNoteReadsWithEmptyNote)
{
    TiffBuilder b(false);
    b.SetFirst(b.AddIFD({b.Ascii(271, "Other")}));
    QanZTiffExifTorvex model;
    ASSERT_EQ(ReadInto(model, b.Bytes()), 0);
    EXPECT_EQ(model.GetMakerNoteTagCount(), 0);
    EXPECT_EQ(model.GetCameraType(), -1);
}

TEST(QanZTiffExifTorvexRead, ToneCurveAndColourMatrixReachTheProfile)
{
    Bytes tone(4096);
    for (int32_t i = 0; i < 4096; ++i)
        tone[i] = static_cast<uint8_t>(i / 16);
    Bytes matrix;
    for (int32_t k = 0; k < 9; ++k)
        Put16(matrix, k == 0 || k == 4 || k == 8 ? 8192 : 0, true);
    Bytes select;
    Put16(select, 0, true);
    const Bytes file = TiffWithNote(true, [&](uint32_t at) {
        return BuildNote(ShortHeader(true), true,
                         {{55, 3, 1, select}, {515, 8, 9, matrix}, {1026, 1, 4096, tone}}, at);
    });
    QanZTiffExifTorvex model;
    ASSERT_EQ(ReadInto(model, file), 0);
    const QanZColorProfile* profile = model.GetToneCurve();
    const QanZCnvPolyLine& curve = profile->m_ToneCurve;
    ASSERT_EQ(curve.GetCount(), 4096);
    EXPECT_NEAR(curve.GetPoints()[4095].y, 255.0 / 255.0, 1e-12);
    EXPECT_NEAR(curve.GetPoints()[2048].y, 128.0 / 255.0, 1e-12);
    EXPECT_DOUBLE_EQ(profile->m_Gamma, 1.0);
    QanZMatrix3 out;
    profile->GetOutMatrix(&out);
    EXPECT_DOUBLE_EQ(out.m[0][0], 1.0);
    EXPECT_DOUBLE_EQ(out.m[1][0], 0.0);
}

TEST(QanZTiffExifTorvexRead, App7SegmentGivesThePreviewLocation)
{
    auto segment = [](const Bytes& signature) {
        Bytes payload = signature;
        Bytes ifd = BuildNote({}, true, {{3, 4, 1, {0, 0, 0x10, 0}}, {4, 4, 1, {0, 0, 0, 40}}}, 0);
        payload.push_back('M');
        payload.push_back('M');
        payload.insert(payload.end(), ifd.begin(), ifd.end());
        return TiffBuilder::Segment(0xE7, payload);
    };
    const Bytes header = LongHeader(true);
    const Bytes good = TiffBuilder::Jpeg({segment(Bytes(header.begin(), header.begin() + 8))});
    QanZTiffExifTorvex model;
    ASSERT_EQ(ReadInto(model, good), 0);
    EXPECT_EQ(model.GetPreviewImageLength(), 0x1000);
    // 40 from the segment's first data byte: SOI (2) and marker and length (4).
    EXPECT_EQ(model.GetPreviewImageStart(), 40 + 6);

    const Bytes other = TiffBuilder::Jpeg({segment({'O', 'T', 'H', 'E', 'R', ' ', ' ', 0}), TiffBuilder::Segment(0xE7, {})});
    QanZTiffExifTorvex plain;
    ASSERT_EQ(ReadInto(plain, other), 0);
    EXPECT_FALSE(plain.m_PreviewLocationKnown);
    EXPECT_EQ(plain.GetPreviewImageStart(), -1);
    EXPECT_EQ(plain.GetPreviewImageLength(), -1);
}

TEST(QanZTiffExifTorvexRead, PreviewStartCountsFromTheTiffHeader)
{
    QanZTiffExifTorvex model;
    EXPECT_EQ(model.GetPreviewImageStart(), -1);
    model.SetMakerNoteTag(Long(4, {100}), 0);
    model.m_nMakerNoteOffset = 30;
    model.m_nTiffHeaderOffset = 12;
    EXPECT_EQ(model.GetPreviewImageStart(), 118);
}

// A DNG whose private data holds a "TORVEX " maker note, its offsets from the
// private data's first byte; the maker note is parsed inside those bytes.
Bytes DngWithPrivateData(const Bytes& privateData)
{
    TiffBuilder b(false);
    const uint32_t ifd0 = b.AddIFD({TiffBuilder::Bytes(50740, 1, privateData)});
    b.SetFirst(ifd0);
    return b.Bytes();
}

TEST(QanZTiffExifTorvexCreateFromDNG, ParsesThePrivateDataInside)
{
    const Bytes note = NoteFor(LongHeader(false), false, 0);
    const Bytes file = DngWithPrivateData(note);
    QanZTiffExif dng;
    ASSERT_EQ(ReadInto(dng, file), 0);
    std::unique_ptr<QanZTiffExifTorvex> model(QanZTiffExifTorvex::CreateFromDNG(&dng));
    ASSERT_TRUE(model);
    int32_t id = 0;
    EXPECT_EQ(model->GetModelID(&id), 0);
    EXPECT_EQ(id, 90017);
    EXPECT_STREQ(model->GetArtistMovie().GetText(), kText);
    EXPECT_FALSE(model->IsMakerNoteBigEndian());

    // Six bytes of "TORVEX" only, and a value offset pointing behind the block.
    QanZTiffExif shortDng;
    ASSERT_EQ(ReadInto(shortDng, DngWithPrivateData({'T', 'O', 'R', 'V', 'E', 'X'})), 0);
    EXPECT_EQ(QanZTiffExifTorvex::CreateFromDNG(&shortDng), nullptr);
    Bytes outside = NoteFor(LongHeader(false), false, 0);
    outside[10 + 2 + 12 + 8] = 0xF0; // the ASCII value's offset, far behind the block
    QanZTiffExif broken;
    ASSERT_EQ(ReadInto(broken, DngWithPrivateData(outside)), 0);
    EXPECT_EQ(QanZTiffExifTorvex::CreateFromDNG(&broken), nullptr);
}

TEST(QanZTiffExifTorvexCreateFromDNG, UsesTheMakerNoteWithoutPrivateData)
{
    TestCameraTable cameras;
    const Bytes file = TiffWithNote(false, [](uint32_t at) {
        Bytes id;
        Put32(id, TestCameraTable::ModelId(3), false);
        return BuildNote(ShortHeader(false), false, {{5, 4, 1, id}, {558, 2, sizeof(kText), TextValue()}}, at);
    });
    QanZTiffExif source;
    ASSERT_EQ(ReadInto(source, file), 0);
    std::unique_ptr<QanZTiffExifTorvex> model(QanZTiffExifTorvex::CreateFromDNG(&source));
    ASSERT_TRUE(model);
    EXPECT_STREQ(model->GetArtistMovie().GetText(), kText);
    EXPECT_EQ(model->GetCameraType(), 3);
    // Type 3 is one of the older cameras: its records are big-endian.
    EXPECT_TRUE(model->IsMakerNoteBigEndian());
    EXPECT_EQ(QanZTiffExifTorvex::CreateFromDNG(nullptr), nullptr);
}

TEST(QanZTiffExifTorvexRead, CastAndCopiesKeepThePreview)
{
    QanZTiffExifTorvex model;
    QanZTiffExif plain;
    EXPECT_EQ(QanZTiffExifTorvex::Cast(&model), &model);
    EXPECT_EQ(QanZTiffExifTorvex::Cast(&plain), nullptr);
    EXPECT_EQ(QanZTiffExifTorvex::Cast(nullptr), nullptr);
    EXPECT_STREQ(model.GetKindName(), "Torvex");

    QanZBufferINT8U jpeg(3, true);
    std::memcpy(jpeg.GetData(), "\xFF\xD8\x00", 3);
    const int32_t picture[4] = {1, 2, 9, 8};
    model.SetEmbeddedPreview(&jpeg, 10, 10, picture);
    model.m_UseLongHeader = true;
    std::unique_ptr<QanZTiffExif> copy(model.Clone());
    auto* torvex = QanZTiffExifTorvex::Cast(copy.get());
    ASSERT_TRUE(torvex);
    EXPECT_EQ(torvex->m_PreviewImage.GetValidCount(), 3);
    EXPECT_EQ(torvex->m_PreviewImageArea.left, 1);
    EXPECT_FALSE(torvex->m_UseLongHeader);
    EXPECT_EQ(torvex->GetMakerNoteTagNames(), QanZTiffExifTorvex::GetDefaultMakerNoteTagNames());
    EXPECT_EQ(model.SetMakerNoteTagNames(nullptr), 0);
    EXPECT_EQ(model.GetMakerNoteTagNames(), QanZTiffExifTorvex::GetDefaultMakerNoteTagNames());
}

TEST(QanZTiffExifTorvexRead, CachedDecodingsFollowTheMakerNote)
{
    QanZTiffExifTorvex model;
    Bytes record = {0, 1, 2, 3, 0, 5};
    record.resize(34, 0);
    model.SetMakerNoteTag(Undefined(591, record), 0);
    EXPECT_TRUE(model.HasCaptureRecord());
    model.DeleteMakerNoteTag(0, 591);
    EXPECT_FALSE(model.HasCaptureRecord()) << "a changed maker note is decoded again";
}

TEST(QanZTiffExifTorvexRaw, CheckRawHeaderLooksForTheNames)
{
    QanZBufferINT8U head(512, true);
    auto fill = [&](const char* order, const char* name, int32_t at) {
        std::memset(head.GetData(), 0, 512);
        std::memcpy(head.GetData(), order, 2);
        std::memcpy(head.GetData() + at, name, std::strlen(name));
    };
    fill("MM", "TORVEX Corporation", 100);
    EXPECT_EQ(QanZTiffExifTorvex::CheckRawHeader(head), 0);
    fill("MM", "SAMSUNG TECHWIN", 493);
    EXPECT_EQ(QanZTiffExifTorvex::CheckRawHeader(head), 0);
    fill("MM", "TORVEX", 494);
    EXPECT_EQ(QanZTiffExifTorvex::CheckRawHeader(head), -1);
    fill("II", "TORVEX", 10);
    EXPECT_EQ(QanZTiffExifTorvex::CheckRawHeader(head), -1);
    QanZBufferINT8U small(511, true);
    std::memcpy(small.GetData(), head.GetData(), 511);
    EXPECT_EQ(QanZTiffExifTorvex::CheckRawHeader(small), -1);
}

// A RAW file of the maker: make, raw geometry in the maker note, strips in IFD0,
// a large preview in IFD2 ending at *end.
Bytes RawFile(bool wholePreview, int32_t* end)
{
    TiffBuilder b(true);
    const uint32_t ifd0 = b.AddIFD({b.Ascii(271, "TORVEX Corporation"), b.Long(273, {0}), b.Raw(34665, 4, 1, 0)});
    b.SetFirst(ifd0);
    const uint32_t exifAt = (b.Size() + 1) & ~1u;
    const Bytes note = BuildNote(ShortHeader(true), true, {{56, 3, 2, {0, 1, 0, 2}}, {57, 3, 2, {0, 8, 0, 6}}}, 0);
    const uint32_t exif = b.AddIFD({TiffBuilder::Bytes(37500, 7, note)});
    EXPECT_EQ(exif, exifAt);
    b.Patch32(TiffBuilder::EntryPosition(ifd0, 2) + 8, exif);
    const uint32_t jpegAt = b.AddData({0xFF, 0xD8, 1, 2, 3, 4, 0xFF, uint8_t(wholePreview ? 0xD9 : 0x00)});
    *end = static_cast<int32_t>(jpegAt) + 8;
    const uint32_t ifd1 = b.AddIFD({b.Long(256, {1})});
    const uint32_t ifd2 = b.AddIFD({b.Long(513, {jpegAt}), b.Long(514, {8})});
    b.SetNext(ifd0, ifd1);
    b.SetNext(ifd1, ifd2);
    return b.Bytes();
}

TEST(QanZTiffExifTorvexRaw, CheckRawFileFindsTheEndOfTheLargePreview)
{
    for (bool whole : {true, false}) {
        int32_t previewEnd = 0;
        const Bytes file = RawFile(whole, &previewEnd);
        QanZStorageMemBrowse storage(file.data(), static_cast<uint32_t>(file.size()));
        QanZTiffExifTorvex model;
        int32_t end = -7;
        EXPECT_EQ(model.CheckRawFile(&storage, &end), 0);
        EXPECT_EQ(end, whole ? previewEnd : -7);
    }
    const Bytes other = TiffWithNote(true, [](uint32_t) { return ShortHeader(true); }, "Other Maker");
    QanZStorageMemBrowse storage(other.data(), static_cast<uint32_t>(other.size()));
    QanZTiffExifTorvex model;
    int32_t end = 0;
    EXPECT_EQ(model.CheckRawFile(&storage, &end), -1);
}

// A defect list with the operations of the pixel-defect list.
struct FakeDefects {
    int16_t Create(int32_t maxX, int32_t maxY, int32_t capacity)
    {
        largestX = maxX;
        largestY = maxY;
        room = capacity;
        return 0;
    }
    int16_t Add(int32_t x, int32_t y)
    {
        if (static_cast<int32_t>(points.size()) >= room || x < 0 || y < 0 || x > largestX || y > largestY)
            return -1;
        points.emplace(x, y);
        return 0;
    }
    int16_t Sort()
    {
        ++finished;
        return 0;
    }
    int32_t largestX = 0;
    int32_t largestY = 0;
    int32_t room = 0;
    int32_t finished = 0;
    std::set<std::pair<int32_t, int32_t>> points;
};

uint32_t Defect(uint32_t kind, uint32_t run, uint32_t x, uint32_t y)
{
    return kind << 29 | run << 24 | y << 12 | x;
}

Bytes DefectList(const std::vector<uint32_t>& words, uint32_t count, bool big)
{
    Bytes b;
    Put32(b, count, big);
    for (uint32_t w : words)
        Put32(b, w, big);
    return b;
}

TEST(QanZTiffExifTorvexDefects, DecodesEachKind)
{
    FakeDefects d;
    d.Create(99, 99, 1000);
    const Bytes list = DefectList({Defect(0, 1, 5, 6), Defect(1, 3, 10, 1), Defect(2, 2, 20, 2), Defect(3, 2, 30, 3),
                                   Defect(4, 2, 40, 4), Defect(5, 3, 50, 5), Defect(0, 0, 60, 6), Defect(0, 1, 100, 1)},
                                  8, true);
    EXPECT_EQ(QanZTiffExifTorvex::DecodePixelDefects(&d, list.data(), static_cast<int32_t>(list.size()), 100, 100, true),
              0);
    const std::set<std::pair<int32_t, int32_t>> expected = {{5, 6},  {10, 1}, {11, 1}, {12, 1}, {20, 2},
                                                            {20, 3}, {30, 3}, {32, 3}, {40, 4}, {40, 6}};
    EXPECT_EQ(d.points, expected);

    // A count larger than the data is cut to it; a run leaving the image stops
    // with -1 after the points inside.
    FakeDefects cut;
    cut.Create(9, 9, 100);
    const Bytes overlong = DefectList({Defect(0, 1, 1, 1), Defect(3, 4, 5, 1)}, 1000, false);
    EXPECT_EQ(QanZTiffExifTorvex::DecodePixelDefects(&cut, overlong.data(), static_cast<int32_t>(overlong.size()), 10,
                                                     10, false),
              -1);
    EXPECT_EQ(cut.points, (std::set<std::pair<int32_t, int32_t>>{{1, 1}, {5, 1}, {7, 1}, {9, 1}}));
    EXPECT_EQ(QanZTiffExifTorvex::DecodePixelDefects(&cut, overlong.data(), 3, 10, 10, false), -1);
}

TEST(QanZTiffExifTorvexDefects, GetPixelDefectsNeedsBothListsAndTheImageSize)
{
    QanZTiffExifTorvex model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    const Bytes white = DefectList({Defect(0, 1, 1, 1)}, 1, true);
    const Bytes black = DefectList({Defect(0, 1, 2, 2)}, 1, true);
    model.SetMakerNoteTag(Undefined(1024, white), 0);
    FakeDefects d;
    EXPECT_EQ(model.GetPixelDefects(&d), -1);
    model.SetMakerNoteTag(Undefined(1025, black), 0);
    EXPECT_EQ(model.GetPixelDefects(&d), -1) << "IFD 0 gives no image width";
    EXPECT_EQ(d.finished, 0);
    model.SetTag(Long(256, {16}), 0);
    model.SetTag(Long(257, {8}), 0);
    ASSERT_EQ(model.GetPixelDefects(&d), 0);
    EXPECT_EQ(d.largestX, 15);
    EXPECT_EQ(d.largestY, 7);
    EXPECT_EQ(d.points, (std::set<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}}));
    EXPECT_EQ(d.finished, 1);
}

TEST(QanZTiffExifTorvexRead, MultiShotNeedsModeVariantAndFrames)
{
    QanZTiffExifTorvex model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    Bytes vqs = {1, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    model.SetMakerNoteTag(Undefined(579, vqs), 0);
    EXPECT_FALSE(model.IsMultiShotImage()) << "no SubIFDs tag";
    model.SetTag(Long(330, {1, 2, 3}), 0);
    EXPECT_TRUE(model.IsMultiShotImage());
    vqs[1] = 2;
    model.SetMakerNoteTag(Undefined(579, vqs), 0);
    EXPECT_FALSE(model.IsMultiShotImage());
}

} // namespace
