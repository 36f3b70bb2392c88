// The JPEG input: rows equal to the codec's own line decode, reduced decode,
// row order rules, colour-model acceptance and the conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qane/input/QanEISInputJpegBase.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qanz/formats/QanZFileReadAnalizerDataBase.h"
#include "qanbasiclibs/qany/storage/QanYStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"
#include "tests/qane/QaneTestSupport.h"
#include "tests/support/TestData.h"

namespace {

constexpr int32_t kPF32 = QanEImageTypeDefine::PF_BGR32;
constexpr int32_t kAny = QanEImageTypeDefine::PF_NODEFINE;

// The whole image as B, G, R, A rows.
std::vector<uint8_t> ReadAll(QanEImageServer& server)
{
    const QanZRect r = server.GetImageRect();
    const int32_t w = r.right - r.left;
    std::vector<uint8_t> out(static_cast<size_t>(w) * (r.bottom - r.top) * 4);
    EXPECT_EQ(server.OpenSequentialRead(nullptr, nullptr), 0);
    for (int32_t y = 0; y < r.bottom - r.top; ++y)
        EXPECT_EQ(server.GetLine(out.data() + static_cast<size_t>(y) * w * 4), 0) << y;
    server.CloseSequentialRead();
    return out;
}

void ExpectSameAs(const std::vector<uint8_t>& bgra, const jpegtest::Image& image)
{
    ASSERT_EQ(bgra.size(), static_cast<size_t>(image.width) * image.height * 4);
    int32_t differences = 0;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = &bgra[(static_cast<size_t>(y) * image.width + x) * 4];
            const uint8_t* q = image.Pixel(x, y);
            differences += p[0] != q[2] || p[1] != q[1] || p[2] != q[0] || p[3] != 255;
        }
    EXPECT_EQ(differences, 0);
}

TEST(QanEImageServerInputJpeg, FileRowsEqualTheDecoder)
{
    QAN_REQUIRE_SAMPLE(path, "jpeg/camera/exif-samples/DSCN0010.jpg");
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    QanEImageServerInputJpeg input;
    ASSERT_EQ(input.OpenFile(path.c_str(), kAny), 0);
    EXPECT_EQ(input.GetPixelFormat(), kPF32);
    EXPECT_EQ(input.GetImageRect().right, 640);
    EXPECT_EQ(input.GetImageInfo()->GetSrcPixelFormat(), 29);
    EXPECT_NE(input.GetImageInfo()->GetTiffExif(), nullptr);
    ExpectSameAs(ReadAll(input), jpegtest::DecodeLines(bytes).image);
    // A second read restarts at the top.
    ExpectSameAs(ReadAll(input), jpegtest::DecodeLines(bytes).image);
    QanZCacheManKey key;
    EXPECT_EQ(input.GetCacheManKey(&key, nullptr, nullptr), 0);
    input.CloseFile();
}

TEST(QanEImageServerInputJpeg, MinimumSizeChoosesTheReducedDecode)
{
    QAN_REQUIRE_SAMPLE(path, "jpeg/camera/exif-samples/DSCN0010.jpg");
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    QanEImageServerInputJpegBase input;
    input.SetMinReducedSize(200);
    ASSERT_EQ(input.OpenImage(&storage, kAny), 0);
    EXPECT_EQ(input.GetReduction(), 2);
    EXPECT_EQ(input.GetImageRect().right, 320);
    EXPECT_EQ(input.GetImageRect().bottom, 240);
    ExpectSameAs(ReadAll(input), jpegtest::DecodeScaled(bytes, 2).image);
    _QANZVECTOR2 p{10, 20};
    _QANZVECTOR2 q{};
    input.MapPointToInput(&q, &p, false);
    EXPECT_DOUBLE_EQ(q.x, 21.0);
    input.CloseImage();
}

TEST(QanEImageServerInputJpeg, RowOrderAndFormats)
{
    QAN_REQUIRE_SAMPLE(path, "jpeg/coding/libjxl-testdata/flower.png.im_q85_444.jpg");
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    const jpegtest::Image reference = jpegtest::DecodeLines(bytes).image;
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    QanEImageServerInputJpegBase input;
    EXPECT_EQ(input.OpenImage(&storage, QanEImageTypeDefine::PF_BGR48), -1);
    ASSERT_EQ(input.OpenImage(&storage, kAny), 0);
    const int32_t w = input.GetImageRect().right;
    std::vector<uint8_t> line(static_cast<size_t>(w) * 4);
    const QanZRect area(0, 20, w, 30);
    ASSERT_EQ(input.OpenSequentialRead(&area, nullptr), 0);
    ASSERT_EQ(input.GetLine(line.data()), 0);  // row 20 after skipping 0..19
    EXPECT_EQ(line[0], reference.Pixel(0, 20)[2]);
    input.CloseSequentialRead();
    // Row 48 of a 16-bit read: a byte 255 gives the maximum exactly.
    uint16_t row16[3] = {0, 0, 0};
    const uint16_t white[4] = {4095, 4095, 4095, 4095};
    QanZRect clip(0, 0, 1, 1);
    ASSERT_NE(input.m_LineBuffer.Alloc(3, true), nullptr);  // the decoder is closed: a line by hand
    input.m_LineBuffer.GetData()[0] = 0;
    input.m_LineBuffer.GetData()[1] = 255;
    input.m_LineBuffer.GetData()[2] = 128;
    ASSERT_EQ(input.ConvertLine(row16, QanEImageTypeDefine::PF_BGR48, &clip, white), 0);
    EXPECT_EQ(row16[0], 0);
    EXPECT_EQ(row16[1], 4095);
    EXPECT_EQ(row16[2], 128 * 4095 / 255);
    input.CloseImage();
}

