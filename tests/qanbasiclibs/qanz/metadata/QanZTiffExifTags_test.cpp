// The metadata object's identity, its five IFD lists and their tag operations,
// the header fields and the GPS position getters.
#include <gtest/gtest.h>

#include <string>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"

namespace {

QanZTiffExifTag Short(uint16_t id, int32_t v)
{
    QanZTiffExifTag tag;
    tag.SetSHORT(id, v);
    return tag;
}

// A kind of the family, to see the kind names.
class Kind : public QanZTiffExif {
public:
    explicit Kind(int32_t kind) : m_Kind(kind) {}
    int32_t GetKind() override { return m_Kind; }

private:
    int32_t m_Kind;
};

// The list operations of one list kind, so that every list is tested the same way.
struct ListOps {
    const char* name;
    int32_t (QanZTiffExif::*count)();
    QanZTiffExifIFD* (QanZTiffExif::*get)(int32_t*, int32_t);
    int16_t (QanZTiffExif::*insert)(const QanZTiffExifIFD&, int32_t);
    int16_t (QanZTiffExif::*remove)(int32_t);
    int16_t (QanZTiffExif::*removeAll)();
    int32_t (QanZTiffExif::*tagCount)(int32_t);
    int16_t (QanZTiffExif::*getTag)(QanZTiffExifTag*, int32_t, uint16_t, int32_t*);
    int16_t (QanZTiffExif::*setTag)(const QanZTiffExifTag&, int32_t);
    int16_t (QanZTiffExif::*deleteTag)(int32_t, uint16_t);
    int16_t (QanZTiffExif::*getTagAt)(QanZTiffExifTag&, int32_t, int32_t);
    int16_t (QanZTiffExif::*setTagAt)(const QanZTiffExifTag&, int32_t, int32_t);
    int16_t (QanZTiffExif::*deleteTagAt)(int32_t, int32_t);
};

const ListOps kLists[] = {
    {"main", &QanZTiffExif::GetIFDCount, &QanZTiffExif::GetIFD, &QanZTiffExif::InsertIFD, &QanZTiffExif::DeleteIFD,
     &QanZTiffExif::DeleteAllIFDs, &QanZTiffExif::GetTagCount, &QanZTiffExif::GetTag, &QanZTiffExif::SetTag,
     &QanZTiffExif::DeleteTag, &QanZTiffExif::GetTagAt, &QanZTiffExif::SetTagAt, &QanZTiffExif::DeleteTagAt},
    {"Exif", &QanZTiffExif::GetExifIFDCount, &QanZTiffExif::GetExifIFD, &QanZTiffExif::InsertExifIFD,
     &QanZTiffExif::DeleteExifIFD, &QanZTiffExif::DeleteAllExifIFDs, &QanZTiffExif::GetExifTagCount,
     &QanZTiffExif::GetExifTag, &QanZTiffExif::SetExifTag, &QanZTiffExif::DeleteExifTag, &QanZTiffExif::GetExifTagAt,
     &QanZTiffExif::SetExifTagAt, &QanZTiffExif::DeleteExifTagAt},
    {"Interoperability", &QanZTiffExif::GetInteropIFDCount, &QanZTiffExif::GetInteropIFD,
     &QanZTiffExif::InsertInteroperabilityIFD, &QanZTiffExif::DeleteInteropIFD, &QanZTiffExif::DeleteAllInteropIFDs,
     &QanZTiffExif::GetInteropTagCount, &QanZTiffExif::GetInteropTag, &QanZTiffExif::SetInteropTag,
     &QanZTiffExif::DeleteInteropTag, &QanZTiffExif::GetInteropTagAt, &QanZTiffExif::SetInteropTagAt,
     &QanZTiffExif::DeleteInteropTagAt},
    {"sub-IFD", &QanZTiffExif::GetSubIFDCount, &QanZTiffExif::GetSubIFD, &QanZTiffExif::InsertSubIFD,
     &QanZTiffExif::DeleteSubIFD, &QanZTiffExif::DeleteAllSubIFDs, &QanZTiffExif::GetSubIFDTagCount,
     &QanZTiffExif::GetSubIFDTag, &QanZTiffExif::SetSubIFDTag, &QanZTiffExif::DeleteSubIFDTag,
     &QanZTiffExif::GetSubIFDTagAt, &QanZTiffExif::SetSubIFDTagAt, &QanZTiffExif::DeleteSubIFDTagAt},
    {"GPS", &QanZTiffExif::GetGPSIFDCount, &QanZTiffExif::GetGPSIFD, &QanZTiffExif::InsertGPSIFD,
     &QanZTiffExif::DeleteGPSIFD, &QanZTiffExif::DeleteAllGPSIFDs, &QanZTiffExif::GetGPSTagCount,
     &QanZTiffExif::GetGPSTag, &QanZTiffExif::SetGPSTag, &QanZTiffExif::DeleteGPSTag, &QanZTiffExif::GetGPSTagAt,
     &QanZTiffExif::SetGPSTagAt, &QanZTiffExif::DeleteGPSTagAt},
};

} // namespace

