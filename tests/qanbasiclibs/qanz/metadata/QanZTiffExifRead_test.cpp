// The reader: real TIFF and JPEG files of both byte orders against exiftool and
// tiffdump, hand-built structures for each rule, and broken files (loops,
// truncation, bad entries) that must fail cleanly.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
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

int32_t TagInt(QanZTiffExif& model, int32_t n, uint16_t id)
{
    int32_t v = INT32_MIN;
    model.GetTagInt(&v, n, id);
    return v;
}

std::string TagText(QanZTiffExifIFD* ifd, uint16_t id)
{
    QanZTiffExifTag tag;
    QanZString text;
    if (!ifd || ifd->FindTag(&tag, id, nullptr) != 0 || tag.GetASCII(text) != 0)
        return "<none>";
    return text.GetText();
}

// Entry counts that exiftool reports per directory (first occurrence of each).
std::map<std::string, int32_t> ExiftoolDirectories(const std::filesystem::path& file)
{
    const testsupport::ToolResult r = testsupport::RunTool("exiftool -v1 " + testsupport::ShellQuote(file.string()));
    std::map<std::string, int32_t> counts;
    static const std::regex line(R"(^[ |]*\+ \[(\w+) directory with (\d+) entries\])");
    std::istringstream in(r.output);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_search(text, m, line))
            counts.emplace(m[1].str(), std::stoi(m[2].str()));
    }
    return counts;
}

std::string Exiftool(const std::filesystem::path& file, const std::string& tag)
{
    std::string out =
        testsupport::RunTool("exiftool -s3 -n -" + tag + " " + testsupport::ShellQuote(file.string())).output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Compares the directories and a few values of a file with exiftool's reading.
void ExpectAsExiftoolReads(const std::filesystem::path& file)
{
    QanZTiffExif model;
    ASSERT_EQ(model.ReadFile(file.c_str()), 0) << file;
    const std::map<std::string, int32_t> dirs = ExiftoolDirectories(file);
    ASSERT_FALSE(dirs.empty()) << file;
    struct Dir {
        const char* name;
        QanZTiffExifIFD* ifd;
    };
    const Dir ours[] = {
        {"IFD0", model.GetIFD(nullptr, 0)},          {"IFD1", model.GetIFD(nullptr, 1)},
        {"ExifIFD", model.GetExifIFD(nullptr, 0)},   {"GPS", model.GetGPSIFD(nullptr, 0)},
        {"InteropIFD", model.GetInteropIFD(nullptr, 0)},
    };
    for (const Dir& d : ours) {
        const auto it = dirs.find(d.name);
        if (it == dirs.end()) {
            EXPECT_EQ(d.ifd, nullptr) << file << " " << d.name;
            continue;
        }
        ASSERT_NE(d.ifd, nullptr) << file << " " << d.name;
        EXPECT_EQ(d.ifd->storedEntryCount, it->second) << file << " " << d.name;
    }
    const std::string orientation = Exiftool(file, "IFD0:Orientation");
    if (!orientation.empty()) {
        EXPECT_EQ(std::to_string(TagInt(model, 0, 274)), orientation) << file;
    }
    const std::string make = Exiftool(file, "IFD0:Make");
    if (!make.empty()) {
        EXPECT_EQ(TagText(model.GetIFD(nullptr, 0), 271), make) << file;
    }
    const std::string dateTime = Exiftool(file, "ExifIFD:DateTimeOriginal");
    if (!dateTime.empty()) {
        EXPECT_EQ(TagText(model.GetExifIFD(nullptr, 0), 36867), dateTime) << file;
    }
}

} // namespace

// --- Real files ---------------------------------------------------------------------

TEST(QanZTiffExifRead, FixturesOfBothByteOrdersReadAsExiftoolReadsThem)
{
    QAN_REQUIRE_TOOL("exiftool");
    struct Case {
        const char* name;
        bool bigEndian;
        bool tiff;
    } cases[] = {
        {"metadata/exif-ii.jpg", false, false},
        {"metadata/exif-mm.jpg", true, false},
        {"metadata/rgb-ii.tif", false, true},
        {"metadata/rgb-mm.tif", true, true},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = testsupport::FixturePath(c.name);
        ExpectAsExiftoolReads(file);
        QanZTiffExif model;
        ASSERT_EQ(model.ReadFile(file.c_str()), 0);
        EXPECT_EQ(model.IsBigEndian(), c.bigEndian) << c.name;
        EXPECT_EQ(model.IsTiff(), c.tiff) << c.name;
        EXPECT_EQ(model.GetFileKind(), c.tiff ? 100 : 101) << c.name;
        EXPECT_TRUE(model.m_bHasExifIFD) << c.name;
        double degrees = 0;
        double minutes = 0;
        double seconds = -1;
        ASSERT_EQ(model.GetGPSLatitude(&degrees, &minutes, &seconds), 0) << c.name;
        EXPECT_EQ(degrees, 35.0);
        EXPECT_EQ(minutes, 30.0);
        EXPECT_EQ(seconds, 0.0);
        if (!c.tiff) {
            // The TIFF header follows the APP1 marker, length and "Exif\0\0".
            EXPECT_EQ(model.GetTiffHeaderOffset(), 12);
            EXPECT_EQ(model.m_nExifSegmentStart, 2);
            EXPECT_EQ(model.m_nJpegStart, 0);
            EXPECT_EQ(model.m_nJpegWidth, 8);
            EXPECT_EQ(model.m_nJpegHeight, 8);
        }
    }
}

