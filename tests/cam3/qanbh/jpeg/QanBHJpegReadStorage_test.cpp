#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"

#include <gtest/gtest.h>

#include "platform/Cpu.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"
#include "tests/cam3/qanbh/jpeg/MiniJpeg.h"

namespace {

using jpegtest::DecodeLines;
using jpegtest::DecodeScaled;
using jpegtest::Psnr;
using jpegtest::RunDjpeg;

// Collects areas into an RGB image (the DC-only path hands over one area).
class AreaCollector : public QanBHJImageWriter {
public:
    explicit AreaCollector(QANBHJIMAGEINFO* frame) : m_pFrame(frame) {}
    void WriteArea(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) override
    {
        QanBHJCompToRGB converter;
        converter.Setup(m_pFrame);
        image.width = std::max(image.width, x + width);
        image.height = std::max(image.height, y + height);
        image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
        for (int32_t r = 0; r < height; ++r) {
            const int32_t* samples[3] = {planes[0] + r * width, planes[1] + r * width, planes[2] + r * width};
            for (int32_t c = 0; c < width; ++c) {
                QanBHJCompToRGB::Pixel p;
                converter.Convert(&p, samples);
                uint8_t* out = image.Pixel(x + c, y + r);
                out[0] = static_cast<uint8_t>(p.m_Red);
                out[1] = static_cast<uint8_t>(p.m_Green);
                out[2] = static_cast<uint8_t>(p.m_Blue);
            }
        }
    }
    QANBHJIMAGEINFO* m_pFrame;
    jpegtest::Image image;
};

TEST(QanBHJpegReadStorage, OpenAndCloseStates)
{
    const std::vector<uint8_t> bytes = minijpeg::Grey().Build();
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    QanBHJpegReadStorage decoder;
    EXPECT_FALSE(decoder.Open(nullptr, 1));
    EXPECT_EQ(decoder.GetStatus(), kJpegErrOpenFailed);
    decoder.SetStatus(0);
    ASSERT_TRUE(decoder.Open(&storage, 1));
    EXPECT_FALSE(decoder.Open(&storage, 1));
    EXPECT_EQ(decoder.GetStatus(), kJpegErrOpenFailed);
    EXPECT_TRUE(decoder.Close());
    EXPECT_FALSE(decoder.Close());
}

TEST(QanBHJpegReadStorage, OpenReadsNothingAndHeadersStartAtTheStartPosition)
{
    std::vector<uint8_t> bytes(100, 0x42);
    const std::vector<uint8_t> jpeg = minijpeg::Grey().Build();
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    storage.Seek(100, QanZStorage::kSeekBegin);
    QanBHJpegReadStorage decoder;
    decoder.m_bSearchSOI = false;
    ASSERT_TRUE(decoder.Open(&storage, 1));
    EXPECT_EQ(storage.GetPos(), 100);
    QANBHJIMAGEINFO header;
    ASSERT_TRUE(decoder.ReadHeader(&header, false));
    EXPECT_EQ(header.m_Width, 32);
    EXPECT_EQ(decoder.Rewind(), 0);
    EXPECT_EQ(storage.GetPos(), 100);
}

TEST(QanBHJpegReadStorage, LentMemoryIsSharedAndFilesAreRead)
{
    const std::vector<uint8_t> jpeg = minijpeg::Grey().Build();
    QanZStorageMemoryWrite memory;
    int32_t count = static_cast<int32_t>(jpeg.size());
    memory.Write(jpeg.data(), &count);
    memory.Seek(0, QanZStorage::kSeekBegin);
    QanBHJpegReadStorage shared;
    ASSERT_TRUE(shared.Open(&memory, 1));
    EXPECT_TRUE(shared.m_bShared);

    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteWholeFile(folder / "grey.jpg", jpeg));
    QanZStorageFile* file = QanZCreateStorageFile((folder / "grey.jpg").c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Open(1), 0);
    QanBHJpegReadStorage read;
    ASSERT_TRUE(read.Open(file, 1));
    EXPECT_FALSE(read.m_bShared);
    QANBHJIMAGEINFO header;
    EXPECT_TRUE(read.ReadHeader(&header, true));
    EXPECT_EQ(header.m_Height, 16);
    // The reader at the end of the storage holds nothing.
    file->Seek(0, QanZStorage::kSeekEnd);
    QanBHJReadBuffer* rest = read.CreateReader();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetUnread(), 0);
    delete rest;
    file->Seek(0, QanZStorage::kSeekBegin);
    rest = read.CreateReader();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetUnread(), static_cast<int32_t>(jpeg.size()));
    delete rest;
    file->Close();
    delete file;
}

