// The DNG tag set: layout (preview in IFD 0, raw in sub-IFD 0), the camera
// name, black and white levels by sample count, the colour tags of a default
// description, the four-colour patterns, strip offsets behind the structure;
// and a written DNG that exiftool and dcraw read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifDNGWriteInfo.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

constexpr uint16_t kBlack[3] = {512, 514, 516}; // blue, green, red
constexpr uint16_t kWhite[3] = {4095, 4000, 3900};
// Large enough for dcraw to take it as a raw image.
constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 24;

// A source model with IFD 0 (Make, Model), an Exif IFD and a 16-bit image.
std::unique_ptr<QanZTiffExif> Source(const char* model)
{
    auto source = std::make_unique<QanZTiffExif>();
    source->InsertIFD(QanZTiffExifIFD(), -1);
    source->InsertExifIFD(QanZTiffExifIFD(), -1);
    source->SetMake("Qan", 0);
    source->SetModel(model, 0);
    QanZTiffExifTag tag;
    tag.SetRATIONAL(33434, 1, 125);
    source->SetExifTag(tag, 0);
    return source;
}

std::unique_ptr<QanZTiffExif> MakeUp(QanZTiffExif& source, int32_t samples, const QanZTiffExifDNGWriteInfo* info,
                                     int32_t previewWidth = 4)
{
    QanZBufferINT8U preview;
    preview.Alloc(4 * 2 * 3, true);
    for (int32_t i = 0; i < preview.GetCount(); ++i)
        preview.GetData()[i] = static_cast<uint8_t>(i * 10);
    return std::unique_ptr<QanZTiffExif>(source.MakeUpWithThumbnail(kWidth, kHeight, 16, samples, kBlack, kWhite, 300,
                                                                    300, previewWidth, 2, &preview, false, true,
                                                                    0x0230, info, nullptr));
}

std::vector<double> Values(QanZTiffExif& model, bool sub, uint16_t id)
{
    QanZTiffExifTag tag;
    const int16_t found = sub ? model.GetSubIFDTag(&tag, 0, id, nullptr) : model.GetTag(&tag, 0, id, nullptr);
    QanZBuffer<double> values;
    if (found != 0 || tag.GetValuesAsDouble(values) != 0)
        return {};
    return std::vector<double>(values.GetData(), values.GetData() + values.GetValidCount());
}

std::vector<uint32_t> Raw(QanZTiffExif& model, bool sub, uint16_t id)
{
    QanZTiffExifTag tag;
    const int16_t found = sub ? model.GetSubIFDTag(&tag, 0, id, nullptr) : model.GetTag(&tag, 0, id, nullptr);
    QanZBuffer<uint32_t> values;
    if (found != 0)
        return {};
    if (tag.type == QanZTiffExifTypeDefine::kTypeRATIONAL || tag.type == QanZTiffExifTypeDefine::kTypeSRATIONAL) {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < tag.value.GetValidCount(); i += 4)
            out.push_back(*reinterpret_cast<const uint32_t*>(tag.value.GetData() + i));
        return out;
    }
    if (tag.GetValuesAsLONG(values) != 0)
        return {};
    return std::vector<uint32_t>(values.GetData(), values.GetData() + values.GetValidCount());
}

std::string Text(QanZTiffExif& model, uint16_t id, uint32_t* count = nullptr)
{
    QanZTiffExifTag tag;
    QanZString text;
    if (model.GetTag(&tag, 0, id, nullptr) != 0 || tag.GetASCII(text) != 0)
        return "<none>";
    if (count)
        *count = tag.count;
    return text.GetText();
}

