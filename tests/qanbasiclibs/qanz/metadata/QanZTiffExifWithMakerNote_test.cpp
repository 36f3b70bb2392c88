// The maker-note level with a maker class of the test's own: an 8-byte header
// "FAKEMN" followed by the IFD, its offsets counted from the TIFF header or from
// the maker note's first byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TiffBuilder.h"

namespace {

using testsupport::TiffBuilder;

constexpr uint8_t kHeader[8] = {'F', 'A', 'K', 'E', 'M', 'N', 0, 0};
const std::string kText = "maker note text"; // 16 bytes with the NUL: out of line

class FakeMaker : public QanZTiffExifWithMakerNote {
public:
    explicit FakeMaker(bool selfRelative = false) : m_SelfRelative(selfRelative) {}

    int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) override
    {
        ++headerCalls;
        if (stopAtFirst)
            return INT32_MAX;
        if (length >= 8 && std::memcmp(bytes, kHeader, 8) == 0)
            return 8;
        return -1;
    }
    int32_t GetMakerNoteHeaderSize() override { return 8; }
    int16_t WriteMakerNoteHeader(uint8_t* destination) override
    {
        std::memcpy(destination, kHeader, 8);
        return 0;
    }
    int32_t GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t valueOffset) override
    {
        return m_SelfRelative ? tiffHeaderOffset + valueOffset : tiffHeaderOffset;
    }

    int32_t headerCalls = 0;
    bool stopAtFirst = false;

private:
    bool m_SelfRelative;
};

int16_t ReadBytes(QanZTiffExif& model, const std::vector<uint8_t>& bytes)
{
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return model.Read(&storage);
}

std::vector<uint8_t> MakerNoteBytes(const TiffBuilder& b, uint32_t valueOffset, bool selfRelative)
{
    std::vector<uint8_t> note(kHeader, kHeader + 8);
    auto put = [&note](const std::vector<uint8_t>& bytes) { note.insert(note.end(), bytes.begin(), bytes.end()); };
    put(b.U16(2));
    put(b.U16(1));
    put(b.U16(3));
    put(b.U32(1));
    put(b.U16(7));
    put(b.U16(0));
    put(b.U16(2));
    put(b.U16(2));
    put(b.U32(static_cast<uint32_t>(kText.size() + 1)));
    const uint32_t textAt = 8 + 2 + 24 + 4; // from the maker note's first byte
    put(b.U32(selfRelative ? textAt : valueOffset + textAt));
    put(b.U32(0));
    note.insert(note.end(), kText.begin(), kText.end());
    note.push_back(0);
    return note;
}

// A TIFF with an Exif IFD whose MakerNote holds the fake maker note; a second
// main IFD with a second Exif IFD when rejectedFirst is set, whose maker note
// comes first and is not the fake maker's.
std::vector<uint8_t> FileWithMakerNote(bool big, bool selfRelative, bool rejectedFirst = false)
{
    TiffBuilder b(big);
    uint32_t otherExif = 0;
    if (rejectedFirst)
        otherExif = b.AddIFD({TiffBuilder::Bytes(37500, 7, {'O', 'T', 'H', 'E', 'R', 0, 0, 0, 0, 0})});
    const uint32_t at = (b.Size() + 1) & ~1u;
    const std::vector<uint8_t> note = MakerNoteBytes(b, at, selfRelative);
    EXPECT_EQ(b.AddData(note), at);
    const uint32_t exif =
        b.AddIFD({b.Rational(33434, {{1, 60}}), b.Raw(37500, 7, static_cast<uint32_t>(note.size()), at)});
    uint32_t second = 0;
    if (rejectedFirst)
        second = b.AddIFD({b.Long(34665, {exif})});
    b.SetFirst(b.AddIFD({b.Short(274, {1}), b.Long(34665, {rejectedFirst ? otherExif : exif})}, second));
    return b.Bytes();
}