TEST(QanZTiffExifTags, NewObjectDefaults)
{
    QanZTiffExif model;
    EXPECT_EQ(model.GetIFDCount(), 0);
    EXPECT_EQ(model.GetIFD(nullptr, 0), nullptr);
    EXPECT_EQ(model.GetTagCount(0), -1);
    EXPECT_TRUE(model.IsBigEndian());
    EXPECT_TRUE(model.IsTiff());
    EXPECT_EQ(model.GetMagicNumber(), 42);
    EXPECT_STREQ(model.GetKindName(), "Base");
    EXPECT_EQ(model.GetTiffHeaderOffset(), 0);
    EXPECT_TRUE(model.GetMakerNotePass());
    int32_t end = 0;
    EXPECT_EQ(model.CalcDataSize(&end), -2);
}

TEST(QanZTiffExifTags, KindNames)
{
    struct Case {
        int32_t kind;
        const char* name;
    } cases[] = {{0, "Base"},     {10, "WithMakerNote"}, {30, "Torvex"}, {101, "UNKNOWN"}, {121, "Sony ARW"},
                 {122, "Phase One"}, {130, "DNG"},      {180, "UNKNOWN"}, {300, "QAN"},    {7, "UNKNOWN"}};
    for (const Case& c : cases) {
        Kind model(c.kind);
        EXPECT_STREQ(model.GetKindName(), c.name) << c.kind;
    }
}

TEST(QanZTiffExifTags, EveryListHasTheSameOperations)
{
    for (const ListOps& ops : kLists) {
        QanZTiffExif model;
        EXPECT_EQ((model.*ops.count)(), 0) << ops.name;
        QanZTiffExifIFD ifd;
        ifd.SetTag(Short(2, 20));
        ASSERT_EQ((model.*ops.insert)(ifd, -1), 0) << ops.name;
        ASSERT_EQ((model.*ops.insert)(QanZTiffExifIFD(), 0), 0) << ops.name;
        EXPECT_EQ((model.*ops.insert)(QanZTiffExifIFD(), 3), -1) << ops.name << ": beyond the end";
        ASSERT_EQ((model.*ops.count)(), 2) << ops.name;
        EXPECT_EQ((model.*ops.tagCount)(0), 0) << ops.name;
        EXPECT_EQ((model.*ops.tagCount)(1), 1) << ops.name;
        EXPECT_EQ((model.*ops.tagCount)(2), -1) << ops.name;

        int32_t header = -1;
        model.m_nTiffHeaderOffset = 77;
        ASSERT_NE((model.*ops.get)(&header, 1), nullptr);
        EXPECT_EQ(header, 77) << ops.name;
        EXPECT_EQ((model.*ops.get)(&header, -1), nullptr) << ops.name;

        // Tags in id order; set replaces, delete answers 1 for an absent id.
        ASSERT_EQ((model.*ops.setTag)(Short(9, 90), 1), 0);
        ASSERT_EQ((model.*ops.setTag)(Short(1, 10), 1), 0);
        ASSERT_EQ((model.*ops.setTag)(Short(9, 91), 1), 0);
        EXPECT_EQ((model.*ops.setTag)(Short(9, 91), 5), -1) << ops.name;
        EXPECT_EQ((model.*ops.tagCount)(1), 3) << ops.name;
        QanZTiffExifTag tag;
        int32_t index = -1;
        ASSERT_EQ((model.*ops.getTag)(&tag, 1, 9, &index), 0);
        EXPECT_EQ(index, 2) << ops.name;
        int32_t v = 0;
        tag.GetValueAsInt(&v, 0);
        EXPECT_EQ(v, 91) << ops.name;
        ASSERT_EQ((model.*ops.getTagAt)(tag, 1, 0), 0);
        EXPECT_EQ(tag.tagId, 1) << ops.name;
        EXPECT_EQ((model.*ops.getTagAt)(tag, 1, 3), -1) << ops.name;
        EXPECT_EQ((model.*ops.setTagAt)(Short(100, 1), 1, 0), 0) << ops.name << ": no re-sorting";
        ASSERT_EQ((model.*ops.getTagAt)(tag, 1, 0), 0);
        EXPECT_EQ(tag.tagId, 100);
        EXPECT_EQ((model.*ops.setTagAt)(Short(100, 1), 1, 7), -1) << ops.name;
        EXPECT_EQ((model.*ops.deleteTag)(1, 55), 1) << ops.name;
        EXPECT_EQ((model.*ops.deleteTag)(4, 55), -1) << ops.name;
        EXPECT_EQ((model.*ops.deleteTagAt)(1, 0), 0) << ops.name;
        EXPECT_EQ((model.*ops.deleteTagAt)(1, 5), -1) << ops.name;
        EXPECT_EQ((model.*ops.tagCount)(1), 2) << ops.name;

        EXPECT_EQ((model.*ops.remove)(2), -1) << ops.name;
        EXPECT_EQ((model.*ops.remove)(0), 0) << ops.name;
        EXPECT_EQ((model.*ops.count)(), 1) << ops.name;
        EXPECT_EQ((model.*ops.removeAll)(), 0) << ops.name;
        EXPECT_EQ((model.*ops.count)(), 0) << ops.name;
    }
}

