// The writer and the in-place rewrite: layouts checked with tiffdump, written
// files validated by exiftool, the orientation rewritten in copies of real files
// and compared byte by byte with cmp, and failures that must leave both the
// storage and the model's recorded offsets alone.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ToolOracle.h"

namespace {

using testsupport::TiffBuilder;

int16_t ReadBytes(QanZTiffExif& model, const std::vector<uint8_t>& bytes)
{
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return model.Read(&storage);
}

std::vector<uint8_t> Written(QanZTiffExif& model)
{
    QanZBufferINT8U out;
    if (model.WriteToMemory(out) != 0)
        return {};
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetValidCount());
}

QanZTiffExifTag Short(uint16_t id, int32_t v)
{
    QanZTiffExifTag tag;
    tag.SetSHORT(id, v);
    return tag;
}

QanZTiffExifTag Ascii(uint16_t id, const char* text)
{
    QanZTiffExifTag tag;
    tag.SetASCII(id, text);
    return tag;
}

QanZTiffExifTag Rational(uint16_t id, uint32_t n, uint32_t d)
{
    QanZTiffExifTag tag;
    tag.SetRATIONAL(id, n, d);
    return tag;
}

// A model with IFD 0 (and more main IFDs) holding an orientation and a text.
void AddMainIFDs(QanZTiffExif& model, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(model.InsertIFD(QanZTiffExifIFD(), -1), 0);
        ASSERT_EQ(model.SetTag(Short(274, i + 1), i), 0);
        ASSERT_EQ(model.SetTag(Ascii(305, "writer test"), i), 0);
    }
}

struct DumpedIFD {
    uint32_t offset = 0;
    uint32_t next = 0;
    std::map<uint32_t, std::string> tags; // id -> "TYPE count<values>"
};

// The directories tiffdump lists, in file order.
std::vector<DumpedIFD> TiffDump(const std::filesystem::path& file)
{
    const testsupport::ToolResult r = testsupport::RunTool("tiffdump " + testsupport::ShellQuote(file.string()));
    std::vector<DumpedIFD> dirs;
    static const std::regex directory(R"(^Directory \d+: offset (\d+) \(0x[0-9a-f]+\) next (\d+))");
    // Known tags: "Name (id) TYPE (t) count<values>"; others: "id (0xhex) TYPE ...".
    static const std::regex tag(R"(^(?:\S+ \((\d+)\)|(\d+) \(0x[0-9a-fA-F]+\)) (\w+) \(\d+\) (\d+)<(.*)>$)");
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, directory)) {
            dirs.push_back(
                {static_cast<uint32_t>(std::stoul(m[1].str())), static_cast<uint32_t>(std::stoul(m[2].str())), {}});
        } else if (!dirs.empty() && std::regex_search(line, m, tag)) {
            const std::string id = m[1].matched ? m[1].str() : m[2].str();
            dirs.back().tags[static_cast<uint32_t>(std::stoul(id))] =
                m[3].str() + " " + m[4].str() + "<" + m[5].str() + ">";
        }
    }
    return dirs;
}

// exiftool's validation: no line reporting an error.
void ExpectValidTiff(const std::filesystem::path& file)
{
    const testsupport::ToolResult r =
        testsupport::RunTool("exiftool -validate -warning -error -a " + testsupport::ShellQuote(file.string()), true);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Validate"), std::string::npos) << r.output;
}

// Byte positions where two files differ (cmp -l, 1-based positions made 0-based).
std::vector<int64_t> CmpDifferences(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const testsupport::ToolResult r = testsupport::RunTool("cmp -l " + testsupport::ShellQuote(a.string()) + " " +
                                                           testsupport::ShellQuote(b.string()));
    std::vector<int64_t> positions;
    std::istringstream in(r.output);
    int64_t position = 0;
    std::string x;
    std::string y;
    while (in >> position >> x >> y)
        positions.push_back(position - 1);
    return positions;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at, bool big)
{
    return big ? (uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]
               : (uint32_t(b[at + 3]) << 24) | (b[at + 2] << 16) | (b[at + 1] << 8) | b[at];
}

} // namespace

// --- Layout ------------------------------------------------------------------------

TEST(QanZTiffExifWrite, ModelWithoutIfdsWritesTheBareHeader)
{
    QanZTiffExif model;
    EXPECT_EQ(model.PrepareLinkTags(), 8);
    const std::vector<uint8_t> bytes = Written(model);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x4D, 0x4D, 0x00, 0x2A, 0, 0, 0, 0}));
}

