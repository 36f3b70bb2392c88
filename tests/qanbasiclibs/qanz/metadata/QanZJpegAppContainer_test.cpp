// The JPEG APP segment container: the limits and chunking rules of each kind of
// segment, the removal of one kind without touching another, and a JPEG built
// from a container whose every segment exiftool and exiv2 read back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/JpegSegments.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ToolOracle.h"

namespace {

using testsupport::ShellQuote;

std::vector<uint8_t> Payload(QanZJpegAppContainer& c, int32_t n, int32_t i)
{
    QanZBufferINT8U out;
    if (c.GetSegment(n, out, i) != 0)
        return {};
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetValidCount());
}

std::string Signature(QanZJpegAppContainer& c, int32_t n, int32_t i, size_t length)
{
    const std::vector<uint8_t> p = Payload(c, n, i);
    return std::string(p.begin(), p.begin() + static_cast<long>(std::min(length, p.size())));
}

QanZBufferINT8U Buffer(const std::vector<uint8_t>& bytes)
{
    QanZBufferINT8U b;
    if (!bytes.empty()) {
        b.Alloc(static_cast<int32_t>(bytes.size()), true);
        std::memcpy(b.GetData(), bytes.data(), bytes.size());
    }
    return b;
}

std::vector<uint8_t> Filled(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 31 + i / 251);
    return v;
}

// A small model with IFD0 and an Exif IFD.
std::unique_ptr<QanZTiffExif> SmallModel(bool big)
{
    auto model = std::make_unique<QanZTiffExif>();
    model->SetBigEndian(big);
    model->SetTiff(false);
    model->InsertIFD(QanZTiffExifIFD(), -1);
    model->InsertExifIFD(QanZTiffExifIFD(), -1);
    QanZTiffExifTag tag;
    tag.SetASCII(271, "Container Test");
    model->SetTag(tag, 0);
    tag.SetSHORT(274, 1);
    model->SetTag(tag, 0);
    tag.SetRATIONAL(33434, 1, 125);
    model->SetExifTag(tag, 0);
    return model;
}

std::vector<testsupport::AppSegment> Segments(QanZJpegAppContainer& c)
{
    std::vector<testsupport::AppSegment> all;
    for (int32_t n = 0; n < 16; ++n) {
        for (int32_t i = 0; i < c.GetSegmentCount(n); ++i)
            all.push_back({n, Payload(c, n, i)});
    }
    return all;
}

} // namespace