TEST(QanBHJpegRead, DecodesAFile)
{
    minijpeg::Grey grey;
    grey.levels = {0, 50, 100, 150, 200, 250, 30, 70};
    const std::vector<uint8_t> jpeg = grey.Build();
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteWholeFile(folder / "grey.jpg", jpeg));
    QanBHJpegRead decoder;
    EXPECT_FALSE(decoder.OpenFile((folder / "missing.jpg").c_str()));
    ASSERT_TRUE(decoder.OpenFile((folder / "grey.jpg").c_str()));
    EXPECT_FALSE(decoder.OpenFile((folder / "grey.jpg").c_str()));
    QANBHJIMAGEINFO header;
    ASSERT_TRUE(decoder.ReadHeader(&header, true));
    EXPECT_EQ(decoder.Rewind(), 0);
    QanBHJDIBWriter writer(&header);
    decoder.m_pImageWriter = &writer;
    std::vector<uint8_t> line(3 * 32);
    for (int32_t y = 0; y < 12; ++y)
        ASSERT_TRUE(decoder.ReadLine(line.data())) << y;
    EXPECT_EQ(line[3 * 9], 250);
    EXPECT_TRUE(decoder.Close());
    EXPECT_FALSE(decoder.Close());
}

// --- Real files against djpeg --------------------------------------------------------

enum class Expect { Compare, DecodesOnly, Fails, Damaged };

struct FileCase {
    const char* path;
    Expect expect;
};

std::ostream& operator<<(std::ostream& out, const FileCase& c)
{
    return out << c.path;
}

const FileCase kFiles[] = {
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_420_R13B.jpg", Expect::Compare},
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_420_progr.jpg", Expect::Compare},
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_422.jpg", Expect::Compare},
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_444.jpg", Expect::Compare},
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_gray.jpg", Expect::Compare},
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_rgb.jpg", Expect::Compare},
    // Four components: YCCK (Adobe transform 2) and inverted CMYK.
    {"jpeg/coding/sharp/Channel_digital_image_CMYK_color.jpg", Expect::Compare},
    // Cut short: the rows it holds, the rest grey, as djpeg shows it.
    {"jpeg/coding/sharp/truncated.jpg", Expect::Damaged},
    {"jpeg/coding/twelvemonkeys/cmyk-sample-no-icc.jpg", Expect::Compare},
    // The stream opens with a DNL marker, passed over.
    {"jpeg/coding/twelvemonkeys/dnl-marker.jpg", Expect::Compare},
    // Adobe transform 2 on three components: decoded as YCbCr (djpeg refuses it).
    {"jpeg/coding/twelvemonkeys/exif-jfif-app13-app14ycck-3channel.jpg", Expect::DecodesOnly},
    {"jpeg/coding/twelvemonkeys/exif-jpeg-thumbnail-sony-dsc-p150-inverted-colors.jpg", Expect::Compare},
    // An extended (SOF1) frame.
    {"jpeg/coding/twelvemonkeys/jfif-16bit-dqt.jpg", Expect::Compare},
    {"jpeg/camera/exif-samples/DSCN0010.jpg", Expect::Compare},
    {"jpeg/camera/exif-samples/fujifilm-dx10.jpg", Expect::Compare},
    {"jpeg/camera/exif-samples/olympus-d320l.jpg", Expect::Compare},
    {"jpeg/camera/exif-samples/sony-powershota5.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Apple iPhone 4.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Canon EOS 450D.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Canon IXUS.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/FujiFilm FinePix F40fd.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Kodak DX4330.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Minolta DiMAGE A1.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Nikon D100.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Nikon E950.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Olympus E-10.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Panasonic FX7.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Reconyx HF2 Pro Covert.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Samsung GT-I9505 (Galaxy S4).jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Sanyo SR6.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Sigma DP1.jpg", Expect::Compare},
    {"jpeg/camera/metadata-extractor-images/Sony DSC-H9.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/landscape_1.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/landscape_2.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/landscape_3.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/landscape_5.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/landscape_6.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/landscape_7.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/portrait_1.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/portrait_2.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/portrait_3.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/portrait_5.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/portrait_6.jpg", Expect::Compare},
    {"jpeg/orientation/exif-samples/portrait_7.jpg", Expect::Compare},
};

class SampleFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(SampleFiles, FullScaleMatchesDjpeg)
{
    const FileCase& c = GetParam();
    QAN_REQUIRE_SAMPLE(path, c.path);
    const jpegtest::DecodeResult result = DecodeLines(testsupport::ReadWholeFile(path));
    if (c.expect == Expect::Fails) {
        EXPECT_LT(result.lines, std::max(result.info.m_Height, 1));
        EXPECT_NE(result.state, QanBHJPEGDecoder::kStateComplete);
        return;
    }
    ASSERT_TRUE(result.header);
    EXPECT_EQ(result.lines, result.info.m_Height);
    EXPECT_EQ(result.state, QanBHJPEGDecoder::kStateComplete);
    EXPECT_EQ(result.warning != 0, c.expect == Expect::Damaged);
    if (c.expect == Expect::DecodesOnly)
        return;
    QAN_REQUIRE_TOOL("djpeg");
    jpegtest::Image reference;
    if (c.expect == Expect::Damaged) {
        // djpeg shows the image too, and ends with its warning status (2).
        const testsupport::ToolResult r =
            testsupport::RunTool("djpeg -nosmooth -dct int -ppm " + testsupport::ShellQuote(path.string()));
        EXPECT_EQ(r.exitCode, 2);
        ASSERT_TRUE(jpegtest::ParsePnm(r.output, &reference));
    } else {
        reference = RunDjpeg(path, "-nosmooth -dct int -ppm");
    }
    ASSERT_EQ(reference.width, result.image.width);
    ASSERT_EQ(reference.height, result.image.height);
    EXPECT_GE(Psnr(result.image, reference), 45.0);
}

INSTANTIATE_TEST_SUITE_P(QanBHJpegReadStorage, SampleFiles, ::testing::ValuesIn(kFiles));

struct ScaledCase {
    const char* path;
    bool opens;
};

std::ostream& operator<<(std::ostream& out, const ScaledCase& c)
{
    return out << c.path;
}

const ScaledCase kScaled[] = {
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_420_R13B.jpg", true},
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_422.jpg", true},
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_444.jpg", true},
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_gray.jpg", true},
    {"jpeg/camera/exif-samples/DSCN0010.jpg", true},
    {"jpeg/camera/metadata-extractor-images/Kodak DX4330.jpg", true},
    {"jpeg/camera/metadata-extractor-images/Nikon E950.jpg", true},
    {"jpeg/orientation/exif-samples/landscape_6.jpg", true},
    {"jpeg/orientation/exif-samples/portrait_1.jpg", true},
    // Reduced decoding serves baseline YCbCr and grey frames only.
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_420_progr.jpg", false},
    {"jpeg/coding/libjxl-testdata/flower.png.im_q85_rgb.jpg", false},
};