TEST(QanZTiffExifRead, SampleFilesReadAsExiftoolReadsThem)
{
    QAN_REQUIRE_TOOL("exiftool");
    const char* samples[] = {
        "jpeg/camera/exif-samples/DSCN0010.jpg",                 // II, GPS, maker note
        "jpeg/camera/exif-samples/fujifilm-dx10.jpg",            // II
        "jpeg/makernote-stubs/exiftool/Casio.jpg",               // MM
        "jpeg/makernote-stubs/exiftool/NikonD2Hs.jpg",           // MM, GPS
        "jpeg/orientation/exif-samples/portrait_6.jpg",          // MM behind an ICC segment
        "jpeg/coding/twelvemonkeys/exif-jpeg-thumbnail-sony-dsc-p150-inverted-colors.jpg",
        "tiff/8bit/oiio-images-libtiffpic/dscf0013.tif",         // II with Exif
        "tiff/16bit/oiio-images-libtiffpic/flower-rgb-contig-16.tif", // MM
        "tiff/16bit/sharp/cielab-dagams.tiff",                   // II with GPS
        "dng/exiftool/DNG.dng",
        "nef/exiftool/Nikon.nef",
    };
    for (const char* sample : samples) {
        QAN_REQUIRE_SAMPLE(file, sample);
        ExpectAsExiftoolReads(file);
    }
}

TEST(QanZTiffExifRead, SampleJpegThumbnailIsTheBytesExiftoolExtracts)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(file, "jpeg/camera/exif-samples/fujifilm-dx10.jpg");
    QanZTiffExif model;
    model.SetThumbnailEnabled(true);
    ASSERT_EQ(model.ReadFile(file.c_str()), 0);
    QanZBufferINT8U thumbnail;
    ASSERT_EQ(model.GetJpegThumbnail(thumbnail), 0);
    const std::string expected =
        testsupport::RunTool("exiftool -b -ThumbnailImage " + testsupport::ShellQuote(file.string())).output;
    ASSERT_EQ(static_cast<size_t>(thumbnail.GetValidCount()), expected.size());
    EXPECT_EQ(std::memcmp(thumbnail.GetData(), expected.data(), expected.size()), 0);
    EXPECT_TRUE(model.HasJpegThumbnail());
}

TEST(QanZTiffExifRead, SampleIccProfileJoinsTheApp2Chunks)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(file, "jpeg/coding/sharp/Channel_digital_image_CMYK_color.jpg");
    QanZTiffExif model;
    ASSERT_EQ(model.ReadFile(file.c_str()), 0);
    const std::string expected =
        testsupport::RunTool("exiftool -b -ICC_Profile " + testsupport::ShellQuote(file.string())).output;
    ASSERT_NE(model.GetBuffer(), nullptr);
    ASSERT_EQ(static_cast<size_t>(model.GetBuffer()->GetValidCount()), expected.size());
    EXPECT_EQ(std::memcmp(model.GetBuffer()->GetData(), expected.data(), expected.size()), 0);
}

TEST(QanZTiffExifRead, NonTiffFilesFailCleanly)
{
    const char* samples[] = {"crw/exiftool/CanonRaw.crw", "raf/exiftool/FujiFilm.raf", "x3f/exiftool/Sigma.x3f",
                             "tiff/misc/metadata-extractor-images/BigTIFF.tif"};
    for (const char* sample : samples) {
        QAN_REQUIRE_SAMPLE(file, sample);
        QanZTiffExif model;
        EXPECT_NE(model.ReadFile(file.c_str()), 0) << sample;
    }
}

// --- Structure rules ---------------------------------------------------------------------

TEST(QanZTiffExifRead, FirstIfdOffsetZeroGivesAnEmptyModel)
{
    TiffBuilder b(true);
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
    EXPECT_EQ(model.GetIFDCount(), 0);
    EXPECT_EQ(model.GetThumbnailSize(), 0);
    EXPECT_EQ(model.GetFileKind(), 100);
}

TEST(QanZTiffExifRead, IfdChainsThatLoopBackEndAtTheRepeat)
{
    struct Case {
        const char* name;
        int32_t ifds;
        int32_t loopTo; // index of the IFD the last one points back to
        uint32_t extra; // a next offset used instead when not 0
        int32_t expected;
    } cases[] = {
        {"self loop", 1, 0, 0, 1},
        {"A to B to A", 2, 0, 0, 2},
        {"A to B to C to B", 3, 1, 0, 3},
        {"JPEG data read as an offset", 2, -1, 0xFFD8FFDB, 2},
    };
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            TiffBuilder b(big);
            std::vector<uint32_t> at;
            for (int32_t i = 0; i < c.ifds; ++i)
                at.push_back(b.AddIFD({b.Short(274, {static_cast<uint32_t>(i + 1)})}));
            b.SetFirst(at[0]);
            for (int32_t i = 0; i + 1 < c.ifds; ++i)
                b.SetNext(at[i], at[i + 1]);
            b.SetNext(at.back(), c.extra ? c.extra : at[c.loopTo]);
            QanZTiffExif model;
            ASSERT_EQ(ReadBytes(model, b.Bytes()), 0) << c.name;
            EXPECT_EQ(model.GetIFDCount(), c.expected) << c.name;
        }
    }
}

TEST(QanZTiffExifRead, FileEndingBehindTheLastEntriesStillReads)
{
    TiffBuilder b(false);
    b.SetFirst(b.AddIFD({b.Short(274, {6})}));
    b.Bytes().resize(b.Bytes().size() - 4); // no next-IFD field
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
    EXPECT_EQ(model.GetIFDCount(), 1);
    EXPECT_EQ(TagInt(model, 0, 274), 6);
}