TEST(QanZJpegAppContainer, SegmentListOperations)
{
    QanZJpegAppContainer c;
    EXPECT_EQ(c.GetSegmentCount(16), -1);
    EXPECT_EQ(c.GetSegmentCount(-1), -1);
    const uint8_t a[3] = {1, 2, 3};
    ASSERT_EQ(c.AddSegment(1, a, 3, nullptr), 0);
    ASSERT_EQ(c.AddSegment(1, a, 2, nullptr), 0);
    EXPECT_EQ(c.GetSegmentCount(1), 2);
    QanZBufferINT8U out;
    EXPECT_EQ(c.GetSegment(1, out, 2), 1);
    EXPECT_EQ(c.GetSegment(1, out, -1), 1);
    EXPECT_EQ(c.GetSegment(16, out, 0), -1);
    EXPECT_EQ(Payload(c, 1, 1), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(c.AddSegment(16, a, 3, nullptr), -1);

    // Payload limit: 65531 bytes, header included; a refusal changes nothing.
    const QanZBufferINT8U header = Buffer({'E', 'x', 'i', 'f', 0, 0});
    const std::vector<uint8_t> big = Filled(65526);
    EXPECT_EQ(c.AddSegment(1, big.data(), 65526, &header), -1);
    EXPECT_EQ(c.GetSegmentCount(1), 2);
    ASSERT_EQ(c.AddSegment(1, big.data(), 65525, &header), 0);
    EXPECT_EQ(Payload(c, 1, 2).size(), 65531u);

    EXPECT_EQ(c.DeleteSegment(16, 0), -3);
    EXPECT_EQ(c.DeleteSegment(1, 5), -2);
    EXPECT_EQ(c.DeleteSegment(1, -2), -2);
    ASSERT_EQ(c.DeleteSegment(1, 0), 0);
    EXPECT_EQ(Payload(c, 1, 0), (std::vector<uint8_t>{1, 2}));
    ASSERT_EQ(c.DeleteSegment(1, -1), 0);
    EXPECT_EQ(c.GetSegmentCount(1), 0);
    ASSERT_EQ(c.AddSegment(3, a, 3, nullptr), 0);
    EXPECT_EQ(c.AddSegment(3, nullptr, 3, nullptr), 0);
    EXPECT_EQ(c.GetSegmentCount(3), 0) << "null data empties the marker";

    ASSERT_EQ(c.AddJfif(), 0);
    EXPECT_EQ(Payload(c, 0, 0),
              (std::vector<uint8_t>{0x4A, 0x46, 0x49, 0x46, 0, 1, 1, 1, 0, 0x60, 0, 0x60, 0, 0}));
}

TEST(QanZJpegAppContainer, ExifAndXmpShareApp1WithoutRemovingEachOther)
{
    QanZJpegAppContainer c;
    const std::vector<uint8_t> exif = Filled(65525);
    ASSERT_EQ(c.AddXmp(Buffer({'<', 'x', '/', '>'})), 0);
    ASSERT_EQ(c.AddExif(exif.data(), 65525), 0);
    ASSERT_EQ(c.GetSegmentCount(1), 2);
    EXPECT_EQ(Payload(c, 1, 0).size(), 29u + 4u);
    EXPECT_EQ(Signature(c, 1, 0, 29), std::string("http://ns.adobe.com/xap/1.0/\0", 29));
    EXPECT_EQ(Payload(c, 1, 1).size(), 65531u);
    EXPECT_EQ(Signature(c, 1, 1, 6), std::string("Exif\0\0", 6));

    ASSERT_EQ(c.AddXmp(QanZBufferINT8U()), 0);
    ASSERT_EQ(c.GetSegmentCount(1), 1) << "an empty packet removes the XMP segment only";
    EXPECT_EQ(Signature(c, 1, 0, 4), "Exif");
    ASSERT_EQ(c.AddXmp(Buffer({'<', 'y', '/', '>'})), 0);
    EXPECT_EQ(c.AddExif(exif.data(), 65526), -1);
    ASSERT_EQ(c.GetSegmentCount(1), 1) << "a refused Exif leaves no Exif, and the XMP";
    EXPECT_EQ(Signature(c, 1, 0, 4), "http");
    ASSERT_EQ(c.AddExif(exif.data(), 10), 0);
    ASSERT_EQ(c.AddExif(nullptr, 0), 0);
    ASSERT_EQ(c.GetSegmentCount(1), 1);
    EXPECT_EQ(Signature(c, 1, 0, 4), "http");
}

TEST(QanZJpegAppContainer, IccChunks)
{
    struct Case {
        size_t bytes;
        std::vector<size_t> chunks;
    } cases[] = {
        {1, {1}},
        {65517, {65517}},
        {65518, {65517, 1}},
        {3 * 65517 + 5, {65517, 65517, 65517, 5}},
    };
    for (const Case& c : cases) {
        QanZJpegAppContainer container;
        const std::vector<uint8_t> profile = Filled(c.bytes);
        ASSERT_EQ(container.AddIccProfile(profile.data(), static_cast<int32_t>(c.bytes)), 0);
        ASSERT_EQ(container.GetSegmentCount(2), static_cast<int32_t>(c.chunks.size()));
        std::vector<uint8_t> joined;
        for (size_t k = 0; k < c.chunks.size(); ++k) {
            const std::vector<uint8_t> p = Payload(container, 2, static_cast<int32_t>(k));
            ASSERT_EQ(p.size(), 14 + c.chunks[k]);
            EXPECT_EQ(std::string(p.begin(), p.begin() + 12), std::string("ICC_PROFILE\0", 12));
            EXPECT_EQ(p[12], k + 1);
            EXPECT_EQ(p[13], c.chunks.size());
            joined.insert(joined.end(), p.begin() + 14, p.end());
        }
        EXPECT_EQ(joined, profile);
    }

    // More than 255 chunks cannot be numbered; nothing is added.
    QanZJpegAppContainer container;
    ASSERT_EQ(container.AddJfif(), 0);
    const uint8_t mpf[4] = {'M', 'P', 'F', 0};
    ASSERT_EQ(container.AddSegment(2, mpf, 4, nullptr), 0);
    const std::vector<uint8_t> huge(255 * 65517 + 1, 0);
    EXPECT_EQ(container.AddIccProfile(huge.data(), static_cast<int32_t>(huge.size())), -1);
    EXPECT_EQ(container.GetSegmentCount(2), 1);
}

TEST(QanZJpegAppContainer, EmptyBlocksRemoveOnlyTheirOwnKind)
{
    QanZJpegAppContainer c;
    std::unique_ptr<QanZTiffExif> model = SmallModel(true);
    const std::vector<uint8_t> profile = Filled(70000);
    const std::vector<uint8_t> rows = Filled(10 * 8);
    ASSERT_EQ(c.AddIccProfile(profile.data(), 70000), 0);
    ASSERT_EQ(model->MakeUpMPF(0, 100, 0, 0), 0);
    ASSERT_EQ(c.AddMpf(model.get()), 0);
    ASSERT_EQ(c.AddRawCamBlocks(10, 8, 1, 2, rows.data(), 10, rows.data(), 10), 0);
    ASSERT_EQ(c.GetSegmentCount(2), 2 + 1 + 2);
    auto kinds = [&c]() {
        std::string k;
        for (int32_t i = 0; i < c.GetSegmentCount(2); ++i)
            k += Signature(c, 2, i, 3) + " ";
        return k;
    };
    EXPECT_EQ(kinds(), "ICC ICC MPF QAN QAN ");
    ASSERT_EQ(c.AddMpf(nullptr), 0);
    EXPECT_EQ(kinds(), "ICC ICC QAN QAN ");
    ASSERT_EQ(c.AddRawCamBlocks(0, 8, 1, 2, rows.data(), 10, rows.data(), 10), 0);
    EXPECT_EQ(kinds(), "ICC ICC ");
    ASSERT_EQ(c.AddMpf(model.get()), 0);
    ASSERT_EQ(c.AddIccProfile(nullptr), 0);
    EXPECT_EQ(kinds(), "MPF ");
    ASSERT_EQ(c.AddIccProfile(profile.data(), 70000), 0);
    ASSERT_EQ(c.AddIccProfileFromModel(model.get()), 0) << "a model without profile";
    EXPECT_EQ(kinds(), "MPF ");
    model->SetBuffer(profile.data(), 100);
    ASSERT_EQ(c.AddIccProfileFromModel(model.get()), 0);
    EXPECT_EQ(kinds(), "MPF ICC ");
    EXPECT_EQ(Payload(c, 2, 1).size(), 114u);
}

TEST(QanZJpegAppContainer, PrivateBlocksAreChunkedAndReadBack)
{
    const int32_t width = 400;
    const int32_t height = 100;
    const std::vector<uint8_t> yy = Filled(100 * 1000);
    const std::vector<uint8_t> cc = Filled(100 * 1200);
    QanZJpegAppContainer c;
    ASSERT_EQ(c.AddRawCamBlocks(width, height, 7, -8, yy.data(), 1000, cc.data(), 1200), 0);
    ASSERT_EQ(c.GetSegmentCount(2), 4);
    const std::vector<uint8_t> first = Payload(c, 2, 0);
    const std::vector<uint8_t> second = Payload(c, 2, 1);
    ASSERT_EQ(first.size(), 66u + 65465u);
    ASSERT_EQ(second.size(), 14u + 34535u);
    EXPECT_EQ(std::string(first.begin(), first.begin() + 12), std::string("QANRAWCAMYY\0", 12));
    EXPECT_EQ(first[12], 1);
    EXPECT_EQ(first[13], 2);
    EXPECT_EQ(second[12], 2);
    EXPECT_EQ(second[13], 2);
    auto le32 = [](const std::vector<uint8_t>& p, size_t at) {
        return static_cast<int32_t>(p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<uint32_t>(p[at + 3]) << 24));
    };
    const int32_t expected[] = {100052, 1, 330, 0, 20, 1, width, height, 1000, 0, 32, 7, -8};
    for (size_t k = 0; k < std::size(expected); ++k)
        EXPECT_EQ(le32(first, 14 + 4 * k), expected[k]) << "field at " << 14 + 4 * k;
    const std::vector<uint8_t> ccFirst = Payload(c, 2, 2);
    ASSERT_EQ(ccFirst.size(), 58u + 65473u);
    EXPECT_EQ(std::string(ccFirst.begin(), ccFirst.begin() + 12), std::string("QANRAWCAMCC\0", 12));
    EXPECT_EQ(le32(ccFirst, 14), 120000 + 44);
    EXPECT_EQ(le32(ccFirst, 22), 331);
    EXPECT_EQ(le32(ccFirst, 54), 24);
    EXPECT_EQ(Payload(c, 2, 3).size(), 14u + 120000u - 65473u);

    // The reader joins them into the record that follows byte 14.
    const std::vector<uint8_t> jpeg = testsupport::JpegWithAppSegments(testsupport::TiffBuilder::Jpeg({}), Segments(c));
    QanZTiffExif model;
    QanZStorageMemBrowse storage(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    ASSERT_EQ(model.Read(&storage), 0);
    QanZBufferINT8U block;
    ASSERT_EQ(model.GetCamYYSegment(&block), 0);
    ASSERT_GE(block.GetValidCount(), 52 + 100000);
    EXPECT_EQ(std::memcmp(block.GetData(), first.data() + 14, 52), 0);
    EXPECT_EQ(std::memcmp(block.GetData() + 52, yy.data(), yy.size()), 0);
    ASSERT_EQ(model.GetCamCCSegment(&block), 0);
    EXPECT_EQ(std::memcmp(block.GetData() + 44, cc.data(), cc.size()), 0);

    // More than 255 chunks: refused, nothing added.
    QanZJpegAppContainer tooMany;
    const std::vector<uint8_t> tall(256 * 65465, 1);
    EXPECT_EQ(tooMany.AddRawCamBlocks(1, 256, 0, 0, tall.data(), 65465, cc.data(), 1), -1);
    EXPECT_EQ(tooMany.GetSegmentCount(2), 0);
}

TEST(QanZJpegAppContainer, ExifFromModelSplitsOffTheXmpPacket)
{
    for (int32_t type : {1, 7}) {
        std::unique_ptr<QanZTiffExif> model = SmallModel(false);
        const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
        QanZTiffExifTag tag;
        if (type == 1)
            tag.SetBYTE(700, reinterpret_cast<const uint8_t*>(packet.data()), static_cast<int32_t>(packet.size()));
        else
            tag.SetUNDEFINED(700, reinterpret_cast<const uint8_t*>(packet.data()),
                             static_cast<int32_t>(packet.size()));
        model->SetTag(tag, 0);
        QanZJpegAppContainer c;
        ASSERT_EQ(c.AddExifFromModel(model.get()), 0);
        ASSERT_EQ(c.GetSegmentCount(1), type == 1 ? 2 : 1);
        const std::vector<uint8_t> exif = Payload(c, 1, 0);
        QanZTiffExif read;
        QanZStorageMemBrowse storage(exif.data() + 6, static_cast<uint32_t>(exif.size() - 6));
        ASSERT_EQ(read.Read(&storage), 0);
        EXPECT_NE(read.GetTag(nullptr, 0, 700, nullptr), 0) << "tag 700 is not in the Exif";
        EXPECT_EQ(read.GetTag(nullptr, 0, 271, nullptr), 0);
        if (type == 1) {
            const std::vector<uint8_t> xmp = Payload(c, 1, 1);
            EXPECT_EQ(std::string(xmp.begin() + 29, xmp.end()), packet);
        }
        EXPECT_EQ(model->GetTag(nullptr, 0, 700, nullptr), 0) << "the caller's model is not changed";
    }
    QanZJpegAppContainer c;
    const uint8_t a[1] = {1};
    c.AddSegment(1, a, 1, nullptr);
    EXPECT_EQ(c.AddExifFromModel(nullptr), 0);
    EXPECT_EQ(c.GetSegmentCount(1), 0);
}

// Every kind of segment, in one JPEG, read back by exiftool and exiv2.
TEST(QanZJpegAppContainer, EverySegmentReadsBackInTheTools)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_TOOL("exiv2");
    QAN_REQUIRE_SAMPLE(image, "jpeg/makernote-stubs/exiftool/Canon.jpg");
    QAN_REQUIRE_SAMPLE(iccPath, "icc/icc-profiles-free/ITULab.icc"); // several chunks
    const std::vector<uint8_t> pixels = testsupport::ReadWholeFile(image);
    const std::vector<uint8_t> profile = testsupport::ReadWholeFile(iccPath);
    const std::vector<uint8_t> thumbnail = pixels; // the large thumbnail MPF announces

    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "MM" : "II");
        std::unique_ptr<QanZTiffExif> source = SmallModel(big);
        std::unique_ptr<QanZTiffExif> model(
            source->MakeUpForJpeg(8, 8, 72, 72, 0, 0, nullptr, false, true, 0, 1, 0x0232, nullptr));
        ASSERT_TRUE(model);
        const std::string xmp = "<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                                "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                                "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/>"
                                "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
        QanZTiffExifTag tag;
        tag.SetBYTE(700, reinterpret_cast<const uint8_t*>(xmp.data()), static_cast<int32_t>(xmp.size()));
        model->SetTag(tag, 0);
        QanZIptcRecord record;
        auto* name = new QanZIptcElem();
        name->record = 2;
        name->dataset = 5; // ObjectName
        name->SetText("IPTC object");
        record.Add(name);
        model->SetIptc(&record);
        model->SetBuffer(profile.data(), static_cast<int32_t>(profile.size()));

        // The MPF index is built twice: once to size the file, once with the
        // real sizes and offset, at the same size.
        std::unique_ptr<QanZTiffExif> mpf = SmallModel(big);
        ASSERT_EQ(mpf->MakeUpMPF(1, 0, 0, 0), 0);
        std::vector<uint8_t> file;
        for (int pass = 0; pass < 2; ++pass) {
            QanZJpegAppContainer c;
            ASSERT_EQ(c.AddJfif(), 0);
            ASSERT_EQ(c.AddExifFromModel(model.get()), 0);
            ASSERT_EQ(c.AddIccProfileFromModel(model.get()), 0);
            ASSERT_EQ(c.AddIptc(model.get()), 0);
            ASSERT_EQ(c.AddMpf(mpf.get()), 0);
            ASSERT_EQ(c.GetSegmentCount(2), static_cast<int32_t>((profile.size() + 65516) / 65517) + 1);
            file = testsupport::JpegWithAppSegments(pixels, Segments(c));
            const uint32_t primary = static_cast<uint32_t>(file.size());
            // The MPF TIFF header lies behind the "MPF" NUL of the segment.
            const std::string mpfSignature("MPF\0", 4);
            const size_t mpfAt = std::string(file.begin(), file.end()).find(mpfSignature);
            ASSERT_NE(mpfAt, std::string::npos);
            const uint32_t header = static_cast<uint32_t>(mpfAt + 4);
            ASSERT_EQ(mpf->MakeUpMPF(1, primary, static_cast<uint32_t>(thumbnail.size()), primary - header), 0);
        }
        file.insert(file.end(), thumbnail.begin(), thumbnail.end());
        testsupport::TempFolder folder;
        const auto out = folder / "all.jpg";
        ASSERT_TRUE(testsupport::WriteWholeFile(out, file));

        auto value = [&](const std::string& tagName) {
            std::string v = testsupport::RunTool("exiftool -s3 -" + tagName + " " + ShellQuote(out.string())).output;
            while (!v.empty() && v.back() == '\n')
                v.pop_back();
            return v;
        };
        EXPECT_EQ(value("JFIFVersion"), "1.01");
        EXPECT_EQ(value("JFIF:XResolution"), "96");
        EXPECT_EQ(value("Make"), "Container Test");
        EXPECT_EQ(value("ExposureTime"), "1/125");
        EXPECT_EQ(value("XMP:Rating"), "4");
        EXPECT_EQ(value("IPTC:ObjectName"), "IPTC object");
        EXPECT_EQ(value("MPF:NumberOfImages"), "2");
        EXPECT_EQ(value("a -MPImageLength"), std::to_string(file.size() - thumbnail.size()) + "\n" +
                                                 std::to_string(thumbnail.size()));
        const auto icc = testsupport::RunTool("exiftool -b -ICC_Profile " + ShellQuote(out.string()));
        EXPECT_TRUE(icc.output == std::string(profile.begin(), profile.end())) << "the profile comes back whole";
        const auto extracted = testsupport::RunTool("exiftool -b -MPImage2:PreviewImage " + ShellQuote(out.string()));
        EXPECT_TRUE(extracted.output == std::string(thumbnail.begin(), thumbnail.end()))
            << "MPF points at the appended image";
        const auto warnings = testsupport::RunTool("exiftool -validate -warning -a -s3 " + ShellQuote(out.string()));
        EXPECT_EQ(warnings.output.rfind("OK", 0), 0u) << warnings.output;

        const auto exiv2 = testsupport::RunTool("exiv2 -pa " + ShellQuote(out.string()), true);
        EXPECT_NE(exiv2.output.find("Exif.Image.Make"), std::string::npos) << exiv2.output;
        EXPECT_NE(exiv2.output.find("Iptc.Application2.ObjectName"), std::string::npos) << exiv2.output;
        EXPECT_NE(exiv2.output.find("Xmp.xmp.Rating"), std::string::npos) << exiv2.output;
        const auto structure = testsupport::RunTool("exiv2 -pS " + ShellQuote(out.string()), true);
        EXPECT_NE(structure.output.find("APP2"), std::string::npos) << structure.output;
        EXPECT_NE(structure.output.find("ICC_PROFILE"), std::string::npos) << structure.output;
        EXPECT_NE(structure.output.find("APP13"), std::string::npos) << structure.output;

        // Our reader takes the profile and the IPTC-free Exif back.
        QanZTiffExif read;
        ASSERT_EQ(read.ReadFile(out.c_str()), 0);
        ASSERT_NE(read.GetBuffer(), nullptr);
        EXPECT_EQ(read.GetBuffer()->GetValidCount(), static_cast<int32_t>(profile.size()));
        EXPECT_NE(read.GetTag(nullptr, 0, 34675, nullptr), 0) << "the profile is not repeated in the Exif";
    }
}