class ScaledFiles : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledFiles, ReducedLinesMatchDjpegLoosely)
{
    const ScaledCase& c = GetParam();
    QAN_REQUIRE_SAMPLE(path, c.path);
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    // The fast path averages boxes of a zone of coefficients; djpeg shrinks the transform.
    struct Scale {
        int32_t denominator;
        double minimum;
    } scales[] = {{2, 30.0}, {4, 25.0}, {8, 30.0}};
    for (const Scale& s : scales) {
        const jpegtest::DecodeResult result = DecodeScaled(bytes, s.denominator);
        if (!c.opens) {
            EXPECT_FALSE(result.header) << s.denominator;
            continue;
        }
        ASSERT_TRUE(result.header) << s.denominator;
        // The header of a reduced open carries the tables too.
        EXPECT_NE(result.info.m_HeaderTables[0][0], 0) << s.denominator;
        EXPECT_EQ(result.lines, result.info.m_OutputHeight) << s.denominator;
        EXPECT_EQ(result.image.width, result.info.m_Width / s.denominator);
        QAN_REQUIRE_TOOL("djpeg");
        const jpegtest::Image reference =
            RunDjpeg(path, "-scale 1/" + std::to_string(s.denominator) + " -nosmooth -ppm");
        EXPECT_GE(Psnr(result.image, reference), s.minimum) << s.denominator;
    }
}

INSTANTIATE_TEST_SUITE_P(QanBHJpegReadStorage, ScaledFiles, ::testing::ValuesIn(kScaled));

TEST(QanBHJpegReadStorage, FailedReducedOpenFallsBackToFullSize)
{
    QAN_REQUIRE_SAMPLE(path, "jpeg/coding/libjxl-testdata/flower.png.im_q85_420_progr.jpg");
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    QanBHJpegReadStorage decoder;
    EXPECT_FALSE(decoder.Open(&storage, 2));
    EXPECT_EQ(decoder.GetStatus(), kJpegErrOpenFailed);
    EXPECT_EQ(decoder.Rewind(), 0);
    ASSERT_TRUE(decoder.Open(&storage, 1));
    QANBHJIMAGEINFO header;
    ASSERT_TRUE(decoder.ReadHeader(&header, true));
    EXPECT_EQ(header.m_OutputWidth, 2268);
}

TEST(QanBHJpegReadStorage, DcOnlyDecodeOfAProgressiveImage)
{
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_SAMPLE(path, "jpeg/coding/libjxl-testdata/flower.png.im_q85_420_progr.jpg");
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    QanBHJpegReadStorage decoder;
    ASSERT_TRUE(decoder.Open(&storage, 1));
    QANBHJIMAGEINFO header;
    ASSERT_TRUE(decoder.ReadHeader(&header, true));
    decoder.Rewind();
    AreaCollector collector(&header);
    ASSERT_TRUE(decoder.Decode(&collector, true, false, nullptr));
    EXPECT_EQ(decoder.GetState(), QanBHJPEGDecoder::kStateComplete);
    // Reading stops once the DC values are complete (the refinement of their
    // last bit included): the AC scans after it are left.
    EXPECT_GT(static_cast<int32_t>(bytes.size()) - storage.GetPos(), static_cast<int32_t>(bytes.size()) / 4);
    EXPECT_EQ(decoder.m_Frame.m_OutputWidth, 142 * 2);
    const jpegtest::Image reference = RunDjpeg(path, "-scale 1/8 -nosmooth -ppm");
    EXPECT_GE(Psnr(collector.image, reference), 30.0);
}

TEST(QanBHJpegReadStorage, SmoothUpsamplingStaysCloseToDjpeg)
{
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_SAMPLE(path, "jpeg/coding/libjxl-testdata/flower.png.im_q85_420_R13B.jpg");
    const jpegtest::DecodeResult plain = DecodeLines(testsupport::ReadWholeFile(path), false);
    const jpegtest::DecodeResult smooth = DecodeLines(testsupport::ReadWholeFile(path), true);
    const jpegtest::Image fancy = RunDjpeg(path, "-dct int -ppm");
    EXPECT_LT(Psnr(plain.image, smooth.image), 60.0);
    EXPECT_GE(Psnr(smooth.image, fancy), 42.0);
}