TEST(QanZTiffExifWrite, Ifd0AloneDropsTheLinkTagsOfAbsentBlocks)
{
    QanZTiffExif model;
    AddMainIFDs(model, 1);
    QanZTiffExifTag stale;
    stale.SetLONG(34665, 1234u);
    model.SetTag(stale, 0);
    stale.SetLONG(34853, 1234u);
    model.SetTag(stale, 0);
    stale.SetLONG(330, 1234u);
    model.SetTag(stale, 0);
    const std::vector<uint8_t> bytes = Written(model);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(model.GetTagCount(0), 2);
    EXPECT_EQ(Get32(bytes, 4, true), 8u);
    EXPECT_EQ(Get32(bytes, 8 + 2 + 2 * 12, true), 0u) << "the last IFD's next offset";
}

TEST(QanZTiffExifWrite, LayoutOfAllBlocksAsTiffdumpListsIt)
{
    QAN_REQUIRE_TOOL("tiffdump");
    for (bool big : {false, true}) {
        QanZTiffExif model;
        model.SetBigEndian(big);
        AddMainIFDs(model, 3);
        QanZTiffExifIFD exif;
        exif.SetTag(Rational(33434, 1, 125));
        ASSERT_EQ(model.InsertExifIFD(exif, -1), 0);
        QanZTiffExifIFD interop;
        interop.SetTag(Ascii(1, "R98"));
        ASSERT_EQ(model.InsertInteroperabilityIFD(interop, -1), 0);
        QanZTiffExifIFD gps;
        gps.SetTag(Ascii(1, "N"));
        ASSERT_EQ(model.InsertGPSIFD(gps, -1), 0);
        QanZTiffExifIFD sub;
        sub.SetTag(Short(254, 1));
        ASSERT_EQ(model.InsertSubIFD(sub, -1), 0);
        QanZBufferINT8U thumbnail;
        thumbnail.Alloc(37, true); // odd, so IFD 2 needs a pad byte in front
        for (int32_t i = 0; i < 37; ++i)
            thumbnail.GetData()[i] = static_cast<uint8_t>(i);
        ASSERT_EQ(model.SetThumbnail(&thumbnail, 300, 300), 0);

        const int32_t total = model.PrepareLinkTags();
        const std::vector<uint8_t> bytes = Written(model);
        ASSERT_EQ(static_cast<int32_t>(bytes.size()), total);

        testsupport::TempFolder folder;
        const std::filesystem::path file = folder / "layout.tif";
        ASSERT_TRUE(testsupport::WriteWholeFile(file, bytes));
        std::vector<DumpedIFD> dirs = TiffDump(file);
        // IFD 0, Exif, Interop, GPS, sub-IFD 0 follow each other; then IFD 1 with
        // its thumbnail; then IFD 2 at an even offset.
        ASSERT_GE(dirs.size(), 3u);
        QanZTiffExifIFD* ifd0 = model.GetIFD(nullptr, 0);
        const uint32_t s0 = ifd0->GetSize();
        const uint32_t exifAt = 8 + s0;
        const uint32_t interopAt = exifAt + model.GetExifIFD(nullptr, 0)->GetSize();
        const uint32_t gpsAt = interopAt + model.GetInteropIFD(nullptr, 0)->GetSize();
        const uint32_t subAt = gpsAt + model.GetGPSIFD(nullptr, 0)->GetSize();
        const uint32_t ifd1At = subAt + model.GetSubIFD(nullptr, 0)->GetSize();
        const uint32_t thumbnailAt = ifd1At + model.GetIFD(nullptr, 1)->GetSize();
        const uint32_t ifd2At = (thumbnailAt + 37 + 1) & ~1u;
        EXPECT_EQ(dirs[0].offset, 8u);
        EXPECT_EQ(dirs[0].next, ifd1At);
        EXPECT_EQ(dirs[0].tags[34665], "LONG 1<" + std::to_string(exifAt) + ">");
        EXPECT_EQ(dirs[0].tags[34853], "LONG 1<" + std::to_string(gpsAt) + ">");
        EXPECT_EQ(dirs[0].tags[330], "LONG 1<" + std::to_string(subAt) + ">");
        EXPECT_EQ(dirs[1].offset, ifd1At);
        EXPECT_EQ(dirs[1].next, ifd2At);
        EXPECT_EQ(dirs[1].tags[513], "LONG 1<" + std::to_string(thumbnailAt) + ">");
        EXPECT_EQ(dirs[1].tags[514], "LONG 1<37>");
        EXPECT_EQ(dirs[2].offset, ifd2At);
        EXPECT_EQ(dirs[2].next, 0u);
        EXPECT_EQ(ifd2At % 2, 0u);
        EXPECT_EQ(std::memcmp(bytes.data() + thumbnailAt, thumbnail.GetData(), 37), 0);
        // The Interoperability pointer of the Exif IFD.
        QanZTiffExifTag pointer;
        ASSERT_EQ(model.GetExifTag(&pointer, 0, 40965, nullptr), 0);
        int32_t value = 0;
        pointer.GetValueAsInt(&value, 0);
        EXPECT_EQ(static_cast<uint32_t>(value), interopAt);

        // The written bytes read back into the same structure.
        QanZTiffExif reread;
        reread.SetThumbnailEnabled(true);
        ASSERT_EQ(ReadBytes(reread, bytes), 0);
        EXPECT_EQ(reread.IsBigEndian(), big);
        EXPECT_EQ(reread.GetIFDCount(), 3);
        EXPECT_EQ(reread.GetExifIFDCount(), 1);
        EXPECT_EQ(reread.GetInteropIFDCount(), 1);
        EXPECT_EQ(reread.GetGPSIFDCount(), 1);
        EXPECT_EQ(reread.GetSubIFDCount(), 1);
        EXPECT_EQ(reread.GetThumbnailSize(), 37);
    }
}

