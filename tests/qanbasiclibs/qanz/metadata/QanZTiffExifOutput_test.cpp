// Output tag sets: the TIFF and JPEG tag sets built from real camera files and
// written into files that exiftool, tiffinfo and djpeg read back; the rules of
// each step on small models; the Multi-Picture index.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/JpegSegments.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ToolOracle.h"

namespace {

using TagList = QanZTiffExif::QanZTiffExifTagList;
using testsupport::ShellQuote;

std::vector<uint32_t> Values(QanZTiffExif& model, int32_t list, uint16_t id, int32_t n = 0)
{
    QanZTiffExifTag tag;
    int16_t found = -1;
    switch (list) {
    case 0:
        found = model.GetTag(&tag, n, id, nullptr);
        break;
    case 1:
        found = model.GetExifTag(&tag, n, id, nullptr);
        break;
    default:
        found = model.GetInteropTag(&tag, n, id, nullptr);
        break;
    }
    std::vector<uint32_t> values;
    if (found != 0)
        return values;
    if (tag.type == 5) {
        QanZBufferQanZTiffExifRational r;
        tag.GetRATIONAL(r);
        for (int32_t i = 0; i < r.GetValidCount(); ++i) {
            values.push_back(r.GetData()[i].numerator);
            values.push_back(r.GetData()[i].denominator);
        }
        return values;
    }
    if (tag.type == 2 || tag.type == 7) {
        for (int32_t i = 0; i < tag.value.GetValidCount(); ++i)
            values.push_back(tag.value.GetData()[i]);
        if (tag.type == 2 && !values.empty() && values.back() == 0)
            values.pop_back();
        return values;
    }
    for (uint32_t i = 0; i < tag.count; ++i) {
        int32_t v = 0;
        tag.GetValueAsInt(&v, i);
        values.push_back(static_cast<uint32_t>(v));
    }
    return values;
}

bool Has(QanZTiffExif& model, int32_t list, uint16_t id)
{
    return !Values(model, list, id).empty();
}

std::vector<uint32_t> Text(const char* s)
{
    std::vector<uint32_t> v;
    for (const char* p = s; *p; ++p)
        v.push_back(static_cast<uint8_t>(*p));
    return v;
}

QanZTiffExifIFD IfdWith(const std::vector<std::pair<uint16_t, int32_t>>& shorts)
{
    QanZTiffExifIFD ifd;
    for (auto [id, v] : shorts) {
        QanZTiffExifTag tag;
        tag.SetSHORT(id, v);
        ifd.SetTag(tag);
    }
    return ifd;
}

// A source model: IFD0 with image structure and camera tags, a thumbnail IFD1,
// an Exif IFD and an Interoperability IFD.
std::unique_ptr<QanZTiffExif> SourceModel()
{
    auto model = std::make_unique<QanZTiffExif>();
    model->InsertIFD(IfdWith({{256, 4000}, {257, 3000}, {258, 12}, {259, 7}, {262, 32803}, {274, 6}, {277, 1},
                              {284, 1}, {330, 8}, {50706, 1}, {100, 1}}),
                     -1);
    QanZTiffExifTag tag;
    tag.SetASCII(271, "Maker");
    model->SetTag(tag, 0);
    tag.SetRATIONAL(282, 300, 1);
    model->SetTag(tag, 0);
    tag.SetRATIONAL(283, 300, 1);
    model->SetTag(tag, 0);
    tag.SetSHORT(296, 2);
    model->SetTag(tag, 0);
    model->InsertIFD(IfdWith({{254, 1}, {259, 6}, {513, 100}, {514, 20}}), -1);
    model->InsertExifIFD(IfdWith({{34855, 400}, {37121, 1}, {40962, 4000}, {41730, 1}}), -1);
    model->InsertInteroperabilityIFD(IfdWith({{4097, 4000}, {4098, 3000}}), -1);
    return model;
}

} // namespace

// --- MakeUpForTiff -------------------------------------------------------------------

