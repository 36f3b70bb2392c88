#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"

#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using T = QanZTiffExifTypeDefine;

QanZTiffExifTag Short(uint16_t id, uint16_t v)
{
    QanZTiffExifTag tag;
    tag.SetSHORT(id, v);
    return tag;
}

QanZTiffExifTag Long(uint16_t id, std::vector<uint32_t> values, int32_t type = T::kTypeLONG)
{
    QanZTiffExifTag tag;
    tag.SetLONG(id, values.data(), static_cast<int32_t>(values.size()));
    tag.type = type;
    return tag;
}

QanZTiffExifTag Bytes(uint16_t id, int32_t type, std::vector<uint8_t> values)
{
    QanZTiffExifTag tag;
    tag.SetBYTE(id, values.data(), static_cast<int32_t>(values.size()));
    tag.type = type;
    return tag;
}

std::vector<uint16_t> Ids(QanZTiffExifIFD& ifd)
{
    std::vector<uint16_t> ids;
    for (int32_t i = 0; i < ifd.tags.GetCount(); ++i)
        ids.push_back(ifd.tags.GetAt(i)->tagId);
    return ids;
}

// --- Tags by id and by index -------------------------------------------------------

TEST(QanZTiffExifIFD, InsertKeepsIdOrderAndInsertionOrderOfEqualIds)
{
    QanZTiffExifIFD ifd;
    for (uint16_t id : {256, 258, 258, 300})
        ASSERT_EQ(ifd.InsertTag(Short(id, 1), -1, 0), 0);
    QanZTiffExifTag marked = Short(258, 2);
    ASSERT_EQ(ifd.InsertTag(marked, -2, 7), 0);
    EXPECT_EQ(Ids(ifd), (std::vector<uint16_t>{256, 258, 258, 258, 300}));
    EXPECT_EQ(ifd.tags.GetAt(3)->entryIndex, 7); // behind the second 258
    EXPECT_EQ(ifd.entryCount, 5);

    ASSERT_EQ(ifd.InsertTag(Short(100, 0), -2, -1), 0); // smallest id goes first
    ASSERT_EQ(ifd.InsertTag(Short(999, 0), -2, -1), 0);
    EXPECT_EQ(Ids(ifd).front(), 100);
    EXPECT_EQ(Ids(ifd).back(), 999);

    ASSERT_EQ(ifd.InsertTag(Short(1, 0), ifd.entryCount, -1), 0); // at count: appended
    EXPECT_EQ(Ids(ifd).back(), 1);
    EXPECT_EQ(ifd.InsertTag(Short(1, 0), ifd.entryCount + 1, -1), -1);
    EXPECT_EQ(ifd.InsertTag(Short(1, 0), -3, -1), -1);
    EXPECT_EQ(ifd.entryCount, 8);
    EXPECT_EQ(ifd.tags.GetCount(), 8);
}

TEST(QanZTiffExifIFD, SetReplacesInPlaceAndAddKeepsThePresentTag)
{
    QanZTiffExifIFD ifd;
    ifd.SetTag(Short(274, 1));
    ifd.SetTag(Short(256, 640));
    ASSERT_EQ(ifd.AddTag(Short(274, 8)), 0);
    EXPECT_EQ(ifd.GetOrientation(), 1);
    ASSERT_EQ(ifd.SetTag(Short(274, 6)), 0);
    EXPECT_EQ(ifd.GetOrientation(), 6);
    EXPECT_EQ(Ids(ifd), (std::vector<uint16_t>{256, 274}));
    EXPECT_EQ(ifd.tags.GetAt(1)->entryIndex, -1);
}