TEST(QanZTiffExifWrite, CompleteTiffIsValidForExiftoolAndTiffdump)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_TOOL("tiffdump");
    for (bool big : {false, true}) {
        // A 4 × 3 RGB image, one strip per row, with Exif, GPS, an ICC profile,
        // an IPTC record and an uncompressed thumbnail.
        QanZTiffExif model;
        model.SetBigEndian(big);
        ASSERT_EQ(model.InsertIFD(QanZTiffExifIFD(), -1), 0);
        QanZTiffExifIFD* ifd0 = model.GetIFD(nullptr, 0);
        const uint16_t bits[3] = {8, 8, 8};
        const uint32_t rowBytes[3] = {12, 12, 12};
        QanZTiffExifTag tag;
        tag.SetLONG(256, 4u);
        ifd0->SetTag(tag);
        tag.SetLONG(257, 3u);
        ifd0->SetTag(tag);
        tag.SetSHORT(258, bits, 3);
        ifd0->SetTag(tag);
        ifd0->SetTag(Short(259, 1));
        ifd0->SetTag(Short(262, 2));
        ifd0->SetTag(Ascii(271, "QanTest"));
        ifd0->SetTag(Ascii(272, "Writer"));
        ifd0->SetTag(Short(274, 1));
        ifd0->SetTag(Short(277, 3));
        tag.SetLONG(278, 1u);
        ifd0->SetTag(tag);
        tag.SetLONG(279, rowBytes, 3);
        ifd0->SetTag(tag);
        ifd0->SetTag(Rational(282, 72, 1));
        ifd0->SetTag(Rational(283, 72, 1));
        ifd0->SetTag(Short(284, 1));
        ifd0->SetTag(Short(296, 2));
        ASSERT_EQ(ifd0->SetSoftware("metadata writer"), 0);
        ASSERT_EQ(ifd0->SetDateTime("2022:01:02 03:04:05"), 0);
        model.m_bHasImageData = true;
        model.m_bImageDataJpeg = false;
        model.m_nImageDataWidth = 4;
        model.m_nImageDataHeight = 3;
        model.m_ImageData.Alloc(36, true);
        for (int32_t i = 0; i < 36; ++i)
            model.m_ImageData.GetData()[i] = static_cast<uint8_t>(i * 7);

        QanZTiffExifIFD exif;
        exif.SetTag(Rational(33434, 1, 250));
        exif.SetTag(Rational(33437, 56, 10));
        exif.SetTag(Ascii(36867, "2022:01:02 03:04:05"));
        QanZTiffExifTag version;
        version.SetUNDEFINED(36864, reinterpret_cast<const uint8_t*>("0232"), 4);
        exif.SetTag(version);
        ASSERT_EQ(model.InsertExifIFD(exif, -1), 0);
        QanZTiffExifIFD gps;
        const uint8_t gpsVersion[4] = {2, 3, 0, 0};
        tag.SetBYTE(0, gpsVersion, 4);
        gps.SetTag(tag);
        gps.SetTag(Ascii(1, "N"));
        ASSERT_EQ(model.InsertGPSIFD(gps, -1), 0);
        ASSERT_EQ(model.SetUserCommentUnicode(QanZString("written")), 0);

        QanZIptcRecord iptc;
        auto* caption = new QanZIptcElem;
        caption->record = 2;
        caption->dataset = 120;
        caption->SetText("caption");
        iptc.Add(caption);
        ASSERT_EQ(model.SetIptc(&iptc), 0);
        const uint8_t profile[16] = {0, 0, 0, 16, 'q', 'a', 'n', ' '};
        ASSERT_EQ(model.SetBuffer(profile, 16), 0);

        QanZBufferINT8U rgb;
        rgb.Alloc(2 * 2 * 3, true);
        std::memset(rgb.GetData(), 0x80, 12);
        ASSERT_EQ(model.SetTiffThumbnail(&rgb, 2, 2, 72, 72), 0);
        model.GetIFD(nullptr, 1)->SetTag(Short(254, 1));

        testsupport::TempFolder folder;
        const std::filesystem::path file = folder / (big ? "complete-mm.tif" : "complete-ii.tif");
        const std::vector<uint8_t> bytes = Written(model);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(testsupport::WriteWholeFile(file, bytes));
        ExpectValidTiff(file);

        std::vector<DumpedIFD> dirs = TiffDump(file);
        ASSERT_EQ(dirs.size(), 2u);
        EXPECT_EQ(dirs[0].tags[256], "LONG 1<4>");
        EXPECT_EQ(dirs[0].tags[274], "SHORT 1<1>");
        EXPECT_EQ(dirs[0].tags[305], "ASCII 16<metadata writer\\0>");
        EXPECT_EQ(dirs[0].tags[33723], "BYTE 12<0x1c 0x2 0x78 00 0x7 0x63 0x61 0x70 0x74 0x69 0x6f 0x6e>");
        EXPECT_EQ(dirs[1].tags[259], "SHORT 1<1>");
        EXPECT_EQ(dirs[1].tags[279], "LONG 2<6 6>");
        // Each strip offset names its row's bytes.
        int32_t stripsAt = 0;
        model.GetTagInt(&stripsAt, 0, 273);
        EXPECT_EQ(std::memcmp(bytes.data() + stripsAt, model.m_ImageData.GetData(), 36), 0);

        const std::string caption_ =
            testsupport::RunTool("exiftool -s3 -IPTC:Caption-Abstract " + testsupport::ShellQuote(file.string()))
                .output;
        EXPECT_EQ(caption_, "caption\n");
        const std::string comment =
            testsupport::RunTool("exiftool -s3 -UserComment " + testsupport::ShellQuote(file.string())).output;
        EXPECT_EQ(comment, "written\n");
        const std::string exposure =
            testsupport::RunTool("exiftool -s3 -n -ExposureTime " + testsupport::ShellQuote(file.string())).output;
        EXPECT_EQ(exposure, "0.004\n");
    }
}