TEST(QanZTiffExifOutput, TiffStripsFollowTheStructure)
{
    std::unique_ptr<QanZTiffExif> source = SourceModel();
    std::unique_ptr<QanZTiffExif> tiff(source->MakeUpForTiff(5, 3, 8, 3, nullptr, nullptr, -1, -1, 0, 0, nullptr,
                                                             false, false, 0, 0x0230, true, nullptr));
    ASSERT_TRUE(tiff);
    EXPECT_TRUE(tiff->IsTiff());
    EXPECT_EQ(Values(*tiff, 0, 256), std::vector<uint32_t>{5});
    EXPECT_EQ(Values(*tiff, 0, 257), std::vector<uint32_t>{3});
    EXPECT_EQ(Values(*tiff, 0, 258), (std::vector<uint32_t>{8, 8, 8}));
    EXPECT_EQ(Values(*tiff, 0, 259), std::vector<uint32_t>{1});
    EXPECT_EQ(Values(*tiff, 0, 262), std::vector<uint32_t>{2});
    EXPECT_EQ(Values(*tiff, 0, 274), std::vector<uint32_t>{6}) << "the source's orientation stays";
    EXPECT_EQ(Values(*tiff, 0, 279), (std::vector<uint32_t>{15, 15, 15}));
    EXPECT_EQ(Values(*tiff, 0, 282), (std::vector<uint32_t>{300, 1})) << "resolution -1 keeps the source's";
    for (uint16_t id : {100, 254, 330, 50706})
        EXPECT_FALSE(Has(*tiff, 0, id)) << id;
    EXPECT_EQ(tiff->GetSubIFDCount(), 0);
    EXPECT_EQ(tiff->GetInteropIFDCount(), 0);
    EXPECT_EQ(tiff->GetIFDCount(), 1) << "no IFD1 pointing into the source's thumbnail";

    const int32_t structure = tiff->PrepareLinkTags();
    EXPECT_EQ(Values(*tiff, 0, 273), (std::vector<uint32_t>{static_cast<uint32_t>(structure),
                                                            static_cast<uint32_t>(structure + 15),
                                                            static_cast<uint32_t>(structure + 30)}));
    QanZBufferINT8U bytes;
    ASSERT_EQ(tiff->WriteToMemory(bytes), 0);
    EXPECT_EQ(bytes.GetValidCount(), structure);
    // The source is not changed.
    EXPECT_EQ(Values(*source, 0, 256), std::vector<uint32_t>{4000});
    EXPECT_EQ(source->GetSubIFDCount(), 0);
    EXPECT_TRUE(Has(*source, 0, 330));
}

TEST(QanZTiffExifOutput, TiffLevels)
{
    const uint16_t zero[3] = {0, 0, 0};
    const uint16_t full16[3] = {65535, 65535, 65535};
    const uint16_t full8[3] = {255, 255, 255};
    const uint16_t black[3] = {10, 20, 30}; // blue, green, red
    const uint16_t white[3] = {200, 210, 220};
    struct Case {
        const char* name;
        int32_t bits, samples;
        const uint16_t* black;
        const uint16_t* white;
        bool exifMode;
        std::vector<uint32_t> min, max, reference;
    } cases[] = {
        {"one sample", 8, 1, black, white, false, {}, {}, {}},
        {"full range 16 bits", 16, 3, zero, full16, false, {}, {}, {}},
        {"full range 16 bits, Exif mode", 16, 3, zero, full16, true, {}, {}, {}},
        {"full range 8 bits", 8, 3, zero, full8, false, {}, {}, {}},
        {"levels", 8, 3, black, white, false, {30, 20, 10}, {220, 210, 200}, {}},
        {"only a black level", 16, 3, black, full16, false, {30, 20, 10}, {}, {}},
        {"levels, Exif mode", 16, 3, black, full16, true, {}, {}, {30, 65535, 20, 65535, 10, 65535}},
        {"no levels given, Exif mode", 16, 3, nullptr, nullptr, true, {}, {}, {}},
    };
    std::unique_ptr<QanZTiffExif> source = SourceModel();
    QanZTiffExifTag tag;
    const uint32_t stale[6] = {0, 1, 0, 1, 0, 1};
    tag.SetLONG(532, stale, 6);
    source->SetTag(tag, 0);
    for (const Case& c : cases) {
        std::unique_ptr<QanZTiffExif> tiff(source->MakeUpForTiff(4, 2, c.bits, c.samples, c.black, c.white, 72, 72,
                                                                 0, 0, nullptr, false, c.exifMode, 0, 0x0230, true,
                                                                 nullptr));
        ASSERT_TRUE(tiff) << c.name;
        EXPECT_EQ(Values(*tiff, 0, 262), std::vector<uint32_t>{c.samples == 1 ? 1u : 2u}) << c.name;
        EXPECT_EQ(Values(*tiff, 0, 280), c.min) << c.name;
        EXPECT_EQ(Values(*tiff, 0, 281), c.max) << c.name;
        EXPECT_EQ(Values(*tiff, 0, 532), c.reference) << c.name;
    }
}

