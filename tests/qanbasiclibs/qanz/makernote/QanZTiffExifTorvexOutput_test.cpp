// The maker note in written files: round trips through the writer in both
// header forms and byte orders, the embedded preview and its tags, the output
// tag sets, and the written files checked by exiftool.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using namespace makernotetest;
using T = QanZTiffExifTorvex;

const char kArtist[] = "an artist text longer than four";

// A model with IFD0 (make), an Exif IFD and a maker note of inline and
// out-of-line values.
void Fill(QanZTiffExifTorvex& model, bool big)
{
    model.SetBigEndian(big);
    model.InsertIFD(QanZTiffExifIFD(), -1);
    model.SetTag(Ascii(271, "TORVEX"), 0);
    model.InsertExifIFD(QanZTiffExifIFD(), -1);
    model.SetExifTag(Short(34855, {200}), 0);
    model.SetMakerNoteTag(Long(5, {90017}), 0);
    model.SetMakerNoteTag(Ascii(558, kArtist), 0);
    model.SetMakerNoteTag(Short(513, {8192, 8000, 8000, 4096}), 0);
    model.SetMakerNoteTag(Undefined(6, {0x07, 0xE8, 1, 2}), 0);
}

QanZBufferINT8U Preview(int32_t n)
{
    QanZBufferINT8U b(n, true);
    for (int32_t i = 0; i < n; ++i)
        b.GetData()[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

void ExpectSameNote(QanZTiffExifTorvex& read)
{
    int32_t id = 0;
    EXPECT_EQ(read.GetModelID(&id), 0);
    EXPECT_EQ(id, 90017);
    EXPECT_STREQ(read.GetArtistMovie().GetText(), kArtist);
    double r = 0, b = 0, g = 0;
    EXPECT_EQ(read.GetWBGain(&r, &b, &g), 0);
    EXPECT_DOUBLE_EQ(g, 16000 / 16384.0);
    int32_t y = 0, m = 0, d = 0;
    EXPECT_EQ(read.GetImageMakeYMD(&y, &m, &d), 0);
    EXPECT_EQ(y, 2024);
}

TEST(QanZTiffExifTorvexOutput, RoundTripsThroughTheWriter)
{
    struct Case {
        bool big;
        bool longHeader;
        int32_t preview;
    };
    for (const Case c : {Case{true, false, 0}, Case{false, false, 1000}, Case{false, true, 0}, Case{true, true, 37}}) {
        QanZTiffExifTorvex model;
        Fill(model, c.big);
        model.m_UseLongHeader = c.longHeader;
        QanZBufferINT8U preview = Preview(c.preview);
        const int32_t picture[4] = {0, 2, 160, 118};
        if (c.preview > 0)
            model.SetEmbeddedPreview(&preview, 160, 120, picture);
        const Bytes file = Written(model);
        ASSERT_FALSE(file.empty());
        QanZTiffExifTorvex read;
        ASSERT_EQ(ReadInto(read, file), 0);
        EXPECT_EQ(read.IsMakerNoteBigEndian(), c.big) << "written in the file's order";
        ExpectSameNote(read);
        if (c.preview > 0) {
            const int32_t start = read.GetPreviewImageStart();
            ASSERT_EQ(read.GetPreviewImageLength(), c.preview);
            ASSERT_GE(start, 0);
            ASSERT_LE(static_cast<size_t>(start + c.preview), file.size());
            EXPECT_EQ(std::memcmp(file.data() + start, preview.GetData(), static_cast<size_t>(c.preview)), 0);
            QanZBufferINT8U padding;
            ASSERT_EQ(read.GetEmbeddingImagePadding(&padding), 0);
            EXPECT_EQ(padding.GetData()[0], 2); // top
            EXPECT_EQ(padding.GetData()[1], 2); // bottom
        } else {
            EXPECT_EQ(read.GetPreviewImageStart(), -1);
        }
    }
}

TEST(QanZTiffExifTorvexOutput, MakerNoteWithAndWithoutPreview)
{
    QanZTiffExifTorvex model;
    Fill(model, true);
    for (uint16_t id : {2, 3, 4, 62})
        model.SetMakerNoteTag(Long(id, {1}), 0);
    QanZBufferINT8U out;
    ASSERT_EQ(model.WriteMakerNote(out, 0), 0);
    EXPECT_EQ(model.GetMakerNoteTagCount(), 4) << "the preview tags go without a preview";

    QanZBufferINT8U preview = Preview(1000);
    model.SetEmbeddedPreview(&preview, 16, 12, nullptr);
    ASSERT_EQ(model.WriteMakerNote(out, 0), 0);
    const int32_t ifd = model.m_MakerNoteIFD.GetSize();
    EXPECT_EQ(out.GetValidCount(), 6 + ifd + 1000);
    int32_t at = 0;
    ASSERT_EQ(model.GetMakerNoteTagInt(&at, 0, 4), 0);
    EXPECT_EQ(at, 6 + ifd);
    EXPECT_EQ(std::memcmp(out.GetData() + at, preview.GetData(), 1000), 0);
    EXPECT_EQ(std::memcmp(out.GetData(), "KVT\0MM", 6), 0);

    model.SetEmbeddedPreview(nullptr, 0, 0, nullptr);
    ASSERT_EQ(model.WriteMakerNote(out, 0), 0);
    EXPECT_EQ(model.GetMakerNoteTagCount(), 4);
    EXPECT_EQ(model.m_PreviewArea.right, 0);
}

TEST(QanZTiffExifTorvexOutput, OutputTagSetsCarryTheColourSpaceRecord)
{
    QanZTiffExifTorvex model;
    Fill(model, false);
    for (int32_t kind : {0, 1, 2, 3}) {
        std::unique_ptr<QanZTiffExif> jpeg(
            model.MakeUpForJpeg(64, 48, 72, 72, 0, 0, nullptr, true, true, kind, 1, 0x0230, nullptr));
        ASSERT_TRUE(jpeg);
        auto* t = T::Cast(jpeg.get());
        ASSERT_TRUE(t);
        EXPECT_EQ(t->GetColorSpaceUserSelect(), kind == 2 ? 1 : 0);
    }
    std::unique_ptr<QanZTiffExif> tiff(
        model.MakeUpForTiff(5, 3, 8, 3, nullptr, nullptr, 72, 72, 0, 0, nullptr, true, true, 2, 0x0230, false, nullptr));
    ASSERT_TRUE(tiff);
    const int32_t structure = tiff->PrepareLinkTags();
    QanZBuffer<uint32_t> offsets;
    ASSERT_EQ(tiff->GetStripOffsets(offsets, 0), 0);
    ASSERT_EQ(offsets.GetValidCount(), 3);
    EXPECT_EQ(static_cast<int32_t>(offsets.GetData()[0]), structure);
    EXPECT_EQ(offsets.GetData()[2], offsets.GetData()[0] + 30);
    EXPECT_EQ(T::Cast(tiff.get())->GetColorSpaceUserSelect(), 1);
}

TEST(QanZTiffExifTorvexOutput, DNGOutputTags)
{
    TestCameraTable cameras;
    QanZTiffExifTorvex model;
    Fill(model, false);
    SetCameraType(model, 37);
    model.SetMakerNoteTag(Short(512, {10, 20, 30, 40}), 0);
    model.SetMakerNoteTag(Undefined(574, {0, 4, 0, 2, 0x0F, 0xA0, 0x0B, 0xB8}), 0);
    std::unique_ptr<QanZTiffExif> result(model.Clone());
    result->InsertSubIFD(QanZTiffExifIFD(), -1);
    result->InsertSubIFD(QanZTiffExifIFD(), -1);
    result->SetSubIFDTag(Short(33422, {1}), 0);
    result->SetSubIFDTag(Long(34853, {0}), 0);
    result->SetTag(Short(50778, {21}), 0);
    result->SetExifTag(Short(40961, {1}), 0);
    ASSERT_EQ(model.FinishDNGOutputTags(result.get()), 0);
    auto* t = T::Cast(result.get());
    EXPECT_EQ(t->GetColorSpaceUserSelect(), 0xFFFF) << "no tag 55 in the source";
    int32_t v = 0;
    EXPECT_EQ(result->GetSubIFDTagInt(&v, 1, 50970), 0);
    EXPECT_EQ(v, 2);
    EXPECT_NE(result->GetExifTag(nullptr, 0, 40961, nullptr), 0);
    EXPECT_NE(result->GetTag(nullptr, 0, 50778, nullptr), 0);
    EXPECT_NE(result->GetSubIFDTag(nullptr, 0, 33422, nullptr), 0);
    EXPECT_NE(result->GetSubIFDTag(nullptr, 0, 34853, nullptr), 0);
    EXPECT_EQ(result->GetSubIFDTagInt(&v, 0, 50714), 0);
    EXPECT_EQ(v, 20);
    QanZTiffExifTag crop;
    ASSERT_EQ(result->GetSubIFDTag(&crop, 0, 50720, nullptr), 0);
    EXPECT_EQ(crop.value.GetData()[0] | crop.value.GetData()[1] << 8, 4000);
    QanZTiffExifTag version;
    ASSERT_EQ(result->GetTag(&version, 0, 50706, nullptr), 0);
    EXPECT_EQ(version.value.GetData()[1], 2);
}

TEST(QanZTiffExifTorvexOutput, DataBlocksOfWrittenFrames)
{
    QanZTiffExifTorvex model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    model.InsertIFD(QanZTiffExifIFD(), -1);
    model.InsertIFD(QanZTiffExifIFD(), -1);
    QanZBufferINT8U jpeg = Preview(20);
    ASSERT_EQ(model.SetThumbnailData(&jpeg, 160, 120, true), 0);
    EXPECT_EQ(model.GetImageWidth(1, false), 160);
    ASSERT_EQ(model.SetLargePreviewData(&jpeg, 1600, 1200, true), 0);
    EXPECT_EQ(model.GetImageLength(2, false), 1200);
    EXPECT_EQ(model.SetLargePreviewData(&jpeg, 1600, 1200, false), -1) << "no sub-IFD 1";
    EXPECT_EQ(model.m_LargePreviewData.GetValidCount(), 20) << "the bytes are kept";
    EXPECT_EQ(model.SetThumbnailData(nullptr, 0, 0, true), 0);
    EXPECT_EQ(model.m_ThumbnailData.GetValidCount(), 0);

    QanZStorageMemoryWrite storage;
    model.m_SubFrameData.AddTail(jpeg);
    EXPECT_EQ(model.WriteFrameData(&storage, 1), 0);
    EXPECT_EQ(model.WriteFrameData(&storage, 2), -1);
    EXPECT_EQ(model.WriteFrameData(&storage, 3), -1);
    EXPECT_EQ(storage.GetSize(), 20);
}

// Written files of the model, read back by exiftool.
TEST(QanZTiffExifTorvexOutput, ExiftoolReadsTheWrittenFiles)
{
    QAN_REQUIRE_TOOL("exiftool");
    testsupport::TempFolder folder;
    for (bool big : {true, false}) {
        QanZTiffExifTorvex model;
        Fill(model, big);
        QanZBufferINT8U preview = Preview(300);
        model.SetEmbeddedPreview(&preview, 16, 12, nullptr);
        const Bytes file = Written(model);
        const auto path = folder / (big ? "big.tif" : "little.tif");
        ASSERT_TRUE(testsupport::WriteWholeFile(path, file));
        const std::string quoted = testsupport::ShellQuote(path.string());
        const auto make = testsupport::RunTool("exiftool -s3 -Make -ISO " + quoted);
        EXPECT_EQ(make.output, "TORVEX\n200\n");
        // exiftool finds the maker-note IFD behind the header and reads its
        // values at the offsets written.
        const auto note = testsupport::RunTool("exiftool -v3 " + quoted);
        EXPECT_NE(note.output.find("Unknown_0x0005 = 90017"), std::string::npos) << note.output;
        EXPECT_NE(note.output.find(std::string("Unknown_0x022e = ") + kArtist), std::string::npos);
        EXPECT_NE(note.output.find("Unknown_0x0201 = 8192 8000 8000 4096"), std::string::npos);
        const auto warnings = testsupport::RunTool("exiftool -validate -error -warning -a -s3 " + quoted);
        EXPECT_EQ(warnings.output.find("Error"), std::string::npos) << warnings.output;
    }
}

} // namespace