TEST(QanZTiffExifWrite, FixturesWrittenAgainAreValidTiffs)
{
    QAN_REQUIRE_TOOL("exiftool");
    for (const char* name :
         {"metadata/exif-ii.jpg", "metadata/exif-mm.jpg", "metadata/rgb-ii.tif", "metadata/rgb-mm.tif"}) {
        QanZTiffExif model;
        model.SetThumbnailEnabled(true);
        ASSERT_EQ(model.ReadFile(testsupport::FixturePath(name).c_str()), 0);
        testsupport::TempFolder folder;
        const std::filesystem::path file = folder / "again.tif";
        ASSERT_TRUE(testsupport::WriteWholeFile(file, Written(model)));
        ExpectValidTiff(file);
        const std::string lat =
            testsupport::RunTool("exiftool -s3 -n -GPSLatitude " + testsupport::ShellQuote(file.string())).output;
        EXPECT_EQ(lat, "35.5\n") << name;
    }
}

TEST(QanZTiffExifWrite, StructureAtAStoragePositionCountsFromItsHeader)
{
    QanZTiffExif model;
    AddMainIFDs(model, 2);
    const std::vector<uint8_t> alone = Written(model);
    QanZStorageMemoryWrite storage;
    const std::vector<uint8_t> lead(100, 0xAA);
    ASSERT_EQ(storage.WriteBytes(lead.data(), 100), 0);
    ASSERT_EQ(model.Write(&storage), 0);
    EXPECT_EQ(model.GetTiffHeaderOffset(), 100);
    ASSERT_EQ(storage.GetSize(), static_cast<int32_t>(100 + alone.size()));
    EXPECT_EQ(std::memcmp(storage.GetBuffer() + 100, alone.data(), alone.size()), 0);
}

