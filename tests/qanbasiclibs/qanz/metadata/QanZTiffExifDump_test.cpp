// The text dump: one line per tag in every type's form, the object's frame of
// header, list, XML, thumbnail and IPTC lines, and the dump of a real file into
// a file, checked against exiftool's directory sizes.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/qanbasiclibs/qanz/metadata/ExifModelBuilder.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using namespace exiftest;
using T = QanZTiffExifTypeDefine;

std::string Line(const QanZTiffExifTag& tag, const QanZTiffExifTagName* table = nullptr)
{
    QanZString line("stale text");
    EXPECT_EQ(tag.Dump(line, table), 0);
    return Text(line);
}

QanZTiffExifTag WithOffset(QanZTiffExifTag tag, uint32_t offset)
{
    tag.valueOffset = offset;
    return tag;
}

std::string Repeat(const std::string& item, int32_t n)
{
    std::string s;
    for (int32_t i = 0; i < n; ++i)
        s += item;
    return s;
}

TEST(QanZTiffExifDump, TagLinesOfEveryType)
{
    struct Case {
        const char* name;
        QanZTiffExifTag tag;
        std::string line;
    };
    const Case cases[] = {
        {"BYTE", WithOffset(Byte(0x1234, {1, 2, 255}), 0x26),
         "( 4660)[0x00000026] UNKNOWN:BYTE[3] =  0x01(  1) 0x02(  2) 0xff(255)\n"},
        {"ASCII", Ascii(271, "Canon"), "(  271)[0x00000000] Make:ASCII[6] = \"Canon\"\n"},
        {"SHORT", Short(274, {6}), "(  274)[0x00000000] Orientation:SHORT[1] =  0x0006(    6)\n"},
        {"LONG", Long(513, {1120, 0xFFFFFFFF}),
         "(  513)[0x00000000] JPEGInterchangeFormat:LONG[2] =  0x00000460(      1120) 0xffffffff(4294967295)\n"},
        {"RATIONAL", Rational(33434, {{1, 250}, {1, 0}}),
         "(33434)[0x00000000] ExposureTime:RATIONAL[2] = 1/250(    0.0040) 1/0(    0.0000)\n"},
        {"SBYTE", Raw<int8_t>(1000, T::kTypeSBYTE, {-128, 5}),
         "( 1000)[0x00000000] UNKNOWN:SBYTE[2] =  0xffffff80(-128) 0x05(   5)\n"},
        {"UNDEFINED", Undefined(41728, {0x41, 0x0A}),
         "(41728)[0x00000000] FileSource:UNDEFINED[2] =  0x41'A' 0x0a'\xEF\xBD\xA5'\n"},
        {"SSHORT", Raw<int16_t>(1001, T::kTypeSSHORT, {-32768, 300}),
         "( 1001)[0x00000000] UNKNOWN:SSHORT[2] =  0xffff8000(-32768) 0x012c(   300)\n"},
        {"SLONG", Raw<int32_t>(1002, T::kTypeSLONG, {-1}),
         "( 1002)[0x00000000] UNKNOWN:SLONG[1] =  0xffffffff(         -1)\n"},
        {"SRATIONAL", SRational(37380, {{-1, 3}, {5, 0}}),
         "(37380)[0x00000000] ExposureBiasValue:SRATIONAL[2] = -1/3(   -0.3333) 5/0(    0.0000)\n"},
        {"FLOAT", Raw<float>(1003, T::kTypeFLOAT, {1.5f, -2.25f}),
         "( 1003)[0x00000000] UNKNOWN:FLOAT[2] =     1.5000    -2.2500\n"},
        {"DOUBLE", Raw<double>(1004, T::kTypeDOUBLE, {0.299}),
         "( 1004)[0x00000000] UNKNOWN:DOUBLE[1] =     0.2990\n"},
        {"IFD", Raw<uint32_t>(330, T::kTypeIFD, {8, 1376}),
         "(  330)[0x00000000] SubIFDOffset:IFD[2] =  0x00000008(         8) 0x00000560(      1376)\n"},
        {"type 0", Raw<uint8_t>(1, 0, {1}), "(    1)[0x00000000] InteroperabilityIndex:UNKNOWN\n"},
        {"type 14", Raw<uint8_t>(2, 14, {1}), "(    2)[0x00000000] InteroperabilityVersion:UNKNOWN\n"},
        {"tag 0 takes the end record's empty name", Short(0, {2}), "(    0)[0x00000000] :SHORT[1] =  0x0002(    2)\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Line(c.tag), c.line) << c.name;
    // An ASCII value ends at its first NUL.
    QanZTiffExifTag cut = Byte(272, {'E', '-', '1', 0, 'x', 0});
    cut.type = T::kTypeASCII;
    EXPECT_EQ(Line(cut), "(  272)[0x00000000] Model:ASCII[6] = \"E-1\"\n");

    QanZTiffExifTag empty;
    empty.tagId = 273;
    empty.type = T::kTypeLONG;
    empty.count = 4;
    empty.valueOffset = 0x1000;
    EXPECT_EQ(Line(empty), "(  273)[0x00001000] StripOffsets:LONG[4] = No Data\n");
}

TEST(QanZTiffExifDump, LongValueListsAreShortHexOrCut)
{
    std::vector<uint16_t> eleven;
    for (uint16_t i = 1; i <= 11; ++i)
        eleven.push_back(i);
    std::string expected = "(  258)[0x00000000] BitsPerSample:SHORT[11] = ";
    for (uint16_t i = 1; i <= 11; ++i) {
        char item[8];
        std::snprintf(item, sizeof item, " %04x", i);
        expected += item;
    }
    EXPECT_EQ(Line(Short(258, eleven)), expected + "\n");

    const std::string bytes = Line(Byte(50740, std::vector<uint8_t>(5000, 0xAB)));
    EXPECT_EQ(bytes, "(50740)[0x00000000] DNG Private Data:BYTE[5000] = " + Repeat(" ab", 4096) + "\n");
    EXPECT_EQ(Line(Raw<int8_t>(1000, T::kTypeSBYTE, std::vector<int8_t>(11, -1))),
              "( 1000)[0x00000000] UNKNOWN:SBYTE[11] = " + Repeat(" ffffffff", 11) + "\n");

    // RATIONAL, IFD and the real types never take the short form: ten values.
    const std::string rationals = Line(Rational(50721, std::vector<QanZTiffExifRational>(12, {1, 2})));
    EXPECT_EQ(rationals, "(50721)[0x00000000] Color Matrix 1:RATIONAL[12] =" + Repeat(" 1/2(    0.5000)", 10) + "\n");
    const std::string offsets = Line(Raw<uint32_t>(330, T::kTypeIFD, std::vector<uint32_t>(11, 16)));
    EXPECT_EQ(offsets, "(  330)[0x00000000] SubIFDOffset:IFD[11] =  " +
                           Repeat("0x00000010(        16) ", 9) + "0x00000010(        16)\n");
    // A count larger than the values held shows only what is there.
    QanZTiffExifTag lying = Short(274, {6});
    lying.count = 3;
    EXPECT_EQ(Line(lying), "(  274)[0x00000000] Orientation:SHORT[3] =  0x0006(    6)\n");
}

TEST(QanZTiffExifDump, NamesComeFromTheGivenTableThenTheStandardOne)
{
    const QanZTiffExifTagName table[] = {{271, "Maker"}, {0x1234, "MyTag"}, {0, nullptr}};
    EXPECT_EQ(Line(Short(0x1234, {1}), table), "( 4660)[0x00000000] MyTag:SHORT[1] =  0x0001(    1)\n");
    EXPECT_EQ(Line(Ascii(271, "x"), table), "(  271)[0x00000000] Maker:ASCII[2] = \"x\"\n");
    EXPECT_EQ(Line(Ascii(272, "y"), table), "(  272)[0x00000000] Model:ASCII[2] = \"y\"\n");
    EXPECT_EQ(Line(Short(0x4321, {1}), table), "(17185)[0x00000000] UNKNOWN:SHORT[1] =  0x0001(    1)\n");
    // The first record of a number wins: 37390 and 41486 share a name, 33422 is not 41730.
    EXPECT_EQ(Line(Short(41730, {1})), "(41730)[0x00000000] CFAPattern:SHORT[1] =  0x0001(    1)\n");
    EXPECT_EQ(Line(Short(34855, {100})), "(34855)[0x00000000] ISOSpeedRatings:SHORT[1] =  0x0064(  100)\n");
    EXPECT_EQ(Line(Short(4098, {1})), "( 4098)[0x00000000] RelatedImageLength:SHORT[1] =  0x0001(    1)\n");
}

struct Collected {
    std::vector<std::string> lines;
};

const char* Collect(const char* text, void* user)
{
    static_cast<Collected*>(user)->lines.push_back(text);
    return text;
}

std::vector<std::string> DumpLines(QanZTiffExif& model)
{
    Collected c;
    EXPECT_EQ(model.Dump(Collect, &c), 0);
    return c.lines;
}

TEST(QanZTiffExifDump, ObjectDumpFramesTheListsInOrder)
{
    QanZTiffExif model;
    AddEmptyIFDs(model);
    model.InsertIFD(QanZTiffExifIFD(), -1);
    model.SetTag(Short(274, {1}), 0);
    model.SetTag(Ascii(271, "Canon"), 0);
    model.SetTag(Byte(700, {'<', 'x', '/', '>'}), 0);
    model.SetExifTag(Rational(33434, {{1, 250}}), 0);
    model.SetInteropTag(Ascii(1, "R98"), 0);
    model.SetSubIFDTag(Long(256, {3040}), 0);
    model.SetGPSTag(Ascii(1, "N"), 0);
    model.SetBigEndian(false);
    model.m_nTiffHeaderOffset = 12;
    const std::vector<std::string> expected = {
        "ObjectType = Base\n",
        "Endean = Little\n",
        "JPEGorTIFF = TIFF\n",
        "MagicNumber = 002a\n",
        "TIFF Header Offset = 0000000c\n",
        "IFD Count = 2\n",
        "0th IFD (Tag Count = 3)\n",
        "(  271)[0x00000000] Make:ASCII[6] = \"Canon\"\n",
        "(  274)[0x00000000] Orientation:SHORT[1] =  0x0001(    1)\n",
        "(  700)[0x00000000] XML MetaData:BYTE[4] =  0x3c( 60) 0x78(120) 0x2f( 47) 0x3e( 62)\n",
        "1th IFD (Tag Count = 0)\n",
        "\n<<<XML MetaData>>> --  Start of XML MetaData  ------------------------\n",
        "<x/>",
        "\n<<<XML MetaData>>> --\xE3\x80\x80" "End of XML MetaData  --------------------------\n\n",
        "ExifIFD(Self-Created Data) Count = 1\n",
        "0th Exif IFD (Tag Count = 1)\n",
        "(33434)[0x00000000] ExposureTime:RATIONAL[1] = 1/250(    0.0040)\n",
        "InteroperabilityIFD Count = 1\n",
        "0th Interoperability IFD (Tag Count = 1)\n",
        "(    1)[0x00000000] InteroperabilityIndex:ASCII[4] = \"R98\"\n",
        "SubIFD Count = 1\n",
        "0th Sub IFD (Tag Count = 1)\n",
        "(  256)[0x00000000] ImageWidth:LONG[1] =  0x00000be0(      3040)\n",
        "IFD1 Image is not exist (may be not read)\n",
        "IPTC info is not exist\n",
    };
    EXPECT_EQ(DumpLines(model), expected);
    // Without a callback the lines are dropped.
    EXPECT_EQ(model.Dump(nullptr, nullptr), 0);
}

TEST(QanZTiffExifDump, ThumbnailIptcXmlAndNameTableVariants)
{
    QanZTiffExif model;
    AddEmptyIFDs(model);
    model.SetTag(Undefined(700, {'<', 'x', '/', '>'}), 0);
    const QanZTiffExifTagName names[] = {{700, "Packet"}, {0, ""}};
    model.SetUserData(const_cast<QanZTiffExifTagName*>(names));
    model.m_bHasExifIFD = true;
    model.m_bTiff = false;
    model.m_bThumbnailEnabled = true;
    QanZIptcRecord record;
    model.SetIptc(&record);
    std::vector<std::string> lines = DumpLines(model);
    auto has = [&](const std::string& line) {
        for (const std::string& l : lines) {
            if (l == line)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has("JPEGorTIFF = JPEG\n"));
    EXPECT_TRUE(has("Endean = Big\n"));
    EXPECT_TRUE(has("(  700)[0x00000000] Packet:UNDEFINED[4] =  0x3c'<' 0x78'x' 0x2f'/' 0x3e'>'\n"));
    EXPECT_FALSE(has("<x/>")) << "only a BYTE packet is shown";
    EXPECT_TRUE(has("ExifIFD Count = 1\n"));
    EXPECT_TRUE(has("IFD1 Image is not exist\n"));
    EXPECT_TRUE(has("IPTC info is exist\n"));

    model.m_Thumbnail.Alloc(5000, true);
    model.m_bThumbnailJpeg = true;
    lines = DumpLines(model);
    EXPECT_TRUE(has("IFD1 Image is JPEG (5000 Bytes[Encoded Bytes])\n"));
    model.m_Thumbnail.Alloc(160 * 120 * 3, true);
    model.m_bThumbnailJpeg = false;
    model.m_nThumbnailWidth = 160;
    model.m_nThumbnailHeight = 120;
    lines = DumpLines(model);
    EXPECT_TRUE(has("IFD1 Image is UNCOMPRESSED (57600 Bytes[160 x 120 pixels])\n"));
}

TEST(QanZTiffExifDump, AMakerNoteObjectDumpsItself)
{
    QanZTiffExif plain;
    AddEmptyIFDs(plain);
    plain.SetTag(Ascii(271, "Plain"), 0);
    auto* maker = new QanZTiffExif();
    AddEmptyIFDs(*maker);
    maker->SetTag(Ascii(271, "Maker"), 0);
    QanZObjContainer<QanZTiffExif> holder;
    holder.Set(maker, sizeof(QanZTiffExif));
    plain.SetMakerNoteObject(holder);
    const std::vector<std::string> lines = DumpLines(plain);
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(lines[7], "(  271)[0x00000000] Make:ASCII[6] = \"Maker\"\n");
}

std::string Concatenated(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l;
    return s;
}

TEST(QanZTiffExifDump, RealFileDumpsIntoAFileWithExiftoolsDirectorySizes)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(file, "jpeg/camera/metadata-extractor-images/Canon EOS 450D.jpg");
    QanZTiffExif model;
    model.SetThumbnailEnabled(true);
    ASSERT_EQ(model.ReadFile(file.c_str()), 0);
    testsupport::TempFolder folder;
    const std::filesystem::path out = folder / "dump.txt";
    testsupport::WriteWholeFile(out, {'o', 'l', 'd'});
    ASSERT_EQ(model.DumpToFile(out.c_str()), 0);
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(out);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text, Concatenated(DumpLines(model)));
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    // Directory sizes and thumbnail length as exiftool reads them.
    const std::string verbose = testsupport::RunTool("exiftool -v1 " + testsupport::ShellQuote(file.string())).output;
    std::map<std::string, std::string> counts;
    static const std::regex directory(R"(\+ \[(\w+) directory with (\d+) entries\])");
    for (std::sregex_iterator it(verbose.begin(), verbose.end(), directory), end; it != end; ++it)
        counts.emplace((*it)[1].str(), (*it)[2].str());
    EXPECT_NE(text.find("0th IFD (Tag Count = " + counts["IFD0"] + ")\n"), std::string::npos);
    EXPECT_NE(text.find("1th IFD (Tag Count = " + counts["IFD1"] + ")\n"), std::string::npos);
    EXPECT_NE(text.find("0th Exif IFD (Tag Count = " + counts["ExifIFD"] + ")\n"), std::string::npos);
    EXPECT_NE(text.find("0th Interoperability IFD (Tag Count = " + counts["InteropIFD"] + ")\n"), std::string::npos);
    auto v = ExiftoolValues(file.string(), {"ThumbnailLength", "Model"});
    EXPECT_NE(text.find("IFD1 Image is JPEG (" + v["ThumbnailLength"] + " Bytes[Encoded Bytes])\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex("\\(  272\\)\\[0x[0-9a-f]{8}\\] Model:ASCII\\[[0-9]+\\] = \"" +
                                                   v["Model"] + "\"\n")));
    EXPECT_NE(text.find("JPEGorTIFF = JPEG\nMagicNumber = 002a\nTIFF Header Offset = 0000000c\n"), std::string::npos);
}

TEST(QanZTiffExifDump, DumpToFileFailsCleanly)
{
    QanZTiffExif model;
    testsupport::TempFolder folder;
    const std::filesystem::path missing = folder / "no-such-folder" / "dump.txt";
    EXPECT_NE(model.DumpToFile(missing.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_NE(model.DumpToFile(nullptr), 0);
}

} // namespace