TEST(QanZTiffExifRead, EntriesAreKeptInIdOrderWithTheirFilePlaces)
{
    for (bool big : {false, true}) {
        TiffBuilder b(big);
        // Out of id order on file; the value of 271 lies out of line.
        const uint32_t ifd = b.AddIFD({b.Short(274, {8}), b.Ascii(271, "Maker"), b.Short(256, {640})});
        b.SetFirst(ifd);
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
        QanZTiffExifTag tag;
        ASSERT_EQ(model.GetTagAt(tag, 0, 0), 0);
        EXPECT_EQ(tag.tagId, 256);
        EXPECT_EQ(tag.entryIndex, 2);
        EXPECT_EQ(tag.valueOffset, TiffBuilder::EntryPosition(ifd, 2) + 8);
        ASSERT_EQ(model.GetTagAt(tag, 0, 2), 0);
        EXPECT_EQ(tag.tagId, 274);
        EXPECT_EQ(tag.entryIndex, 0);
        int32_t index = -1;
        ASSERT_EQ(model.GetTag(&tag, 0, 271, &index), 0);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(TagText(model.GetIFD(nullptr, 0), 271), "Maker");
        EXPECT_EQ(tag.valueOffset, ifd + 2 + 3 * 12 + 4u);
        EXPECT_EQ(model.GetIFD(nullptr, 0)->storedEntryCount, 3);
        EXPECT_EQ(model.GetIFD(nullptr, 0)->offset, static_cast<int32_t>(ifd));
    }
}

TEST(QanZTiffExifRead, BadEntries)
{
    struct Case {
        const char* name;
        uint16_t type;
        uint32_t count;
        int16_t result; // of Read
        int32_t tags;   // tags kept in IFD 0
    } cases[] = {
        {"type 14 fails the IFD and the read", 14, 1, -1, -1},
        {"type 0 with count 1 is left out", 0, 1, 0, 1},
        {"type 0 with count 0 is kept without value", 0, 0, 0, 2},
        {"a value beyond 32 bits is left out", 4, 0x40000001u, 0, 1},
        {"a value past the end of the file fails the read", 4, 1000, -1, -1},
    };
    for (const Case& c : cases) {
        TiffBuilder b(true);
        b.SetFirst(b.AddIFD({b.Short(274, {1}), b.Raw(700, c.type, c.count, 100)}));
        QanZTiffExif model;
        EXPECT_EQ(ReadBytes(model, b.Bytes()) != 0 ? -1 : 0, c.result) << c.name;
        if (c.tags < 0) {
            EXPECT_EQ(model.GetIFDCount(), 0) << c.name << ": the failing IFD is removed";
        } else {
            EXPECT_EQ(model.GetTagCount(0), c.tags) << c.name;
        }
    }
}

TEST(QanZTiffExifRead, ExifTagsOfAMainIfdWithoutPointerAreGathered)
{
    TiffBuilder b(false);
    b.SetFirst(b.AddIFD({b.Short(274, {1}), b.Rational(33434, {{1, 60}}), b.Rational(33437, {{28, 10}})}));
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
    ASSERT_EQ(model.GetExifIFDCount(), 1);
    EXPECT_FALSE(model.m_bHasExifIFD);
    EXPECT_EQ(model.GetExifTagCount(0), 2);
    EXPECT_EQ(model.GetTagCount(0), 3) << "the tags stay in IFD 0";
    QanZTiffExifTag tag;
    ASSERT_EQ(model.GetExifTag(&tag, 0, 33437, nullptr), 0);
    EXPECT_EQ(tag.entryIndex, -1);
}

TEST(QanZTiffExifRead, ExifPointerOfTypeShortGivesNoExifIfd)
{
    TiffBuilder b(true);
    const uint32_t exif = b.AddIFD({b.Rational(33434, {{1, 60}})});
    b.SetFirst(b.AddIFD({b.Short(34665, {exif}), b.Rational(33437, {{28, 10}})}));
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
    EXPECT_EQ(model.GetExifIFDCount(), 0);
}

TEST(QanZTiffExifRead, LinkedIfdsAndTheirSwitches)
{
    TiffBuilder b(false);
    const uint32_t interop = b.AddIFD({b.Ascii(1, "R98")});
    const uint32_t exif = b.AddIFD({b.Rational(33434, {{1, 60}}), b.Long(40965, {interop})});
    const uint32_t gps = b.AddIFD({b.Bytes(0, 1, {2, 3, 0, 0})});
    const uint32_t sub0 = b.AddIFD({b.Long(256, {100})});
    const uint32_t sub1 = b.AddIFD({b.Long(256, {50})});
    b.SetFirst(b.AddIFD({b.Long(330, {sub0, sub1}), b.Long(34665, {exif}), b.Long(34853, {gps})}));
    for (bool readLinked : {true, false}) {
        QanZTiffExif model;
        model.m_bReadInteropIFDs = readLinked;
        model.m_bReadSubIFDs = readLinked;
        ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
        EXPECT_EQ(model.GetExifIFDCount(), 1);
        EXPECT_TRUE(model.m_bHasExifIFD);
        EXPECT_EQ(model.GetGPSIFDCount(), 1);
        EXPECT_EQ(model.GetInteropIFDCount(), readLinked ? 1 : 0);
        EXPECT_EQ(model.GetSubIFDCount(), readLinked ? 2 : 0);
        if (readLinked) {
            int32_t width = 0;
            QanZTiffExifTag tag;
            ASSERT_EQ(model.GetSubIFDTag(&tag, 1, 256, nullptr), 0);
            tag.GetValueAsInt(&width, 0);
            EXPECT_EQ(width, 50);
            EXPECT_EQ(TagText(model.GetInteropIFD(nullptr, 0), 1), "R98");
        }
    }
}

TEST(QanZTiffExifRead, UnreadableGpsIfdIsLeftOutForEveryMaker)
{
    for (const char* make : {"Canon", "Nikon"}) {
        TiffBuilder b(true);
        b.SetFirst(b.AddIFD({b.Ascii(271, make), b.Long(34853, {0x7FFFFFF0u})}));
        QanZTiffExif model;
        EXPECT_EQ(ReadBytes(model, b.Bytes()), QanZTiffExif::kReadIncomplete) << make;
        EXPECT_EQ(model.GetGPSIFDCount(), 0) << make;
        EXPECT_EQ(TagText(model.GetIFD(nullptr, 0), 271), make);
    }
}