TEST(QanZTiffExifWrite, OddDataBlockIsPaddedBeforeTheNextIfd)
{
    for (int32_t imageBytes : {5, 6}) {
        QanZTiffExif model;
        AddMainIFDs(model, 2);
        model.m_bHasImageData = true;
        model.m_bImageDataJpeg = true;
        model.m_ImageData.Alloc(imageBytes, true);
        std::memset(model.m_ImageData.GetData(), 0xEE, static_cast<size_t>(imageBytes));
        const int32_t total = model.PrepareLinkTags();
        const std::vector<uint8_t> bytes = Written(model);
        ASSERT_EQ(static_cast<int32_t>(bytes.size()), total);
        const uint32_t ifd0Size = static_cast<uint32_t>(model.GetIFD(nullptr, 0)->GetSize());
        const uint32_t next = Get32(bytes, 8 + 2 + 12 * model.GetTagCount(0), true);
        EXPECT_EQ(next % 2, 0u) << imageBytes;
        EXPECT_EQ(next, (8 + ifd0Size + imageBytes + 1) & ~1u) << imageBytes;
        QanZTiffExif reread;
        ASSERT_EQ(ReadBytes(reread, bytes), 0);
        EXPECT_EQ(reread.GetIFDCount(), 2);
    }
}

TEST(QanZTiffExifWrite, IptcAsLongWordsAreTheStreamWithAZeroPad)
{
    QanZTiffExif model;
    AddMainIFDs(model, 1);
    QanZIptcRecord iptc;
    auto* element = new QanZIptcElem;
    element->record = 2;
    element->dataset = 5;
    element->SetText("ab"); // 7 bytes: one pad byte
    iptc.Add(element);
    model.SetIptc(&iptc);
    model.SetIptcAsLong(true);
    for (bool big : {false, true}) {
        model.SetBigEndian(big);
        const std::vector<uint8_t> bytes = Written(model);
        QanZTiffExifTag tag;
        ASSERT_EQ(model.GetTag(&tag, 0, 33723, nullptr), 0);
        EXPECT_EQ(tag.type, QanZTiffExifTypeDefine::kTypeLONG);
        EXPECT_EQ(tag.count, 2u);
        const std::vector<uint8_t> expected = {0x1C, 2, 5, 0, 2, 'a', 'b', 0};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + tag.valueOffset, bytes.begin() + tag.valueOffset + 8), expected);
    }
}

TEST(QanZTiffExifWrite, UserCommentUnicodeHasItsMarkAndLittleEndianUnits)
{
    QanZTiffExif model;
    EXPECT_EQ(model.SetUserCommentUnicode(QanZString("abc")), -1) << "no Exif IFD";
    model.InsertExifIFD(QanZTiffExifIFD(), -1);
    ASSERT_EQ(model.SetUserCommentUnicode(QanZString("abc")), 0);
    QanZTiffExifTag tag;
    ASSERT_EQ(model.GetExifTag(&tag, 0, 37510, nullptr), 0);
    const std::vector<uint8_t> expected = {'U',  'N', 'I', 'C', 'O', 'D', 'E', 0, 0xFF,
                                           0xFE, 'a', 0,   'b', 0,   'c', 0,   0, 0};
    ASSERT_EQ(tag.count, 18u);
    EXPECT_EQ(std::vector<uint8_t>(tag.value.GetData(), tag.value.GetData() + 18), expected);
    // Changing the byte order swaps the units.
    model.SetBigEndian(false);
    model.SetBigEndian(true);
    model.SetBigEndian(false);
    ASSERT_EQ(model.GetExifTag(&tag, 0, 37510, nullptr), 0);
    EXPECT_EQ(tag.value.GetData()[10], 0);
    EXPECT_EQ(tag.value.GetData()[11], 'a');
}