TEST(QanZTiffExifOutput, ResolutionAndExifModeOfTheTiff)
{
    std::unique_ptr<QanZTiffExif> source = SourceModel();
    source->DeleteTag(0, 296);
    std::unique_ptr<QanZTiffExif> tiff(source->MakeUpForTiff(4, 2, 8, 3, nullptr, nullptr, -1, 300, 0, 0, nullptr,
                                                             false, true, 2, 0x0230, true, nullptr));
    ASSERT_TRUE(tiff);
    EXPECT_EQ(Values(*tiff, 0, 282), (std::vector<uint32_t>{72, 1})) << "a missing unit makes all three 72 dpi";
    EXPECT_EQ(Values(*tiff, 0, 283), (std::vector<uint32_t>{72, 1}));
    EXPECT_EQ(Values(*tiff, 0, 296), std::vector<uint32_t>{2});
    EXPECT_EQ(Values(*tiff, 0, 318), (std::vector<uint32_t>{313, 1000, 329, 1000}));
    EXPECT_EQ(Values(*tiff, 0, 319).size(), 12u);
    EXPECT_FALSE(Has(*tiff, 0, 529)) << "YCbCrCoefficients are the JPEG's";
    EXPECT_EQ(Values(*tiff, 1, 36864), Text("0230"));
    EXPECT_EQ(Values(*tiff, 1, 40960), Text("0100"));
    EXPECT_EQ(Values(*tiff, 1, 40961), std::vector<uint32_t>{0xFFFF});
    EXPECT_EQ(Values(*tiff, 1, 42240), (std::vector<uint32_t>{22, 10}));
    for (uint16_t id : {37121, 40962, 41730})
        EXPECT_FALSE(Has(*tiff, 1, id)) << id;
    EXPECT_EQ(Values(*tiff, 1, 34855), std::vector<uint32_t>{400});

    std::unique_ptr<QanZTiffExif> given(source->MakeUpForTiff(4, 2, 8, 3, nullptr, nullptr, 150, 200, 0, 0, nullptr,
                                                              false, false, 3, 0x0220, true, nullptr));
    ASSERT_TRUE(given);
    EXPECT_EQ(Values(*given, 0, 282), (std::vector<uint32_t>{150, 1}));
    EXPECT_EQ(Values(*given, 0, 283), (std::vector<uint32_t>{200, 1}));
    EXPECT_FALSE(Has(*given, 1, 36864)) << "outside Exif mode the Exif IFD is only cleaned";
    EXPECT_TRUE(Has(*given, 1, 41730));
}

