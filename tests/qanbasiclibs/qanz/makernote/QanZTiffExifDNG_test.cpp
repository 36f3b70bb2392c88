// The DNG model: the maker-note reader chosen by private-data signature or
// Make, the format check, the tag repair; the real DNG and JPEG files of the
// sample folder against exiftool.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifDNG.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifKestu.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifLeica.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using namespace makernotetest;
using testsupport::TiffBuilder;

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The tags exiftool reports of a file, one run for all: name to value.
std::map<std::string, std::string> Exiftool(const std::filesystem::path& path, const std::string& tags)
{
    const std::string out = testsupport::RunTool("exiftool -n -s " + tags + " " + testsupport::ShellQuote(path.string())).output;
    std::map<std::string, std::string> values;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        const size_t colon = line.find(" : ");
        if (colon != std::string::npos)
            values[Trimmed(line.substr(0, colon))] = Trimmed(line.substr(colon + 3));
        at = end + 1;
    }
    return values;
}

// A DNG of IFD 0 only: make, version, camera model and private data.
Bytes Dng(const Bytes& privateData, const std::string& make, uint16_t privateType = 1)
{
    TiffBuilder b(true);
    std::vector<TiffBuilder::Entry> entries = {b.Ascii(271, make), TiffBuilder::Bytes(50706, 1, {1, 4, 0, 0}),
                                               b.Ascii(50708, "Model")};
    if (!privateData.empty())
        entries.push_back(TiffBuilder::Bytes(50740, privateType, privateData));
    b.SetFirst(b.AddIFD(entries));
    return b.Bytes();
}

constexpr char kTorvexBig[11] = "TORVEX \0MM";

Bytes Signed(const char (&signature)[11])
{
    Bytes note(signature, signature + 10);
    const bool big = signature[8] == 'M';
    Bytes id;
    Put32(id, 90017, big);
    const Bytes ifd = BuildNote({}, big, {{5, 4, 1, id}}, 0);
    note.insert(note.end(), ifd.begin(), ifd.end());
    return note;
}

TEST(QanZTiffExifDNG, ChoosesTheMakerNoteReaderBySignature)
{
    struct Case {
        char signature[11];
        int32_t rawKind;
        bool reader;
    };
    const Case cases[] = {{"TORVEX \0MM", 243, true},
                          {"TORVEX \0II", 243, true},
                          {"SAMSUNG\0MM", 383, true},
                          {"SAMAUNG\0II", 383, true},
                          {"SAMAUNG\0MM", -1, false},
                          {"OTHERMK\0MM", -1, false}};
    for (const Case& c : cases) {
        QanZTiffExifDNG dng;
        EXPECT_EQ(dng.GetFileKind(), 120);
        ASSERT_EQ(ReadInto(dng, Dng(Signed(c.signature), "Maker")), 0);
        EXPECT_EQ(dng.GetFileKind(), 120) << "still a DNG after the read";
        EXPECT_EQ(dng.GetMakerDataKind(), c.rawKind) << c.signature;
        QanZTiffExif* reader = dng.GetMakerNoteObject()->Get();
        ASSERT_EQ(reader != nullptr, c.reader) << c.signature;
        if (reader) {
            auto* torvex = QanZTiffExifTorvex::Cast(reader);
            ASSERT_TRUE(torvex);
            int32_t id = 0;
            EXPECT_EQ(torvex->GetModelID(&id), 0);
            EXPECT_EQ(id, 90017);
        }
    }
    QanZTiffExifDNG undefined;
    ASSERT_EQ(ReadInto(undefined, Dng(Signed(kTorvexBig), "Maker", 7)), 0);
    EXPECT_EQ(undefined.GetMakerNoteObject()->Get(), nullptr) << "only BYTE private data";
    QanZTiffExifDNG nine;
    const Bytes whole = Signed(kTorvexBig);
    ASSERT_EQ(ReadInto(nine, Dng(Bytes(whole.begin(), whole.begin() + 9), "M")), 0);
    EXPECT_EQ(nine.GetMakerNoteObject()->Get(), nullptr);

    // Reading another file drops the reader of the first.
    QanZTiffExifDNG reused;
    ASSERT_EQ(ReadInto(reused, Dng(Signed(kTorvexBig), "Maker")), 0);
    ASSERT_TRUE(reused.GetMakerNoteObject()->Get());
    ASSERT_EQ(ReadInto(reused, Dng({}, "Maker")), 0);
    EXPECT_EQ(reused.GetMakerNoteObject()->Get(), nullptr);
}