TEST(QanZTiffExifRead, IptcOfTypeLongKeepsItsBytesInFileOrder)
{
    // One dataset: 1C 02 78 00 03 'a' 'b' 'c', padded to three words.
    const std::vector<uint8_t> stream = {0x1C, 0x02, 0x78, 0x00, 0x03, 'a', 'b', 'c', 0, 0, 0, 0};
    for (bool big : {false, true}) {
        TiffBuilder b(big);
        b.SetFirst(b.AddIFD({TiffBuilder::Entry{33723, 4, 3, stream, false}}));
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
        EXPECT_TRUE(model.IsIptcAsLong());
        QanZIptcRecord* record = model.GetIptc();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->GetCount(), 1);
        EXPECT_EQ(record->GetAt(0)->dataset, 120);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->GetAt(0)->data), 3), "abc");
        delete record;
    }
}

TEST(QanZTiffExifRead, ThumbnailIsReadOnlyWhenEnabled)
{
    // The thumbnail switch decides whether IFD 1's image is read.
    TiffBuilder b(false);
    const uint32_t thumbnail = b.AddData({0xFF, 0xD8, 0xFF, 0xD9});
    const uint32_t ifd1 = b.AddIFD({b.Short(259, {6}), b.Long(513, {thumbnail}), b.Long(514, {4})});
    b.SetFirst(b.AddIFD({b.Short(274, {1})}, ifd1));
    for (bool enabled : {false, true}) {
        QanZTiffExif model;
        model.SetThumbnailEnabled(enabled);
        ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
        EXPECT_EQ(model.GetThumbnailSize(), enabled ? 4 : 0);
        EXPECT_EQ(model.HasJpegThumbnail(), enabled);
    }
}

TEST(QanZTiffExifRead, UncompressedThumbnailRowsComeFromTheirStrips)
{
    // 2 × 3 pixels, two rows per strip, the strips stored in reverse order.
    TiffBuilder b(true);
    const std::vector<uint8_t> rows01 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> row2 = {13, 14, 15, 16, 17, 18};
    const uint32_t second = b.AddData(row2);
    const uint32_t first = b.AddData(rows01);
    const uint32_t ifd1 = b.AddIFD({b.Long(256, {2}), b.Long(257, {3}), b.Short(258, {8, 8, 8}), b.Short(259, {1}),
                                    b.Long(273, {first, second}), b.Short(277, {3}), b.Long(278, {2})});
    b.SetFirst(b.AddIFD({b.Short(274, {1})}, ifd1));
    QanZTiffExif model;
    model.SetThumbnailEnabled(true);
    ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
    QanZBufferINT8U rgb;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(model.GetTiffThumbnail(rgb, &width, &height), 0);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);
    ASSERT_EQ(rgb.GetValidCount(), 18);
    for (int32_t i = 0; i < 18; ++i)
        EXPECT_EQ(rgb.GetData()[i], i + 1);

    // A strip list shorter than the rows need fails the read instead of reading
    // beside it.
    TiffBuilder shortList(true);
    const uint32_t data = shortList.AddData(rows01);
    const uint32_t badIfd1 = shortList.AddIFD({shortList.Long(256, {2}), shortList.Long(257, {3}),
                                               shortList.Short(258, {8, 8, 8}), shortList.Short(259, {1}),
                                               shortList.Long(273, {data}), shortList.Short(277, {3}),
                                               shortList.Long(278, {2})});
    shortList.SetFirst(shortList.AddIFD({shortList.Short(274, {1})}, badIfd1));
    QanZTiffExif broken;
    broken.SetThumbnailEnabled(true);
    EXPECT_NE(ReadBytes(broken, shortList.Bytes()), 0);
    EXPECT_EQ(broken.GetThumbnailSize(), 0);
}

// --- JPEG segments ---------------------------------------------------------------------

TEST(QanZTiffExifRead, JpegTakesTheFirstExifSegmentAndTheLastXmpPacket)
{
    TiffBuilder first(true);
    first.SetFirst(first.AddIFD({first.Short(274, {6})}));
    TiffBuilder second(false);
    second.SetFirst(second.AddIFD({second.Short(274, {3})}));
    auto xmp = [](const std::string& packet) {
        std::vector<uint8_t> payload;
        const std::string signature = "http://ns.adobe.com/xap/1.0/";
        payload.insert(payload.end(), signature.begin(), signature.end());
        payload.push_back(0);
        payload.insert(payload.end(), packet.begin(), packet.end());
        return TiffBuilder::Segment(0xE1, payload);
    };
    const std::vector<uint8_t> jpeg = TiffBuilder::Jpeg({TiffBuilder::ExifSegment(first.Bytes()), xmp("<one/>"),
                                                         TiffBuilder::ExifSegment(second.Bytes()), xmp("<two/>")},
                                                        640, 480);
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, jpeg), 0);
    EXPECT_FALSE(model.IsTiff());
    EXPECT_TRUE(model.IsBigEndian());
    EXPECT_EQ(TagInt(model, 0, 274), 6);
    EXPECT_EQ(model.m_nExifSegmentStart, 2);
    EXPECT_EQ(model.m_nExifSegmentLength, static_cast<int32_t>(first.Bytes().size()) + 10);
    ASSERT_TRUE(model.HasXmpSegment());
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(model.m_XmpSegment.GetData()), model.m_XmpSegment.GetValidCount()),
        "<two/>");
    EXPECT_EQ(model.m_nJpegWidth, 640);
    EXPECT_EQ(model.m_nJpegHeight, 480);
}

TEST(QanZTiffExifRead, JpegWithoutExifReadsWithItsFrameSize)
{
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, TiffBuilder::Jpeg({}, 33, 17)), 0);
    EXPECT_FALSE(model.IsTiff());
    EXPECT_EQ(model.GetFileKind(), 101);
    EXPECT_EQ(model.GetIFDCount(), 0);
    EXPECT_EQ(model.m_nJpegWidth, 33);
    EXPECT_EQ(model.m_nJpegHeight, 17);
    EXPECT_EQ(model.m_nExifSegmentStart, -1);
}