void ExpectFakeTags(FakeMaker& model)
{
    ASSERT_EQ(model.GetMakerNoteTagCount(), 2);
    int32_t v = 0;
    ASSERT_EQ(model.GetMakerNoteTagInt(&v, 0, 1), 0);
    EXPECT_EQ(v, 7);
    QanZTiffExifTag text;
    ASSERT_EQ(model.GetMakerNoteTag(&text, 2), 0);
    QanZString s;
    ASSERT_EQ(text.GetASCII(s), 0);
    EXPECT_STREQ(s.GetText(), kText.c_str());
}

} // namespace

TEST(QanZTiffExifWithMakerNote, ReadsTheMakerNoteByEitherBaseAndByteOrder)
{
    for (bool big : {false, true}) {
        for (bool selfRelative : {false, true}) {
            FakeMaker model(selfRelative);
            EXPECT_FALSE(model.GetMakerNotePass());
            EXPECT_STREQ(model.GetKindName(), "WithMakerNote");
            ASSERT_EQ(ReadBytes(model, FileWithMakerNote(big, selfRelative)), 0);
            ExpectFakeTags(model);
            EXPECT_EQ(model.IsMakerNoteBigEndian(), big);
            QanZTiffExifTag note;
            ASSERT_EQ(model.GetExifTag(&note, 0, 37500, nullptr), 0);
            EXPECT_EQ(model.m_nMakerNoteOffset, selfRelative ? static_cast<int32_t>(note.valueOffset) : 0);
        }
    }
}

TEST(QanZTiffExifWithMakerNote, SecondExifIfdsMakerNoteWhenTheFirstIsRejected)
{
    FakeMaker model;
    ASSERT_EQ(ReadBytes(model, FileWithMakerNote(true, false, true)), 0);
    ASSERT_EQ(model.GetExifIFDCount(), 2);
    EXPECT_EQ(model.headerCalls, 2);
    ExpectFakeTags(model);

    FakeMaker stopping;
    stopping.stopAtFirst = true;
    ASSERT_EQ(ReadBytes(stopping, FileWithMakerNote(true, false, true)), 0) << "a maker note never fails Read";
    EXPECT_EQ(stopping.headerCalls, 1);
    EXPECT_EQ(stopping.GetMakerNoteTagCount(), 0);
}

TEST(QanZTiffExifWithMakerNote, WrittenMakerNoteHasOffsetsThatFitWhereItLands)
{
    for (bool readBig : {false, true}) {
        for (bool selfRelative : {false, true}) {
            for (bool writeBig : {false, true}) {
                FakeMaker model(selfRelative);
                ASSERT_EQ(ReadBytes(model, FileWithMakerNote(readBig, selfRelative)), 0);
                model.SetBigEndian(writeBig);
                // Written behind 10 bytes of something else.
                QanZStorageMemoryWrite storage;
                const uint8_t lead[10] = {};
                storage.WriteBytes(lead, 10);
                ASSERT_EQ(model.Write(&storage), 0);
                EXPECT_EQ(model.GetTiffHeaderOffset(), 10);
                EXPECT_EQ(model.IsMakerNoteBigEndian(), writeBig);
                std::vector<uint8_t> bytes(storage.GetBuffer(), storage.GetBuffer() + storage.GetSize());

                // The out-of-line text lies where the written entry says.
                QanZTiffExifTag note;
                ASSERT_EQ(model.GetExifTag(&note, 0, 37500, nullptr), 0);
                const uint32_t noteAt = 10 + note.valueOffset;
                const uint8_t* ifd = bytes.data() + noteAt + 8;
                const uint32_t stored = QanZTiffExifBasicFunctions::GetINT32U(ifd + 2 + 12 + 8, writeBig);
                const uint32_t textAt = selfRelative ? noteAt + stored : 10 + stored;
                ASSERT_LT(textAt + kText.size(), bytes.size());
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + textAt)), kText);
                EXPECT_EQ(model.m_nMakerNoteOffset, selfRelative ? static_cast<int32_t>(noteAt) : 10);

                FakeMaker reread(selfRelative);
                QanZStorageMemBrowse again(bytes.data(), static_cast<uint32_t>(bytes.size()));
                ASSERT_EQ(again.Seek(10, QanZStorage::kSeekBegin), 0);
                ASSERT_EQ(reread.Read(&again), 0);
                ExpectFakeTags(reread);
                EXPECT_EQ(reread.IsMakerNoteBigEndian(), writeBig);
            }
        }
    }
}