// A Leica DNG: the maker note in the Exif IFD, "LEICA" and three zero bytes.
Bytes LeicaDng(const std::string& make, bool withGains)
{
    return TiffWithNote(
        true,
        [&](uint32_t at) {
            Bytes lens;
            Put32(lens, 2, true);
            Bytes gain;
            Put32(gain, 140, true);
            std::vector<NoteEntry> entries = {{850, 4, 1, lens}};
            if (withGains) {
                entries.push_back({12348, 4, 1, gain});
                entries.push_back({12349, 4, 1, gain});
            }
            return BuildNote({'L', 'E', 'I', 'C', 'A', 0, 0, 0}, true, entries, at);
        },
        make);
}

TEST(QanZTiffExifDNG, LeicaReaderAndItsForwards)
{
    QanZTiffExifDNG plain;
    double g1 = 0, g2 = 0;
    EXPECT_EQ(plain.ReadLeicaULongTable(), -1);
    EXPECT_EQ(plain.GetLeicaWBGains(&g1, &g2), -1);
    for (const std::string make : {"Leica Camera AG", "LEICA CAMERA AG and more"}) {
        QanZTiffExifDNG dng;
        ASSERT_EQ(ReadInto(dng, LeicaDng(make, true)), 0);
        ASSERT_TRUE(dng.GetMakerNoteObject()->Get()) << make;
        EXPECT_EQ(dng.GetMakerNoteObject()->Get()->GetKind(), 200);
        EXPECT_EQ(dng.ReadLeicaULongTable(), 0);
        EXPECT_EQ(dng.ReadLeicaULongTable2(), 2);
        ASSERT_EQ(dng.GetLeicaWBGains(&g1, &g2), 0);
        EXPECT_DOUBLE_EQ(g1, ((140.5 - 128) * 3 + 128) / 128);
        // A clone shares the reader, which outlives the first model.
        std::unique_ptr<QanZTiffExif> copy(dng.Clone());
        dng.SetMakerNoteObject(QanZObjContainer<QanZTiffExif>());
        EXPECT_EQ(static_cast<QanZTiffExifDNG*>(copy.get())->ReadLeicaULongTable2(), 2);
    }
    QanZTiffExifDNG noGains;
    ASSERT_EQ(ReadInto(noGains, LeicaDng("Leica Camera AG", false)), 0);
    EXPECT_EQ(noGains.GetLeicaWBGains(&g1, &g2), -1);
}

