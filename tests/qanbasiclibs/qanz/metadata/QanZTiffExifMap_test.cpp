// The byte map: the region list's order, the walk's lines for gaps, embedded
// JPEG streams, overlaps and the JPEG marker walk on hand-built files, and on
// real TIFF and JPEG files every byte exiftool's HTML dump assigns to a block
// is claimed by the map.
#include "qanbasiclibs/qanz/metadata/QanZTiffExifMap.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ToolOracle.h"

namespace {

using testsupport::TiffBuilder;

const char* Collect(const char* text, void* user)
{
    static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    return text;
}

// The map's lines; with storage unless without is set.
std::vector<std::string> MapOf(QanZTiffExif& model, const std::vector<uint8_t>& bytes, bool withStorage = true)
{
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<std::string> lines;
    EXPECT_EQ(model.DumpJpegMap(&Collect, &lines, withStorage ? &storage : nullptr), 0);
    return lines;
}

std::vector<std::string> ReadAndMap(const std::vector<uint8_t>& bytes, bool withStorage = true)
{
    QanZTiffExif model;
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(model.Read(&storage), 0);
    return MapOf(model, bytes, withStorage);
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l;
    return all;
}

bool Has(const std::vector<std::string>& lines, const std::string& text)
{
    return Joined(lines).find(text) != std::string::npos;
}

// A big-endian TIFF with one IFD of two entries and a data area behind it.
std::vector<uint8_t> SmallTiff(const std::vector<uint8_t>& data)
{
    TiffBuilder b(true);
    const uint32_t ifd = b.AddIFD({b.Short(256, {1}), b.Ascii(271, "Maker")});
    b.SetFirst(ifd);
    b.AddData(data);
    return b.Bytes();
}

TEST(QanZMapAnalizeList, SortedByOffsetInArrivalOrder)
{
    QanZMapAnalizeList list;
    list.AddRegion(20, 4, QanZString("b\n"));
    list.AddRegion(10, 2, QanZString("a\n"));
    list.AddRegion(20, 8, QanZString("c\n"));
    list.AddRegion(30, 1, QanZString("d\n"));
    list.AddRegion(15, 1, QanZString("e\n"));
    std::string order;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        order += list.GetAt(i)->text.GetText()[0];
    EXPECT_EQ(order, "aebcd");
    EXPECT_EQ(list.RemoveRegion(20, 8), 0);
    EXPECT_EQ(list.RemoveRegion(20, 8), 1);
    EXPECT_EQ(list.RemoveRegion(20, -1), 0);
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(QanZTiffExifMap, TiffRegionsAndGapBytes)
{
    // 16 bytes that nothing claims behind the IFD.
    std::vector<uint8_t> data(16);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0xA0 + i);
    const std::vector<uint8_t> bytes = SmallTiff(data);
    const std::vector<std::string> lines = ReadAndMap(bytes);
    const std::string all = Joined(lines);
    EXPECT_NE(all.find("0x00000000 - 0x00000001 : TIFF Header : Endean = Big\n"), std::string::npos) << all;
    EXPECT_NE(all.find("0x00000002 - 0x00000003 : TIFF Header : MagicNo = 0x002a\n"), std::string::npos);
    EXPECT_NE(all.find("0x00000008 - 0x00000009 : IFD0 EntryNum(TagCount=2) OffsetOrg=0x00000000\n"),
              std::string::npos);
    EXPECT_NE(all.find("0x0000000a - 0x00000015 : IFD0 (  256)[0x00000012] ImageWidth:SHORT[1] =  0x0001(    1)\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("0x00000022 - 0x00000025 : NextIFDPointer\n"), std::string::npos);
    EXPECT_NE(all.find("0x00000026 - 0x0000002b : IFD0 Value (  271)[0x00000026] Make:ASCII[6] = \"Maker\"\n"),
              std::string::npos);
    EXPECT_NE(all.find("0x0000002c - 0x0000003b : UnReferenced Data (Bytes=16) a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab "
                       "ac ad ae af \n"),
              std::string::npos)
        << all;
    EXPECT_EQ(lines.back(), "EOF\n");
}

TEST(QanZTiffExifMap, JpegStreamsHiddenInAGap)
{
    const std::vector<uint8_t> whole = {0x00, 0xFF, 0xD8, 0x11, 0xFF, 0xFF, 0xD9, 0x22};
    std::string all = Joined(ReadAndMap(SmallTiff(whole)));
    // The stream's SOI at 0x2d, its EOI at 0x31.
    EXPECT_NE(all.find("\t\tSOI:0x0000002d EOI:0x00000031\n"), std::string::npos) << all;
    const std::vector<uint8_t> open = {0x00, 0xFF, 0xD8, 0x11, 0x22, 0x33, 0x44, 0x55};
    all = Joined(ReadAndMap(SmallTiff(open)));
    EXPECT_EQ(all.find("SOI:"), std::string::npos) << all;
}

TEST(QanZTiffExifMap, OverlapsAndNoStorage)
{
    const std::vector<uint8_t> bytes = SmallTiff({1, 2, 3, 4});
    QanZTiffExif model;
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(model.Read(&storage), 0);
    // A strip inside the IFD's entries overlaps them.
    QanZTiffExifTag tag;
    ASSERT_EQ(tag.SetLONG(273, 10u), 0);
    ASSERT_EQ(model.SetTag(tag, 0), 0);
    ASSERT_EQ(tag.SetLONG(279, 4u), 0);
    ASSERT_EQ(model.SetTag(tag, 0), 0);
    std::string all = Joined(MapOf(model, bytes));
    EXPECT_NE(all.find("OVERWRAP 0x0000000a - 0x0000000d : IFD0 Image Strip=1/1\n"), std::string::npos) << all;
    const std::vector<std::string> lines = MapOf(model, bytes, false);
    EXPECT_NE(lines.back(), "EOF\n");
    EXPECT_FALSE(Has(lines, "EOF"));
}

// A JPEG with an Exif segment, one more APP segment, a frame, a scan and EOI.
std::vector<uint8_t> SmallJpeg(const std::vector<uint8_t>& tail = {})
{
    TiffBuilder b(false);
    b.SetFirst(b.AddIFD({b.Short(274, {1})}));
    std::vector<uint8_t> jpeg =
        TiffBuilder::Jpeg({TiffBuilder::ExifSegment(b.Bytes()), TiffBuilder::Segment(0xE2, {'x', 'y'})});
    jpeg.insert(jpeg.end(), tail.begin(), tail.end());
    return jpeg;
}

TEST(QanZTiffExifMap, JpegMarkersBehindTheExifSegment)
{
    const std::vector<uint8_t> jpeg = SmallJpeg();
    const std::vector<std::string> lines = ReadAndMap(jpeg);
    const std::string all = Joined(lines);
    EXPECT_NE(all.find("0x00000000 - 0x00000001 : SOI ～ APP1\n"), std::string::npos) << all;
    EXPECT_NE(all.find("0x00000002 - 0x0000000b : APP1 Marker + Exif\\0\\0\n"), std::string::npos);
    // Exif segment: 2 + 2 + 6 + 26 bytes; then APP2 of 6 bytes, SOF0, SOS.
    EXPECT_NE(all.find("0x00000026 - 0x00000029 : JPEG Marker (0xff 0xe2) Bytes=6\n"), std::string::npos) << all;
    EXPECT_NE(all.find("0x0000002c - 0x0000002f : JPEG Marker (0xff 0xc0) Bytes=13\n"), std::string::npos);
    EXPECT_NE(all.find("0x00000039 - 0x0000003c : JPEG Marker (0xff 0xda) Bytes=10\n"), std::string::npos);
    EXPECT_NE(all.find("0x00000044 - 0x00000045 : EOI\n"), std::string::npos) << all;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "0x00000044 - 0x00000045 : EOI\n");
    EXPECT_EQ(lines.back(), "EOF\n");

    const std::vector<std::string> trailing = ReadAndMap(SmallJpeg({0x12, 0x34}));
    EXPECT_EQ(trailing[trailing.size() - 2], "0x00000046 - 0x00000047 : UnReferenced Data (Bytes=2) ");
}

TEST(QanZTiffExifMap, JpegCutInsideASegment)
{
    std::vector<uint8_t> jpeg = SmallJpeg();
    // Cut in the middle of the frame header.
    jpeg.resize(0x2e + 1);
    QanZTiffExif model;
    // The reader stops at the cut; the map of what it read still walks the file.
    const std::vector<uint8_t> whole = SmallJpeg();
    QanZStorageMemBrowse storage(whole.data(), static_cast<uint32_t>(whole.size()));
    ASSERT_EQ(model.Read(&storage), 0);
    const std::string all = Joined(MapOf(model, jpeg));
    EXPECT_NE(all.find("Unexpected EOF\n"), std::string::npos) << all;
    EXPECT_NE(all.find("EOF\n"), std::string::npos);
}

// --- Real files against exiftool -----------------------------------------------------------

// The file offsets of the bytes exiftool's HTML dump shows inside a block of
// data (not its blocks of unused bytes).
std::set<int64_t> ExiftoolBlockBytes(const std::filesystem::path& file)
{
    const std::string html = testsupport::RunTool("exiftool -htmlDump " + testsupport::ShellQuote(file.string())).output;
    std::vector<std::string> pres;
    for (size_t at = html.find("<pre"); at != std::string::npos; at = html.find("<pre", at + 1)) {
        const size_t open = html.find('>', at);
        const size_t close = html.find("</pre>", open);
        if (open == std::string::npos || close == std::string::npos)
            break;
        pres.push_back(html.substr(open + 1, close - open - 1));
    }
    std::set<int64_t> shown;
    if (pres.size() < 2)
        return shown;
    std::vector<std::string> addresses;
    std::vector<std::string> rows;
    std::istringstream a(pres[0]);
    std::istringstream h(pres[1]);
    for (std::string line; std::getline(a, line);)
        addresses.push_back(line);
    for (std::string line; std::getline(h, line);)
        rows.push_back(line);
    int64_t origin = 0;
    bool first = true;
    bool inBlock = false;
    for (size_t i = 0; i < rows.size() && i < addresses.size(); ++i) {
        std::string address = addresses[i];
        address.erase(0, address.find_first_not_of(' '));
        if (address.empty() || address[0] == '.')
            continue;
        const int64_t start = std::stoll(address, nullptr, 16);
        if (first) {
            origin = start;
            first = false;
        }
        int64_t at = start - origin;
        const std::string& row = rows[i];
        for (size_t k = 0; k < row.size();) {
            if (row[k] == '<') {
                // Blocks of class U are the bytes exiftool finds unused (pad bytes).
                const size_t end = row.find('>', k);
                const std::string tag = row.substr(k, end - k);
                if (tag.compare(0, 2, "<a") == 0)
                    inBlock = tag.find("class=U") == std::string::npos && tag.find("class='U") == std::string::npos;
                else if (tag.compare(0, 3, "</a") == 0)
                    inBlock = false;
                k = end + 1;
            } else if (std::isxdigit(static_cast<unsigned char>(row[k])) && k + 1 < row.size() &&
                       std::isxdigit(static_cast<unsigned char>(row[k + 1]))) {
                if (inBlock)
                    shown.insert(at);
                ++at;
                k += 2;
            } else {
                ++k;
            }
        }
    }
    return shown;
}

// The bytes the map's lines claim: regions, marker segments and the
// entropy-coded data of a scan; never the gaps.
std::set<int64_t> MapClaims(const std::vector<std::string>& lines, int64_t fileSize)
{
    static const std::regex range(R"(^(?:OVERWRAP )?0x([0-9a-f]{8}) - 0x([0-9a-f]{8}) : (.*))");
    static const std::regex bytes(R"(Bytes=(\d+))");
    std::vector<std::pair<int64_t, int64_t>> ranges;
    int64_t scanFrom = -1;
    int64_t scanTo = -1;
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_search(line, m, range) || m[3].str().rfind("UnReferenced", 0) == 0)
            continue;
        const int64_t a = std::stoll(m[1].str(), nullptr, 16);
        int64_t e = std::stoll(m[2].str(), nullptr, 16);
        std::smatch b;
        const std::string text = m[3].str();
        if (text.rfind("JPEG Marker", 0) == 0 && std::regex_search(text, b, bytes))
            e = a + std::stoll(b[1].str()) - 1;
        if (text.rfind("JPEG Marker (0xff 0xda)", 0) == 0 && scanFrom < 0)
            scanFrom = e + 1;
        if (text.rfind("EOI", 0) == 0)
            scanTo = a - 1;
        ranges.emplace_back(a, e);
    }
    if (scanFrom >= 0 && scanTo >= scanFrom)
        ranges.emplace_back(scanFrom, scanTo);
    std::set<int64_t> claimed;
    for (const auto& [a, e] : ranges) {
        for (int64_t p = a; p <= e && p < fileSize; ++p)
            claimed.insert(p);
    }
    return claimed;
}