TEST(QanZTiffExifIFD, FindGetSetAndDelete)
{
    QanZTiffExifIFD ifd;
    ifd.SetTag(Short(256, 1));
    ifd.InsertTag(Short(258, 8), -2, 0);
    ifd.InsertTag(Short(258, 16), -2, 1);

    EXPECT_EQ(ifd.FindTag(nullptr, 258, nullptr), 0);
    EXPECT_EQ(ifd.FindTag(nullptr, 259, nullptr), -1);
    QanZTiffExifTag out;
    int32_t index = -5;
    ASSERT_EQ(ifd.FindTag(&out, 258, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(out.entryIndex, 0);
    out.value.GetData()[0] = 99; // a copy: the directory is unchanged
    EXPECT_EQ(ifd.GetBitsPerSample(), 8);

    EXPECT_EQ(ifd.GetTagAt(out, 3), -1);
    EXPECT_EQ(ifd.GetTagAt(out, -1), -1);
    EXPECT_EQ(ifd.SetTagAt(Short(1, 1), 3), -1);
    ASSERT_EQ(ifd.SetTagAt(Short(1, 1), 0), 0); // the id changes, no re-sorting
    EXPECT_EQ(Ids(ifd), (std::vector<uint16_t>{1, 258, 258}));

    EXPECT_EQ(ifd.DeleteTag(300), 1);
    ASSERT_EQ(ifd.DeleteTag(258), 0); // only the first of two
    EXPECT_EQ(ifd.GetBitsPerSample(), 16);
    EXPECT_EQ(ifd.DeleteTagAt(2), -1);
    ASSERT_EQ(ifd.DeleteTagAt(0), 0);
    EXPECT_EQ(ifd.entryCount, 1);
    EXPECT_EQ(ifd.DeleteAllTags(), 0);
    EXPECT_EQ(ifd.entryCount, 0);
    EXPECT_EQ(ifd.DeleteAllTags(), 0);

    int32_t v = 0;
    EXPECT_EQ(ifd.GetTagValueAsInt(&v, 258), -1);
}

TEST(QanZTiffExifIFD, SetOrientationOnlyReplaces)
{
    QanZTiffExifIFD ifd;
    EXPECT_EQ(ifd.SetOrientation(6), 1);
    EXPECT_EQ(ifd.entryCount, 0);
    QanZTiffExifTag read;
    read.SetLONG(274, 3u); // stored with an odd type
    read.valueOffset = 34;
    ifd.InsertTag(read, -2, 2);
    ASSERT_EQ(ifd.SetOrientation(0x10006), 0);
    const QanZTiffExifTag* tag = ifd.tags.GetAt(0);
    EXPECT_EQ(tag->type, T::kTypeSHORT);
    EXPECT_EQ(tag->count, 1u);
    EXPECT_EQ(tag->valueOffset, 34u);
    EXPECT_EQ(tag->entryIndex, 2);
    EXPECT_EQ(ifd.GetOrientation(), 6);
}

TEST(QanZTiffExifIFD, CopiesAreDeep)
{
    QanZTiffExifIFD ifd;
    ifd.SetTag(Short(256, 10));
    ifd.offset = 8;
    ifd.headerOffset = 12;
    ifd.maxValueSize = 1000;
    ifd.storedEntryCount = 3;
    ifd.skipValueIds.AddTail(46);
    ifd.extraBytes.Alloc(2, true);

    QanZTiffExifIFD copy(ifd);
    EXPECT_EQ(copy.entryCount, 1);
    EXPECT_EQ(copy.offset, 8);
    EXPECT_EQ(copy.headerOffset, 12);
    EXPECT_EQ(copy.maxValueSize, 1000);
    EXPECT_EQ(copy.storedEntryCount, 3);
    EXPECT_EQ(copy.skipValueIds.GetCount(), 1);
    EXPECT_EQ(copy.extraBytes.GetCount(), 2);
    copy.SetTag(Short(256, 20));
    EXPECT_EQ(ifd.GetImageWidth(), 10);

    QanZTiffExifIFD assigned;
    assigned.SetTag(Short(1, 1));
    assigned.extraBytes.Alloc(5, true);
    assigned.Copy(ifd);
    EXPECT_EQ(Ids(assigned), (std::vector<uint16_t>{256}));
    EXPECT_EQ(assigned.extraBytes.GetCount(), 5); // not copied by Copy
    EXPECT_EQ(assigned.storedEntryCount, 3);
    assigned.Copy(assigned);
    EXPECT_EQ(assigned.entryCount, 1);
}

TEST(QanZTiffExifIFD, ShouldReadValue)
{
    QanZTiffExifIFD ifd;
    QanZTiffExifTag big;
    big.tagId = 273;
    big.type = T::kTypeLONG;
    big.count = 300;
    EXPECT_TRUE(ifd.ShouldReadValue(big)); // no limit
    ifd.maxValueSize = 1000;
    EXPECT_FALSE(ifd.ShouldReadValue(big));
    big.count = 250;
    EXPECT_TRUE(ifd.ShouldReadValue(big));
    big.count = 0xFFFFFFFFu; // never reduced modulo 2^32
    EXPECT_FALSE(ifd.ShouldReadValue(big));
    big.count = 0;
    EXPECT_TRUE(ifd.ShouldReadValue(big));
    ifd.skipValueIds.AddTail(273);
    big.count = 1;
    EXPECT_FALSE(ifd.ShouldReadValue(big));
    ifd.maxValueSize = T::kTypeBYTE; // skip list first, whatever the size
    EXPECT_FALSE(ifd.ShouldReadValue(Long(273, {1})));
}

// --- Layout and writing --------------------------------------------------------------

// Tags of value sizes 2, 5 and 8 bytes.
QanZTiffExifIFD ThreeTags()
{
    QanZTiffExifIFD ifd;
    ifd.SetTag(Short(274, 6));
    QanZTiffExifTag make;
    make.SetASCII(271, "Nrox"); // 5 bytes
    ifd.SetTag(make);
    QanZTiffExifTag x;
    x.SetRATIONAL(282, 300, 1);
    ifd.SetTag(x);
    return ifd;
}

TEST(QanZTiffExifIFD, SizeAndLayout)
{
    QanZTiffExifIFD ifd = ThreeTags();
    EXPECT_EQ(Ids(ifd), (std::vector<uint16_t>{271, 274, 282}));
    EXPECT_EQ(ifd.GetSize(), 56);
    // Value sizes 5, 2 and 8 in id order: the 5-byte value first.
    ASSERT_EQ(ifd.AssignValueOffsets(8), 0);
    EXPECT_EQ(ifd.offset, 8);
    EXPECT_EQ(ifd.tags.GetAt(0)->valueOffset, 50u);
    EXPECT_EQ(ifd.tags.GetAt(1)->valueOffset, 8u + 12 + 10);
    EXPECT_EQ(ifd.tags.GetAt(2)->valueOffset, 56u);

    QanZTiffExifTag unknown;
    unknown.tagId = 5;
    unknown.type = 0;
    unknown.count = 9;
    ifd.InsertTag(unknown, -2, -1);
    EXPECT_EQ(ifd.GetSize(), 68); // only its entry
}

TEST(QanZTiffExifIFD, WriteToBufferLaysOutEntriesNextAndPaddedValues)
{
    for (const bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        QanZTiffExifIFD ifd = ThreeTags();
        QanZBufferINT8U out;
        // The buffer starts 8 bytes behind the header.
        ASSERT_EQ(ifd.WriteToBuffer(out, bigEndian, -8, false, 0), 0);
        ASSERT_EQ(out.GetCount(), 56);
        const uint8_t* p = out.GetData();
        EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT16U(p, bigEndian), 3);
        EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT32U(p + 2 + 36, bigEndian), 64u);
        EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT32U(p + 2 + 8, bigEndian), 50u);  // Make's offset
        EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT32U(p + 26 + 8, bigEndian), 56u); // XResolution's
        EXPECT_EQ(std::memcmp(p + 42, "Nrox\0\0", 6), 0);                            // zero pad byte
        EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT32U(p + 48, bigEndian), 300u);
        // Every tag records where its value bytes now lie, relative to the header.
        EXPECT_EQ(ifd.tags.GetAt(0)->valueOffset, 50u);
        EXPECT_EQ(ifd.tags.GetAt(1)->valueOffset, 8u + 2 + 12 + 8);
        EXPECT_EQ(ifd.tags.GetAt(2)->valueOffset, 56u);

        ASSERT_EQ(ifd.WriteToBuffer(out, bigEndian, -8, true, 0), 0);
        EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT32U(out.GetData() + 38, bigEndian), 0u);
        ASSERT_EQ(ifd.WriteToBuffer(out, bigEndian, -8, false, 1000), 0);
        EXPECT_EQ(QanZTiffExifBasicFunctions::GetINT32U(out.GetData() + 38, bigEndian), 1064u);
    }
}