TEST(QanZTiffExifTags, AddTagInsertsOnlyAnAbsentId)
{
    QanZTiffExif model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    model.InsertExifIFD(QanZTiffExifIFD(), -1);
    ASSERT_EQ(model.AddTag(Short(274, 1), 0), 0);
    ASSERT_EQ(model.AddTag(Short(274, 6), 0), 0);
    ASSERT_EQ(model.AddExifTag(Short(1, 1), 0), 0);
    EXPECT_EQ(model.AddExifTag(Short(1, 1), 1), -1);
    int32_t v = 0;
    ASSERT_EQ(model.GetTagInt(&v, 0, 274), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(model.GetTagCount(0), 1);
}

TEST(QanZTiffExifTags, NumberGettersConvertTheFirstValue)
{
    QanZTiffExif model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    model.InsertExifIFD(QanZTiffExifIFD(), -1);
    QanZTiffExifTag rational;
    rational.SetRATIONAL(282, 7, 2);
    model.SetTag(rational, 0);
    rational.SetRATIONAL(33434, 1, 0);
    model.SetExifTag(rational, 0);
    double d = 0;
    int32_t i = 0;
    ASSERT_EQ(model.GetTagDouble(&d, 0, 282), 0);
    EXPECT_EQ(d, 3.5);
    ASSERT_EQ(model.GetTagInt(&i, 0, 282), 0);
    EXPECT_EQ(i, 3);
    ASSERT_EQ(model.GetExifTagDouble(&d, 0, 33434), 0);
    EXPECT_EQ(d, -1e10) << "a zero denominator";
    EXPECT_EQ(model.GetExifTagInt(&i, 0, 33434), -1);
    EXPECT_EQ(model.GetTagInt(&i, 0, 283), -1);
    EXPECT_EQ(model.GetTagInt(&i, 1, 282), -1);
}

TEST(QanZTiffExifTags, EmptyIfdsAndTagsAreDeleted)
{
    QanZTiffExif model;
    QanZTiffExifIFD tagged;
    tagged.SetTag(Short(1, 1));
    model.InsertIFD(QanZTiffExifIFD(), -1);
    model.InsertIFD(tagged, -1);
    model.InsertIFD(QanZTiffExifIFD(), -1);
    model.InsertGPSIFD(QanZTiffExifIFD(), -1);
    EXPECT_EQ(model.DeleteAllEmptyIFDs(), 3);
    ASSERT_EQ(model.GetIFDCount(), 1);
    EXPECT_EQ(model.GetTagCount(0), 1);

    // Tags of count 0 (values never filled), two of them side by side.
    QanZTiffExifTag empty;
    for (uint16_t id : {5, 6, 9}) {
        empty.tagId = id;
        empty.type = QanZTiffExifTypeDefine::kTypeLONG;
        model.SetTag(empty, 0);
    }
    model.SetTag(Short(7, 7), 0);
    EXPECT_EQ(model.GetTagCount(0), 5);
    EXPECT_EQ(model.DeleteEmptyTags(0), 3);
    EXPECT_EQ(model.GetTagCount(0), 2);
    EXPECT_EQ(model.DeleteEmptyTags(3), 0);
}

TEST(QanZTiffExifTags, GpsPositionNeedsThreeRationals)
{
    QanZTiffExif model;
    EXPECT_EQ(model.GetGPSLatitude(nullptr, nullptr, nullptr), -1);
    model.InsertGPSIFD(QanZTiffExifIFD(), -1);
    QanZBufferQanZTiffExifRational values;
    values.Alloc(3, true);
    values.GetData()[0] = {35, 1};
    values.GetData()[1] = {81, 2};
    values.GetData()[2] = {7, 0};
    QanZTiffExifTag tag;
    tag.SetRATIONAL(2, values);
    model.SetGPSTag(tag, 0);
    double degrees = -1;
    double minutes = -1;
    double seconds = -1;
    ASSERT_EQ(model.GetGPSLatitude(&degrees, &minutes, &seconds), 0);
    EXPECT_EQ(degrees, 35.0);
    EXPECT_EQ(minutes, 40.5);
    EXPECT_EQ(seconds, 0.0) << "a zero denominator";
    EXPECT_EQ(model.GetGPSLongitude(&degrees, nullptr, nullptr), -1);

    values.Alloc(2, true);
    values.GetData()[0] = {139, 1};
    values.GetData()[1] = {45, 1};
    tag.SetRATIONAL(4, values);
    model.SetGPSTag(tag, 0);
    EXPECT_EQ(model.GetGPSLongitude(&degrees, &minutes, &seconds), -1) << "two rationals";
    tag.SetSHORT(4, 3);
    model.SetGPSTag(tag, 0);
    QanZBufferQanZTiffExifRational out;
    EXPECT_EQ(model.GetGPSLongitudeRational(out), -1) << "not RATIONAL";
}

TEST(QanZTiffExifTags, HeaderFieldsAndPlainAccessors)
{
    QanZTiffExif model;
    EXPECT_EQ(model.SetMagicNumber(0x55), 0);
    EXPECT_EQ(model.GetMagicNumber(), 0x55);
    EXPECT_EQ(model.SetTiff(false), 0);
    EXPECT_FALSE(model.IsTiff());
    int user = 0;
    EXPECT_EQ(model.SetUserData(&user), 0);
    EXPECT_EQ(model.GetUserData(), &user);
    EXPECT_EQ(model.FixUpTags(), 0);
    auto echo = [](const char* text, void* u) -> const char* {
        *static_cast<int*>(u) += 1;
        return text + 1;
    };
    EXPECT_STREQ(model.CallMessageFunc("xy", echo, &user), "y");
    EXPECT_EQ(user, 1);
    EXPECT_STREQ(model.CallMessageFunc("xy", nullptr, &user), "xy");
}

TEST(QanZTiffExifTags, SetBigEndianSwapsOnlyAUnicodeUserComment)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> value;
        bool swapped;
    } cases[] = {
        {"UNICODE", {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'A', 0, 'B', 0}, true},
        {"ASCII", {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'A', 0, 'B', 0}, false},
        {"too short", {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'A'}, false},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        model.InsertExifIFD(QanZTiffExifIFD(), -1);
        QanZTiffExifTag tag;
        tag.SetUNDEFINED(37510, c.value.data(), static_cast<int32_t>(c.value.size()));
        model.SetExifTag(tag, 0);
        EXPECT_EQ(model.SetBigEndian(true), 0);
        model.GetExifTag(&tag, 0, 37510, nullptr);
        EXPECT_EQ(tag.value.GetData()[8], 'A') << c.name << ": the same order changes nothing";
        EXPECT_EQ(model.SetBigEndian(false), 0);
        EXPECT_FALSE(model.IsBigEndian());
        model.GetExifTag(&tag, 0, 37510, nullptr);
        std::vector<uint8_t> expected = c.value;
        if (c.swapped) {
            std::swap(expected[8], expected[9]);
            std::swap(expected[10], expected[11]);
        }
        EXPECT_EQ(std::vector<uint8_t>(tag.value.GetData(), tag.value.GetData() + tag.value.GetValidCount()), expected)
            << c.name;
    }
}
