// The maker-note level with a maker class of the test's own: an 8-byte header
// "FAKEMN" followed by the IFD, its offsets counted from the TIFF header or from
// the maker note's first byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/JpegSegments.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ToolOracle.h"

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

// --- Construction, tag names, reduction ------------------------------------------------

TEST(QanZTiffExifWithMakerNote, ConstructionFromAPlainModelAndCopies)
{
    QanZTiffExif plain;
    ASSERT_EQ(ReadBytes(plain, FileWithMakerNote(false, false)), 0);
    ASSERT_TRUE(plain.GetMakerNotePass());
    struct Made : QanZTiffExifWithMakerNote {
        explicit Made(const QanZTiffExif& source) : QanZTiffExifWithMakerNote(source) {}
        int32_t IsMakerNoteHeader(const uint8_t*, int32_t) override { return -1; }
        int32_t GetMakerNoteHeaderSize() override { return 0; }
        int16_t WriteMakerNoteHeader(uint8_t*) override { return 0; }
    };
    Made made(plain);
    EXPECT_FALSE(made.GetMakerNotePass()) << "the maker-note level reads its maker note itself";
    EXPECT_FALSE(made.IsMakerNoteBigEndian()) << "the source's byte order";
    EXPECT_EQ(made.GetMakerNoteTagCount(), 0);
    EXPECT_EQ(made.GetIFDCount(), plain.GetIFDCount());
    EXPECT_EQ(made.GetExifTag(nullptr, 0, 37500, nullptr), 0);

    FakeMaker source;
    ASSERT_EQ(ReadBytes(source, FileWithMakerNote(true, false)), 0);
    static const QanZTiffExifTagName kNames[] = {{1, "One"}, {0, nullptr}};
    EXPECT_EQ(source.GetMakerNoteTagNames(), nullptr);
    EXPECT_EQ(source.SetMakerNoteTagNames(kNames), 0);
    FakeMaker copy(source);
    ExpectFakeTags(copy);
    EXPECT_EQ(copy.GetMakerNoteTagNames(), kNames);
    FakeMaker assigned;
    assigned.CopyMakerNoteValues(source);
    EXPECT_EQ(assigned.GetMakerNoteTagNames(), kNames);
}

TEST(QanZTiffExifWithMakerNote, ReducedModelWritesNoMakerNote)
{
    FakeMaker model;
    ASSERT_EQ(ReadBytes(model, FileWithMakerNote(true, false)), 0);
    ASSERT_EQ(model.ReduceToBasicTags(), 0);
    EXPECT_EQ(model.GetMakerNoteTagCount(), 0);
    QanZStorageMemoryWrite storage;
    ASSERT_EQ(model.Write(&storage), 0);
    EXPECT_NE(model.GetExifTag(nullptr, 0, 37500, nullptr), 0);
}

// --- A failed write writes nothing ---------------------------------------------------------

TEST(QanZTiffExifWithMakerNote, FailureInEitherPassLeavesTheStorageEmpty)
{
    class Failing : public FakeMaker {
    public:
        int16_t WriteMakerNoteHeader(uint8_t* destination) override
        {
            if (++calls == failAt)
                return -7;
            return FakeMaker::WriteMakerNoteHeader(destination);
        }
        int32_t calls = 0;
        int32_t failAt = 0;
    };
    // The provisional maker note and the final one are built once each.
    for (int32_t failAt : {1, 2}) {
        Failing model;
        ASSERT_EQ(ReadBytes(model, FileWithMakerNote(true, false)), 0);
        model.failAt = failAt;
        QanZTiffExifTag before;
        ASSERT_EQ(model.GetExifTag(&before, 0, 37500, nullptr), 0);
        QanZStorageMemoryWrite storage;
        const int16_t result = model.Write(&storage);
        if (failAt == 1) {
            // Nothing to write as a maker note: written without one.
            EXPECT_EQ(result, 0);
            continue;
        }
        EXPECT_EQ(result, -7) << "the header's error";
        EXPECT_EQ(storage.GetSize(), 0) << "nothing of the first pass reached the storage";
        QanZTiffExifTag after;
        ASSERT_EQ(model.GetExifTag(&after, 0, 37500, nullptr), 0);
        EXPECT_EQ(after.valueOffset, before.valueOffset) << "the model still describes the file it was read from";
        EXPECT_EQ(after.count, before.count);
    }
}

// --- Maker notes of real files, written into new files that exiftool reads -----------------