TEST(QanZTiffExifIFD, RecordedOffsetsPointAtTheWrittenValueBytes)
{
    // Written at storage position 20 with the header at 4: a later in-place update
    // seeks to header + valueOffset and must find the value there.
    QanZTiffExifIFD ifd = ThreeTags();
    ifd.SetTag(Short(259, 1));
    ifd.SetTag(Long(273, {100, 200, 300}));
    QanZBufferINT8U ifdBytes;
    ASSERT_EQ(ifd.WriteToBuffer(ifdBytes, true, 4 - 20, true, 0), 0);
    std::vector<uint8_t> storage(20, 0);
    storage.insert(storage.end(), ifdBytes.GetData(), ifdBytes.GetData() + ifdBytes.GetCount());
    for (int32_t i = 0; i < ifd.tags.GetCount(); ++i) {
        const QanZTiffExifTag* tag = ifd.tags.GetAt(i);
        int32_t length = 0;
        ASSERT_EQ(tag->GetValueForFile(nullptr, &length, true), 0);
        std::vector<uint8_t> expected(static_cast<size_t>(length));
        ASSERT_EQ(tag->GetValueForFile(expected.data(), &length, true), 0);
        const size_t at = 4 + tag->valueOffset;
        ASSERT_LE(at + expected.size(), storage.size());
        EXPECT_EQ(std::memcmp(storage.data() + at, expected.data(), expected.size()), 0) << tag->tagId;
    }
}

