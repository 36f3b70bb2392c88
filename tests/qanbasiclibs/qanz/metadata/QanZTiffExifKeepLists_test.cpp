// Keep lists and reductions that cut a copied model down for an output file,
// and the check of the plain TIFF layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TiffBuilder.h"

namespace {

using testsupport::TiffBuilder;
using TagList = QanZTiffExif::QanZTiffExifTagList;

std::vector<int32_t> Ids(TagList& list)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        ids.push_back(*list.GetAt(i));
    return ids;
}

std::vector<int32_t> TagIds(QanZTiffExif& model, bool exif, int32_t n = 0)
{
    std::vector<int32_t> ids;
    QanZTiffExifTag tag;
    const int32_t count = exif ? model.GetExifTagCount(n) : model.GetTagCount(n);
    for (int32_t i = 0; i < count; ++i) {
        if ((exif ? model.GetExifTagAt(tag, n, i) : model.GetTagAt(tag, n, i)) == 0)
            ids.push_back(tag.tagId);
    }
    return ids;
}

// An IFD holding one SHORT tag per id.
QanZTiffExifIFD IfdWith(const std::vector<uint16_t>& ids)
{
    QanZTiffExifIFD ifd;
    for (uint16_t id : ids) {
        QanZTiffExifTag tag;
        tag.SetSHORT(id, 1);
        ifd.SetTag(tag);
    }
    return ifd;
}

class Maker : public QanZTiffExifWithMakerNote {
public:
    int32_t IsMakerNoteHeader(const uint8_t*, int32_t) override { return -1; }
    int32_t GetMakerNoteHeaderSize() override { return 0; }
    int16_t WriteMakerNoteHeader(uint8_t*) override { return 0; }
};

} // namespace

TEST(QanZTiffExifKeepLists, PredefinedKeepLists)
{
    TagList list;
    EXPECT_EQ(list.MakeJpegTagList(), 17);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{271, 272, 274, 282, 283, 296, 301, 305, 306, 315, 318, 319, 529, 531,
                                               33432, 34665, 34853}));
    EXPECT_EQ(list.MakeTiffTagList(), 25);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{256, 257, 258, 259, 262, 271, 272, 273, 274, 277, 278, 279, 282,
                                               283, 296, 301, 305, 306, 315, 318, 319, 532, 33432, 34665, 34853}));
    EXPECT_EQ(list.MakeTiffTagListWithDNG(), 76);
    const std::vector<int32_t> ids = Ids(list);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(list.Find(50740, nullptr) >= 0, true);
    EXPECT_EQ(list.Find(51022, nullptr) >= 0, true);

    TagList removal;
    removal.Insert(256);
    removal.Insert(99999); // not in the basic set
    TagList addition;
    addition.Insert(700);
    EXPECT_EQ(list.MakeTagList(&removal, &addition), 32);
    EXPECT_LT(list.Find(256, nullptr), 0);
    EXPECT_GE(list.Find(700, nullptr), 0);
    EXPECT_EQ(list.MakeTagList(nullptr, nullptr), 32);
}

TEST(QanZTiffExifKeepLists, KeepListedTagsDeletesTheOthers)
{
    QanZTiffExif model;
    model.InsertIFD(IfdWith({256, 271, 273, 274}), -1);
    model.InsertIFD(IfdWith({256, 271}), -1);
    TagList jpeg;
    jpeg.MakeJpegTagList();
    ASSERT_EQ(model.KeepListedTags(jpeg, 0), 0);
    EXPECT_EQ(TagIds(model, false), (std::vector<int32_t>{271, 274}));
    EXPECT_EQ(TagIds(model, false, 1), (std::vector<int32_t>{256, 271})) << "only the named IFD";
    EXPECT_EQ(jpeg.GetCount(), 17) << "the keep list stays as it was";
    EXPECT_EQ(model.KeepListedTags(jpeg, 2), -1);
    EXPECT_EQ(model.KeepListedTags(jpeg, -1), -1);
    TagList empty;
    ASSERT_EQ(model.KeepListedTags(empty, 1), 0);
    EXPECT_EQ(model.GetTagCount(1), 0);
}