TEST(QanZTiffExifOutput, HighIsoTagsAreInsideTheStructureTheStripsFollow)
{
    std::unique_ptr<QanZTiffExif> source = SourceModel();
    QanZTiffExifTag tag;
    tag.SetSHORT(34855, 65535);
    source->SetExifTag(tag, 0);
    tag.SetLONG(34867, 102400u);
    source->SetExifTag(tag, 0);
    for (bool jpeg : {false, true}) {
        std::unique_ptr<QanZTiffExif> out(
            jpeg ? source->MakeUpForJpeg(4, 2, 72, 72, 0, 0, nullptr, false, true, 0, 1, 0x0230, nullptr)
                 : source->MakeUpForTiff(4, 2, 8, 3, nullptr, nullptr, 72, 72, 0, 0, nullptr, false, true, 0, 0x0230,
                                         true, nullptr));
        ASSERT_TRUE(out);
        EXPECT_EQ(Values(*out, 1, 34864), std::vector<uint32_t>{1});
        EXPECT_EQ(Values(*out, 1, 34865), std::vector<uint32_t>{102400});
        EXPECT_EQ(Values(*out, 1, 34855), std::vector<uint32_t>{65535});
        if (!jpeg) {
            const int32_t structure = out->PrepareLinkTags();
            EXPECT_EQ(Values(*out, 0, 273).front(), static_cast<uint32_t>(structure));
        }
    }
    std::unique_ptr<QanZTiffExif> older(source->MakeUpForJpeg(4, 2, 72, 72, 0, 0, nullptr, false, true, 0, 1,
                                                              0x0221, nullptr));
    EXPECT_FALSE(Has(*older, 1, 34864)) << "Exif before 2.30 has no sensitivity type";
}

// --- MakeUpForJpeg ----------------------------------------------------------------------

TEST(QanZTiffExifOutput, JpegColourSpaces)
{
    struct Case {
        const char* name;
        int32_t kind;
        int32_t version;
        uint32_t colorSpace;
        bool chromaticities;
        const char* interop; // null: no Interoperability IFD
    } cases[] = {
        {"Adobe RGB, 2.30", 2, 0x0230, 0xFFFF, true, "R03"},
        {"Adobe RGB, 2.20", 2, 0x0220, 0xFFFF, false, nullptr},
        {"another space", 3, 0x0230, 0xFFFF, false, nullptr},
        {"sRGB", 0, 0x0230, 1, false, "R98"},
    };
    std::unique_ptr<QanZTiffExif> source = SourceModel();
    for (const Case& c : cases) {
        std::unique_ptr<QanZTiffExif> jpeg(
            source->MakeUpForJpeg(640, 480, 72, 72, 0, 0, nullptr, false, true, c.kind, 2, c.version, nullptr));
        ASSERT_TRUE(jpeg) << c.name;
        EXPECT_FALSE(jpeg->IsTiff());
        EXPECT_EQ(Values(*jpeg, 1, 40961), std::vector<uint32_t>{c.colorSpace}) << c.name;
        EXPECT_EQ(Has(*jpeg, 0, 318), c.chromaticities) << c.name;
        EXPECT_EQ(Has(*jpeg, 0, 319), c.chromaticities) << c.name;
        EXPECT_EQ(Has(*jpeg, 0, 529), c.chromaticities) << c.name;
        EXPECT_EQ(Has(*jpeg, 1, 42240), c.chromaticities) << c.name;
        if (c.interop) {
            ASSERT_EQ(jpeg->GetInteropIFDCount(), 1) << c.name;
            EXPECT_EQ(Values(*jpeg, 2, 1), Text(c.interop)) << c.name;
            EXPECT_EQ(Values(*jpeg, 2, 2), Text("0100")) << c.name;
            EXPECT_EQ(Values(*jpeg, 2, 4097), std::vector<uint32_t>{640}) << c.name;
            EXPECT_EQ(Values(*jpeg, 2, 4098), std::vector<uint32_t>{480}) << c.name;
        } else {
            EXPECT_EQ(jpeg->GetInteropIFDCount(), 0) << c.name;
        }
        EXPECT_EQ(Values(*jpeg, 1, 40962), std::vector<uint32_t>{640}) << c.name;
        EXPECT_EQ(Values(*jpeg, 1, 40963), std::vector<uint32_t>{480}) << c.name;
        EXPECT_EQ(Values(*jpeg, 1, 37121), (std::vector<uint32_t>{1, 2, 3, 0})) << c.name;
        EXPECT_EQ(Values(*jpeg, 1, 36867).size(), 19u) << c.name << ": YYYY:MM:DD hh:mm:ss";
        EXPECT_FALSE(Has(*jpeg, 1, 41730)) << c.name;
        EXPECT_EQ(Values(*jpeg, 0, 531), std::vector<uint32_t>{2}) << c.name;
        EXPECT_EQ(Values(*jpeg, 0, 271), Text("Maker")) << c.name << ": present tags stay";
        EXPECT_EQ(Values(*jpeg, 0, 272), Text(" ")) << c.name;
        for (uint16_t id : {100, 256, 257, 258, 259, 262, 277, 284, 330, 50706})
            EXPECT_FALSE(Has(*jpeg, 0, id)) << c.name << " " << id;
    }
}