TEST(QanZTiffExifDNG, FormatCheckTagRepairAndColourSpace)
{
    QanZBufferINT8U header(8, true);
    std::memcpy(header.GetData(), "II*\0\x08\0\0\0", 8);
    EXPECT_EQ(QanZTiffExifDNG::CheckTiffHeader(header), 0);
    header.SetValidCount(7);
    EXPECT_EQ(QanZTiffExifDNG::CheckTiffHeader(header), -1);

    // A structure ending at an odd position: the size is the even one only when
    // the storage holds that byte too.
    // The private data (five bytes, no signature) is the last value; drop its
    // padding byte.
    Bytes file = Dng({'x', 'y', 'z', 'w', 'v'}, "Odd");
    ASSERT_EQ(file.back(), 0);
    file.pop_back();
    QanZStorageMemBrowse exact(file.data(), static_cast<uint32_t>(file.size()));
    QanZTiffExifDNG dng;
    int32_t size = -1;
    ASSERT_EQ(dng.ReadDng(&exact, &size), 0);
    EXPECT_EQ(size, static_cast<int32_t>(file.size()));
    file.push_back(0);
    QanZStorageMemBrowse padded(file.data(), static_cast<uint32_t>(file.size()));
    ASSERT_EQ(dng.ReadDng(&padded, &size), 0);
    EXPECT_EQ(size, static_cast<int32_t>(file.size()));
    TiffBuilder notDng(false);
    notDng.SetFirst(notDng.AddIFD({notDng.Ascii(271, "x")}));
    QanZStorageMemBrowse tiff(notDng.Bytes().data(), static_cast<uint32_t>(notDng.Bytes().size()));
    size = 77;
    EXPECT_NE(dng.ReadDng(&tiff, &size), 0);
    EXPECT_EQ(size, 77);

    QanZTiffExifDNG repair;
    repair.InsertIFD(QanZTiffExifIFD(), -1);
    repair.InsertExifIFD(QanZTiffExifIFD(), -1);
    EXPECT_EQ(repair.FixUpTags(), 0);
    repair.SetTag(Ascii(36867, "2001:01:01 00:00:00"), 0);
    repair.SetExifTag(Ascii(36867, "2002:02:02 00:00:00"), 0);
    EXPECT_EQ(repair.FixUpTags(), 0);
    EXPECT_NE(repair.GetTag(nullptr, 0, 36867, nullptr), 0);
    EXPECT_STREQ(repair.GetDateTimeOriginal().GetText(), "2002:02:02 00:00:00");
    repair.SetTag(Ascii(36867, "2003:03:03 00:00:00"), 0);
    repair.DeleteExifTag(0, 36867);
    EXPECT_EQ(repair.FixUpTags(), 0);
    EXPECT_STREQ(repair.GetDateTimeOriginal().GetText(), "2003:03:03 00:00:00");

    EXPECT_EQ(repair.GetColorSpaceKind(), -1);
    repair.SetExifTag(Short(40961, {2}), 0);
    EXPECT_EQ(repair.GetColorSpaceKind(), -1);
    repair.SetExifTag(Short(40961, {0xFFFF}), 0);
    EXPECT_EQ(repair.GetColorSpaceKind(), 2);
    EXPECT_EQ(repair.GetKind(), 130);
    EXPECT_STREQ(repair.GetKindName(), "DNG");
    QanZTiffExifDNG copy;
    EXPECT_EQ(copy.CopyFrom(repair), 0);
    EXPECT_EQ(copy.GetFileKind(), -1);
}

// The real DNG files of the sample folder: the facts exiftool reports.
TEST(QanZTiffExifDNG, RealFilesGiveTheFactsExiftoolReports)
{
    QAN_REQUIRE_TOOL("exiftool");
    for (const char* name : {"dng/exiftool/DNG.dng", "dng/exiv2/IMG_1361.dng", "dng/photoprism/canon_eos_6d.dng"}) {
        QAN_REQUIRE_SAMPLE(path, name);
        const Bytes file = testsupport::ReadWholeFile(path);
        QanZTiffExifDNG dng;
        ASSERT_EQ(ReadInto(dng, file), 0) << name;
        auto facts = Exiftool(path, "-Make -Model -UniqueCameraModel -DNGVersion -ExifIFD:ColorSpace");
        ASSERT_FALSE(facts["Make"].empty()) << name;
        QanZString text;
        ASSERT_EQ(dng.GetMake(text, 0), 0);
        EXPECT_EQ(std::string(text.GetText()), facts["Make"]) << name;
        ASSERT_EQ(dng.GetModel(text, 0), 0);
        EXPECT_EQ(std::string(text.GetText()), facts["Model"]) << name;
        QanZTiffExifTag tag;
        ASSERT_EQ(dng.GetTag(&tag, 0, 50708, nullptr), 0);
        tag.GetASCII(text);
        EXPECT_EQ(std::string(text.GetText()), facts["UniqueCameraModel"]) << name;
        ASSERT_EQ(dng.GetTag(&tag, 0, 50706, nullptr), 0);
        const std::string version = std::to_string(tag.value.GetData()[0]) + " " + std::to_string(tag.value.GetData()[1]) +
                                    " " + std::to_string(tag.value.GetData()[2]) + " " +
                                    std::to_string(tag.value.GetData()[3]);
        EXPECT_EQ(version, facts["DNGVersion"]) << name;
        const std::string space = facts["ColorSpace"];
        EXPECT_EQ(dng.GetColorSpaceKind(), space == "1" ? 1 : (space == "65535" ? 2 : -1)) << name;
        EXPECT_EQ(dng.GetMakerNoteObject()->Get(), nullptr) << "none of the maker's cameras";
        EXPECT_EQ(QanZTiffExifTorvex::CreateFromDNG(&dng), nullptr);
        // The format check holds only where the file holds its whole structure.
        QanZStorageMemBrowse storage(file.data(), static_cast<uint32_t>(file.size()));
        QanZTiffExifDNG check;
        int32_t size = 0;
        const int16_t code = check.ReadDng(&storage, &size);
        if (std::string(name).find("IMG_1361") != std::string::npos) {
            EXPECT_NE(code, 0) << "the tiles run past the end";
        } else {
            EXPECT_EQ(code, 0) << name;
            EXPECT_LE(size, static_cast<int32_t>(file.size()));
            EXPECT_GT(size, static_cast<int32_t>(file.size()) / 2);
        }
    }
}

