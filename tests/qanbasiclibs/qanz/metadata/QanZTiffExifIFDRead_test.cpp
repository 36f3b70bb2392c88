// The directory reader's arguments: entry limit, value loading, no-load ids and
// size limit, value bias, value errors, the 64-bit form; and the text tags of
// output files.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"

namespace {

using testsupport::TiffBuilder;

// IFD with Orientation (inline), Make (out of line) and Model (out of line).
struct Fixture {
    explicit Fixture(bool big) : b(big)
    {
        ifd = b.AddIFD({b.Ascii(271, "MakerName"), b.Ascii(272, "ModelName"), b.Short(274, {6})});
        b.SetFirst(ifd);
    }
    int16_t Read(QanZTiffExifIFD& out, bool loadValues, int32_t maxEntries, bool continueOnError, int32_t bias = 0)
    {
        QanZStorageMemBrowse storage(b.Bytes().data(), static_cast<uint32_t>(b.Bytes().size()));
        storage.Seek(static_cast<int32_t>(ifd), QanZStorage::kSeekBegin);
        const int16_t code = out.Read(&storage, b.BigEndian(), 0, true, bias, loadValues, maxEntries, continueOnError);
        position = storage.GetPos();
        return code;
    }
    TiffBuilder b;
    uint32_t ifd = 0;
    int32_t position = -1;
};

std::string Text(QanZTiffExifIFD& ifd, uint16_t id)
{
    QanZTiffExifTag tag;
    QanZString text;
    if (ifd.FindTag(&tag, id, nullptr) != 0 || !tag.HasData() || tag.GetASCII(text) != 0)
        return "<none>";
    return text.GetText();
}

} // namespace

TEST(QanZTiffExifIFDRead, ReadsEntriesAndValuesAndStopsOnTheNextField)
{
    for (bool big : {false, true}) {
        Fixture f(big);
        QanZTiffExifIFD ifd;
        ASSERT_EQ(f.Read(ifd, true, INT_MAX, false), 0);
        EXPECT_EQ(ifd.entryCount, 3);
        EXPECT_EQ(ifd.storedEntryCount, 3);
        EXPECT_EQ(ifd.offset, static_cast<int32_t>(f.ifd));
        EXPECT_EQ(Text(ifd, 271), "MakerName");
        EXPECT_EQ(Text(ifd, 272), "ModelName");
        EXPECT_EQ(f.position, static_cast<int32_t>(f.ifd + 2 + 3 * 12));
    }
}

TEST(QanZTiffExifIFDRead, Arguments)
{
    Fixture f(true);
    {
        QanZTiffExifIFD ifd;
        EXPECT_EQ(f.Read(ifd, true, 2, false), -1) << "more entries than allowed";
        EXPECT_EQ(ifd.storedEntryCount, 3);
    }
    {
        QanZTiffExifIFD ifd;
        ASSERT_EQ(f.Read(ifd, false, INT_MAX, false), 0);
        EXPECT_EQ(Text(ifd, 271), "<none>") << "values not loaded";
        int32_t orientation = 0;
        EXPECT_EQ(ifd.GetTagValueAsInt(&orientation, 274), 0) << "inline values come with the entry";
        EXPECT_EQ(orientation, 6);
    }
    {
        QanZTiffExifIFD ifd;
        ifd.skipValueIds.AddTail(271);
        ASSERT_EQ(f.Read(ifd, true, INT_MAX, false), 0);
        EXPECT_EQ(Text(ifd, 271), "<none>");
        EXPECT_EQ(Text(ifd, 272), "ModelName");
    }
    {
        QanZTiffExifIFD ifd;
        ifd.maxValueSize = 4;
        ASSERT_EQ(f.Read(ifd, true, INT_MAX, false), 0);
        EXPECT_EQ(Text(ifd, 271), "<none>");
        EXPECT_EQ(Text(ifd, 272), "<none>");
    }
    {
        // A bias that moves the first value past the end: without the continue
        // flag the read stops there, with it every value is tried.
        QanZTiffExifIFD stops;
        EXPECT_NE(f.Read(stops, true, INT_MAX, false, static_cast<int32_t>(f.b.Size())), 0);
        EXPECT_EQ(f.position, static_cast<int32_t>(f.ifd + 2 + 3 * 12)) << "back on the next field";
        QanZTiffExifIFD goesOn;
        EXPECT_NE(f.Read(goesOn, true, INT_MAX, true, static_cast<int32_t>(f.b.Size())), 0);
        EXPECT_EQ(goesOn.entryCount, 3);
    }
    {
        // A bias of 5 reads Make from the middle of its value; Model, the last
        // value of the file, then runs past the end.
        QanZTiffExifIFD ifd;
        EXPECT_NE(f.Read(ifd, true, INT_MAX, true, 5), 0);
        EXPECT_EQ(Text(ifd, 271), "Name");
        EXPECT_EQ(Text(ifd, 272), "<none>");
    }
}