TEST(QanZTiffExifWithMakerNote, SizeAndShiftOfTheSerialisedMakerNote)
{
    FakeMaker model;
    QanZTiffExifTag tag;
    tag.SetSHORT(1, 7);
    model.SetMakerNoteTag(tag, 0);
    tag.SetLONG(3, 9u);
    model.SetMakerNoteTag(tag, 0);
    QanZBufferINT8U bytes;
    ASSERT_EQ(model.WriteMakerNote(bytes, 0), 0);
    EXPECT_EQ(bytes.GetValidCount(), 8 + 6 + 12 * 2) << "only inline values";
    EXPECT_EQ(std::memcmp(bytes.GetData(), kHeader, 8), 0);

    // With an out-of-line value the offset counts from the first byte minus the shift.
    model.SetMakerNoteTag([] {
        QanZTiffExifTag t;
        t.SetASCII(2, "maker note text");
        return QanZTiffExifTag(t);
    }(), 0);
    for (int32_t shift : {0, -100}) {
        ASSERT_EQ(model.WriteMakerNote(bytes, shift), 0);
        const uint32_t stored = QanZTiffExifBasicFunctions::GetINT32U(bytes.GetData() + 8 + 2 + 12 + 8, true);
        EXPECT_EQ(static_cast<int64_t>(stored), 8 + 2 + 36 + 4 - shift) << shift;
    }
    QanZTiffExifTag made;
    ASSERT_EQ(model.MakeUpMakerNote(made, 0), 0);
    EXPECT_EQ(made.tagId, 37500);
    EXPECT_EQ(made.type, QanZTiffExifTypeDefine::kTypeUNDEFINED);
}

TEST(QanZTiffExifWithMakerNote, EmptyMakerNoteRemovesTheTag)
{
    FakeMaker model;
    ASSERT_EQ(ReadBytes(model, FileWithMakerNote(true, false)), 0);
    ASSERT_EQ(model.DeleteAllMakerNoteTags(), 0);
    EXPECT_EQ(model.DeleteAllMakerNoteTags(), 0);
    QanZTiffExifTag tag;
    ASSERT_EQ(model.GetExifTag(&tag, 0, 37500, nullptr), 0);
    EXPECT_GT(model.PrepareLinkTags(), 8);
    EXPECT_NE(model.GetExifTag(&tag, 0, 37500, nullptr), 0);
    ASSERT_EQ(ReadBytes(model, FileWithMakerNote(true, false)), 0);
    model.DeleteAllMakerNoteTags();
    QanZStorageMemoryWrite storage;
    ASSERT_EQ(model.Write(&storage), 0);
    EXPECT_NE(model.GetExifTag(&tag, 0, 37500, nullptr), 0);
}

TEST(QanZTiffExifWithMakerNote, MakerNoteWithoutExifIfdWritesNothing)
{
    FakeMaker model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    QanZTiffExifTag tag;
    tag.SetSHORT(274, 1);
    model.SetTag(tag, 0);
    model.SetMakerNoteTag(tag, 0);
    QanZStorageMemoryWrite storage;
    EXPECT_EQ(model.Write(&storage), -1);
    EXPECT_EQ(storage.GetSize(), 0);
    EXPECT_EQ(model.PrepareLinkTags(), -1);
}