TEST(QanZTiffExifKeepLists, ReduceToBasicTagsKeepsTwoMainIfdsAndOneExifIfd)
{
    QanZTiffExif model;
    model.InsertIFD(IfdWith({256, 274}), -1);
    model.InsertIFD(IfdWith({259}), -1);
    model.InsertIFD(IfdWith({254}), -1);
    model.InsertExifIFD(IfdWith({36864}), -1);
    model.InsertExifIFD(IfdWith({36864}), -1);
    model.InsertGPSIFD(IfdWith({1}), -1);
    model.InsertSubIFD(IfdWith({254}), -1);
    model.InsertInteroperabilityIFD(IfdWith({1}), -1);
    QanZIptcRecord record;
    model.SetIptc(&record);
    QanZTiffExifTag empty;
    empty.tagId = 305;
    empty.type = 2;
    model.SetTag(empty, 0);
    ASSERT_EQ(model.GetTagCount(0), 3);

    ASSERT_EQ(model.ReduceToBasicTags(), 0);
    EXPECT_EQ(model.GetIFDCount(), 2);
    EXPECT_EQ(model.GetExifIFDCount(), 1);
    EXPECT_EQ(model.GetGPSIFDCount(), 0);
    EXPECT_EQ(model.GetSubIFDCount(), 0);
    EXPECT_EQ(model.GetInteropIFDCount(), 1);
    EXPECT_EQ(model.GetIptc(), nullptr);
    EXPECT_EQ(TagIds(model, false), (std::vector<int32_t>{256, 274})) << "the tag of count 0 went";

    Maker maker;
    maker.InsertIFD(IfdWith({256}), -1);
    QanZTiffExifTag tag;
    tag.SetSHORT(1, 5);
    maker.SetMakerNoteTag(tag, 0);
    ASSERT_EQ(maker.ReduceToBasicTags(), 0);
    EXPECT_EQ(maker.GetMakerNoteTagCount(), 0) << "a reduced maker-note model writes no maker note";
}

TEST(QanZTiffExifKeepLists, MinimalTagSets)
{
    struct Case {
        bool jpeg;
        std::vector<int32_t> ifd0;
        std::vector<int32_t> exif;
    } cases[] = {
        {true, {274, 282, 283, 296, 305, 531, 34665}, {36864, 37121, 40960, 40961, 40962, 40963, 41985}},
        {false, {256, 257, 274, 282, 305, 34665}, {36864, 40960, 40961, 41985}},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        model.InsertIFD(IfdWith({256, 257, 271, 274, 282, 283, 296, 305, 306, 531, 34665}), -1);
        if (!c.jpeg) {
            for (uint16_t id : {283, 296, 531})
                model.DeleteTag(0, id);
        }
        model.InsertIFD(IfdWith({259}), -1);
        model.InsertExifIFD(IfdWith({33434, 36864, 37121, 40960, 40961, 40962, 40963, 41985, 42036}), -1);
        ASSERT_EQ(c.jpeg ? model.KeepMinimalJpegTags() : model.KeepMinimalTiffTags(), 0);
        EXPECT_EQ(TagIds(model, false), c.ifd0) << (c.jpeg ? "jpeg" : "tiff");
        EXPECT_EQ(TagIds(model, true), c.exif) << (c.jpeg ? "jpeg" : "tiff");
        EXPECT_EQ(model.GetTagCount(1), 1) << "IFD1 is not cut";
    }
}

// --- The plain TIFF layout ------------------------------------------------------------------