TEST(QanZTiffExifIFD, FailedWriteLeavesRecordedOffsetsAsTheyWere)
{
    QanZTiffExifIFD ifd = ThreeTags();
    QanZTiffExifTag empty;
    empty.SetLONG(300, 1u);
    empty.count = 0; // cannot be entered
    ifd.SetTag(empty);
    for (int32_t i = 0; i < ifd.tags.GetCount(); ++i)
        ifd.tags.GetAt(i)->valueOffset = 1000 + i;
    QanZBufferINT8U out;
    out.Alloc(3, true);
    EXPECT_EQ(ifd.WriteToBuffer(out, true, -8, true, 0), -1);
    EXPECT_EQ(out.GetCount(), 3); // untouched
    for (int32_t i = 0; i < ifd.tags.GetCount(); ++i)
        EXPECT_EQ(ifd.tags.GetAt(i)->valueOffset, static_cast<uint32_t>(1000 + i));

    QanZTiffExifIFD none;
    EXPECT_EQ(none.WriteToBuffer(out, true, 0, true, 0), -1);
}

TEST(QanZTiffExifIFD, PositionsOutsideThirtyTwoBitsAreRefused)
{
    QanZTiffExifIFD ifd = ThreeTags();
    QanZBufferINT8U out;
    // The directory would start behind the header: a negative offset.
    EXPECT_EQ(ifd.WriteToBuffer(out, true, 10, true, 0), -1);
    // Values that would end beyond 4 GiB.
    EXPECT_EQ(ifd.WriteToBuffer(out, true, INT32_MIN, true, 0), 0);
    QanZTiffExifTag bigOffsets = Long(273, std::vector<uint32_t>(600000, 1));
    ifd.SetTag(bigOffsets);
    EXPECT_EQ(ifd.WriteToBuffer(out, true, INT32_MIN, true, 0), 0);
    EXPECT_EQ(ifd.WriteToBuffer(out, true, INT32_MIN, false, INT32_MAX), -1); // next IFD past 4 GiB
    EXPECT_EQ(ifd.WriteToBuffer(out, true, -8, false, -100000000), -1);       // negative next IFD
}

// A storage that takes some bytes and then refuses.
class FailingStorage : public QanZStorage {
public:
    explicit FailingStorage(int32_t room) : m_Room(room) {}
    int32_t GetPosImpl() override { return m_Written; }
    int16_t Write(const void*, int32_t* count) override
    {
        if (*count > m_Room - m_Written) {
            *count = 0;
            return -10604;
        }
        m_Written += *count;
        return 0;
    }
    int32_t m_Room;
    int32_t m_Written = 0;
};

TEST(QanZTiffExifIFD, WriteToAStorageMatchesTheBufferForm)
{
    for (const bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        QanZTiffExifIFD viaBuffer = ThreeTags();
        QanZBufferINT8U expected;
        ASSERT_EQ(viaBuffer.WriteToBuffer(expected, bigEndian, 4 - 20, false, 16), 0);

        QanZTiffExifIFD viaStorage = ThreeTags();
        QanZStorageMemoryWrite storage;
        const uint8_t lead[20] = {};
        ASSERT_EQ(storage.WriteBytes(lead, 20), 0); // the header at 4, the directory at 20
        ASSERT_EQ(viaStorage.Write(&storage, bigEndian, 4, false, 16), 0);
        ASSERT_EQ(storage.GetSize(), 20 + expected.GetCount());
        EXPECT_EQ(std::memcmp(storage.GetBuffer() + 20, expected.GetData(), expected.GetCount()), 0);
        for (int32_t i = 0; i < viaStorage.tags.GetCount(); ++i)
            EXPECT_EQ(viaStorage.tags.GetAt(i)->valueOffset, viaBuffer.tags.GetAt(i)->valueOffset);
        EXPECT_EQ(viaStorage.tags.GetAt(1)->valueOffset, 16u + 2 + 12 + 8); // Orientation's value field
    }
}