TEST(QanZTiffExifRead, IccChunksAreJoinedByTheirNumbers)
{
    auto chunk = [](uint8_t number, uint8_t count, const std::string& data) {
        std::vector<uint8_t> payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, number, count};
        payload.insert(payload.end(), data.begin(), data.end());
        return TiffBuilder::Segment(0xE2, payload);
    };
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> segments;
        const char* profile; // null: no profile
    } cases[] = {
        {"in file order", {chunk(1, 2, "first"), chunk(2, 2, "second")}, "firstsecond"},
        {"out of file order", {chunk(2, 2, "second"), chunk(1, 2, "first")}, "firstsecond"},
        {"a chunk missing", {chunk(1, 3, "first"), chunk(3, 3, "third")}, nullptr},
        {"a chunk twice, another missing", {chunk(1, 2, "first"), chunk(1, 2, "again")}, nullptr},
        {"a chunk repeated", {chunk(1, 2, "first"), chunk(2, 2, "second"), chunk(2, 2, "second")}, "firstsecond"},
        {"the first copy is kept", {chunk(1, 2, "first"), chunk(1, 2, "again"), chunk(2, 2, "second")},
         "firstsecond"},
        {"chunk number 0", {chunk(0, 1, "zero")}, nullptr},
        {"a number beyond the count", {chunk(1, 2, "first"), chunk(5, 2, "fifth")}, nullptr},
        {"counts that disagree", {chunk(1, 2, "first"), chunk(2, 3, "second")}, nullptr},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, TiffBuilder::Jpeg(c.segments)), 0) << c.name;
        if (!c.profile) {
            EXPECT_EQ(model.GetBuffer(), nullptr) << c.name;
            continue;
        }
        ASSERT_NE(model.GetBuffer(), nullptr) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(model.GetBuffer()->GetData()),
                              model.GetBuffer()->GetValidCount()),
                  c.profile)
            << c.name;
    }
}

TEST(QanZTiffExifRead, PrivateChunksArePlacedOnlyInsideTheirBlock)
{
    auto chunk = [](uint8_t number, uint8_t total, size_t size, uint8_t fill) {
        std::vector<uint8_t> payload = {'Q', 'A', 'N', 'R', 'A', 'W', 'C', 'A', 'M', 'Y', 'Y', 0, number, total};
        payload.insert(payload.end(), size, fill);
        return TiffBuilder::Segment(0xE2, payload);
    };
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> segments;
        int32_t blockSize;
        int32_t at;    // a byte that must hold fill
        uint8_t fill;
    } cases[] = {
        {"chunk 1 then chunk 2", {chunk(1, 2, 60, 1), chunk(2, 2, 100, 2)}, 2 * 65536, 65465 + 52, 2},
        {"chunk 2 before chunk 1 is dropped", {chunk(2, 2, 100, 2), chunk(1, 2, 60, 1)}, 2 * 65536, 65465 + 52, 0},
        {"chunk beyond the count is dropped", {chunk(1, 1, 60, 1), chunk(3, 1, 100, 3)}, 65536, 59, 1},
        {"chunk number 0 is dropped", {chunk(1, 1, 60, 1), chunk(0, 1, 100, 3)}, 65536, 60, 0},
        {"chunk 1 with count 0 makes no block", {chunk(1, 0, 60, 1)}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, TiffBuilder::Jpeg(c.segments)), 0) << c.name;
        QanZBufferINT8U block;
        if (c.blockSize == 0) {
            EXPECT_NE(model.GetCamYYSegment(&block), 0) << c.name;
            continue;
        }
        ASSERT_EQ(model.GetCamYYSegment(&block), 0) << c.name;
        ASSERT_EQ(block.GetValidCount(), c.blockSize) << c.name;
        EXPECT_EQ(block.GetData()[c.at], c.fill) << c.name;
    }
}

TEST(QanZTiffExifRead, App3AndApp7SegmentsReachTheHooks)
{
    class Hooked : public QanZTiffExif {
    public:
        int16_t ReadApp3Segment(QanZStorage* storage, const uint8_t* header) override
        {
            uint8_t b = 0;
            storage->ReadBytes(&b, 1);
            seen.push_back({header[1], b});
            return -1; // not a failure of Read
        }
        int16_t ReadApp7Segment(QanZStorage* storage, const uint8_t* header) override
        {
            return ReadApp3Segment(storage, header);
        }
        std::vector<std::pair<uint8_t, uint8_t>> seen;
    };
    Hooked model;
    ASSERT_EQ(
        ReadBytes(model, TiffBuilder::Jpeg({TiffBuilder::Segment(0xE7, {7, 7, 7}), TiffBuilder::Segment(0xE3, {3})})),
        0);
    ASSERT_EQ(model.seen.size(), 2u);
    EXPECT_EQ(model.seen[0], std::make_pair(uint8_t(0xE7), uint8_t(7)));
    EXPECT_EQ(model.seen[1], std::make_pair(uint8_t(0xE3), uint8_t(3)));
    EXPECT_EQ(model.m_nJpegWidth, 8) << "the segments were skipped whatever the hook read";
}

TEST(QanZTiffExifRead, PrepareIfdReadSeesEachIfdWithItsListKind)
{
    class Hooked : public QanZTiffExif {
    public:
        int16_t PrepareIFDRead(QanZTiffExifIFD* ifd, int32_t index, int32_t listKind) override
        {
            calls.push_back({index, listKind});
            // A maker class keeps a large value out of memory this way.
            ifd->skipValueIds.AddTail(271);
            return 0;
        }
        std::vector<std::pair<int32_t, int32_t>> calls;
    };
    TiffBuilder b(true);
    const uint32_t exif = b.AddIFD({b.Rational(33434, {{1, 60}})});
    const uint32_t ifd1 = b.AddIFD({b.Short(259, {6})});
    b.SetFirst(b.AddIFD({b.Ascii(271, "LongMakerName"), b.Long(34665, {exif})}, ifd1));
    Hooked model;
    ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {1, 0}, {0, 1}};
    EXPECT_EQ(model.calls, expected);
    QanZTiffExifTag make;
    ASSERT_EQ(model.GetTag(&make, 0, 271, nullptr), 0);
    EXPECT_FALSE(make.HasData());
}