TEST(QanZTiffExifWrite, FailedWriteKeepsTheRecordedOffsetsAndWritesNothing)
{
    const std::vector<uint8_t> original = testsupport::ReadWholeFile(testsupport::FixturePath("metadata/rgb-ii.tif"));
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, original), 0);
    auto offsets = [&model]() {
        std::vector<uint32_t> all;
        QanZTiffExifTag tag;
        for (int32_t i = 0; model.GetTagAt(tag, 0, i) == 0; ++i)
            all.push_back(tag.valueOffset);
        for (int32_t i = 0; model.GetExifTagAt(tag, 0, i) == 0; ++i)
            all.push_back(tag.valueOffset);
        return all;
    };
    const std::vector<uint32_t> before = offsets();

    // A tag that cannot be written (count 0) in the GPS IFD, which comes after
    // IFD 0 and the Exif IFD have been formatted.
    QanZTiffExifTag empty;
    empty.tagId = 99;
    empty.type = QanZTiffExifTypeDefine::kTypeLONG;
    model.GetGPSIFD(nullptr, 0)->SetTag(empty);
    QanZStorageMemoryWrite target;
    EXPECT_NE(model.Write(&target), 0);
    EXPECT_EQ(target.GetSize(), 0) << "nothing reaches the storage";
    EXPECT_EQ(offsets(), before);
    EXPECT_EQ(model.GetTiffHeaderOffset(), 0);

    // A storage too small for the structure.
    model.GetGPSIFD(nullptr, 0)->DeleteTag(99);
    std::vector<uint8_t> small(16, 0);
    QanZStorageMemory tooSmall(small.data(), 16);
    EXPECT_NE(model.Write(&tooSmall), 0);
    EXPECT_EQ(offsets(), before);

    // So an in-place update still patches the orientation of the original.
    std::vector<uint8_t> copy = original;
    QanZStorageMemory file(copy.data(), static_cast<int32_t>(copy.size()));
    int32_t result = 0;
    ASSERT_EQ(model.UpdateOrientationInFile(&file, 8, false, &result), 0);
    QanZTiffExif reread;
    ASSERT_EQ(ReadBytes(reread, copy), 0);
    int32_t orientation = 0;
    reread.GetTagInt(&orientation, 0, 274);
    EXPECT_EQ(orientation, 8);
    int32_t differing = 0;
    for (size_t i = 0; i < copy.size(); ++i)
        differing += copy[i] != original[i];
    EXPECT_EQ(differing, 1);
}

// --- In-place updates --------------------------------------------------------------------

TEST(QanZTiffExifWrite, OrientationUpdatedInPlaceInCopiesOfRealFiles)
{
    QAN_REQUIRE_TOOL("cmp");
    QAN_REQUIRE_TOOL("exiftool");
    struct Case {
        std::filesystem::path file;
        int32_t orientation;
        bool combine;
        int32_t expected;
    };
    std::vector<Case> cases = {
        {testsupport::FixturePath("metadata/exif-ii.jpg"), 8, false, 8},
        {testsupport::FixturePath("metadata/exif-mm.jpg"), 6, true, 3}, // stored 6, then 6
        {testsupport::FixturePath("metadata/rgb-ii.tif"), 6, true, 8},  // stored 3, then 6
        {testsupport::FixturePath("metadata/rgb-mm.tif"), 1, false, 1},
    };
    const std::filesystem::path samples = testsupport::SampleFolder();
    if (!samples.empty()) {
        cases.push_back({samples / "jpeg/orientation/exif-samples/landscape_6.jpg", 6, true, 3}); // MM, header at 2008
        cases.push_back({samples / "jpeg/camera/exif-samples/DSCN0010.jpg", 6, false, 6});        // II
        cases.push_back({samples / "tiff/8bit/oiio-images-libtiffpic/dscf0013.tif", 3, true, 3});
    }
    for (const Case& c : cases) {
        testsupport::TempFolder folder;
        const std::filesystem::path copy = folder / c.file.filename();
        std::filesystem::copy_file(c.file, copy);
        QanZTiffExif model;
        ASSERT_EQ(model.ReadFile(copy.c_str()), 0) << c.file;
        QanZTiffExifTag stored;
        ASSERT_EQ(model.GetTag(&stored, 0, 274, nullptr), 0);
        const int64_t field = static_cast<int64_t>(model.GetTiffHeaderOffset()) + stored.valueOffset;

        std::unique_ptr<QanZStorageFile> storage(QanZCreateStorageFile(copy.c_str()));
        ASSERT_TRUE(storage);
        ASSERT_EQ(storage->Open(QanZFile4html::kModeReadWrite), 0);
        int32_t result = 0;
        ASSERT_EQ(model.UpdateOrientationInFile(storage.get(), c.orientation, c.combine, &result), 0) << c.file;
        ASSERT_EQ(storage->Close(), 0);
        EXPECT_EQ(result, c.expected) << c.file;

        // Only the value field of the entry changed.
        for (int64_t position : CmpDifferences(c.file, copy)) {
            EXPECT_GE(position, field) << c.file;
            EXPECT_LT(position, field + 2) << c.file;
        }
        EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(c.file));
        const std::string read =
            testsupport::RunTool("exiftool -s3 -n -IFD0:Orientation " + testsupport::ShellQuote(copy.string())).output;
        EXPECT_EQ(read, std::to_string(c.expected) + "\n") << c.file;
        int32_t inModel = 0;
        model.GetTagInt(&inModel, 0, 274);
        EXPECT_EQ(inModel, c.expected);
    }
}