// Chunks whose numbers a file damaged: the reader places nothing by a number it
// has not checked, joins what is whole and drops what is not.
TEST(QanZJpegAppContainer, DamagedChunkNumbersFromAFile)
{
    const std::vector<uint8_t> profile = Filled(3 * 65517 + 10);
    const std::vector<uint8_t> rows = Filled(100 * 1000);
    QanZJpegAppContainer c;
    ASSERT_EQ(c.AddIccProfile(profile.data(), static_cast<int32_t>(profile.size())), 0);
    ASSERT_EQ(c.AddRawCamBlocks(1000, 100, 0, 0, rows.data(), 1000, rows.data(), 1000), 0);
    const std::vector<testsupport::AppSegment> good = Segments(c);
    ASSERT_EQ(good.size(), 4u + 2u + 2u);

    struct Case {
        const char* name;
        size_t segment;  // which APP2 payload to damage
        int byte;        // 12: number, 13: count
        uint8_t value;
        bool swapFirstTwo;
        bool profileKept;
        bool yyKept;
    } cases[] = {
        {"whole", 0, 12, 1, false, true, true},
        {"ICC chunks out of order", 0, 12, 1, true, true, true},
        {"ICC chunk number 0", 2, 12, 0, false, false, true},
        {"ICC chunk number beyond the count", 3, 12, 9, false, false, true},
        {"ICC count changed in one chunk", 1, 13, 3, false, false, true},
        {"ICC chunk number repeated", 3, 12, 1, false, false, true},
        {"YY chunk number 0", 5, 12, 0, false, true, true},
        {"YY chunk number 200", 5, 12, 200, false, true, true},
        {"YY first chunk with count 0", 4, 13, 0, false, true, false},
        {"YY first chunk numbered 2", 4, 12, 2, false, true, false},
    };
    for (const Case& k : cases) {
        std::vector<testsupport::AppSegment> segments = good;
        segments[k.segment].payload[k.byte] = k.value;
        if (k.swapFirstTwo)
            std::swap(segments[0], segments[1]);
        const std::vector<uint8_t> jpeg = testsupport::JpegWithAppSegments(testsupport::TiffBuilder::Jpeg({}), segments);
        QanZTiffExif model;
        QanZStorageMemBrowse storage(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
        ASSERT_EQ(model.Read(&storage), 0) << k.name;
        if (k.profileKept) {
            ASSERT_NE(model.GetBuffer(), nullptr) << k.name;
            EXPECT_EQ(std::vector<uint8_t>(model.GetBuffer()->GetData(),
                                           model.GetBuffer()->GetData() + model.GetBuffer()->GetValidCount()),
                      profile)
                << k.name;
        } else {
            EXPECT_EQ(model.GetBuffer(), nullptr) << k.name;
        }
        QanZBufferINT8U block;
        EXPECT_EQ(model.GetCamYYSegment(&block) == 0, k.yyKept) << k.name;
        if (k.yyKept && block.GetData()) {
            ASSERT_GE(block.GetValidCount(), 52 + 65465);
            EXPECT_EQ(std::memcmp(block.GetData() + 52, rows.data(), 65465), 0) << k.name << ": chunk 1 is whole";
        }
    }
}

namespace {

std::string ExiftoolValue(const std::filesystem::path& file, const std::string& tag)
{
    std::string v = testsupport::RunTool("exiftool -s3 -" + tag + " " + ShellQuote(file.string())).output;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
        v.pop_back();
    return v;
}

} // namespace

// A DNG converted to JPEG keeps its Exif: the profile tables of the later DNG
// versions stay behind, and the structure fits one segment.
TEST(QanZJpegAppContainer, DngConvertedToJpegKeepsItsExif)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(dng, "dng/photoprism/canon_eos_6d.dng");
    QAN_REQUIRE_SAMPLE(image, "jpeg/makernote-stubs/exiftool/Canon.jpg");
    QanZTiffExif source;
    ASSERT_EQ(source.ReadFile(dng.c_str()), 0);
    std::unique_ptr<QanZTiffExif> model(
        source.MakeUpForJpeg(-1, -1, 300, 300, 0, 0, nullptr, false, true, 1, 1, 0x0230, nullptr));
    ASSERT_TRUE(model);
    for (uint16_t id : {50938, 50939, 50982, 50706, 51009})
        EXPECT_NE(model->GetTag(nullptr, 0, id, nullptr), 0) << id;
    QanZJpegAppContainer c;
    ASSERT_EQ(c.AddExifFromModel(model.get()), 0);
    testsupport::TempFolder folder;
    const auto out = folder / "from-dng.jpg";
    ASSERT_TRUE(testsupport::WriteWholeFile(
        out, testsupport::JpegWithAppSegments(testsupport::ReadWholeFile(image), Segments(c))));
    EXPECT_EQ(ExiftoolValue(out, "EXIF:Make"), "Canon");
    EXPECT_EQ(ExiftoolValue(out, "EXIF:Model"), "Canon EOS 6D");
    EXPECT_EQ(ExiftoolValue(out, "EXIF:ExposureTime"), ExiftoolValue(dng, "EXIF:ExposureTime"));
    EXPECT_EQ(ExiftoolValue(out, "EXIF:ISO"), ExiftoolValue(dng, "EXIF:ISO"));

    // The TIFF output's removal takes the same tags.
    std::unique_ptr<QanZTiffExif> tiff(source.MakeUpForTiff(8, 8, 8, 3, nullptr, nullptr, 72, 72, 0, 0, nullptr, false,
                                                            true, 1, 0x0230, true, nullptr));
    ASSERT_TRUE(tiff);
    for (uint16_t id : {50938, 50939, 50982, 50964, 51041})
        EXPECT_NE(tiff->GetTag(nullptr, 0, id, nullptr), 0) << id;
}