TEST(QanZTiffExifIFD, StorageFailuresLeaveRecordedOffsetsAsTheyWere)
{
    QanZTiffExifIFD ifd = ThreeTags();
    for (int32_t i = 0; i < ifd.tags.GetCount(); ++i)
        ifd.tags.GetAt(i)->valueOffset = 500 + i;
    FailingStorage full(10);
    EXPECT_EQ(ifd.Write(&full, true, 0, true, 0), -10604);
    EXPECT_EQ(full.m_Written, 0); // nothing of the directory went out
    EXPECT_EQ(ifd.Write(nullptr, true, 0, true, 0), -1);
    FailingStorage behind(1000);
    behind.m_Written = 4;
    EXPECT_EQ(ifd.Write(&behind, true, 8, true, 0), -1); // directory before its header
    for (int32_t i = 0; i < ifd.tags.GetCount(); ++i)
        EXPECT_EQ(ifd.tags.GetAt(i)->valueOffset, static_cast<uint32_t>(500 + i));
    QanZTiffExifIFD none;
    FailingStorage roomy(1000);
    EXPECT_EQ(none.Write(&roomy, true, 0, true, 0), -1);
    EXPECT_EQ(roomy.m_Written, 0);
}

// --- Data end --------------------------------------------------------------------------

TEST(QanZTiffExifIFD, CalcDataSize)
{
    QanZTiffExifIFD empty;
    int32_t end = -7;
    EXPECT_EQ(empty.CalcDataSize(&end), -2);
    empty.offset = 100;
    ASSERT_EQ(empty.CalcDataSize(&end), 0);
    EXPECT_EQ(end, 6);

    QanZTiffExifIFD ifd = ThreeTags();
    ifd.AssignValueOffsets(8);
    ASSERT_EQ(ifd.CalcDataSize(&end), 0);
    EXPECT_EQ(end, 64); // XResolution at 56, 8 bytes

    ifd.SetTag(Long(273, {1000, 5000}));
    end = -7;
    EXPECT_EQ(ifd.CalcDataSize(&end), -1); // strips without byte counts
    EXPECT_EQ(end, -7);
    QanZTiffExifTag counts;
    const uint16_t c[] = {100, 250};
    counts.SetSHORT(279, c, 2);
    ifd.SetTag(counts);
    ASSERT_EQ(ifd.CalcDataSize(&end), 0);
    EXPECT_EQ(end, 5250);
    counts.SetSHORT(279, c, 1);
    ifd.SetTag(counts);
    EXPECT_EQ(ifd.CalcDataSize(&end), -1); // lists that do not pair up

    QanZTiffExifIFD jpeg;
    jpeg.SetTag(Long(513, {7000}));
    jpeg.SetTag(Long(514, {3000}));
    jpeg.SetTag(Long(324, {20000})); // tiles without byte counts add nothing
    ASSERT_EQ(jpeg.CalcDataSize(&end), 0);
    EXPECT_EQ(end, 10000);
    jpeg.SetTag(Bytes(325, T::kTypeBYTE, {50}));
    ASSERT_EQ(jpeg.CalcDataSize(&end), 0);
    EXPECT_EQ(end, 20050);

    QanZTiffExifIFD far;
    far.SetTag(Long(273, {0xFFFFFF00u}));
    far.SetTag(Long(279, {0x1000}));
    EXPECT_EQ(far.CalcDataSize(&end), -1); // an end that an int cannot hold
}

// --- Accessors ----------------------------------------------------------------------------