TEST(QanZTiffExifOutput, JpegKeepListNeverKeepsDngTags)
{
    std::unique_ptr<QanZTiffExif> source = SourceModel();
    TagList keep;
    keep.MakeTiffTagListWithDNG();
    std::unique_ptr<QanZTiffExif> jpeg(
        source->MakeUpForJpeg(-1, -1, -1, -1, 0, 0, nullptr, false, false, 0, 1, 0x0230, &keep));
    ASSERT_TRUE(jpeg);
    EXPECT_FALSE(Has(*jpeg, 0, 50706));
    EXPECT_TRUE(Has(*jpeg, 0, 256)) << "the keep list decides";
    EXPECT_FALSE(Has(*jpeg, 0, 100));
    EXPECT_EQ(jpeg->GetInteropIFDCount(), 1) << "outside Exif mode the copy keeps it";
    std::unique_ptr<QanZTiffExif> tiff(source->MakeUpForTiff(-1, -1, -1, -1, nullptr, nullptr, -1, -1, 0, 0, nullptr,
                                                             false, false, 0, 0x0230, false, &keep));
    ASSERT_TRUE(tiff);
    EXPECT_TRUE(Has(*tiff, 0, 50706)) << "the TIFF keeps DNG tags unless asked";
    EXPECT_EQ(Values(*tiff, 0, 256), std::vector<uint32_t>{4000}) << "negative sizes take the source's";
    EXPECT_EQ(Values(*tiff, 0, 258), std::vector<uint32_t>{12});
    EXPECT_EQ(Values(*tiff, 0, 262), std::vector<uint32_t>{1});
}

// --- Multi-Picture index ---------------------------------------------------------------------

TEST(QanZTiffExifOutput, MultiPictureIndex)
{
    struct Case {
        int32_t n;
        uint32_t images;
        std::vector<uint32_t> entries; // attribute, size, offset, dependents per entry
    } cases[] = {
        {0, 1, {0x20030000, 1000, 0, 0, 0}},
        {1, 2, {0xA0030000, 1000, 0, 2, 0, 0x40010001, 500, 2000, 0, 0}},
        {2, 2, {0xA0030000, 1000, 0, 2, 0, 0x40010002, 500, 2000, 0, 0}},
    };
    for (bool big : {true, false}) {
        for (const Case& c : cases) {
            std::unique_ptr<QanZTiffExif> model = SourceModel();
            model->SetBigEndian(big);
            ASSERT_EQ(model->MakeUpMPF(c.n, 1000, 500, 2000), 0);
            EXPECT_EQ(model->GetIFDCount(), 1);
            EXPECT_EQ(model->GetExifIFDCount() + model->GetInteropIFDCount(), 0);
            EXPECT_EQ(Values(*model, 0, 45056), Text("0100"));
            EXPECT_EQ(Values(*model, 0, 45057), std::vector<uint32_t>{c.images});
            const std::vector<uint32_t> bytes = Values(*model, 0, 45058);
            ASSERT_EQ(bytes.size(), 16 * c.images);
            std::vector<uint32_t> fields;
            for (uint32_t e = 0; e < c.images; ++e) {
                uint8_t raw[16];
                for (int i = 0; i < 16; ++i)
                    raw[i] = static_cast<uint8_t>(bytes[16 * e + i]);
                for (int i = 0; i < 3; ++i)
                    fields.push_back(QanZTiffExifBasicFunctions::GetINT32U(raw + 4 * i, big));
                fields.push_back(QanZTiffExifBasicFunctions::GetINT16U(raw + 12, big));
                fields.push_back(QanZTiffExifBasicFunctions::GetINT16U(raw + 14, big));
            }
            EXPECT_EQ(fields, c.entries) << c.n;
            QanZBufferINT8U written;
            ASSERT_EQ(model->WriteToMemory(written), 0);
            EXPECT_EQ(written.GetValidCount(), 8 + 2 + 3 * 12 + 4 + 16 * static_cast<int32_t>(c.images))
                << "the header and the index IFD only";
        }
    }
    std::unique_ptr<QanZTiffExif> model = SourceModel();
    EXPECT_EQ(model->MakeUpMPF(3, 1, 1, 1), -1);
    EXPECT_EQ(model->GetIFDCount(), 2) << "the model is unchanged";
}