TEST(QanZTiffExifRead, MalformedJpegSegmentsFail)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no marker byte after SOI", {0xFF, 0xD8, 0x00, 0xE1}},
        {"marker 0xFF", {0xFF, 0xD8, 0xFF, 0xFF, 0x00, 0x04}},
        {"length below 2", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01}},
        {"frame header too short", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x05, 8, 0, 8}},
        {"ends inside a segment", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x40, 'E', 'x'}},
        {"no scan before the end", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x03, 'x'}},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        EXPECT_NE(ReadBytes(model, c.bytes), 0) << c.name;
    }
}

TEST(QanZTiffExifRead, EveryTruncationOfAFileFailsOrReadsCleanly)
{
    // Each prefix of real structures: the reader must give a code, never read
    // beyond the bytes it has (AddressSanitizer watches).
    std::vector<std::vector<uint8_t>> files = {
        testsupport::ReadWholeFile(testsupport::FixturePath("metadata/exif-ii.jpg")),
        testsupport::ReadWholeFile(testsupport::FixturePath("metadata/rgb-mm.tif")),
    };
    for (const std::vector<uint8_t>& whole : files) {
        ASSERT_FALSE(whole.empty());
        int32_t failures = 0;
        for (size_t n = 0; n < whole.size(); ++n) {
            std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            QanZTiffExif model;
            model.SetThumbnailEnabled(true);
            if (ReadBytes(model, prefix) != 0)
                ++failures;
        }
        EXPECT_GT(failures, static_cast<int32_t>(whole.size()) / 2);
        QanZTiffExif model;
        EXPECT_EQ(ReadBytes(model, whole), 0);
    }
}

TEST(QanZTiffExifRead, ReadTiffStructureReadsTheChainAndExifOnly)
{
    TiffBuilder b(false);
    const uint32_t gps = b.AddIFD({b.Bytes(0, 1, {2, 3, 0, 0})});
    const uint32_t exif = b.AddIFD({b.Rational(33434, {{1, 60}})});
    const uint32_t ifd1 = b.AddIFD({b.Short(259, {6})});
    b.SetFirst(b.AddIFD({b.Long(34665, {exif}), b.Long(34853, {gps})}, ifd1));
    // The structure lies 5 bytes into the storage; offsets count from there.
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    bytes.insert(bytes.end(), b.Bytes().begin(), b.Bytes().end());
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(storage.Seek(5, QanZStorage::kSeekBegin), 0);
    QanZTiffExif model;
    model.m_nTiffHeaderOffset = 5;
    ASSERT_EQ(model.ReadTiffStructure(&storage, 1, true), 0);
    EXPECT_FALSE(model.IsBigEndian());
    EXPECT_EQ(model.GetIFDCount(), 2);
    EXPECT_EQ(model.GetExifIFDCount(), 1);
    EXPECT_EQ(model.GetGPSIFDCount(), 0);

    // An unknown byte-order mark takes the default order, or fails.
    std::vector<uint8_t> unmarked = b.Bytes();
    unmarked[0] = unmarked[1] = 'X';
    for (int32_t order : {0, 2}) {
        QanZStorageMemBrowse s(unmarked.data(), static_cast<uint32_t>(unmarked.size()));
        QanZTiffExif m;
        EXPECT_EQ(m.ReadTiffStructure(&s, order, false) == 0, order == 0);
    }
}

TEST(QanZTiffExifRead, MakerNoteObjectComesFromTheRegisteredMatching)
{
    static int32_t calls = 0;
    QanZTiffExif::SetMakerNoteFactory(
        [](QanZTiffExif& source, QanZStorage*, QanZObjContainer<QanZTiffExif>& out) -> int16_t {
            ++calls;
            QanZTiffExifTag make;
            if (source.GetTag(&make, 0, 271, nullptr) != 0)
                return -1;
            out.Set(new QanZTiffExif, sizeof(QanZTiffExif));
            return 0;
        });
    TiffBuilder b(true);
    b.SetFirst(b.AddIFD({b.Ascii(271, "Known")}));
    for (bool pass : {true, false}) {
        QanZTiffExif model;
        model.SetMakerNotePass(pass);
        ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
        EXPECT_EQ(model.GetMakerNoteObject()->Get() != nullptr, pass);
    }
    EXPECT_EQ(calls, 1);
    QanZTiffExif::SetMakerNoteFactory(nullptr);
}

TEST(QanZTiffExifRead, StructuresPointingManyTimesAtTheSameBytesFail)
{
    // Thousands of sub-IFD pointers to one large IFD: the entries read would
    // outgrow the file many times over.
    {
        TiffBuilder b(true);
        std::vector<TiffBuilder::Entry> many;
        for (uint32_t i = 0; i < 500; ++i)
            many.push_back(b.Short(static_cast<uint16_t>(1000 + i), {1}));
        const uint32_t shared = b.AddIFD(many);
        b.SetFirst(b.AddIFD({b.Long(330, std::vector<uint32_t>(2000, shared))}));
        QanZTiffExif model;
        // IFD 0 is kept; the sub-IFDs beyond what the file can hold are left out.
        EXPECT_EQ(ReadBytes(model, b.Bytes()), QanZTiffExif::kReadIncomplete);
        EXPECT_EQ(model.GetIFDCount(), 1);
        EXPECT_LE(model.GetSubIFDCount(), static_cast<int32_t>(b.Size() / (500 * 12)));
    }
    // One IFD whose entries all name the same large value.
    {
        TiffBuilder b(false);
        const uint32_t blob = b.AddData(std::vector<uint8_t>(4000, 0x5A));
        std::vector<TiffBuilder::Entry> entries;
        for (uint32_t i = 0; i < 50; ++i)
            entries.push_back(b.Raw(static_cast<uint16_t>(2000 + i), 1, 4000, blob));
        b.SetFirst(b.AddIFD(entries));
        QanZTiffExif model;
        EXPECT_EQ(ReadBytes(model, b.Bytes()), -1);
    }
    // Two pointers to the same small Exif IFD stay within the file's size.
    {
        TiffBuilder b(true);
        const uint32_t exif = b.AddIFD({b.Rational(33434, {{1, 60}})});
        const uint32_t ifd1 = b.AddIFD({b.Long(34665, {exif})});
        b.SetFirst(b.AddIFD({b.Long(34665, {exif})}, ifd1));
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
        EXPECT_EQ(model.GetExifIFDCount(), 2);
    }
}