// Exif that still does not fit loses its largest optional blocks first, never
// the whole structure, and says so.
TEST(QanZJpegAppContainer, ExifTooLargeLosesItsLargestBlocksOnly)
{
    QAN_REQUIRE_TOOL("exiftool");
    std::unique_ptr<QanZTiffExif> model = SmallModel(false);
    QanZTiffExifTag tag;
    const std::vector<uint8_t> note = Filled(40000);
    ASSERT_EQ(tag.SetUNDEFINED(37500, note.data(), static_cast<int32_t>(note.size())), 0);
    ASSERT_EQ(model->SetExifTag(tag, 0), 0);
    const std::vector<uint8_t> big = Filled(30000);
    ASSERT_EQ(tag.SetUNDEFINED(50341, big.data(), static_cast<int32_t>(big.size())), 0);
    ASSERT_EQ(model->SetTag(tag, 0), 0);
    QanZJpegAppContainer c;
    ASSERT_EQ(c.AddExifFromModel(model.get()), QanZJpegAppContainer::kReduced);
    ASSERT_EQ(c.GetSegmentCount(1), 1);
    EXPECT_LE(Payload(c, 1, 0).size(), 65531u);
    testsupport::TempFolder folder;
    const auto out = folder / "reduced.jpg";
    ASSERT_TRUE(testsupport::WriteWholeFile(
        out, testsupport::JpegWithAppSegments(testsupport::TiffBuilder::Jpeg({}), Segments(c))));
    EXPECT_EQ(ExiftoolValue(out, "Make"), "Container Test");
    EXPECT_EQ(ExiftoolValue(out, "ExposureTime"), "1/125");
    // The larger block went; the smaller one fitted and stayed.
    EXPECT_EQ(ExiftoolValue(out, "MakerNote"), "");
    EXPECT_NE(ExiftoolValue(out, "PrintIM"), "");
    EXPECT_EQ(model->GetExifTag(nullptr, 0, 37500, nullptr), 0) << "the caller's model is not changed";
}