TEST(QanEImageServerInputJpeg, ColourModelAcceptance)
{
    QAN_REQUIRE_SAMPLE(path, "jpeg/coding/libjxl-testdata/flower.png.im_q85_gray.jpg");
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    {
        QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
        QanEImageServerInputJpeg file;
        EXPECT_EQ(file.OpenImage(&storage, kAny), -1);
    }
    {
        QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
        QanEImageServerInputJpegBase embedded;
        embedded.SetAcceptAnyColorModel(true);
        embedded.SetMinReducedSize(100);  // the size of a grey stream is read too
        ASSERT_EQ(embedded.OpenImage(&storage, kAny), 0);
        const std::vector<uint8_t> all = ReadAll(embedded);
        EXPECT_EQ(all.size() % 4, 0u);
    }
    {
        const std::vector<uint8_t> junk(100, 0x55);
        QanZStorageMemBrowse storage(junk.data(), static_cast<uint32_t>(junk.size()));
        QanEImageServerInputJpegBase input;
        EXPECT_EQ(input.OpenImage(&storage, kAny), -1);
    }
}

TEST(QanEImageServerInputJpeg, YccConversion)
{
    // All maxima 32767: white Y gives 32767; Y 0, Cb -512 gives -29144.
    struct Ycc : QanEImageServerInputJpegBase {
        Ycc() { m_bYccOutput = true; }
    } input;
    ASSERT_NE(input.m_LineBuffer.Alloc(12, true), nullptr);
    int16_t* ycc = reinterpret_cast<int16_t*>(input.m_LineBuffer.GetData());
    ycc[0] = 1020, ycc[1] = 0, ycc[2] = 0;
    ycc[3] = 0, ycc[4] = -512, ycc[5] = 0;
    const uint16_t white[4] = {32767, 32767, 32767, 32767};
    int16_t out[6];
    QanZRect clip(0, 0, 2, 1);
    ASSERT_EQ(input.ConvertLine(out, QanEImageTypeDefine::PF_BGR48S, &clip, white), 0);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], 32767);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -29144);
}

} // namespace

namespace {

TEST(QanEImageServerInputJpeg, EmbeddedThumbnailIsServedFromMemory)
{
    QAN_REQUIRE_SAMPLE(path, "jpeg/camera/exif-samples/DSCN0010.jpg");
    QanEImageServerInputJpeg input;
    QanEImageServerHolder thumbnail;
    input.ReadEmbeddedImageByPath(thumbnail, path.c_str(), QanEImageServerInputStorage::kEmbedThumbnail, -1);
    ASSERT_NE(thumbnail.Get(), nullptr);
    EXPECT_EQ(thumbnail->GetClassID(), QanEImageServerTccb::kClassId);
    EXPECT_EQ(thumbnail->GetImageRect().right, 160);
    EXPECT_EQ(thumbnail->GetImageRect().bottom, 120);
    // The same through the open file, turned by orientation 6.
    ASSERT_EQ(input.OpenFile(path.c_str(), kAny), 0);
    QanEImageServerHolder turned;
    EXPECT_EQ(input.ReadConvertedImage(turned, input.GetStorage(), QanEImageServerInputStorage::kEmbedThumbnail, -1,
                                       false, 6),
              0);
    ASSERT_NE(turned.Get(), nullptr);
    EXPECT_EQ(turned->GetImageRect().right, 120);
    input.CloseFile();
}

TEST(QanEImageServerInputJpeg, OpenLearnsReadPatternsByClassAndCamera)
{
    QAN_REQUIRE_SAMPLE(path, "jpeg/camera/exif-samples/DSCN0010.jpg");
    // A buffered file storage learns; memory storages ignore the analyser.
    const QanZString name(path.c_str());
    QanYStorageFile file(&name);
    ASSERT_EQ(file.Open(1), 0);
    QanEImageServerInputJpeg input;
    ASSERT_EQ(input.OpenImage(&file, kAny), 0);
    ReadAll(input);
    input.CloseImage();
    file.Close();
    QanZStringEx2 text;
    ASSERT_GT(QanZFileReadAnalizerDataBase::DumpGlobal(&text), 0);
    const std::string dump(static_cast<const char*>(text));
    EXPECT_NE(dump.find("CameraName=ReadImg-QanEImageServerInputJpeg-COOLPIX P6000"), std::string::npos) << dump;
}

} // namespace