// The IPTC record of a JPEG comes from resource 1028 of its APP13 segment.
TEST(QanZTiffExifRead, SampleIptcComesFromTheApp13Segment)
{
    QAN_REQUIRE_SAMPLE(file, "jpeg/orientation/exif-samples/landscape_1.jpg");
    QanZTiffExif model;
    ASSERT_EQ(model.ReadFile(file.c_str()), 0);
    QanZIptcRecord* record = model.GetIptc();
    ASSERT_NE(record, nullptr);
    // exiftool: 1:90 coded character set (UTF-8 escape) and 2:00 record version 2.
    std::map<int32_t, std::vector<uint8_t>> sets;
    for (int32_t i = 0; i < record->GetCount(); ++i) {
        const auto* d = record->GetAt(i);
        sets[d->record * 256 + d->dataset] = std::vector<uint8_t>(d->data, d->data + d->size);
    }
    delete record;
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1 * 256 + 90], (std::vector<uint8_t>{0x1B, 0x25, 0x47}));
    EXPECT_EQ(sets[2 * 256 + 0], (std::vector<uint8_t>{0x00, 0x02}));
    EXPECT_EQ(Exiftool(file, "IPTC:ApplicationRecordVersion"), "2");
}

// Segments that are not Photoshop resources, or resources that do not parse, add
// no record and do not fail the read.
TEST(QanZTiffExifRead, App13WithoutParsableResourcesAddsNothing)
{
    const std::vector<uint8_t> iptc = {0x1C, 0x02, 0x78, 0x00, 0x03, 'a', 'b', 'c'};
    std::vector<uint8_t> good = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                                 '8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 8};
    good.insert(good.end(), iptc.begin(), iptc.end());
    std::vector<uint8_t> wrongSignature = good;
    wrongSignature[0] = 'p';
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3); // size runs past the data
    std::vector<uint8_t> notIptc = good;
    notIptc[19] = 0x05; // resource 1029
    const std::vector<uint8_t> jpegTail = {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
    for (const auto& [payload, expectRecord] : std::vector<std::pair<std::vector<uint8_t>, bool>>{
             {good, true}, {wrongSignature, false}, {truncated, false}, {notIptc, false}}) {
        std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xED, static_cast<uint8_t>((payload.size() + 2) >> 8),
                                     static_cast<uint8_t>(payload.size() + 2)};
        jpeg.insert(jpeg.end(), payload.begin(), payload.end());
        jpeg.insert(jpeg.end(), jpegTail.begin(), jpegTail.end());
        QanZTiffExif model;
        ASSERT_EQ(ReadBytes(model, jpeg), 0);
        QanZIptcRecord* record = model.GetIptc();
        EXPECT_EQ(record != nullptr, expectRecord);
        if (record) {
            ASSERT_EQ(record->GetCount(), 1);
            EXPECT_EQ(record->GetAt(0)->dataset, 120);
        }
        delete record;
    }
}

// --- A reused model, damaged parts, large IFDs, BigTIFF ---------------------------------------

namespace {

// A little-endian TIFF with IFD 0 (Make) and an Exif IFD, and IFD 0's next
// pointer set to ifd1 (0: none).
std::vector<uint8_t> TiffWithExif(TiffBuilder& b, const std::vector<TiffBuilder::Entry>& ifd1Entries,
                                  uint32_t ifd1Pointer = 0)
{
    const uint32_t exif = b.AddIFD({b.Rational(33434, {{1, 60}}), b.Ascii(36867, "2024:01:02 03:04:05")});
    uint32_t ifd1 = ifd1Pointer;
    if (!ifd1Entries.empty())
        ifd1 = b.AddIFD(ifd1Entries);
    b.SetFirst(b.AddIFD({b.Ascii(271, "Maker"), b.Long(34665, {exif})}, ifd1));
    return b.Bytes();
}

} // namespace

TEST(QanZTiffExifRead, AReusedModelKeepsNothingOfTheFileBefore)
{
    QAN_REQUIRE_SAMPLE(camera, "jpeg/camera/exif-samples/DSCN0010.jpg");
    QanZTiffExif model;
    model.SetThumbnailEnabled(true);
    ASSERT_EQ(model.ReadFile(camera.c_str()), 0);
    ASSERT_GT(model.GetIFDCount(), 0);
    ASSERT_EQ(model.GetGPSIFDCount(), 1);
    ASSERT_TRUE(model.HasXmpSegment());
    ASSERT_TRUE(model.HasThumbnail());
    model.SetMakerDataKind(243);

    // A JPEG without any metadata reads cleanly into the same model.
    ASSERT_EQ(ReadBytes(model, TiffBuilder::Jpeg({}, 33, 17)), 0);
    QanZString make;
    EXPECT_EQ(model.GetMake(make, 0), -1);
    EXPECT_EQ(model.GetIFDCount(), 0);
    EXPECT_EQ(model.GetExifIFDCount(), 0);
    EXPECT_EQ(model.GetGPSIFDCount(), 0);
    EXPECT_FALSE(model.HasXmpSegment());
    EXPECT_FALSE(model.HasThumbnail());
    EXPECT_EQ(model.GetBuffer(), nullptr);
    EXPECT_EQ(model.GetIptc(), nullptr);
    EXPECT_TRUE(model.GetDateTimeOriginal().IsEmpty());
    EXPECT_EQ(model.GetMakerDataKind(), -1);
    EXPECT_EQ(model.m_nJpegWidth, 33);
    // A JPEG read after a TIFF is a JPEG file.
    TiffBuilder b(false);
    QanZTiffExif kinds;
    ASSERT_EQ(ReadBytes(kinds, TiffWithExif(b, {})), 0);
    EXPECT_EQ(kinds.GetFileKind(), 100);
    ASSERT_EQ(ReadBytes(kinds, TiffBuilder::Jpeg({})), 0);
    EXPECT_EQ(kinds.GetFileKind(), 101);
    EXPECT_TRUE(kinds.GetThumbnailSize() == 0 && !kinds.m_bHasExifIFD);
}