TEST(QanZTiffExifWrite, UpdateRefusesTagsThatDoNotFitTheStoredEntry)
{
    const std::vector<uint8_t> original = testsupport::ReadWholeFile(testsupport::FixturePath("metadata/rgb-mm.tif"));
    struct Case {
        const char* name;
        QanZTiffExifTag tag;
        int16_t result;
    };
    QanZTiffExifTag longOrientation;
    longOrientation.SetLONG(274, 6u);
    QanZTiffExifTag twoValues;
    const uint16_t two[2] = {6, 6};
    twoValues.SetSHORT(274, two, 2);
    QanZTiffExifTag absent = Short(700, 1);
    Case cases[] = {
        {"another type", longOrientation, -1},
        {"another count", twoValues, -1},
        {"a tag the IFD lacks", absent, -1},
    };
    for (Case& c : cases) {
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, original), 0);
        std::vector<uint8_t> copy = original;
        QanZStorageMemory file(copy.data(), static_cast<int32_t>(copy.size()));
        EXPECT_EQ(model.UpdateTagInFile(&file, c.tag, 0), c.result) << c.name;
        EXPECT_EQ(copy, original) << c.name;
    }

    // A tag made in memory has no place in the file.
    QanZTiffExif model;
    AddMainIFDs(model, 1);
    std::vector<uint8_t> copy = original;
    QanZStorageMemory file(copy.data(), static_cast<int32_t>(copy.size()));
    EXPECT_EQ(model.UpdateTagInFile(&file, Short(274, 6), 0), -1);
    EXPECT_EQ(copy, original);
}

TEST(QanZTiffExifWrite, UpdateChecksTheEntryOnDiskBeforePatching)
{
    const std::vector<uint8_t> original = testsupport::ReadWholeFile(testsupport::FixturePath("metadata/exif-ii.jpg"));
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, original), 0);
    QanZTiffExifTag stored;
    int32_t index = 0;
    ASSERT_EQ(model.GetTag(&stored, 0, 274, &index), 0);
    const int64_t entry = static_cast<int64_t>(model.GetTiffHeaderOffset()) + stored.valueOffset - 8;

    struct Case {
        const char* name;
        int32_t at;    // byte of the entry to change
        uint8_t value;
    } cases[] = {
        {"another tag id", 0, 0x13},
        {"another type", 2, 4},
        {"another count", 4, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> changed = original;
        changed[static_cast<size_t>(entry + c.at)] = c.value;
        const std::vector<uint8_t> before = changed;
        QanZStorageMemory file(changed.data(), static_cast<int32_t>(changed.size()));
        EXPECT_EQ(model.UpdateOrientationInFile(&file, 3, false, nullptr), -1) << c.name;
        EXPECT_EQ(changed, before) << c.name;
    }
    // A file shorter than the recorded entry.
    std::vector<uint8_t> cut(original.begin(), original.begin() + entry + 4);
    const std::vector<uint8_t> before = cut;
    QanZStorageMemory file(cut.data(), static_cast<int32_t>(cut.size()));
    EXPECT_EQ(model.UpdateOrientationInFile(&file, 3, false, nullptr), -1);
    EXPECT_EQ(cut, before);
}

TEST(QanZTiffExifWrite, UpdateOfAnOutOfLineValueWritesOnlyItsBytes)
{
    // Make (5 characters with the NUL) lies out of line; the byte behind it is
    // the first byte of the next value, as some writers leave no pad.
    TiffBuilder b(true);
    const uint32_t ifd = b.AddIFD({b.Raw(271, 2, 5, 0), b.Raw(272, 2, 5, 0), b.Short(274, {1})});
    const uint32_t values = b.AddData({'A', 'B', 'C', 'D', 0, 'E', 'F', 'G', 'H', 0});
    b.Patch32(TiffBuilder::EntryPosition(ifd, 0) + 8, values);
    b.Patch32(TiffBuilder::EntryPosition(ifd, 1) + 8, values + 5);
    b.SetFirst(ifd);
    std::vector<uint8_t> bytes = b.Bytes();
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, bytes), 0);
    QanZStorageMemory file(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(model.UpdateTagInFile(&file, Ascii(271, "WXYZ"), 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + values), 10), std::string("WXYZ\0EFGH\0", 10));
    EXPECT_EQ(model.UpdateTagInFile(&file, Ascii(271, "WXYZW"), 0), -1) << "a value of another count";
}

