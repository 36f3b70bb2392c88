// The small maker-note and container readers of other makers' RAW files, checked
// against exiftool on the sample files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifCanon.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifMinolta.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifNikon.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifOlympus.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

// The numeric values exiftool gives for each of a file's tags, in one run.
std::map<std::string, std::vector<double>> ExifTool(const std::filesystem::path& file, const std::string& tags)
{
    std::string arguments;
    std::istringstream names(tags);
    std::string name;
    while (names >> name)
        arguments += " -" + name;
    const testsupport::ToolResult r =
        testsupport::RunTool("exiftool -n -s -s" + arguments + " " + testsupport::ShellQuote(file.string()));
    std::map<std::string, std::vector<double>> values;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream in(line.substr(colon + 1));
        std::vector<double>& out = values[line.substr(0, line.find_first_of(" :"))];
        double v;
        while (in >> v)
            out.push_back(v);
    }
    return values;
}

struct Sample {
    std::vector<uint8_t> bytes;
    QanZStorageMemBrowse storage;
    explicit Sample(const std::filesystem::path& path)
        : bytes(testsupport::ReadWholeFile(path)), storage(bytes.data(), static_cast<uint32_t>(bytes.size()))
    {
    }
};

TEST(QanZTiffExifOlympus, MakerNoteValuesMatchExifTool)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(path, "jpeg/makernote-stubs/exiftool/OlympusE1.jpg");
    auto tool = ExifTool(path, "RedBalance BlueBalance BlackLevel ValidBits ColorMatrix");
    Sample sample(path);
    QanZTiffExifOlympus exif;
    ASSERT_EQ(exif.Read(&sample.storage), 0);
    double r = 0.0;
    double b = 0.0;
    ASSERT_EQ(exif.GetWB(&r, &b), 0);
    EXPECT_DOUBLE_EQ(r, tool["RedBalance"].at(0));
    EXPECT_DOUBLE_EQ(b, tool["BlueBalance"].at(0));
    uint16_t black[4] = {};
    exif.GetBlackLevels(black);
    const std::vector<double> expectedBlack = tool["BlackLevel"];
    ASSERT_EQ(expectedBlack.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(black[i], expectedBlack[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(exif.GetValidBits(), tool["ValidBits"].at(0));
    QanZMatrix3 matrix;
    exif.GetColorMatrix(&matrix);
    const std::vector<double> m = tool["ColorMatrix"];
    ASSERT_EQ(m.size(), 9u);
    for (int k = 0; k < 9; ++k)
        EXPECT_DOUBLE_EQ(matrix.E(k), m[static_cast<size_t>(k)] / 256.0) << k;
    // No built-in tone curves yet.
    int32_t count = -1;
    EXPECT_EQ(exif.GetToneTable(1, &count, nullptr), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(QanZTiffExifNikon, VersionAndColourFilterMatchExifTool)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(path, "nef/exiftool/Nikon.nef");
    auto tool = ExifTool(path, "CFAPattern2 WB_RBLevels");
    Sample sample(path);
    QanZTiffExifNikon exif;
    ASSERT_EQ(exif.Read(&sample.storage), 0);
    EXPECT_EQ(exif.GetVersion(), 210);
    // CFAPattern2 2 1 1 0 of the colour-filter sub-IFD: blue first.
    const std::vector<double> pattern = tool["CFAPattern2"];
    ASSERT_EQ(pattern, (std::vector<double>{2, 1, 1, 0}));
    EXPECT_EQ(exif.GetSubIFDCFAPatternInfo(1), 3);
    // This model stores no white-balance levels in tag 12.
    EXPECT_TRUE(tool["WB_RBLevels"].empty());
    double r = 0.0;
    EXPECT_EQ(exif.GetWB(&r, nullptr, nullptr), -1);
    EXPECT_EQ(r, 1.0);
}

TEST(QanZTiffExifMinolta, ContainerValuesMatchExifTool)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(path, "mrw/exiftool/Minolta.mrw");
    auto tool = ExifTool(path, "SensorWidth SensorHeight BayerPattern");
    Sample sample(path);
    QanZTiffExifMinolta exif;
    ASSERT_EQ(exif.Read(&sample.storage), 0);
    EXPECT_EQ(exif.GetRawWidth(), tool["SensorWidth"].at(0));
    EXPECT_EQ(exif.GetRawHeight(), tool["SensorHeight"].at(0));
    // The data follow the container's header blocks.
    const std::vector<uint8_t>& b = sample.bytes;
    EXPECT_EQ(exif.GetRawDataOffset(), 8 + ((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]));
    EXPECT_EQ(tool["BayerPattern"].at(0), 1);
    EXPECT_EQ(exif.GetCFAPatternKind(), 0);
    // The TTW block's TIFF metadata is read too.
    QanZString model;
    ASSERT_EQ(exif.GetModel(model, 0), 0);
    EXPECT_NE(std::string(model.GetText()).find("DiMAGE A2"), std::string::npos);

    QanZStorageMemBrowse junk(b.data(), 6);
    QanZTiffExifMinolta none;
    EXPECT_EQ(none.Read(&junk), -1);
    EXPECT_EQ(none.GetRawWidth(), -1);
}

TEST(QanZTiffExifCanon, CiffHeapValuesMatchExifTool)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(path, "crw/imagemeta/CRW.CRW");
    auto tool = ExifTool(path, "SensorWidth SensorHeight CanonModelID");
    Sample sample(path);
    QanZTiffExifCanon exif;
    ASSERT_EQ(exif.Read(&sample.storage), 0);
    EXPECT_TRUE(exif.IsCiff());
    EXPECT_EQ(exif.GetRawWidth(), tool["SensorWidth"].at(0));
    EXPECT_EQ(exif.GetRawHeight(), tool["SensorHeight"].at(0));
    uint32_t id[2] = {};
    ASSERT_EQ(exif.GetModelId(id), 0);
    EXPECT_EQ(id[0], tool["CanonModelID"].at(0));
    EXPECT_STREQ(exif.GetModelText().GetText(), "Canon EOS D30");
    QanZBufferINT8U table;
    exif.GetDecoderTable(table);
    EXPECT_GE(table.GetValidCount(), 16);
    EXPECT_GT(exif.GetRawDataOffset(), 0);

    // A heap whose directory offset points outside it.
    std::vector<uint8_t> broken(sample.bytes.begin(), sample.bytes.begin() + 64);
    broken[60] = broken[61] = broken[62] = broken[63] = 0xFF;
    QanZStorageMemBrowse storage(broken.data(), static_cast<uint32_t>(broken.size()));
    QanZTiffExifCanon bad;
    EXPECT_EQ(bad.Read(&storage), -1);
}

} // namespace