namespace {

// Maker classes of the test's own for the maker-note layouts of real files.
class RealMaker : public QanZTiffExifWithMakerNote {
public:
    enum Layout {
        kHeaderThenIfd, // a fixed header, offsets from the TIFF header
        kBareIfd,       // no header, offsets from the TIFF header
        kOwnTiffHeader, // a signature and a TIFF header of its own; offsets from it
    };
    RealMaker(Layout layout, std::string signature, int32_t headerSize)
        : m_Layout(layout), m_Signature(std::move(signature)), m_HeaderSize(headerSize)
    {
    }
    RealMaker(const RealMaker&) = default;

    QanZTiffExif* Clone() const override { return new RealMaker(*this); }
    int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) override
    {
        if (m_Layout == kBareIfd)
            return 0;
        if (length < m_HeaderSize || std::memcmp(bytes, m_Signature.data(), m_Signature.size()) != 0)
            return -1;
        if (m_Layout == kOwnTiffHeader) {
            const int32_t at = static_cast<int32_t>(m_Signature.size());
            if (length < at + 8)
                return -1;
            m_bMakerNoteBigEndian = bytes[at] == 'M';
            return at + 8;
        }
        m_Header.assign(bytes, bytes + m_HeaderSize);
        return m_HeaderSize;
    }
    int32_t GetMakerNoteHeaderSize() override
    {
        switch (m_Layout) {
        case kBareIfd:
            return 0;
        case kOwnTiffHeader:
            return static_cast<int32_t>(m_Signature.size()) + 8;
        default:
            return static_cast<int32_t>(m_Header.size());
        }
    }
    int16_t WriteMakerNoteHeader(uint8_t* destination) override
    {
        if (m_Layout == kHeaderThenIfd) {
            std::memcpy(destination, m_Header.data(), m_Header.size());
        } else if (m_Layout == kOwnTiffHeader) {
            // The signature, then a TIFF header in the order the maker note is
            // written in, its IFD right behind it.
            std::memcpy(destination, m_Signature.data(), m_Signature.size());
            uint8_t* tiff = destination + m_Signature.size();
            tiff[0] = tiff[1] = m_bMakerNoteBigEndian ? 'M' : 'I';
            SetINT16U(tiff + 2, 42, m_bMakerNoteBigEndian);
            SetINT32U(tiff + 4, 8, m_bMakerNoteBigEndian);
        }
        return 0;
    }
    int32_t GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t valueOffset) override
    {
        return m_Layout == kOwnTiffHeader ? tiffHeaderOffset + valueOffset + static_cast<int32_t>(m_Signature.size())
                                          : tiffHeaderOffset;
    }
    bool IsMakerNoteBigEndian() override { return m_bMakerNoteBigEndian; }

private:
    Layout m_Layout;
    std::string m_Signature;
    int32_t m_HeaderSize;
    std::vector<uint8_t> m_Header;
};

// "-Group:Tag=value" lines of exiftool for the maker note of a file, sorted.
std::vector<std::string> MakerNoteTags(const std::filesystem::path& file, const std::string& skippedGroup)
{
    const std::string text =
        testsupport::RunTool("exiftool -args -G1 -a -n -MakerNotes:all " + testsupport::ShellQuote(file.string()))
            .output;
    std::istringstream lines(text);
    std::vector<std::string> tags;
    std::string line;
    while (std::getline(lines, line)) {
        if (skippedGroup.empty() || line.rfind("-" + skippedGroup + ":", 0) != 0)
            tags.push_back(line);
    }
    std::sort(tags.begin(), tags.end());
    return tags;
}

// The entries exiftool finds in the maker-note IFD (id, size, type and count,
// no values), sorted.
std::vector<std::string> MakerNoteEntries(const std::filesystem::path& file)
{
    std::istringstream lines(
        testsupport::RunTool("exiftool -v3 " + testsupport::ShellQuote(file.string())).output);
    std::vector<std::string> entries;
    std::string line;
    std::string directory; // the bars in front of the maker-note directory line
    while (std::getline(lines, line)) {
        if (directory.empty()) {
            const size_t at = line.find("+ [MakerNotes directory");
            if (at != std::string::npos)
                directory = line.substr(0, at);
            continue;
        }
        if (line.rfind(directory, 0) != 0 || line.size() <= directory.size() || line[directory.size()] != '|')
            break;
        const std::string entry = directory + "|     - Tag 0x";
        if (line.rfind(entry, 0) == 0)
            entries.push_back(line.substr(directory.size()));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string MakerNoteWarnings(const std::filesystem::path& file)
{
    std::istringstream lines(
        testsupport::RunTool("exiftool -validate -warning -a -s3 " + testsupport::ShellQuote(file.string())).output);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("maker") != std::string::npos)
            found += line + "\n";
    }
    return found;
}

} // namespace