// --- Real camera files through exiftool, tiffinfo and djpeg ---------------------------------

namespace {

const char* const kCameraFiles[] = {
    "jpeg/camera/metadata-extractor-images/Canon EOS 450D.jpg",
    "jpeg/camera/metadata-extractor-images/Nikon D100.jpg",
    "jpeg/camera/metadata-extractor-images/Apple iPhone 4.jpg",
    "jpeg/camera/exif-samples/DSCN0010.jpg",
    "jpeg/makernote-stubs/exiftool/Olympus.jpg",
    "jpeg/makernote-stubs/exiftool/Panasonic.jpg",
    "cr2/exiftool/CanonRaw.cr2",
    "cr2/imagemeta/CR2.exif",
    "nef/exiftool/Nikon.nef",
    "nef/imagemeta/NEF.exif",
    "dng/exiftool/DNG.dng",
    "dng/photoprism/canon_eos_6d.dng",
};

std::vector<uint8_t> Bytes(const QanZBufferINT8U& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetValidCount());
}

std::string Exiftool(const std::string& options, const std::filesystem::path& file)
{
    return testsupport::RunTool("exiftool " + options + " " + ShellQuote(file.string()), true).output;
}

// exiftool's warnings about a file (-validate), one per element, less those
// about GPS tags that a TIFF needs and a JPEG does not: the GPS IFD is copied
// as the source has it.
std::vector<std::string> Warnings(const std::filesystem::path& file)
{
    std::istringstream lines(Exiftool("-validate -warning -a -s3", file));
    std::string line;
    std::vector<std::string> warnings;
    bool first = true;
    while (std::getline(lines, line)) {
        if (first) { // the summary: "OK" or "n Warnings"
            first = false;
            continue;
        }
        if (line.find("Missing required TIFF GPS tag") == std::string::npos)
            warnings.push_back(line);
    }
    return warnings;
}

// The warnings of the written file that the source file does not have itself.
std::string NewWarnings(const std::filesystem::path& out, const std::filesystem::path& source)
{
    const std::vector<std::string> known = Warnings(source);
    std::string added;
    for (const std::string& w : Warnings(out)) {
        if (std::find(known.begin(), known.end(), w) == known.end())
            added += w + "\n";
    }
    return added;
}

// The value exiftool prints for one tag (-s3), without the line break.
std::string ExiftoolValue(const std::string& tag, const std::filesystem::path& file)
{
    std::string value = Exiftool("-s3 -" + tag, file);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

} // namespace