TEST(QanZTiffExifIFD, IntegerAndRealAccessorsWithSentinels)
{
    QanZTiffExifIFD ifd;
    EXPECT_EQ(ifd.GetImageWidth(), INT_MIN);
    EXPECT_EQ(ifd.GetCompression(), -1);
    EXPECT_EQ(ifd.IsReducedResolution(), -1);
    EXPECT_EQ(ifd.GetXResolution(), -1e10);
    double exposure = 5.0;
    EXPECT_EQ(ifd.GetBaselineExposure(&exposure), -1);

    for (const auto& [value, reduced] : {std::pair{1, 1}, {2, 0}, {3, 1}}) {
        ifd.SetTag(Long(254, {static_cast<uint32_t>(value)}));
        EXPECT_EQ(ifd.IsReducedResolution(), reduced) << value;
    }
    QanZTiffExifTag x;
    x.SetRATIONAL(282, 300, 0);
    ifd.SetTag(x);
    EXPECT_EQ(ifd.GetXResolution(), -1e10);
    x.SetRATIONAL(283, 72, 1);
    ifd.SetTag(x);
    EXPECT_EQ(ifd.GetYResolution(), 72.0);
    QanZTiffExifTag b;
    b.SetSRATIONAL(50730, -1, 2);
    ifd.SetTag(b);
    ASSERT_EQ(ifd.GetBaselineExposure(&exposure), 0);
    EXPECT_EQ(exposure, -0.5);
    ifd.SetTag(Long(322, {256}, T::kTypeIFD)); // type IFD does not convert
    EXPECT_EQ(ifd.GetTileWidth(), INT_MIN);

    QanZTiffExifTag make;
    make.SetASCII(271, "Torvex");
    ifd.SetTag(make);
    QanZString text("keep");
    ASSERT_EQ(ifd.GetMake(text), 0);
    EXPECT_STREQ(text.GetText(), "Torvex");
    text = "keep";
    EXPECT_EQ(ifd.GetModel(text), -1);
    EXPECT_STREQ(text.GetText(), "keep");
    EXPECT_TRUE(ifd.GetSoftware().IsEmpty());
    ifd.SetTag(Short(305, 1)); // not ASCII
    EXPECT_TRUE(ifd.GetSoftware().IsEmpty());
}

TEST(QanZTiffExifIFD, ValueListsAcceptTheirTypesOnly)
{
    QanZTiffExifIFD ifd;
    QanZTiffExifTag shortStrips;
    const uint16_t s[] = {10, 20};
    shortStrips.SetSHORT(273, s, 2);
    ifd.SetTag(shortStrips);
    shortStrips.tagId = 279;
    ifd.SetTag(shortStrips);
    QanZBufferINT32U out;
    out.Alloc(1, true);
    EXPECT_EQ(ifd.GetStripOffsets(out), -1);
    EXPECT_EQ(out.GetCount(), 1);
    ASSERT_EQ(ifd.GetStripByteCounts(out), 0);
    EXPECT_EQ(out.GetData()[1], 20u);

    QanZTiffExifTag rbw;
    rbw.SetRATIONAL(532, 0, 1);
    ifd.SetTag(rbw);
    EXPECT_EQ(ifd.GetReferenceBlackWhite(out), -1);
    ifd.SetTag(Long(532, {0, 255, 0, 255}, T::kTypeIFD));
    EXPECT_EQ(ifd.GetReferenceBlackWhite(out), 0);

    QanZTiffExifTag black;
    QanZBufferQanZTiffExifRational r;
    r.Alloc(2, true);
    r.GetData()[0] = {512, 2};
    r.GetData()[1] = {1, 0};
    black.SetRATIONAL(50714, r);
    ifd.SetTag(black);
    QanZBufferFLT64 levels;
    ASSERT_EQ(ifd.GetBlackLevel(levels), 0);
    EXPECT_EQ(levels.GetData()[0], 256.0);
    EXPECT_TRUE(std::isinf(levels.GetData()[1]));
    ifd.SetTag(Bytes(50717, T::kTypeBYTE, {255}));
    ASSERT_EQ(ifd.GetWhiteLevel(out), 0);
    EXPECT_EQ(out.GetData()[0], 255u);
    QanZBufferFLT64 none;
    EXPECT_EQ(ifd.GetAsShotNeutral(none), -1);
}