TEST(QanZTiffExifDNGMakeUp, LayoutAndRawTagsOfADefaultDescription)
{
    auto source = Source("ABCDEFGH  ");
    QanZTiffExifDNGWriteInfo info;
    info.m_bHasBlackLevelRepeatDim = true;
    info.m_nBlackLevelRepeatRows = 2;
    info.m_nBlackLevelRepeatCols = 2;
    auto dng = MakeUp(*source, 1, &info);
    ASSERT_NE(dng, nullptr);
    EXPECT_EQ(dng->GetIFDCount(), 1);
    EXPECT_EQ(dng->GetSubIFDCount(), 1);
    EXPECT_FALSE(dng->HasThumbnail());
    EXPECT_TRUE(dng->m_bHasImageData);
    EXPECT_EQ(dng->m_ImageData.GetValidCount(), 24);

    EXPECT_EQ(Raw(*dng, false, 254), std::vector<uint32_t>({1}));
    EXPECT_EQ(Raw(*dng, true, 254), std::vector<uint32_t>({0}));
    EXPECT_EQ(Raw(*dng, false, 256), std::vector<uint32_t>({4})); // the preview
    EXPECT_EQ(Raw(*dng, true, 256), std::vector<uint32_t>({kWidth}));
    EXPECT_EQ(Text(*dng, 271), "Qan");
    uint32_t count = 0;
    EXPECT_EQ(Text(*dng, 50708, &count), "ABCDEFGH");
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(Text(*dng, 50709), "ABCDEFGH");
    EXPECT_EQ(Raw(*dng, false, 50706), std::vector<uint32_t>({1, 1, 0, 0}));
    QanZTiffExifTag tag;
    EXPECT_NE(dng->GetSubIFDTag(&tag, 0, 271, nullptr), 0) << "Make moved up";
    EXPECT_NE(dng->GetSubIFDTag(&tag, 0, 34665, nullptr), 0);
    EXPECT_EQ(dng->GetExifIFDCount(), 1);

    EXPECT_EQ(Raw(*dng, true, 262), std::vector<uint32_t>({34892}));
    EXPECT_EQ(Raw(*dng, true, 33421), std::vector<uint32_t>({2, 2}));
    EXPECT_EQ(Raw(*dng, true, 33422), std::vector<uint32_t>({0, 1, 1, 2}));
    EXPECT_EQ(Raw(*dng, true, 50713), std::vector<uint32_t>({2, 2}));
    EXPECT_EQ(Raw(*dng, true, 50714), std::vector<uint32_t>(4, 516));
    EXPECT_EQ(Raw(*dng, true, 50717), std::vector<uint32_t>({3900}));
    EXPECT_EQ(Raw(*dng, true, 50718), std::vector<uint32_t>({65536, 65536, 65536, 65536}));
    EXPECT_EQ(Raw(*dng, true, 50720), std::vector<uint32_t>({kWidth, kHeight}));
    EXPECT_EQ(Raw(*dng, false, 50730), std::vector<uint32_t>({static_cast<uint32_t>(-32768), 65536}));
    EXPECT_EQ(Raw(*dng, false, 50729), std::vector<uint32_t>({20493, 65536, 21561, 65536}));
    EXPECT_EQ(Raw(*dng, false, 50727), std::vector<uint32_t>({65536, 65536, 65536, 65536, 65536, 65536}));
    EXPECT_EQ(Raw(*dng, false, 50778), std::vector<uint32_t>({17}));
    EXPECT_EQ(Raw(*dng, false, 50779), std::vector<uint32_t>({21}));
    EXPECT_NE(dng->GetSubIFDTag(&tag, 0, 50829, nullptr), 0) << "no active area by default";

    // The raw rows follow the structure without gaps.
    const int32_t structure = dng->PrepareLinkTags();
    const std::vector<uint32_t> offsets = Raw(*dng, true, 273);
    ASSERT_EQ(offsets.size(), static_cast<size_t>(kHeight));
    for (int32_t i = 0; i < kHeight; ++i)
        EXPECT_EQ(offsets[i], static_cast<uint32_t>(structure + i * kWidth * 2)) << i;
}

TEST(QanZTiffExifDNGMakeUp, LevelsByTheSampleCount)
{
    auto source = Source("M");
    QanZTiffExifDNGWriteInfo info;
    info.m_bHasBlackLevelRepeatDim = true;
    info.m_nBlackLevelRepeatRows = 2;
    info.m_nBlackLevelRepeatCols = 2;
    auto dng = MakeUp(*source, 3, &info);
    ASSERT_NE(dng, nullptr);
    std::vector<uint32_t> twelve;
    for (int i = 0; i < 4; ++i)
        twelve.insert(twelve.end(), {516, 514, 512});
    EXPECT_EQ(Raw(*dng, true, 50714), twelve);
    EXPECT_EQ(Raw(*dng, true, 50717), std::vector<uint32_t>({3900, 4000, 4095}));
    // An explicit table wins.
    info.m_bHasBlackLevel = true;
    info.m_BlackLevel.Alloc(3, true);
    info.m_BlackLevel.GetData()[0] = 1;
    info.m_BlackLevel.GetData()[1] = 2;
    info.m_BlackLevel.GetData()[2] = 3;
    dng = MakeUp(*source, 3, &info);
    ASSERT_NE(dng, nullptr);
    EXPECT_EQ(Raw(*dng, true, 50714), std::vector<uint32_t>({1, 2, 3}));
}