TEST(QanZTiffExifWithMakerNote, WrittenMakerNotesOfRealFilesReadBackInExiftool)
{
    QAN_REQUIRE_TOOL("exiftool");
    struct Case {
        const char* file;
        RealMaker::Layout layout;
        std::string signature;
        int32_t headerSize;
        uint16_t droppedTag;      // a maker-note tag that points at a directory of its own
        const char* droppedGroup; // the exiftool group of that directory
    } cases[] = {
        {"jpeg/makernote-stubs/exiftool/Olympus.jpg", RealMaker::kHeaderThenIfd, std::string("OLYMP\0", 6), 8, 0, ""},
        {"jpeg/makernote-stubs/exiftool/Panasonic.jpg", RealMaker::kHeaderThenIfd,
         std::string("Panasonic\0\0\0", 12), 12, 0, ""},
        {"jpeg/makernote-stubs/exiftool/Canon.jpg", RealMaker::kBareIfd, "", 0, 0, ""},
        {"jpeg/makernote-stubs/exiftool/NikonD2Hs.jpg", RealMaker::kOwnTiffHeader,
         std::string("Nikon\0\x02\x10\0\0", 10), 18, 0x0011, "PreviewIFD"},
    };
    QAN_REQUIRE_SAMPLE(image, "jpeg/makernote-stubs/exiftool/Canon.jpg");
    for (const Case& c : cases) {
        QAN_REQUIRE_SAMPLE(path, c.file);
        SCOPED_TRACE(c.file);
        for (bool big : {false, true}) {
            SCOPED_TRACE(big ? "written MM" : "written II");
            RealMaker model(c.layout, c.signature, c.headerSize);
            ASSERT_EQ(model.ReadFile(path.c_str()), 0);
            ASSERT_GT(model.GetMakerNoteTagCount(), 5);
            if (c.droppedTag) {
                ASSERT_EQ(model.DeleteMakerNoteTag(0, c.droppedTag), 0);
            }
            // A maker note with a TIFF header of its own says its byte order and
            // keeps it in a file of the other order. The others follow the file;
            // numbers inside their UNDEFINED values then keep the old order, so
            // only the entries (not what exiftool decodes from them) compare.
            const bool readBig = model.IsMakerNoteBigEndian();
            if (c.layout == RealMaker::kOwnTiffHeader)
                model.m_nMakerNoteByteOrder = readBig ? 1 : 0;
            const bool valuesComparable = c.layout == RealMaker::kOwnTiffHeader || big == readBig;
            model.SetBigEndian(big);
            testsupport::TempFolder folder;

            // JPEG: the Exif of the output tag set in APP1 of the source's picture.
            std::unique_ptr<QanZTiffExif> jpeg(
                model.MakeUpForJpeg(-1, -1, 72, 72, 0, 0, nullptr, false, true, 0, 1, 0x0232, nullptr));
            ASSERT_TRUE(jpeg);
            ASSERT_EQ(jpeg->GetKind(), QanZTiffExif::kKindWithMakerNote);
            QanZJpegAppContainer container;
            ASSERT_EQ(container.AddExifFromModel(jpeg.get()), 0);
            QanZBufferINT8U exif;
            ASSERT_EQ(container.GetSegment(1, exif, 0), 0);
            const auto jpegOut = folder / "out.jpg";
            ASSERT_TRUE(testsupport::WriteWholeFile(
                jpegOut, testsupport::JpegWithAppSegments(
                             testsupport::ReadWholeFile(image),
                             {{1, std::vector<uint8_t>(exif.GetData(), exif.GetData() + exif.GetValidCount())}})));

            // TIFF: the structure of the output tag set with its rows behind it.
            std::unique_ptr<QanZTiffExif> tiff(model.MakeUpForTiff(4, 2, 8, 3, nullptr, nullptr, 72, 72, 0, 0,
                                                                   nullptr, false, true, 0, 0x0232, true, nullptr));
            ASSERT_TRUE(tiff);
            QanZBufferINT8U structure;
            ASSERT_EQ(tiff->WriteToMemory(structure), 0);
            std::vector<uint8_t> tiffBytes(structure.GetData(), structure.GetData() + structure.GetValidCount());
            tiffBytes.resize(tiffBytes.size() + 4 * 2 * 3, 0x80);
            const auto tiffOut = folder / "out.tif";
            ASSERT_TRUE(testsupport::WriteWholeFile(tiffOut, tiffBytes));

            const std::vector<std::string> expected = MakerNoteTags(path, c.droppedGroup);
            const std::vector<std::string> entries = MakerNoteEntries(path);
            ASSERT_GT(expected.size(), 5u);
            for (const auto& out : {jpegOut, tiffOut}) {
                std::vector<std::string> entriesOut = MakerNoteEntries(out);
                if (c.droppedTag) {
                    char dropped[16];
                    std::snprintf(dropped, sizeof dropped, "Tag 0x%04x", c.droppedTag);
                    std::vector<std::string> kept;
                    for (const std::string& e : entries) {
                        if (e.find(dropped) == std::string::npos)
                            kept.push_back(e);
                    }
                    EXPECT_EQ(entriesOut, kept) << out.filename();
                } else {
                    EXPECT_EQ(entriesOut, entries) << out.filename();
                }
                EXPECT_EQ(MakerNoteWarnings(out), "") << out.filename();
                if (!valuesComparable)
                    continue;
                const std::vector<std::string> found = MakerNoteTags(out, "");
                std::vector<std::string> missing;
                std::vector<std::string> extra;
                std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                                    std::back_inserter(missing));
                std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                                    std::back_inserter(extra));
                EXPECT_EQ(missing, std::vector<std::string>()) << out.filename();
                EXPECT_EQ(extra, std::vector<std::string>()) << out.filename();
            }
        }
    }
}