// The camera JPEGs of the sample folder read into the maker's model: none holds
// the maker's maker note, and the Exif facts are those exiftool reports.
TEST(QanZTiffExifDNG, RealJpegFilesReadIntoTheMakersModel)
{
    QAN_REQUIRE_TOOL("exiftool");
    const char* names[] = {"jpeg/camera/metadata-extractor-images/Samsung GT-I9505 (Galaxy S4).jpg",
                           "jpeg/camera/metadata-extractor-images/Nikon D100.jpg",
                           "jpeg/camera/exif-samples/DSCN0010.jpg", "jpeg/makernote-stubs/exiftool/Canon.jpg",
                           "jpeg/makernote-stubs/exiftool/Olympus.jpg"};
    for (const char* name : names) {
        QAN_REQUIRE_SAMPLE(path, name);
        const Bytes file = testsupport::ReadWholeFile(path);
        QanZTiffExifTorvex model;
        ASSERT_EQ(ReadInto(model, file), 0) << name;
        EXPECT_EQ(model.GetMakerNoteTagCount(), 0) << name;
        EXPECT_EQ(model.GetCameraType(), -1);
        auto facts = Exiftool(path, "-Make -DateTimeOriginal -EXIF:ISO");
        ASSERT_FALSE(facts["Make"].empty()) << name;
        QanZString make;
        ASSERT_EQ(model.GetMake(make, 0), 0);
        EXPECT_EQ(Trimmed(make.GetText()), facts["Make"]) << name;
        EXPECT_EQ(std::string(model.GetDateTimeOriginal().GetText()), facts["DateTimeOriginal"]) << name;
        const std::string iso = facts["ISO"];
        if (!iso.empty()) {
            EXPECT_EQ(std::to_string(model.GetISO()), iso) << name;
        }
    }
}

// The fuzz seeds of the project: each of the four forms reads.
TEST(QanZTiffExifDNG, MakerNoteFixturesOfEveryForm)
{
    for (const char* name : {"makernote/torvex-short-mm.tif", "makernote/torvex-long-ii.tif"}) {
        const Bytes file = testsupport::ReadWholeFile(testsupport::FixturePath(name));
        ASSERT_FALSE(file.empty()) << name;
        QanZTiffExifTorvex model;
        ASSERT_EQ(ReadInto(model, file), 0) << name;
        int32_t id = 0;
        ASSERT_EQ(model.GetModelID(&id), 0) << name;
        EXPECT_EQ(id, 90227);
        EXPECT_STREQ(model.GetArtistMovie().GetText(), "Artist") << "an out-of-line value";
    }
    QanZTiffExifDNG dng;
    ASSERT_EQ(ReadInto(dng, testsupport::ReadWholeFile(testsupport::FixturePath("makernote/torvex-private.dng"))), 0);
    auto* reader = QanZTiffExifTorvex::Cast(dng.GetMakerNoteObject()->Get());
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->IsMakerNoteBigEndian());
    EXPECT_STREQ(reader->GetCopyrightMovie().GetText(), "Copyright");

    QanZTiffExifKestu::SetModelNames("Compact", nullptr);
    QanZTiffExifKestu kestu;
    ASSERT_EQ(ReadInto(kestu, testsupport::ReadWholeFile(testsupport::FixturePath("makernote/kestu-ii.tif"))), 0);
    double v = 0;
    ASSERT_EQ(kestu.GetTag100C(&v), 0);
    EXPECT_DOUBLE_EQ(v, 2.0);
    EXPECT_EQ(kestu.GetCameraTypeValue(), 30);
    QanZTiffExifKestu::SetModelNames(nullptr, nullptr);
}

} // namespace