TEST(QanZTiffExifOutput, TiffOfRealFilesReadsBackInTheTools)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_TOOL("tiffinfo");
    for (const char* relative : kCameraFiles) {
        QAN_REQUIRE_SAMPLE(path, relative);
        SCOPED_TRACE(relative);
        QanZTiffExif source;
        ASSERT_EQ(source.ReadFile(path.c_str()), 0);
        // A plain model carries a maker note as one opaque block whose inner
        // offsets no longer fit once it moves; maker notes are written by the
        // maker classes (see the maker-note tests).
        source.DeleteExifTag(0, 37500);
        TagList keep;
        keep.MakeTiffTagList();
        const int32_t width = 16;
        const int32_t height = 8;
        std::unique_ptr<QanZTiffExif> tiff(source.MakeUpForTiff(width, height, 8, 3, nullptr, nullptr, 300, 300, 0,
                                                                0, nullptr, false, true, 0, 0x0232, true, &keep));
        ASSERT_TRUE(tiff);
        QanZBufferINT8U structure;
        ASSERT_EQ(tiff->WriteToMemory(structure), 0);
        std::vector<uint8_t> file = Bytes(structure);
        for (int32_t i = 0; i < width * height * 3; ++i)
            file.push_back(static_cast<uint8_t>(i * 7));
        testsupport::TempFolder folder;
        const auto out = folder / "out.tif";
        ASSERT_TRUE(testsupport::WriteWholeFile(out, file));

        const std::string info = testsupport::RunTool("tiffinfo -D " + ShellQuote(out.string()), true).output;
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        EXPECT_EQ(ExiftoolValue("ImageSize", out), "16x8");
        EXPECT_EQ(ExiftoolValue("Make", out), ExiftoolValue("Make", path));
        EXPECT_EQ(ExiftoolValue("DateTimeOriginal", out), ExiftoolValue("DateTimeOriginal", path));
        EXPECT_EQ(NewWarnings(out, path), "");

        // The file has exactly the plain layout the TIFF output checks for.
        QanZTiffExif check;
        QanZStorageMemBrowse storage(file.data(), static_cast<uint32_t>(file.size()));
        int32_t dataSize = 0;
        ASSERT_EQ(check.ReadAndCheckImageTags(&storage, &dataSize), 0);
        EXPECT_EQ(dataSize, static_cast<int32_t>(file.size()));
    }
}

TEST(QanZTiffExifOutput, JpegOfRealFilesReadsBackInTheTools)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_SAMPLE(image, "jpeg/makernote-stubs/exiftool/Canon.jpg"); // an 8 x 8 picture
    const std::vector<uint8_t> pixels = testsupport::ReadWholeFile(image);
    for (const char* relative : kCameraFiles) {
        QAN_REQUIRE_SAMPLE(path, relative);
        SCOPED_TRACE(relative);
        QanZTiffExif source;
        ASSERT_EQ(source.ReadFile(path.c_str()), 0);
        source.DeleteExifTag(0, 37500);
        TagList keep;
        keep.MakeJpegTagList();
        std::unique_ptr<QanZTiffExif> jpeg(
            source.MakeUpForJpeg(8, 8, 72, 72, 0, 0, nullptr, false, true, 0, 1, 0x0232, &keep));
        ASSERT_TRUE(jpeg);
        QanZJpegAppContainer container;
        ASSERT_EQ(container.AddExifFromModel(jpeg.get()), 0);
        std::vector<testsupport::AppSegment> segments;
        for (int32_t i = 0; i < container.GetSegmentCount(1); ++i) {
            QanZBufferINT8U payload;
            ASSERT_EQ(container.GetSegment(1, payload, i), 0);
            segments.push_back({1, Bytes(payload)});
        }
        testsupport::TempFolder folder;
        const auto out = folder / "out.jpg";
        ASSERT_TRUE(testsupport::WriteWholeFile(out, testsupport::JpegWithAppSegments(pixels, segments)));

        EXPECT_EQ(ExiftoolValue("ExifImageWidth", out), "8");
        EXPECT_EQ(ExiftoolValue("ColorSpace", out), "sRGB");
        EXPECT_EQ(ExiftoolValue("InteropIndex", out), "R98 - DCF basic file (sRGB)");
        EXPECT_EQ(ExiftoolValue("Model", out), ExiftoolValue("Model", path));
        EXPECT_EQ(ExiftoolValue("ExposureTime", out), ExiftoolValue("ExposureTime", path));
        EXPECT_EQ(NewWarnings(out, path), "");
        const auto decoded = testsupport::RunTool("djpeg " + ShellQuote(out.string()) + " > /dev/null", true);
        EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
    }
}