void ExpectMapAccountsForExiftool(const std::filesystem::path& file)
{
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(file);
    ASSERT_FALSE(bytes.empty()) << file;
    QanZTiffExif model;
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(model.Read(&storage), 0) << file;
    const std::vector<std::string> lines = MapOf(model, bytes);
    ASSERT_EQ(lines.back(), "EOF\n") << file;
    const std::set<int64_t> shown = ExiftoolBlockBytes(file);
    ASSERT_GT(shown.size(), 100u) << file;
    const std::set<int64_t> claimed = MapClaims(lines, static_cast<int64_t>(bytes.size()));
    std::vector<int64_t> missing;
    for (int64_t p : shown) {
        if (!claimed.count(p))
            missing.push_back(p);
    }
    EXPECT_TRUE(missing.empty()) << file << ": " << missing.size() << " bytes unclaimed, the first at 0x" << std::hex
                                 << missing.front() << "\n"
                                 << Joined(lines).substr(0, 20000);
}

TEST(QanZTiffExifMap, RealTiffAsExiftoolDumpsIt)
{
    QAN_REQUIRE_TOOL("exiftool");
    for (const char* sample : {"tiff/8bit/oiio-images-libtiffpic/strike.tif", "tiff/16bit/sharp/tifftag-photoshop.tiff"}) {
        QAN_REQUIRE_SAMPLE(file, sample);
        ExpectMapAccountsForExiftool(file);
    }
}

TEST(QanZTiffExifMap, RealJpegAsExiftoolDumpsIt)
{
    QAN_REQUIRE_TOOL("exiftool");
    // Files whose maker notes keep their data inside the MakerNote value: the
    // base model claims that value whole (a maker class maps its inside).
    for (const char* sample :
         {"jpeg/camera/metadata-extractor-images/Apple iPhone 4.jpg", "jpeg/camera/metadata-extractor-images/Canon IXUS.jpg",
          "jpeg/coding/twelvemonkeys/exif-jpeg-thumbnail-sony-dsc-p150-inverted-colors.jpg"}) {
        QAN_REQUIRE_SAMPLE(file, sample);
        ExpectMapAccountsForExiftool(file);
    }
}

} // namespace