// --- Dump and colour space ---------------------------------------------------------------

namespace {

const char* Collect(const char* text, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(text);
    return text;
}

} // namespace

TEST(QanZTiffExifWithMakerNote, DumpAddsTheMakerNoteTagsWithATable)
{
    FakeMaker model;
    ASSERT_EQ(ReadBytes(model, FileWithMakerNote(true, false)), 0);
    QanZTiffExif plain;
    ASSERT_EQ(ReadBytes(plain, FileWithMakerNote(true, false)), 0);
    std::vector<std::string> base;
    ASSERT_EQ(plain.Dump(Collect, &base), 0);
    ASSERT_FALSE(base.empty());

    std::vector<std::string> lines;
    ASSERT_EQ(model.Dump(Collect, &lines), 0);
    EXPECT_EQ(lines.size(), base.size()) << "without a tag-name table only the base dump";

    static const QanZTiffExifTagName kNames[] = {{1, "FakeNumber"}, {2, "FakeText"}, {0, nullptr}};
    model.SetMakerNoteTagNames(kNames);
    lines.clear();
    ASSERT_EQ(model.Dump(Collect, &lines), 0);
    ASSERT_EQ(lines.size(), base.size() + 3);
    EXPECT_EQ(lines[base.size()], "MakerNote IFD [WithMakerNote] (Tag Count = 2)\n");
    EXPECT_NE(lines[base.size() + 1].find("FakeNumber:SHORT[1]"), std::string::npos) << lines[base.size() + 1];
    EXPECT_NE(lines[base.size() + 2].find("FakeText:ASCII[16] = \"maker note text\""), std::string::npos)
        << lines[base.size() + 2];
}

// A fake maker whose clones are of its own class, as maker classes' are.
class ClonableMaker : public FakeMaker {
public:
    QanZTiffExif* Clone() const override { return new ClonableMaker(*this); }
};