// --- Encoder variants made by cjpeg ---------------------------------------------------------

TEST(QanBHJpegReadStorage, CjpegVariantsMatchDjpeg)
{
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("djpeg");
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteWholeFile(folder / "scans.txt",
                                            std::vector<uint8_t>{'0', ';', '\n', '1', ';', '\n', '2', ';', '\n'}));
    const jpegtest::Image picture = jpegtest::Synthetic(203, 117, 5);
    struct Case {
        const char* name;
        std::string options;
    } cases[] = {
        {"three sequential scans", "-scans " + testsupport::ShellQuote((folder / "scans.txt").string())},
        {"grey sampled 2x2", "-grayscale -sample 2x2"},
        {"progressive 4:2:0", "-progressive"},
        {"4:4:0", "-sample 1x2"},
        {"restart every MCU", "-restart 1B"},
        // Quantisers clamped to 255: multipliers far above 16 bits.
        {"quality 5", "-quality 5 -baseline"},
        {"quality 100 4:4:4", "-quality 100 -sample 1x1"},
        {"optimised progressive grey", "-progressive -grayscale -optimize"},
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        const std::string name = "v" + std::to_string(index++);
        const std::vector<uint8_t> jpeg = jpegtest::RunCjpeg(picture, c.options, folder, name);
        ASSERT_FALSE(jpeg.empty()) << c.name;
        const jpegtest::DecodeResult result = DecodeLines(jpeg);
        ASSERT_EQ(result.lines, 117) << c.name;
        const jpegtest::Image reference = RunDjpeg(folder / (name + ".jpg"), "-nosmooth -dct int -ppm");
        EXPECT_GE(Psnr(result.image, reference), 45.0) << c.name;
    }
}

// The AVX2 inverse DCT and colour rows give the pixels of the SSE2 path.
TEST(QanBHJpegReadStorage, Avx2KernelsDecodeTheSamePixels)
{
    QAN_REQUIRE_TOOL("cjpeg");
    if (!platform::hasAvx2())
        GTEST_SKIP() << "the processor has no AVX2";
    testsupport::TempFolder folder;
    const jpegtest::Image picture = jpegtest::Synthetic(237, 101, 9);
    struct Case {
        const char* name;
        const char* options;
        bool smooth;
    } cases[] = {
        {"4:2:0", "-quality 90", false},
        {"4:2:0 smooth", "-quality 90", true},
        {"4:2:2", "-sample 2x1", true},
        {"4:4:4 quality 100", "-quality 100 -sample 1x1", false},
        // Quantisers clamped to 255: the scalar transform for some tables.
        {"quality 5", "-quality 5 -baseline", false},
        {"progressive", "-progressive", false},
        {"grey", "-grayscale", false},
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        const std::vector<uint8_t> jpeg =
            jpegtest::RunCjpeg(picture, c.options, folder, "a" + std::to_string(index++));
        ASSERT_FALSE(jpeg.empty()) << c.name;
        QanBHJIDCT::s_bUseAvx2 = false;
        QanBHJCompToRGB::s_bUseAvx2 = false;
        const jpegtest::DecodeResult sse2 = DecodeLines(jpeg, c.smooth);
        QanBHJIDCT::s_bUseAvx2 = true;
        QanBHJCompToRGB::s_bUseAvx2 = true;
        const jpegtest::DecodeResult avx2 = DecodeLines(jpeg, c.smooth);
        ASSERT_EQ(sse2.lines, 101) << c.name;
        ASSERT_EQ(avx2.lines, 101) << c.name;
        EXPECT_TRUE(sse2.image.rgb == avx2.image.rgb) << c.name;
    }
}

} // namespace