TEST(QanZTiffExifIFD, FixedSizeGroups)
{
    QanZTiffExifIFD ifd;
    QanZTiffExifTag matrix;
    QanZBufferQanZTiffExifSrational m;
    m.Alloc(9, true);
    for (int32_t k = 0; k < 9; ++k)
        m.GetData()[k] = {k + 1, 1};
    matrix.SetSRATIONAL(50721, m);
    ifd.SetTag(matrix);
    double out[9] = {};
    ASSERT_EQ(ifd.GetColorMatrix1(out), 0);
    EXPECT_EQ(std::vector<double>(out, out + 9), (std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
    m.SetValidCount(6);
    matrix.SetSRATIONAL(50722, m);
    ifd.SetTag(matrix);
    EXPECT_EQ(ifd.GetColorMatrix2(out), -1);

    ifd.SetTag(Long(50829, {10, 20, 1010, 2020}));
    int32_t area[4] = {};
    ASSERT_EQ(ifd.GetActiveArea(area), 0);
    EXPECT_EQ(std::vector<int32_t>(area, area + 4), (std::vector<int32_t>{20, 10, 2020, 1010}));
    QanZTiffExifTag shortArea;
    const uint16_t a[] = {1, 2, 3, 4};
    shortArea.SetSHORT(50829, a, 4);
    ifd.SetTag(shortArea);
    ASSERT_EQ(ifd.GetActiveArea(area), 0);
    EXPECT_EQ(area[0], 2);

    QanZTiffExifTag dim;
    const uint16_t d[] = {2, 3};
    dim.SetSHORT(50713, d, 2);
    ifd.SetTag(dim);
    int32_t columns = 0;
    ASSERT_EQ(ifd.GetBlackLevelRepeatDim(nullptr, &columns), 0);
    EXPECT_EQ(columns, 3);

    QanZTiffExifTag crop;
    const uint16_t c[] = {8, 8, 8};
    crop.SetSHORT(50720, c, 3);
    ifd.SetTag(crop);
    int32_t w = 0, h = 0;
    EXPECT_EQ(ifd.GetDefaultCropSize(&w, &h), -1);
    crop.SetSHORT(50719, c, 2);
    ifd.SetTag(crop);
    ASSERT_EQ(ifd.GetDefaultCropOrigin(&w, &h), 0);
    EXPECT_EQ(h, 8);
    QanZTiffExifTag scale;
    QanZBufferQanZTiffExifRational sr;
    sr.Alloc(2, true);
    sr.GetData()[0] = {1, 1};
    sr.GetData()[1] = {1, 2};
    scale.SetRATIONAL(50718, sr);
    ifd.SetTag(scale);
    double sx = 0, sy = 0;
    ASSERT_EQ(ifd.GetDefaultScale(&sx, &sy), 0);
    EXPECT_EQ(sy, 0.5);
    scale.tagId = 50729;
    ifd.SetTag(scale);
    double xy[2] = {};
    ASSERT_EQ(ifd.GetAsShotWhiteXY(xy), 0);
    EXPECT_EQ(xy[0], 1.0);
}

TEST(QanZTiffExifIFD, CFAPatternCode)
{
    struct Case {
        std::vector<uint16_t> dim;
        std::vector<uint8_t> pattern;
        int32_t code;
    } cases[] = {
        {{2, 2}, {1, 0, 2, 1}, 1},
        {{2, 2}, {0, 1, 1, 2}, 0},
        {{2, 2}, {1, 4, 5, 3, 9}, 11},
        {{6, 6}, {0, 1, 1, 2}, -1},
        {{2, 2}, {0, 1, 1}, -1},
        {{2, 2}, {0, 0, 0, 0}, -1},
        {{2}, {0, 1, 1, 2}, -1},
    };
    for (const Case& c : cases) {
        QanZTiffExifIFD ifd;
        QanZTiffExifTag dim;
        dim.SetSHORT(33421, c.dim.data(), static_cast<int32_t>(c.dim.size()));
        ifd.SetTag(dim);
        ifd.SetTag(Bytes(33422, T::kTypeBYTE, c.pattern));
        EXPECT_EQ(ifd.GetCFAPatternCode(), c.code) << c.pattern.size();
    }
    QanZTiffExifIFD none;
    int32_t columns = 0, rows = 0;
    EXPECT_EQ(none.GetCFARepeatPatternDim(&columns, &rows), -1);
    EXPECT_EQ(none.GetCFARepeatPatternDim(nullptr, &rows), -1);
}

// --- A written directory read back by outside tools ----------------------------------

bool ToolAvailable(const char* tool)
{
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        out += line;
    pclose(pipe);
    return out;
}

// A TIFF file of one directory holding a tag of every type but IFD.
QanZTiffExifIFD EveryType()
{
    QanZTiffExifIFD ifd;
    ifd.SetTag(Bytes(700, T::kTypeBYTE, {1, 2, 3, 4, 5}));
    QanZTiffExifTag make;
    make.SetASCII(271, "Nrox");
    ifd.SetTag(make);
    ifd.SetTag(Short(274, 6));
    QanZTiffExifTag bits;
    const uint16_t b[] = {16, 16, 16};
    bits.SetSHORT(258, b, 3);
    ifd.SetTag(bits);
    ifd.SetTag(Long(256, {4000}));
    ifd.SetTag(Long(257, {3000}));
    QanZTiffExifTag x;
    x.SetRATIONAL(282, 300, 1);
    ifd.SetTag(x);
    ifd.SetTag(Bytes(50710, T::kTypeBYTE, {0, 1, 2}));
    ifd.SetTag(Bytes(33432, T::kTypeASCII, {'(', 'c', ')', 0}));
    ifd.SetTag(Bytes(37500, T::kTypeUNDEFINED, {9, 8, 7, 6, 5, 4, 3}));
    QanZTiffExifTag ss;
    const int16_t s[] = {-2, 300};
    ss.SetSSHORT(36000, s, 2);
    ifd.SetTag(ss);
    QanZTiffExifTag sl = Long(36001, {0xFFFFFFFEu, 1});
    sl.type = T::kTypeSLONG;
    ifd.SetTag(sl);
    QanZTiffExifTag sr;
    sr.SetSRATIONAL(50730, -1, 3);
    ifd.SetTag(sr);
    QanZTiffExifTag f = Long(36002, {0x3FC00000u}); // 1.5f
    f.type = T::kTypeFLOAT;
    ifd.SetTag(f);
    QanZTiffExifTag sb = Bytes(36003, T::kTypeSBYTE, {0xFF, 5});
    ifd.SetTag(sb);
    QanZTiffExifTag d;
    const double two = 2.25;
    d.SetBYTE(36004, reinterpret_cast<const uint8_t*>(&two), 8);
    d.type = T::kTypeDOUBLE;
    d.count = 1;
    ifd.SetTag(d);
    return ifd;
}

TEST(QanZTiffExifIFD, WrittenDirectoryReadsBackWithTiffdump)
{
    if (!ToolAvailable("tiffdump")) {
        if (std::getenv("CI"))
            FAIL() << "tiffdump is missing";
        GTEST_SKIP() << "tiffdump is not installed";
    }
    std::string outputs[2];
    for (const bool bigEndian : {true, false}) {
        QanZTiffExifIFD ifd = EveryType();
        QanZBufferINT8U body;
        ASSERT_EQ(ifd.WriteToBuffer(body, bigEndian, -8, true, 0), 0);
        std::vector<uint8_t> file = {bigEndian ? uint8_t('M') : uint8_t('I'), bigEndian ? uint8_t('M') : uint8_t('I'),
                                     0, 0, 0, 0, 0, 0};
        QanZTiffExifBasicFunctions::SetINT16U(file.data() + 2, 42, bigEndian);
        QanZTiffExifBasicFunctions::SetINT32U(file.data() + 4, 8, bigEndian);
        file.insert(file.end(), body.GetData(), body.GetData() + body.GetCount());
        char path[] = "/tmp/qanz_ifd_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
        close(fd);
        outputs[bigEndian ? 0 : 1] = RunCommand(std::string("tiffdump ") + path + " 2>&1 | tail -n +3");
        unlink(path);
    }
    const std::string expected = "Directory 0: offset 8 (0x8) next 0 (0)\n"
                                 "ImageWidth (256) LONG (4) 1<4000>\n"
                                 "ImageLength (257) LONG (4) 1<3000>\n"
                                 "BitsPerSample (258) SHORT (3) 3<16 16 16>\n"
                                 "Make (271) ASCII (2) 5<Nrox\\0>\n"
                                 "Orientation (274) SHORT (3) 1<6>\n"
                                 "XResolution (282) RATIONAL (5) 1<300>\n"
                                 "700 (0x2bc) BYTE (1) 5<0x1 0x2 0x3 0x4 0x5>\n"
                                 "Copyright (33432) ASCII (2) 4<(c)\\0>\n"
                                 "36000 (0x8ca0) SSHORT (8) 2<-2 300>\n"
                                 "36001 (0x8ca1) SLONG (9) 2<-2 1>\n"
                                 "36002 (0x8ca2) FLOAT (11) 1<1.5>\n"
                                 "36003 (0x8ca3) SBYTE (6) 2<-1 5>\n"
                                 "36004 (0x8ca4) DOUBLE (12) 1<2.25>\n"
                                 "37500 (0x927c) UNDEFINED (7) 7<0x9 0x8 0x7 0x6 0x5 0x4 0x3>\n"
                                 "50710 (0xc616) BYTE (1) 3<00 0x1 0x2>\n"
                                 "50730 (0xc62a) SRATIONAL (10) 1<-0.333333>\n";
    EXPECT_EQ(outputs[0], expected);
    EXPECT_EQ(outputs[1], expected);
}

} // namespace