TEST(QanZTiffExifWithMakerNote, ByteMapShowsTheMakerNoteInside)
{
    const std::vector<uint8_t> file = FileWithMakerNote(true, false);
    ClonableMaker model;
    ASSERT_EQ(ReadBytes(model, file), 0);
    QanZTiffExifTag tag;
    ASSERT_EQ(model.GetExifTag(&tag, 0, 37500, nullptr), 0);
    const int32_t at = static_cast<int32_t>(tag.valueOffset);
    const int32_t calls = model.headerCalls;
    QanZStorageMemBrowse storage(file.data(), static_cast<uint32_t>(file.size()));
    std::vector<std::string> lines;
    ASSERT_EQ(model.DumpJpegMap(Collect, &lines, &storage), 0);
    std::string all;
    for (const std::string& l : lines)
        all += l;
    char expected[128];
    std::snprintf(expected, sizeof expected, "0x%08x - 0x%08x : MakerNote Header [WithMakerNote] (8byte)\n", at,
                  at + 7);
    EXPECT_NE(all.find(expected), std::string::npos) << all;
    std::snprintf(expected, sizeof expected, "0x%08x - 0x%08x : MakerNote IFD EntryNum(TagCount=2)", at + 8, at + 9);
    EXPECT_NE(all.find(expected), std::string::npos) << all;
    EXPECT_NE(all.find("MakerNote IFD Value (    2)"), std::string::npos) << all;
    // The generic region of the value is gone, and the hook ran on a clone.
    EXPECT_EQ(all.find("Value (37500)"), std::string::npos) << all;
    EXPECT_EQ(all.find("UnReferenced"), std::string::npos) << all;
    EXPECT_EQ(model.headerCalls, calls);

    // A maker note the hook rejects shows no header region of a negative size.
    FakeMaker plain;
    ASSERT_EQ(ReadBytes(plain, FileWithMakerNote(true, false, true)), 0);
    lines.clear();
    ASSERT_EQ(plain.DumpJpegMap(Collect, &lines, nullptr), 0);
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("MakerNote Header"), std::string::npos) << l;
}

TEST(QanZTiffExifWithMakerNote, ColourSpaceKind)
{
    struct Case {
        const char* name;
        bool jpeg;
        const char* interop; // null: none
        int32_t colorSpace;  // -1: absent
        std::vector<std::pair<uint32_t, uint32_t>> white;
        std::vector<std::pair<uint32_t, uint32_t>> primaries;
        int32_t expected;
    } cases[] = {
        {"R03 wins over ColorSpace 1 in a JPEG", true, "R03", 1, {}, {}, 2},
        {"the same tags in a TIFF", false, "R03", 1, {}, {}, 1},
        {"R98", true, "R98", 65535, {}, {}, 1},
        {"Adobe RGB chromaticities", false, nullptr, 65535, {{3127, 10000}, {329, 1000}},
         {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}}, 2},
        {"red x at the bound", false, nullptr, 65535, {{3127, 10000}, {329, 1000}},
         {{6464, 10000}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}}, 2},
        {"red x beyond the bound", false, nullptr, 65535, {{3127, 10000}, {329, 1000}},
         {{6465, 10000}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}}, -1},
        {"D50 white", false, nullptr, 65535, {{3457, 10000}, {3585, 10000}},
         {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}}, -1},
        {"five primaries", false, nullptr, -1, {{3127, 10000}, {329, 1000}},
         {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}}, -1},
        {"nothing", false, nullptr, -1, {}, {}, -1},
    };
    auto rationals = [](uint16_t id, const std::vector<std::pair<uint32_t, uint32_t>>& values) {
        QanZBufferQanZTiffExifRational r;
        r.Alloc(static_cast<int32_t>(values.size()), true);
        for (size_t i = 0; i < values.size(); ++i)
            r.GetData()[i] = {values[i].first, values[i].second};
        QanZTiffExifTag tag;
        tag.SetRATIONAL(id, r);
        return tag;
    };
    for (const Case& c : cases) {
        FakeMaker model;
        model.SetTiff(!c.jpeg);
        model.InsertIFD(QanZTiffExifIFD(), -1);
        model.InsertExifIFD(QanZTiffExifIFD(), -1);
        QanZTiffExifTag tag;
        if (c.interop) {
            model.InsertInteroperabilityIFD(QanZTiffExifIFD(), -1);
            tag.SetASCII(1, c.interop);
            model.SetInteropTag(tag, 0);
        }
        if (c.colorSpace >= 0) {
            tag.SetSHORT(40961, c.colorSpace);
            model.SetExifTag(tag, 0);
        }
        if (!c.white.empty())
            model.SetTag(rationals(318, c.white), 0);
        if (!c.primaries.empty())
            model.SetTag(rationals(319, c.primaries), 0);
        EXPECT_EQ(model.DetectColorSpace(), c.expected) << c.name;
        EXPECT_EQ(model.QanZTiffExif::GetColorSpaceKind(), c.expected) << c.name;
        EXPECT_EQ(model.GetColorSpaceKind(), c.expected == -1 ? 2 : c.expected)
            << c.name << ": the maker-note level takes an undetermined space as Adobe RGB";
    }
}