TEST(QanZTiffExifWrite, UpdateAfterWriteFindsTheWrittenEntries)
{
    QanZTiffExif model;
    model.SetBigEndian(false);
    AddMainIFDs(model, 2);
    QanZStorageMemoryWrite storage;
    const uint8_t lead[3] = {1, 2, 3};
    storage.WriteBytes(lead, 3);
    ASSERT_EQ(model.Write(&storage), 0);
    std::vector<uint8_t> file(storage.GetBuffer(), storage.GetBuffer() + storage.GetSize());
    QanZStorageMemory patch(file.data(), static_cast<int32_t>(file.size()));
    int32_t result = 0;
    ASSERT_EQ(model.UpdateOrientationInFile(&patch, 5, false, &result), 0);
    QanZStorageMemBrowse again(file.data() + 3, static_cast<uint32_t>(file.size() - 3));
    QanZTiffExif reread;
    ASSERT_EQ(reread.Read(&again), 0);
    int32_t orientation = 0;
    reread.GetTagInt(&orientation, 0, 274);
    EXPECT_EQ(orientation, 5);
}

TEST(QanZTiffExifWrite, OrientationUpdateEdgeCases)
{
    const std::vector<uint8_t> original = testsupport::ReadWholeFile(testsupport::FixturePath("metadata/rgb-ii.tif"));
    // Without an Orientation tag nothing is written.
    {
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, original), 0);
        model.DeleteTag(0, 274);
        std::vector<uint8_t> copy = original;
        QanZStorageMemory file(copy.data(), static_cast<int32_t>(copy.size()));
        int32_t result = -5;
        EXPECT_EQ(model.UpdateOrientationInFile(&file, 6, false, &result), -1);
        EXPECT_EQ(result, -5);
        EXPECT_EQ(copy, original);
    }
    // Combining with an orientation outside 1..8 writes nothing.
    {
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, original), 0);
        std::vector<uint8_t> copy = original;
        QanZStorageMemory file(copy.data(), static_cast<int32_t>(copy.size()));
        EXPECT_EQ(model.UpdateOrientationInFile(&file, 9, true, nullptr), -1);
        EXPECT_EQ(copy, original);
    }
}

// Every sub-IFD is written and named in SubIFDs, not only the first.
TEST(QanZTiffExifWrite, EverySubIfdIsWritten)
{
    QAN_REQUIRE_TOOL("exiftool");
    TiffBuilder b(false);
    std::vector<uint32_t> subs;
    for (uint32_t k = 0; k < 3; ++k)
        subs.push_back(b.AddIFD({b.Long(254, {k == 0 ? 0u : 1u}), b.Long(256, {100 + k}), b.Long(257, {50 + k})}));
    b.SetFirst(b.AddIFD({b.Ascii(271, "Sub Test"), b.Long(330, subs)}));
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
    ASSERT_EQ(model.GetSubIFDCount(), 3);
    QanZBufferINT8U bytes;
    ASSERT_EQ(model.WriteToMemory(bytes), 0);
    const std::vector<uint8_t> written(bytes.GetData(), bytes.GetData() + bytes.GetValidCount());
    QanZTiffExif again;
    ASSERT_EQ(ReadBytes(again, written), 0);
    ASSERT_EQ(again.GetSubIFDCount(), 3);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(again.GetSubIFDImageWidth(k), 100 + k) << k;
    testsupport::TempFolder folder;
    const auto path = folder / "subs.tif";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, written));
    const std::string verbose = testsupport::RunTool("exiftool -v1 " + testsupport::ShellQuote(path.string())).output;
    const std::regex directory(R"(\[SubIFD\d* directory)");
    EXPECT_EQ(std::distance(std::sregex_iterator(verbose.begin(), verbose.end(), directory), std::sregex_iterator()),
              3)
        << verbose;
    EXPECT_EQ(testsupport::RunTool("exiftool -s3 -SubIFD2:ImageWidth " + testsupport::ShellQuote(path.string())).output,
              "102\n");
}

// Only the eight orientations are written in place; anything else leaves the
// file as it was and reports failure.
TEST(QanZTiffExifWrite, OrientationInPlaceRefusesValuesOutsideOneToEight)
{
    TiffBuilder b(true);
    b.SetFirst(b.AddIFD({b.Short(274, {1})}));
    const std::vector<uint8_t> original = b.Bytes();
    for (int32_t value : {-3, 0, 9, 65533, 65537}) {
        std::vector<uint8_t> copy = original;
        QanZStorageMemory file(copy.data(), static_cast<int32_t>(copy.size()));
        QanZTiffExif model;
        ASSERT_EQ(model.Read(&file), 0);
        int32_t result = 1234;
        EXPECT_EQ(model.UpdateOrientationInFile(&file, value, false, &result), -1) << value;
        EXPECT_EQ(result, 1234) << value;
        EXPECT_EQ(copy, original) << value;
        EXPECT_EQ(model.GetOrientation(0), 1) << value;
    }
}