TEST(QanZTiffExifRead, DamagedPartsAreLeftOutAndTheRestKept)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t ifds; // main IFDs kept
    };
    std::vector<Case> cases;
    {
        // IFD 1 lies behind the end of a truncated file.
        TiffBuilder b(false);
        std::vector<uint8_t> bytes = TiffWithExif(b, {}, 0x10000);
        cases.push_back({"IFD 1 past the end", bytes, 1});
    }
    {
        // IFD 1's thumbnail starts behind the end.
        TiffBuilder b(false);
        cases.push_back({"a bad JPEGInterchangeFormat",
                         TiffWithExif(b, {b.Short(259, {6}), b.Long(513, {0x7FFFFF00u}), b.Long(514, {100})}), 2});
    }
    {
        // An entry of IFD 1 whose count names far more bytes than the file has.
        TiffBuilder b(false);
        cases.push_back({"an absurd count in IFD 1", TiffWithExif(b, {b.Raw(270, 2, 0x40000000u, 8)}), 1});
    }
    {
        // A JPEG cut inside the segment behind its Exif segment.
        TiffBuilder b(false);
        std::vector<uint8_t> tiff = TiffWithExif(b, {});
        std::vector<uint8_t> jpeg = {0xFF, 0xD8};
        const std::vector<uint8_t> exif = TiffBuilder::ExifSegment(tiff);
        jpeg.insert(jpeg.end(), exif.begin(), exif.end());
        jpeg.insert(jpeg.end(), {0xFF, 0xE2, 0x10, 0x00, 'x'});
        cases.push_back({"a JPEG cut behind its Exif segment", jpeg, 1});
    }
    for (const Case& c : cases) {
        QanZTiffExif model;
        model.SetThumbnailEnabled(true);
        EXPECT_EQ(ReadBytes(model, c.bytes), QanZTiffExif::kReadIncomplete) << c.name;
        EXPECT_EQ(model.GetIFDCount(), c.ifds) << c.name;
        EXPECT_EQ(TagText(model.GetIFD(nullptr, 0), 271), "Maker") << c.name;
        EXPECT_STREQ(model.GetDateTimeOriginal().GetText(), "2024:01:02 03:04:05") << c.name;
        EXPECT_FALSE(model.HasThumbnail()) << c.name;
    }

    // Nothing usable: a failure, not a model.
    QanZTiffExif model;
    TiffBuilder b(false);
    b.SetFirst(0x10000);
    EXPECT_LT(ReadBytes(model, b.Bytes()), 0);
    EXPECT_LT(ReadBytes(model, {0xFF, 0xD8, 0x00, 0x01}), 0);
    const std::vector<uint8_t> cutJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40, 'J'};
    EXPECT_LT(ReadBytes(model, cutJpeg), 0);
}

TEST(QanZTiffExifRead, EntriesInAnyOrderLandInIdOrder)
{
    // Equal ids keep their file order; every tag keeps its entry's index.
    TiffBuilder b(true);
    b.SetFirst(b.AddIFD({b.Short(300, {1}), b.Short(256, {2}), b.Short(300, {3}), b.Short(258, {4}),
                         b.Short(256, {5})}));
    QanZTiffExif model;
    ASSERT_EQ(ReadBytes(model, b.Bytes()), 0);
    const uint16_t ids[] = {256, 256, 258, 300, 300};
    const int32_t values[] = {2, 5, 4, 1, 3};
    const int32_t entries[] = {1, 4, 3, 0, 2};
    ASSERT_EQ(model.GetTagCount(0), 5);
    for (int32_t i = 0; i < 5; ++i) {
        QanZTiffExifTag tag;
        ASSERT_EQ(model.GetTagAt(tag, 0, i), 0);
        EXPECT_EQ(tag.tagId, ids[i]) << i;
        int32_t v = 0;
        tag.GetValueAsInt(&v, 0);
        EXPECT_EQ(v, values[i]) << i;
        EXPECT_EQ(tag.entryIndex, entries[i]) << i;
    }
}

TEST(QanZTiffExifRead, BigTiffIsAnUnsupportedFormat)
{
    QAN_REQUIRE_SAMPLE(file, "tiff/misc/metadata-extractor-images/BigTIFF.tif");
    QanZTiffExif model;
    EXPECT_EQ(model.ReadFile(file.c_str()), QanZTiffExif::kErrUnsupportedFormat);
    const std::vector<uint8_t> bigTiff = {'M', 'M', 0, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
    EXPECT_EQ(ReadBytes(model, bigTiff), QanZTiffExif::kErrUnsupportedFormat);
    QanZStorageMemBrowse storage(bigTiff.data(), static_cast<uint32_t>(bigTiff.size()));
    EXPECT_EQ(model.ReadTiffStructure(&storage, -1, true), QanZTiffExif::kErrUnsupportedFormat);
}