TEST(QanZTiffExifIFDRead, SixtyFourBitForm)
{
    Fixture f(false);
    testsupport::TempFolder folder;
    const std::filesystem::path path = folder / "ifd.tif";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, f.b.Bytes()));
    std::unique_ptr<QanZStorageFile> storage(QanZCreateStorageFile(path.c_str()));
    ASSERT_TRUE(storage);
    ASSERT_EQ(storage->Open(QanZFile4html::kModeRead), 0);
    ASSERT_EQ(storage->Seek64(f.ifd, QanZStorage::kSeekBegin), 0);
    QanZTiffExifIFD ifd;
    ASSERT_EQ(ifd.Read64(storage.get(), false, 0, true, 0, true, INT_MAX), 0);
    EXPECT_EQ(Text(ifd, 272), "ModelName");
    EXPECT_EQ(storage->GetPos64(), static_cast<int64_t>(f.ifd + 2 + 3 * 12));
    QanZTiffExifIFD beyond;
    EXPECT_EQ(beyond.Read64(storage.get(), false, int64_t(1) << 32, true, 0, true, INT_MAX), -1);
    EXPECT_EQ(beyond.Read64(nullptr, false, 0, true, 0, true, INT_MAX), -1);
    // A storage without 64-bit positions.
    QanZStorageMemBrowse memory(f.b.Bytes().data(), static_cast<uint32_t>(f.b.Bytes().size()));
    EXPECT_EQ(beyond.Read64(&memory, false, 0, true, 0, true, INT_MAX), -1);
}

TEST(QanZTiffExifIFDRead, SoftwareAndDateTime)
{
    QanZTiffExifIFD ifd;
    ASSERT_EQ(ifd.SetSoftware("writer 1.0"), 0);
    ASSERT_EQ(ifd.SetDateTime("2020:01:02 03:04:05"), 0);
    EXPECT_STREQ(ifd.GetSoftware().GetText(), "writer 1.0");
    EXPECT_STREQ(ifd.GetDateTime().GetText(), "2020:01:02 03:04:05");
    ASSERT_EQ(ifd.SetDateTime(nullptr), 0);
    EXPECT_TRUE(std::regex_match(std::string(ifd.GetDateTime().GetText()),
                                 std::regex(R"(\d{4}:\d{2}:\d{2} \d{2}:\d{2}:\d{2})")));
    EXPECT_EQ(ifd.entryCount, 2);
    EXPECT_EQ(ifd.SetSoftware(nullptr), -1);
}

TEST(QanZTiffExifIFDRead, TwoGettersOfTheFieldFamily)
{
    QanZTiffExif model;
    EXPECT_EQ(model.GetFocalLengthIn35mmFilm(), -1e10);
    EXPECT_EQ(model.GetSubIFDJPEGInterchangeFormatLength(0), INT_MIN);
    model.InsertExifIFD(QanZTiffExifIFD(), -1);
    model.InsertSubIFD(QanZTiffExifIFD(), -1);
    QanZTiffExifTag tag;
    tag.SetSHORT(41989, 28);
    model.SetExifTag(tag, 0);
    tag.SetLONG(514, 4000u);
    model.SetSubIFDTag(tag, 0);
    EXPECT_EQ(model.GetFocalLengthIn35mmFilm(), 28.0);
    EXPECT_EQ(model.GetSubIFDJPEGInterchangeFormatLength(0), 4000);
    EXPECT_EQ(model.GetSubIFDJPEGInterchangeFormatLength(1), INT_MIN);
}