TEST(QanZTiffExifWithMakerNote, IfdIndexOtherThanZeroIsRefused)
{
    FakeMaker model;
    QanZTiffExifTag tag;
    tag.SetSHORT(1, 1);
    int32_t v = 5;
    EXPECT_EQ(model.SetMakerNoteTag(tag, 1), -1);
    EXPECT_EQ(model.GetMakerNoteTagCount(), 0);
    ASSERT_EQ(model.SetMakerNoteTag(tag, 0), 0);
    EXPECT_EQ(model.GetMakerNoteTagInt(&v, 1, 1), -1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(model.DeleteMakerNoteTag(1, 1), -1);
    EXPECT_EQ(model.DeleteMakerNoteTag(0, 9), 1);
    EXPECT_EQ(model.GetMakerNoteTagAt(tag, 1), -1);
    EXPECT_EQ(model.GetMakerNoteTag(nullptr, 9), -1);
    int user = 0;
    model.SetMakerNoteUserData(&user);
    EXPECT_EQ(model.GetMakerNoteUserData(), &user);
}

TEST(QanZTiffExifWithMakerNote, MakerNoteLoadedByReadMakerNoteIfdIsKept)
{
    const std::vector<uint8_t> bytes = FileWithMakerNote(false, false);
    FakeMaker model;
    // A maker note read from elsewhere: the IFD of the same file, found by hand.
    QanZTiffExif plain;
    ASSERT_EQ(ReadBytes(plain, bytes), 0);
    QanZTiffExifTag note;
    ASSERT_EQ(plain.GetExifTag(&note, 0, 37500, nullptr), 0);
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(storage.Seek(static_cast<int32_t>(note.valueOffset) + 8, QanZStorage::kSeekBegin), 0);
    ASSERT_EQ(model.ReadMakerNoteIFD(&storage, false, 0, true, 0, true), 0);
    EXPECT_TRUE(model.m_bMakerNoteRead);
    model.DeleteMakerNoteTag(0, 1);
    ASSERT_EQ(ReadBytes(model, bytes), 0);
    EXPECT_EQ(model.headerCalls, 0);
    EXPECT_EQ(model.GetMakerNoteTagCount(), 1);
}

TEST(QanZTiffExifWithMakerNote, DataEndCountsTheMakerNote)
{
    FakeMaker empty;
    int32_t end = 0;
    EXPECT_EQ(empty.CalcDataSize(&end), -2);
    FakeMaker model(true);
    const std::vector<uint8_t> bytes = FileWithMakerNote(true, true);
    ASSERT_EQ(ReadBytes(model, bytes), 0);
    ASSERT_EQ(model.CalcDataSize(&end), 0);
    QanZTiffExif plain;
    ASSERT_EQ(ReadBytes(plain, bytes), 0);
    int32_t plainEnd = 0;
    ASSERT_EQ(plain.CalcDataSize(&plainEnd), 0);
    EXPECT_GT(plainEnd, 0);
    EXPECT_GE(end, plainEnd);
    // Without the IFDs' own ends, the maker note's end is the end of its text.
    FakeMaker alone(true);
    ASSERT_EQ(ReadBytes(alone, bytes), 0);
    int32_t noteEnd = 0;
    ASSERT_EQ(alone.m_MakerNoteIFD.CalcDataSize(&noteEnd), 0);
    QanZTiffExifTag note;
    ASSERT_EQ(alone.GetExifTag(&note, 0, 37500, nullptr), 0);
    EXPECT_EQ(alone.m_nMakerNoteOffset + noteEnd, static_cast<int32_t>(note.valueOffset + note.count));
}

TEST(QanZTiffExifWithMakerNote, CopyMakerNoteValuesTakesTheMakerNote)
{
    FakeMaker source;
    ASSERT_EQ(ReadBytes(source, FileWithMakerNote(true, false)), 0);
    FakeMaker copy;
    copy.CopyMakerNoteValues(source);
    ExpectFakeTags(copy);
    EXPECT_EQ(copy.GetIFDCount(), source.GetIFDCount());
    EXPECT_EQ(copy.m_nMakerNoteOffset, source.m_nMakerNoteOffset);
}