TEST(QanZTiffExifDNGMakeUp, CameraNames)
{
    struct Case {
        const char* model;
        const char* unique;
        uint32_t count;
    } cases[] = {{"ABCDEFGH", "ABCDEFGH", 9}, {"ABCDEFGH  ", "ABCDEFGH", 9}, {"   ", "   ", 4}};
    for (const Case& c : cases) {
        auto source = Source(c.model);
        auto dng = MakeUp(*source, 1, nullptr);
        ASSERT_NE(dng, nullptr) << c.model;
        uint32_t count = 0;
        EXPECT_EQ(Text(*dng, 50708, &count), c.unique) << "[" << c.model << "]";
        EXPECT_EQ(count, c.count) << "[" << c.model << "]";
    }
}

TEST(QanZTiffExifDNGMakeUp, FourColourPatternsAndFailures)
{
    auto source = Source("M");
    QanZTiffExifDNGWriteInfo info;
    info.m_nCFAPatternCode = 5;
    auto dng = MakeUp(*source, 1, &info);
    ASSERT_NE(dng, nullptr);
    EXPECT_EQ(Raw(*dng, true, 33422), std::vector<uint32_t>({4, 3, 1, 5}));
    EXPECT_EQ(Raw(*dng, true, 50710), std::vector<uint32_t>({1, 4, 3, 5}));
    EXPECT_EQ(Values(*dng, false, 50727), std::vector<double>(4, 1.0));
    EXPECT_EQ(Values(*dng, false, 50721).size(), 12u);

    info.m_nCFAPatternCode = 12;
    EXPECT_EQ(MakeUp(*source, 1, &info), nullptr);
    // Without a thumbnail IFD there is nothing to make IFD 0.
    EXPECT_EQ(MakeUp(*source, 1, nullptr, 0), nullptr);
    // The source stays as it was.
    EXPECT_EQ(source->GetIFDCount(), 1);
    EXPECT_EQ(source->GetSubIFDCount(), 0);
}

// The whole file: structure, then the raw rows.
TEST(QanZTiffExifDNGMakeUp, WrittenDngReadsInExiftoolAndDcraw)
{
    QAN_REQUIRE_TOOL("exiftool");
    auto source = Source("Qan Test Camera");
    QanZTiffExifDNGWriteInfo info;
    const double matrix[9] = {0.9, -0.3, 0.1, -0.2, 1.1, -0.4, 0.0, 0.2, 0.8};
    info.SetColorMatrix1(matrix);
    info.SetColorMatrix2(matrix);
    const double neutral[2] = {0.5, 0.6};
    info.SetAsShotNeutral(neutral);
    info.m_nPhotometric = 32803; // a colour-filter array
    auto dng = MakeUp(*source, 1, &info);
    ASSERT_NE(dng, nullptr);
    QanZBufferINT8U bytes;
    ASSERT_EQ(dng->WriteToMemory(bytes), 0);
    std::vector<uint8_t> file(bytes.GetData(), bytes.GetData() + bytes.GetValidCount());
    ASSERT_EQ(file.size(), static_cast<size_t>(Raw(*dng, true, 273)[0]));
    for (int32_t i = 0; i < kWidth * kHeight; ++i) {
        file.push_back(static_cast<uint8_t>(i));
        file.push_back(0x02);
    }
    testsupport::TempFolder folder;
    const auto path = folder.Path() / "made.dng";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, file));
    auto value = [&](const char* tag) {
        std::string v =
            testsupport::RunTool(std::string("exiftool -n -s3 -") + tag + " " + testsupport::ShellQuote(path.string()))
                .output;
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
            v.pop_back();
        return v;
    };
    EXPECT_EQ(value("DNGVersion"), "1 1 0 0");
    EXPECT_EQ(value("UniqueCameraModel"), "Qan Test Camera");
    EXPECT_EQ(value("SubIFD:BlackLevel"), "516");
    EXPECT_EQ(value("SubIFD:CFAPattern2"), "0 1 1 2");
    EXPECT_EQ(value("AsShotNeutral"), "0.5 1 0.6000061035");
    EXPECT_EQ(value("ExposureTime"), "0.008");
    const std::string warnings =
        testsupport::RunTool("exiftool -validate -warning -a " + testsupport::ShellQuote(path.string())).output;
    EXPECT_EQ(warnings.find("Error"), std::string::npos) << warnings;
    if (testsupport::ToolAvailable("dcraw")) {
        const std::string info = testsupport::RunTool("dcraw -i -v " + testsupport::ShellQuote(path.string())).output;
        EXPECT_NE(info.find("Qan Test Camera"), std::string::npos) << info;
        EXPECT_NE(info.find("Number of raw images: 1"), std::string::npos) << info;
        EXPECT_NE(info.find("Filter pattern: RG/GB"), std::string::npos) << info;
    }
}

} // namespace