// A packet beyond one segment goes out as extended XMP, which the tools join.
TEST(QanZJpegAppContainer, LargeXmpBecomesExtendedXmp)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_TOOL("exiv2");
    QAN_REQUIRE_TOOL("md5sum");
    std::string description(150000, 'd');
    for (size_t i = 0; i < description.size(); i += 97)
        description[i] = static_cast<char>('a' + i % 26);
    const std::string xmp = "<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                            "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                            "xmlns:dc='http://purl.org/dc/elements/1.1/' xmp:Rating='3'>"
                            "<dc:source>" +
                            description +
                            "</dc:source></rdf:Description></rdf:RDF></x:xmpmeta>"
                            "<?xpacket end='w'?>";
    QanZJpegAppContainer c;
    ASSERT_EQ(c.AddXmp(Buffer(std::vector<uint8_t>(xmp.begin(), xmp.end()))), 0);
    // The main packet and three extension segments of at most 65400 bytes.
    ASSERT_EQ(c.GetSegmentCount(1), 4);
    EXPECT_EQ(Signature(c, 1, 0, 28), "http://ns.adobe.com/xap/1.0/");
    const std::vector<uint8_t> main = Payload(c, 1, 0);
    const std::string mainText(main.begin(), main.end());
    const size_t at = mainText.find("HasExtendedXMP=\"");
    ASSERT_NE(at, std::string::npos) << mainText;
    const std::string guid = mainText.substr(at + 16, 32);
    std::string extended;
    for (int32_t i = 1; i < 4; ++i) {
        const std::vector<uint8_t> p = Payload(c, 1, i);
        ASSERT_EQ(std::string(p.begin(), p.begin() + 35), std::string("http://ns.adobe.com/xmp/extension/\0", 35));
        EXPECT_EQ(std::string(p.begin() + 35, p.begin() + 67), guid);
        extended.append(p.begin() + 75, p.end());
    }
    // The digest is the MD5 of the extended packet.
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteWholeFile(folder / "extended.xmp", std::vector<uint8_t>(extended.begin(), extended.end())));
    std::string digest = testsupport::RunTool("md5sum " + ShellQuote((folder / "extended.xmp").string())).output;
    digest = digest.substr(0, 32);
    for (char& ch : digest)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(digest, guid);

    const auto out = folder / "extended.jpg";
    ASSERT_TRUE(testsupport::WriteWholeFile(
        out, testsupport::JpegWithAppSegments(testsupport::TiffBuilder::Jpeg({}), Segments(c))));
    EXPECT_EQ(ExiftoolValue(out, "XMP:Rating"), "3");
    EXPECT_EQ(ExiftoolValue(out, "XMP:Source"), description);
    // exiv2 joins the extension to the packet it reads (its parsed view keeps the
    // main packet's properties only).
    const auto exiv2 = testsupport::RunTool("exiv2 -pX " + ShellQuote(out.string()), true);
    EXPECT_NE(exiv2.output.find("<dc:source>" + description + "</dc:source>"), std::string::npos)
        << exiv2.output.substr(0, 500);
    // An empty packet takes the extension segments too.
    ASSERT_EQ(c.AddXmp(QanZBufferINT8U()), 0);
    EXPECT_EQ(c.GetSegmentCount(1), 0);
}