namespace {

// A TIFF of the plain layout whose single strip ends at stripEnd, followed by
// tail bytes.
std::vector<uint8_t> PlainTiff(bool big, uint32_t stripEnd, size_t fileSize, bool jpegThumbnail, bool withExif,
                               uint16_t bits = 8)
{
    TiffBuilder b(big);
    const uint32_t stripAt = stripEnd - 30;
    auto image = [&](uint32_t strip) {
        return std::vector<TiffBuilder::Entry>{
            b.Long(256, {10}),         b.Long(257, {1}),        b.Short(258, {bits, bits, bits}),
            b.Short(259, {1}),         b.Short(262, {2}),       b.Long(273, {strip}),
            b.Short(277, {3}),         b.Long(278, {1}),        b.Long(279, {30}),
            b.Rational(282, {{72, 1}}), b.Rational(283, {{72, 1}}), b.Short(296, {2})};
    };
    uint32_t ifd1 = 0;
    if (jpegThumbnail)
        ifd1 = b.AddIFD({b.Short(259, {6}), b.Long(513, {8}), b.Long(514, {2})});
    std::vector<TiffBuilder::Entry> entries = image(stripAt);
    if (withExif) {
        const uint32_t exif = b.AddIFD({TiffBuilder::Bytes(36864, 7, {'0', '2', '3', '0'}),
                                        TiffBuilder::Bytes(40960, 7, {'0', '1', '0', '0'}), b.Short(40961, {1})});
        entries.push_back(b.Long(34665, {exif}));
    }
    b.SetFirst(b.AddIFD(entries, ifd1));
    std::vector<uint8_t>& bytes = b.Bytes();
    bytes.resize(fileSize, 0x55);
    return bytes;
}

} // namespace

TEST(QanZTiffExifKeepLists, ReadAndCheckImageTags)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int16_t result;
        int32_t size;
    } cases[] = {
        {"odd end rounded up", PlainTiff(true, 12345, 12346, false, true), 0, 12346},
        {"even end", PlainTiff(false, 12346, 13000, false, false), 0, 12346},
        {"16 bits", PlainTiff(false, 1000, 1000, false, true, 16), 0, 1000},
        {"file shorter than the data", PlainTiff(true, 12345, 12345, false, true), -1, 0},
        {"JPEG thumbnail in IFD1", PlainTiff(true, 1000, 1000, true, false), -1, 0},
        {"12 bits", PlainTiff(true, 1000, 1000, false, false, 12), -1, 0},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        QanZStorageMemBrowse storage(c.file.data(), static_cast<uint32_t>(c.file.size()));
        int32_t size = -7;
        const int16_t result = model.ReadAndCheckImageTags(&storage, &size);
        if (c.result == 0) {
            EXPECT_EQ(result, 0) << c.name;
            EXPECT_EQ(size, c.size) << c.name;
        } else {
            EXPECT_NE(result, 0) << c.name;
            EXPECT_EQ(size, -7) << c.name << ": the size is written only on success";
        }
    }

    // An Exif IFD with a JPEG-only tag is not the plain layout.
    TiffBuilder b(true);
    const uint32_t exif = b.AddIFD({TiffBuilder::Bytes(36864, 7, {'0', '2', '3', '0'}),
                                    TiffBuilder::Bytes(40960, 7, {'0', '1', '0', '0'}), b.Short(40961, {1}),
                                    b.Long(40962, {10})});
    b.SetFirst(b.AddIFD({b.Long(256, {10}), b.Long(257, {1}), b.Short(258, {8, 8, 8}), b.Short(259, {1}),
                         b.Short(262, {2}), b.Long(273, {8}), b.Short(277, {3}), b.Long(278, {1}),
                         b.Long(279, {30}), b.Rational(282, {{72, 1}}), b.Rational(283, {{72, 1}}),
                         b.Short(296, {2}), b.Long(34665, {exif})}));
    QanZTiffExif model;
    QanZStorageMemBrowse storage(b.Bytes().data(), b.Size());
    int32_t size = 0;
    EXPECT_EQ(model.ReadAndCheckImageTags(&storage, &size), -1);
}
