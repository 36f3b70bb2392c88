#include "cam3/qanbh/jpeg/QanBHJPEGDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"
#include "tests/cam3/qanbh/jpeg/MiniJpeg.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"
#include "tests/support/JpegSegments.h"

namespace {

using jpegtest::DecodeLines;
using minijpeg::Grey;

// A decoder over bytes kept by the test.
struct Source {
    explicit Source(const std::vector<uint8_t>& bytes)
        : data(bytes), storage(data.data(), static_cast<uint32_t>(data.size()))
    {
        decoder.Open(&storage, 1);
    }
    std::vector<uint8_t> data;
    QanZStorageMemBrowse storage;
    QanBHJpegReadStorage decoder;
};

// Grey level of MCU m of a one-row grey image decoded through the lines.
int32_t McuLevel(const jpegtest::Image& image, int32_t mcu)
{
    return image.Pixel(mcu * 8 + 4, 4)[0];
}

// Asks to stop after a number of questions.
class StopAfter : public QanZProgress {
public:
    explicit StopAfter(int32_t questions) : m_Left(questions) {}
    bool IsCancelled() override { return m_Left-- <= 0; }
    int32_t m_Left;
};

#define QAN_REQUIRE_BYTES(var, relative)                                                        \
    std::vector<uint8_t> var;                                                                   \
    do {                                                                                        \
        QAN_REQUIRE_SAMPLE(qanSamplePath, relative);                                            \
        var = testsupport::ReadWholeFile(qanSamplePath);                                        \
    } while (0)

// --- Headers and markers ------------------------------------------------------------

TEST(QanBHJPEGDecoder, ReadHeaderOfAGreyFrame)
{
    Grey grey;
    grey.mcusAcross = 5;
    grey.mcuRows = 3;
    Source source(grey.Build());
    QANBHJIMAGEINFO header;
    int32_t layout = -1;
    bool jfif = true;
    bool exif = true;
    ASSERT_TRUE(source.decoder.ReadHeader(&header, true, &layout, &jfif, &exif));
    EXPECT_EQ(header.m_Width, 40);
    EXPECT_EQ(header.m_Height, 24);
    EXPECT_EQ(header.m_ComponentCount, 1);
    EXPECT_EQ(header.m_ColourType, kJpegColourGrey);
    EXPECT_EQ(header.m_FrameMarker, 0xC0);
    EXPECT_EQ(header.m_OutputWidth, 40);
    EXPECT_EQ(header.m_XDensity, 72);
    EXPECT_EQ(layout, QanBHJPEGDecoder::kLayoutGrey);
    EXPECT_FALSE(jfif);
    EXPECT_FALSE(exif);
    EXPECT_EQ(header.m_HeaderTables[0][0], 1);
    EXPECT_EQ(header.m_HeaderTables[0][63], 1);
}

TEST(QanBHJPEGDecoder, JfifDensitiesInDotsPerCentimetre)
{
    Grey grey;
    grey.bendHeader = [](std::vector<uint8_t>& out) {
        const std::vector<uint8_t> app0{'J', 'F', 'I', 'F', 0, 1, 2, 2, 0, 118, 0, 59, 0, 0};
        std::vector<uint8_t> segment;
        minijpeg::Segment(segment, 0xE0, app0);
        out.insert(out.begin() + 2, segment.begin(), segment.end());
    };
    Source source(grey.Build());
    QANBHJIMAGEINFO header;
    bool jfif = false;
    ASSERT_TRUE(source.decoder.ReadHeader(&header, false, nullptr, &jfif));
    EXPECT_TRUE(jfif);
    EXPECT_EQ(header.m_XDensity, 300);
    EXPECT_EQ(header.m_YDensity, 150);
}

TEST(QanBHJPEGDecoder, ExifResolutionOfACameraFile)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(path, "jpeg/camera/exif-samples/DSCN0010.jpg");
    const testsupport::ToolResult x =
        testsupport::RunTool("exiftool -s3 -XResolution " + testsupport::ShellQuote(path.string()));
    Source source(testsupport::ReadWholeFile(path));
    QANBHJIMAGEINFO header;
    bool exif = false;
    ASSERT_TRUE(source.decoder.ReadHeader(&header, false, nullptr, nullptr, &exif));
    EXPECT_TRUE(exif);
    EXPECT_EQ(header.m_XDensity, std::stoi(x.output));
}

TEST(QanBHJPEGDecoder, FramesThatDoNotFitAreRefused)
{
    struct Case {
        const char* name;
        int32_t components;
        uint8_t sampling;
    } cases[] = {{"five components", 5, 0x11}, {"zero across", 3, 0x01}, {"zero down", 3, 0x20}, {"five across", 3, 0x51}};
    for (const Case& c : cases) {
        Grey grey;
        grey.componentCount = c.components;
        grey.sampling = c.sampling;
        Source source(grey.Build());
        QANBHJIMAGEINFO header;
        EXPECT_FALSE(source.decoder.ReadHeader(&header, false)) << c.name;
        const jpegtest::DecodeResult result = DecodeLines(source.data);
        EXPECT_EQ(result.lines, 0) << c.name;
    }
}

TEST(QanBHJPEGDecoder, MarkerLoopGoesOnAfterABadFrameHeader)
{
    Grey grey;
    grey.levels = {10, 60, 110, 160};
    grey.mcuRows = 1;
    grey.bendHeader = [](std::vector<uint8_t>& out) {
        // A frame of five components ahead of the real one.
        std::vector<uint8_t> sof{8, 0, 8, 0, 8, 5};
        for (int32_t c = 0; c < 5; ++c)
            sof.insert(sof.end(), {static_cast<uint8_t>(c + 1), 0x11, 0});
        std::vector<uint8_t> segment;
        minijpeg::Segment(segment, 0xC0, sof);
        out.insert(out.begin() + 2, segment.begin(), segment.end());
    };
    Source source(grey.Build());
    QANBHJIMAGEINFO header;
    // The header read ends at the error.
    EXPECT_FALSE(source.decoder.ReadHeader(&header, false));
    source.decoder.Rewind();
    header = QANBHJIMAGEINFO{};
    header.m_Width = header.m_OutputWidth = 32;
    header.m_Height = header.m_OutputHeight = 8;
    header.m_ComponentCount = 1;
    header.m_ColourType = kJpegColourGrey;
    QanBHJDIBWriter writer(&header);
    ASSERT_TRUE(source.decoder.Decode(&writer, false, false, nullptr));
    std::vector<uint8_t> line(3 * 32);
    ASSERT_TRUE(writer.GetLine(line.data()));
    EXPECT_EQ(line[3 * 20], 110);
}

TEST(QanBHJPEGDecoder, LosslessFrameIsOnlyRecorded)
{
    std::vector<uint8_t> bytes{0xFF, 0xD8};
    minijpeg::Segment(bytes, 0xC3, {12, 0, 16, 0, 16, 1, 1, 0x11, 0});
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    Source source(bytes);
    QANBHJIMAGEINFO header;
    ASSERT_TRUE(source.decoder.ReadHeader(&header, false));
    EXPECT_EQ(header.m_FrameMarker, 0xC3);
    EXPECT_EQ(header.m_Width, 0);
    EXPECT_EQ(header.m_Height, 0);
}

TEST(QanBHJPEGDecoder, HuffmanTablesOfMoreThan256SymbolsAreRefused)
{
    // The refused segment is passed over: the table defined before stays.
    Grey grey;
    grey.bendHeader = [](std::vector<uint8_t>& out) {
        std::vector<uint8_t> dht{0x10};
        for (int32_t n = 0; n < 14; ++n)
            dht.push_back(0);
        dht.push_back(255);
        dht.push_back(255);
        dht.insert(dht.end(), 510, 0x01);
        minijpeg::Segment(out, 0xC4, dht);
    };
    const jpegtest::DecodeResult result = DecodeLines(grey.Build());
    EXPECT_EQ(result.lines, 16);
    EXPECT_EQ(result.state, QanBHJPEGDecoder::kStateComplete);
}

TEST(QanBHJPEGDecoder, FrameWithoutImageDataIsNoSuccess)
{
    std::vector<uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xD9};
    jpegtest::DecodeResult result = DecodeLines(bytes);
    EXPECT_FALSE(result.header);
    Source source(bytes);
    QanBHJDummyWriter writer;
    EXPECT_FALSE(source.decoder.Decode(&writer, false, false, nullptr));
}

// --- Restart markers ------------------------------------------------------------------

// 64 MCUs, intervals of 16, interval k at level 40 + 50 k; `across` MCUs per row.
Grey RestartImage(int32_t firstDropped, int32_t lastDropped, int32_t across = 64)
{
    Grey grey;
    grey.mcusAcross = across;
    grey.mcuRows = 64 / across;
    grey.restartInterval = 16;
    for (int32_t m = 0; m < 64; ++m)
        grey.levels.push_back(40 + 50 * (m / 16));
    grey.drop = [=](int32_t m) { return m >= firstDropped && m <= lastDropped; };
    return grey;
}

// Grey level of MCU m of an image 16 MCUs across.
int32_t Level16(const jpegtest::Image& image, int32_t m)
{
    return image.Pixel((m % 16) * 8 + 4, (m / 16) * 8 + 4)[0];
}

TEST(QanBHJPEGDecoder, RestartMarkersInStepKeepEveryInterval)
{
    const jpegtest::DecodeResult result = DecodeLines(RestartImage(-1, -1).Build());
    ASSERT_EQ(result.lines, 8);
    for (int32_t m = 0; m < 64; ++m)
        EXPECT_EQ(McuLevel(result.image, m), 40 + 50 * (m / 16)) << m;
}

TEST(QanBHJPEGDecoder, EarlyRestartMarkerResynchronisesOnlyNearItsPlace)
{
    // Two MCUs missing: the marker is taken for its number, so MCU 32 starts interval 2.
    const jpegtest::DecodeResult near = DecodeLines(RestartImage(30, 31, 16).Build());
    EXPECT_EQ(near.lines, 32);
    EXPECT_EQ(Level16(near.image, 29), 90);
    for (int32_t m = 32; m < 64; ++m)
        EXPECT_EQ(Level16(near.image, m), 40 + 50 * (m / 16)) << m;

    // Eight missing: decoding goes on at the next MCU with the next interval's
    // data, and the stream no longer fits the image.
    const jpegtest::DecodeResult far = DecodeLines(RestartImage(24, 31, 16).Build());
    ASSERT_GE(far.lines, 16);
    EXPECT_EQ(Level16(far.image, 23), 90);
    for (int32_t m = 25; m <= 30; ++m)
        EXPECT_EQ(Level16(far.image, m), 140) << m;
}

// --- Fast path into a TCCB -----------------------------------------------------------------

struct TccbTarget {
    TccbTarget() : store(65536, 256, 8192)
    {
        const uint8_t fill[4] = {0, 0, 0, 0};
        tccb = store.m_pSection->CreateTccb(4, fill, 4);
    }
    ~TccbTarget()
    {
        if (tccb)
            store.m_pSection->DeleteTccb(tccb);
    }
    // Red, green and blue of a pixel.
    std::array<uint8_t, 3> Rgb(int32_t x, int32_t y)
    {
        uint8_t p[4] = {};
        tccb->GetPixel(x, y, p);
        return {p[2], p[1], p[0]};
    }
    jpegtest::Image Image(int32_t width, int32_t height)
    {
        jpegtest::Image image;
        image.width = width;
        image.height = height;
        image.rgb.resize(static_cast<size_t>(width) * height * 3);
        std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const auto rgb = Rgb(x, y);
                std::copy(rgb.begin(), rgb.end(), image.Pixel(x, y));
            }
        return image;
    }
    tccbtest::Store store;
    QanZTccb* tccb = nullptr;
};

TEST(QanBHJPEGDecoder, DecodeImageIntoATccbAtEveryScaleOfTheFastPath)
{
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_SAMPLE(path, "jpeg/orientation/exif-samples/portrait_1.jpg");
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    struct Case {
        int32_t scale;
        int32_t zone;
        double minimum;
    } cases[] = {{1, 8, 36.0}, {2, 8, 30.0}, {4, 8, 25.0}};
    for (const Case& c : cases) {
        TccbTarget target;
        ASSERT_NE(target.tccb, nullptr);
        Source source(bytes);
        ASSERT_TRUE(source.decoder.DecodeImage(c.zone, target.tccb, c.scale, false)) << c.scale;
        EXPECT_EQ(source.decoder.GetState(), QanBHJPEGDecoder::kStateComplete);
        const int32_t width = source.decoder.m_Frame.m_OutputWidth;
        const int32_t height = source.decoder.m_Frame.m_OutputHeight;
        EXPECT_EQ(width, source.decoder.m_Frame.m_Width / c.scale);
        QanZRect rect;
        target.tccb->GetImageRect(&rect);
        EXPECT_EQ(rect.right, width);
        EXPECT_EQ(rect.bottom, height);
        const std::string scale = c.scale == 1 ? "" : "-scale 1/" + std::to_string(c.scale) + " ";
        const jpegtest::Image reference = jpegtest::RunDjpeg(path, scale + "-nosmooth -dct int -ppm");
        EXPECT_GT(jpegtest::Psnr(target.Image(width, height), reference), c.minimum) << c.scale;
        EXPECT_EQ(target.tccb->GetPixel(0, 0, std::array<uint8_t, 4>().data()), 0);
    }
}

TEST(QanBHJPEGDecoder, GeneralPathIntoATccb)
{
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_SAMPLE(path, "jpeg/orientation/exif-samples/landscape_1.jpg");
    testsupport::TempFolder folder;
    // A photograph cut to an odd size, coded again by cjpeg.
    jpegtest::Image photo = jpegtest::RunDjpeg(path, "-ppm");
    jpegtest::Image picture;
    picture.width = 301;
    picture.height = 173;
    for (int32_t y = 0; y < 173; ++y)
        for (int32_t x = 0; x < 301; ++x)
            picture.rgb.insert(picture.rgb.end(), photo.Pixel(x, y), photo.Pixel(x, y) + 3);
    struct Case {
        const char* options;
        bool dcOnly;
        double minimum;
    } cases[] = {{"", false, 45.0}, {"-progressive", false, 45.0}, {"", true, 30.0}, {"-progressive", true, 30.0}};
    int32_t index = 0;
    for (const Case& c : cases) {
        const std::string name = "g" + std::to_string(index++);
        const std::vector<uint8_t> bytes = jpegtest::RunCjpeg(picture, c.options, folder, name);
        ASSERT_FALSE(bytes.empty());
        TccbTarget target;
        Source source(bytes);
        // The decoder's own header read gives the output size of the scale
        // member (the facade's takes a scale above 1 for an opened reduction).
        source.decoder.m_Scale = c.dcOnly ? 8 : 1;
        QANBHJIMAGEINFO header;
        ASSERT_TRUE(source.decoder.QanBHJPEGDecoder::ReadHeader(&header, true));
        source.decoder.Rewind();
        QanZRect written;
        {
            QanBHJTccbWriter writer(&header, target.tccb);
            ASSERT_TRUE(source.decoder.Decode(&writer, c.dcOnly, false, nullptr)) << name;
            written = writer.Finish();
        }
        const int32_t width = source.decoder.m_Frame.m_OutputWidth;
        const int32_t height = source.decoder.m_Frame.m_OutputHeight;
        EXPECT_EQ(written.right, c.dcOnly ? width : 301) << name;
        EXPECT_EQ(written.bottom, c.dcOnly ? height : 173) << name;
        const jpegtest::Image reference =
            jpegtest::RunDjpeg(folder / (name + ".jpg"), std::string(c.dcOnly ? "-scale 1/8 " : "") + "-nosmooth -ppm");
        EXPECT_GE(jpegtest::Psnr(target.Image(width, height), reference), c.minimum) << name;
    }
}

TEST(QanBHJPEGDecoder, FastPathAtAnEighthWritesEveryRow)
{
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_SAMPLE(path, "jpeg/orientation/exif-samples/landscape_2.jpg");
    TccbTarget target;
    Source source(testsupport::ReadWholeFile(path));
    ASSERT_TRUE(source.decoder.DecodeImage(8, target.tccb, 8, false));
    // 4:2:0 at 1/8: two rows per MCU row, the padded size.
    const int32_t width = source.decoder.m_Frame.m_OutputWidth;
    const int32_t height = source.decoder.m_Frame.m_OutputHeight;
    EXPECT_EQ(width, 2 * ((600 + 15) / 16));
    EXPECT_EQ(height, 2 * ((450 + 15) / 16));
    QanZRect rect;
    target.tccb->GetImageRect(&rect);
    EXPECT_EQ(rect.right, width);
    EXPECT_EQ(rect.bottom, height);
    const auto last = target.Rgb(width / 2, height - 1);
    EXPECT_EQ(tccbtest::Read(target.tccb, width / 2, height - 1)[3], 255);
    (void)last;
    const jpegtest::Image reference = jpegtest::RunDjpeg(path, "-scale 1/8 -nosmooth -ppm");
    EXPECT_GE(jpegtest::Psnr(target.Image(reference.width, reference.height), reference), 30.0);
}

TEST(QanBHJPEGDecoder, FastPathResynchronisesWithoutMovingTheImage)
{
    TccbTarget target;
    Source near(RestartImage(30, 31).Build());
    EXPECT_FALSE(near.decoder.DecodeImage(8, target.tccb, 1, false));
    EXPECT_EQ(target.Rgb(29 * 8, 0)[0], 90);
    // MCU 31 is drawn with the first data after the marker.
    EXPECT_EQ(target.Rgb(31 * 8, 0)[0], 140);
    EXPECT_EQ(target.Rgb(46 * 8, 0)[0], 140);
    EXPECT_EQ(target.Rgb(47 * 8, 0)[0], 190);
}

TEST(QanBHJPEGDecoder, DecodeImageRefusesWhatTheFastPathDoesNotServe)
{
    QAN_REQUIRE_BYTES(progressive, "jpeg/coding/libjxl-testdata/flower.png.im_q85_420_progr.jpg");
    TccbTarget target;
    Source source(progressive);
    EXPECT_FALSE(source.decoder.DecodeImage(8, target.tccb, 1, false));

    // A second frame header ends the run.
    Grey grey;
    grey.bendHeader = [](std::vector<uint8_t>& out) {
        minijpeg::Segment(out, 0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    };
    Source twice(grey.Build());
    EXPECT_FALSE(twice.decoder.DecodeImage(8, target.tccb, 1, false));
    EXPECT_GT(twice.decoder.GetBufferedCount(false), 0);

    // Without a target there is nothing to decode into.
    Source plain(Grey().Build());
    EXPECT_FALSE(plain.decoder.DecodeImage(8, nullptr, 1, false));
}

TEST(QanBHJPEGDecoder, EmbeddedStreamEndIsFound)
{
    Grey grey;
    std::vector<uint8_t> bytes = grey.Build();
    const size_t jpegSize = bytes.size();
    bytes.insert(bytes.end(), 5000, 0x42);
    TccbTarget target;
    Source source(bytes);
    ASSERT_TRUE(source.decoder.DecodeImage(8, target.tccb, 1, false));
    const int32_t skipped = source.decoder.SkipToEndOfImage(0);
    ASSERT_GE(skipped, 0);
    const int32_t end = source.storage.GetPos() - source.decoder.GetBufferedCount(true);
    EXPECT_EQ(static_cast<size_t>(end), jpegSize);
}

size_t SegmentAt(const std::vector<uint8_t>& bytes, uint8_t marker);

// --- Frame kinds -------------------------------------------------------------------------------------

// The largest difference of any sample of two images of the same size; 256
// when the sizes differ.
int32_t MaxDifference(const jpegtest::Image& a, const jpegtest::Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return 256;
    int32_t worst = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<int32_t>(a.rgb[i]) - static_cast<int32_t>(b.rgb[i])));
    return worst;
}

TEST(QanBHJPEGDecoder, ExtendedSequentialFramesAreDecoded)
{
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("djpeg");
    testsupport::TempFolder folder;
    // cjpeg writes SOF1 when its tables need 16-bit entries (quality 1).
    const jpegtest::Image picture = jpegtest::Synthetic(100, 60, 4);
    const std::vector<uint8_t> made = jpegtest::RunCjpeg(picture, "-quality 1 -sample 1x1", folder, "q1");
    ASSERT_FALSE(made.empty());
    ASSERT_NE(SegmentAt(made, 0xC1), 0u) << "cjpeg wrote no extended frame";
    struct Case {
        const char* name;
        std::filesystem::path file;
    };
    // A file with 16-bit tables in an extended frame, and one with a DNL segment.
    QAN_REQUIRE_SAMPLE(extended, "jpeg/coding/twelvemonkeys/jfif-16bit-dqt.jpg");
    QAN_REQUIRE_SAMPLE(dnl, "jpeg/coding/twelvemonkeys/dnl-marker.jpg");
    const Case cases[] = {{"cjpeg -quality 1", folder / "q1.jpg"}, {"16-bit tables", extended}, {"DNL", dnl}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(c.file);
        const jpegtest::Image reference = jpegtest::RunDjpeg(c.file, "-nosmooth -ppm");
        ASSERT_GT(reference.width, 0) << c.name;
        const jpegtest::DecodeResult lines = DecodeLines(bytes);
        EXPECT_EQ(lines.state, QanBHJPEGDecoder::kStateComplete) << c.name;
        EXPECT_LE(MaxDifference(lines.image, reference), 2) << c.name;
        TccbTarget target;
        Source source(bytes);
        EXPECT_TRUE(source.decoder.DecodeImage(8, target.tccb, 1, false)) << c.name;
        EXPECT_GE(jpegtest::Psnr(target.Image(reference.width, reference.height), reference), 35.0) << c.name;
    }
}

TEST(QanBHJPEGDecoder, CmykAndYcckFramesConvertToRgb)
{
    QAN_REQUIRE_TOOL("djpeg");
    // Adobe transform 0 (inverted CMYK) and 2 (YCCK) on four components.
    QAN_REQUIRE_SAMPLE(cmyk, "jpeg/coding/twelvemonkeys/cmyk-sample-no-icc.jpg");
    QAN_REQUIRE_SAMPLE(ycck, "jpeg/coding/sharp/Channel_digital_image_CMYK_color.jpg");
    for (const std::filesystem::path& path : {cmyk, ycck}) {
        const jpegtest::DecodeResult lines = DecodeLines(testsupport::ReadWholeFile(path));
        EXPECT_EQ(lines.info.m_ColourType, path == cmyk ? kJpegColourCMYK : kJpegColourYCCK);
        EXPECT_EQ(lines.state, QanBHJPEGDecoder::kStateComplete) << path;
        // Within 2 levels of djpeg's accurate decode; fewer than 1 in 1000 samples
        // differ by 3, where the rounding of two planes (ink and black) adds up.
        const jpegtest::Image reference = jpegtest::RunDjpeg(path, "-nosmooth -ppm");
        ASSERT_EQ(reference.rgb.size(), lines.image.rgb.size()) << path;
        size_t beyond = 0;
        for (size_t i = 0; i < reference.rgb.size(); ++i)
            beyond += std::abs(static_cast<int32_t>(reference.rgb[i]) - static_cast<int32_t>(lines.image.rgb[i])) > 2;
        EXPECT_LE(MaxDifference(lines.image, reference), 3) << path;
        EXPECT_LT(beyond * 1000, reference.rgb.size()) << path << ": " << beyond << " samples beyond 2 levels";
    }
}

TEST(QanBHJPEGDecoder, ArithmeticCodedFramesAreRefusedAtTheHeader)
{
    QAN_REQUIRE_TOOL("cjpeg");
    testsupport::TempFolder folder;
    const jpegtest::Image picture = jpegtest::Synthetic(64, 48, 2);
    for (const char* options : {"-arithmetic", "-arithmetic -progressive"}) {
        const std::vector<uint8_t> bytes = jpegtest::RunCjpeg(picture, options, folder);
        ASSERT_FALSE(bytes.empty()) << options;
        Source source(bytes);
        QANBHJIMAGEINFO header;
        EXPECT_FALSE(source.decoder.ReadHeader(&header, true)) << options;
        EXPECT_EQ(source.decoder.GetError(), kJpegErrArithmetic) << options;
        QanBHJDummyWriter writer;
        source.decoder.Rewind();
        EXPECT_FALSE(source.decoder.Decode(&writer, false, false, nullptr)) << options;
        EXPECT_EQ(source.decoder.GetError(), kJpegErrArithmetic) << options;
        TccbTarget target;
        source.decoder.Rewind();
        EXPECT_FALSE(source.decoder.DecodeImage(8, target.tccb, 1, false)) << options;
        EXPECT_EQ(source.decoder.GetError(), kJpegErrArithmetic) << options;
    }
}

TEST(QanBHJPEGDecoder, AStarvedHugeFrameStopsAtTheEndOfItsData)
{
    // 65535 x 65535 declared over the data of eight MCUs: the fast path stops
    // where the data end instead of failing each of the 67 million MCUs left.
    Grey grey;
    grey.bendHeader = [](std::vector<uint8_t>& out) {
        const size_t sof = SegmentAt(out, 0xC0);
        out[sof + 5] = out[sof + 6] = out[sof + 7] = out[sof + 8] = 0xFF;
    };
    for (bool shared : {true, false}) {
        const std::vector<uint8_t> bytes = grey.Build();
        Source source(bytes);
        QanZStorageMemoryWrite grown;
        QanBHJpegReadStorage streamed;
        QanBHJPEGDecoder* decoder = &source.decoder;
        if (!shared) {
            int32_t count = static_cast<int32_t>(bytes.size());
            grown.Write(bytes.data(), &count);
            grown.Seek(0, QanZStorage::kSeekBegin);
            ASSERT_TRUE(streamed.Open(&grown, 1));
            decoder = &streamed;
        }
        TccbTarget target;
        EXPECT_FALSE(decoder->DecodeImage(8, target.tccb, 1, false)) << shared;
        ASSERT_NE(decoder->m_LineDecoder.Get(), nullptr);
        EXPECT_LT(decoder->m_LineDecoder->m_MCUCounter, 8192) << shared;
    }
}

// --- Cancellation -----------------------------------------------------------------------------

TEST(QanBHJPEGDecoder, CancelledDecodesReportCancellation)
{
    QAN_REQUIRE_BYTES(bytes, "jpeg/orientation/exif-samples/portrait_1.jpg");
    {
        Source source(bytes);
        QanBHJDummyWriter writer;
        StopAfter cancel(3);
        EXPECT_FALSE(source.decoder.Decode(&writer, false, false, &cancel));
        EXPECT_EQ(source.decoder.GetState(), QanBHJPEGDecoder::kStateCancelled);
    }
    {
        Source source(bytes);
        QanBHJDummyWriter writer;
        StopAfter cancel(30);
        EXPECT_FALSE(source.decoder.Decode(&writer, false, false, &cancel));
        EXPECT_EQ(source.decoder.GetState(), QanBHJPEGDecoder::kStateCancelled);
    }
    {
        TccbTarget target;
        Source source(bytes);
        StopAfter rows(5);
        source.decoder.m_pRowProgress = &rows;
        EXPECT_FALSE(source.decoder.DecodeImage(8, target.tccb, 1, false));
        EXPECT_EQ(source.decoder.GetState(), QanBHJPEGDecoder::kStateCancelled);
    }
    {
        // The facade's callback says stop at 50 percent.
        Source source(bytes);
        source.decoder.m_pfnProgress = [](void*, int32_t percent) { return percent < 50; };
        QANBHJIMAGEINFO header;
        ASSERT_TRUE(source.decoder.ReadHeader(&header, true));
        source.decoder.Rewind();
        QanBHJDIBWriter writer(&header);
        source.decoder.m_pImageWriter = &writer;
        int32_t lines = 0;
        while (source.decoder.ReadLine(nullptr))
            ++lines;
        EXPECT_LT(lines, header.m_Height);
        EXPECT_EQ(source.decoder.GetState(), QanBHJPEGDecoder::kStateCancelled);
    }
}

TEST(QanBHJPEGDecoder, AFailedOrCancelledFastDecodeLetsGoOfItsTarget)
{
    // The caller frees its bitmap as soon as DecodeImage returns; the decoder,
    // which lives on, must not touch it again (ASan sees any late use).
    QAN_REQUIRE_BYTES(bytes, "jpeg/orientation/exif-samples/portrait_1.jpg");
    const size_t sos = [&] {
        for (size_t i = 2; i + 1 < bytes.size(); ++i) {
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
                return i;
        }
        return size_t{0};
    }();
    ASSERT_NE(sos, 0u);
    std::vector<uint8_t> marker = bytes;
    marker[sos + 3000] = 0xFF;
    marker[sos + 3001] = 0xC4; // a table segment inside the data, no restart interval
    for (int32_t run = 0; run < 2; ++run) {
        Source source(run == 0 ? bytes : marker);
        StopAfter rows(5);
        if (run == 0)
            source.decoder.m_pRowProgress = &rows;
        auto target = std::make_unique<TccbTarget>();
        EXPECT_FALSE(source.decoder.DecodeImage(8, target->tccb, 1, false)) << run;
        QanZRect image;
        target->tccb->GetImageRect(&image);
        EXPECT_GT(image.bottom, 0) << "rows decoded before the stop are kept, run " << run;
        target.reset();
        source.decoder.m_pRowProgress = nullptr;
    }
}

// --- Damaged data ---------------------------------------------------------------------------------

TEST(QanBHJPEGDecoder, TruncatedStreamsKeepWhatTheyHoldWithAWarning)
{
    // As libjpeg does: the rows the data hold, the rest grey, and a warning.
    QAN_REQUIRE_BYTES(bytes, "jpeg/orientation/exif-samples/portrait_1.jpg");
    const jpegtest::DecodeResult whole = DecodeLines(bytes);
    ASSERT_EQ(whole.lines, whole.info.m_Height);
    EXPECT_EQ(whole.warning, 0);
    for (double part : {0.02, 0.3, 0.6, 0.95}) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(bytes.size() * part));
        const jpegtest::DecodeResult result = DecodeLines(cut);
        if (part < 0.05) {
            // Cut inside the headers or early in the scan.
            EXPECT_TRUE(result.lines < whole.info.m_Height || result.warning == kJpegProblemEndOfData) << part;
        } else {
            EXPECT_EQ(result.lines, whole.info.m_Height) << part;
            EXPECT_EQ(result.warning, kJpegProblemEndOfData) << part;
            // The top rows are the intact image's, the last ones grey.
            const int32_t w = whole.info.m_Width;
            EXPECT_EQ(std::memcmp(result.image.Pixel(0, 0), whole.image.Pixel(0, 0), 3 * static_cast<size_t>(w)), 0)
                << part;
            const uint8_t* last = result.image.Pixel(w / 2, whole.info.m_Height - 1);
            EXPECT_NEAR(last[0], 128, 2) << part;
        }
        TccbTarget target;
        Source source(cut);
        EXPECT_FALSE(source.decoder.DecodeImage(8, target.tccb, 1, false)) << part;
        QanBHJDummyWriter writer;
        Source dc(cut);
        const bool dcDecoded = dc.decoder.Decode(&writer, true, false, nullptr);
        EXPECT_TRUE(!dcDecoded || dc.decoder.GetWarning() != 0) << part;
    }
}

TEST(QanBHJPEGDecoder, OneBadByteInAProgressiveImageKeepsTheImage)
{
    QAN_REQUIRE_TOOL("cjpeg");
    testsupport::TempFolder folder;
    const jpegtest::Image picture = jpegtest::Synthetic(160, 120, 3);
    const std::vector<uint8_t> bytes = jpegtest::RunCjpeg(picture, "-quality 90 -progressive", folder);
    ASSERT_FALSE(bytes.empty());
    const jpegtest::DecodeResult intact = DecodeLines(bytes);
    ASSERT_EQ(intact.lines, 120);
    // Bytes inside the scans, each broken in turn (0xFF included: a marker
    // search over the rest of a scan). Entropy-coded data carry no check: a
    // change that decodes is no damage the decoder can see.
    std::mt19937 random(5);
    int32_t shown = 0;
    for (int32_t trial = 0; trial < 20; ++trial) {
        std::vector<uint8_t> bad = bytes;
        const size_t at = bytes.size() / 3 + random() % (bytes.size() / 2);
        bad[at] = trial % 2 ? 0xFF : static_cast<uint8_t>(bad[at] ^ 0x5A);
        const jpegtest::DecodeResult r = DecodeLines(bad);
        if (r.lines == 120) {
            ++shown;
            EXPECT_GT(jpegtest::Psnr(r.image, intact.image), 15.0) << at;
        } else {
            EXPECT_NE(r.state, QanBHJPEGDecoder::kStateComplete) << at;
        }
    }
    EXPECT_GE(shown, 18);
}

TEST(QanBHJPEGDecoder, MissingEndOfImageIsPaddedOnlyWhenAllowed)
{
    Grey grey;
    grey.levels = {20, 40, 60, 80, 100, 120, 140, 160};
    std::vector<uint8_t> bytes = grey.Build();
    bytes.resize(bytes.size() - 2);
    // Without padding the end of the data is found early: every row is there,
    // with a warning.
    const jpegtest::DecodeResult plain = DecodeLines(bytes);
    EXPECT_EQ(plain.lines, 16);
    EXPECT_EQ(plain.warning, kJpegProblemEndOfData);

    Source source(bytes);
    source.decoder.m_bAllowPadding = true;
    QANBHJIMAGEINFO header;
    ASSERT_TRUE(source.decoder.ReadHeader(&header, true));
    source.decoder.Rewind();
    QanBHJDIBWriter writer(&header);
    source.decoder.m_pImageWriter = &writer;
    std::vector<uint8_t> line(3 * 32);
    int32_t lines = 0;
    while (source.decoder.ReadLine(line.data()))
        ++lines;
    EXPECT_EQ(lines, 16);
    EXPECT_EQ(line[3 * 28], 160);
    EXPECT_EQ(source.decoder.GetWarning(), 0);
}

// Offset of the first segment with the marker (0xFF included), or 0.
size_t SegmentAt(const std::vector<uint8_t>& bytes, uint8_t marker)
{
    size_t i = 2;
    while (i + 4 <= bytes.size() && bytes[i] == 0xFF) {
        if (bytes[i + 1] == marker)
            return i;
        if (bytes[i + 1] == 0xDA)
            break;
        i += 2 + ((static_cast<size_t>(bytes[i + 2]) << 8) | bytes[i + 3]);
    }
    return 0;
}

// Whether each way of decoding reports the stream as broken: no header, fewer
// lines than the frame has, no complete end, or a failed whole-image decode.
struct Verdicts {
    bool lines = false;
    bool image = false;
    bool scaled2 = false;
    bool scaled8 = false;
};

Verdicts Decode(const std::vector<uint8_t>& bytes)
{
    Verdicts v;
    const jpegtest::DecodeResult r = DecodeLines(bytes);
    // Damage is reported as a failure, or as a warning beside what the data hold.
    v.lines = !r.header || r.info.m_OutputHeight < 1 || r.lines < r.info.m_OutputHeight ||
              r.state != QanBHJPEGDecoder::kStateComplete || r.warning != 0;
    TccbTarget target;
    Source source(bytes);
    v.image = !source.decoder.DecodeImage(8, target.tccb, 1, false);
    for (int32_t scale : {2, 8}) {
        const jpegtest::DecodeResult s = jpegtest::DecodeScaled(bytes, scale);
        const bool failed = !s.header || s.image.height < 1 || s.lines < s.image.height;
        (scale == 2 ? v.scaled2 : v.scaled8) = failed;
    }
    return v;
}

TEST(QanBHJPEGDecoder, CorruptedDataIsReportedAsAnError)
{
    QAN_REQUIRE_BYTES(bytes, "jpeg/orientation/exif-samples/landscape_2.jpg");
    const Verdicts intact = Decode(bytes);
    ASSERT_FALSE(intact.lines || intact.image || intact.scaled2 || intact.scaled8);
    const size_t sof = SegmentAt(bytes, 0xC0);
    const size_t sos = SegmentAt(bytes, 0xDA);
    const size_t dqt = SegmentAt(bytes, 0xDB);
    const size_t dht = SegmentAt(bytes, 0xC4);
    ASSERT_TRUE(sof && sos && dqt && dht);
    const size_t data = sos + 2 + ((static_cast<size_t>(bytes[sos + 2]) << 8) | bytes[sos + 3]);

    // Damage that no decoder can take for a good stream: each way of decoding
    // reports it (a failure, or a warning beside what the data hold).
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    } damages[] = {
        {"frame height 0", [&](auto& b) { b[sof + 5] = b[sof + 6] = 0; }},
        {"frame width 0", [&](auto& b) { b[sof + 7] = b[sof + 8] = 0; }},
        {"no components", [&](auto& b) { b[sof + 9] = 0; }},
        {"quantisation table 5", [&](auto& b) { b[sof + 12] = 5; }},
        {"scan of an unknown component", [&](auto& b) { b[sos + 6] = 0x77; }},
        {"scan with undefined tables", [&](auto& b) { b[sos + 7] = 0x44; }},
        {"quantisation table number 7", [&](auto& b) { b[dqt + 4] = 0x07; }},
        {"Huffman counts beyond the segment", [&](auto& b) { b[dht + 5] = 0xFF; }},
        {"no start of image", [&](auto& b) { b[0] = 0; }},
        {"invalid Huffman codes",
         [&](auto& b) {
             for (size_t i = 0; i < 64; i += 2) {
                 b[data + 3000 + i] = 0xFF;
                 b[data + 3001 + i] = 0x00;
             }
         }},
        {"restart marker without interval", [&](auto& b) { b[data + 3001] = 0xD3, b[data + 3000] = 0xFF; }},
        {"table segment inside the data", [&](auto& b) { b[data + 3001] = 0xC4, b[data + 3000] = 0xFF; }},
        {"end of image inside the data", [&](auto& b) { b[data + 3001] = 0xD9, b[data + 3000] = 0xFF; }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = bytes;
        d.apply(bad);
        const Verdicts v = Decode(bad);
        EXPECT_TRUE(v.lines) << d.name;
        EXPECT_TRUE(v.image) << d.name;
        EXPECT_TRUE(v.scaled2) << d.name;
        EXPECT_TRUE(v.scaled8) << d.name;
    }

    // A stream cut anywhere before its end lacks data every decoder needs.
    std::mt19937 random(11);
    for (int32_t trial = 0; trial < 40; ++trial) {
        const size_t cut = 2 + random() % (bytes.size() - 4);
        const std::vector<uint8_t> bad(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        const Verdicts v = Decode(bad);
        EXPECT_TRUE(v.lines && v.image && v.scaled2 && v.scaled8) << "cut at " << cut;
    }

    // Bytes changed at random need not break the stream (entropy-coded data
    // carries no check), but no decoder may fail on them other than by a code.
    for (int32_t trial = 0; trial < 40; ++trial) {
        std::vector<uint8_t> bad = bytes;
        const int32_t flips = 1 + static_cast<int32_t>(random() % 20);
        for (int32_t i = 0; i < flips; ++i)
            bad[random() % bad.size()] = static_cast<uint8_t>(random());
        Decode(bad);
    }
}

// --- Segments --------------------------------------------------------------------------------------

TEST(QanBHJPEGDecoder, ApplicationSegmentsAreKeptByEachPass)
{
    const std::vector<testsupport::AppSegment> segments = {
        {0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 0, 0}},
        {1, {'E', 'x', 'i', 'f', 0, 0, 1, 2, 3}},
        {2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 9}},
        {14, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0}},
        {15, {'Q', 'A', 'N'}},
    };
    const std::vector<uint8_t> bytes = testsupport::JpegWithAppSegments(Grey().Build(), segments);
    ASSERT_FALSE(bytes.empty());
    auto counts = [](QanBHJPEGDecoder& decoder) {
        std::vector<int32_t> n;
        QanZJpegAppContainer* container = decoder.m_AppContainer.Get();
        for (int32_t marker : {0, 1, 2, 14, 15})
            n.push_back(container ? container->GetSegmentCount(marker) : 0);
        return n;
    };
    Source source(bytes);
    source.decoder.m_bCollectAPP = true;
    QANBHJIMAGEINFO header;
    ASSERT_TRUE(source.decoder.ReadHeader(&header, false));
    EXPECT_EQ(counts(source.decoder), (std::vector<int32_t>{0, 0, 0, 1, 0}));

    source.decoder.Rewind();
    QanBHJDummyWriter writer;
    ASSERT_TRUE(source.decoder.Decode(&writer, false, false, nullptr));
    EXPECT_EQ(counts(source.decoder), (std::vector<int32_t>{0, 0, 1, 1, 1}));
    QanZBufferINT8U icc;
    ASSERT_EQ(source.decoder.m_AppContainer->GetSegment(2, icc, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(icc.m_Data, icc.m_Data + icc.GetValidCount()), segments[2].payload);

    TccbTarget target;
    source.decoder.Rewind();
    ASSERT_TRUE(source.decoder.DecodeImage(8, target.tccb, 1, false));
    EXPECT_EQ(counts(source.decoder), (std::vector<int32_t>{1, 1, 1, 1, 1}));

    // Without the setting nothing is kept.
    Source plain(bytes);
    ASSERT_TRUE(plain.decoder.DecodeImage(8, target.tccb, 1, false));
    EXPECT_EQ(plain.decoder.m_AppContainer.Get(), nullptr);
}

TEST(QanBHJPEGDecoder, ExtractSegmentByPrefix)
{
    QAN_REQUIRE_BYTES(bytes, "jpeg/camera/exif-samples/DSCN0010.jpg");
    Source source(bytes);
    QanZBufferINT8U exif;
    ASSERT_TRUE(source.decoder.ExtractSegment(0xE1, exif, "Exif"));
    ASSERT_GT(exif.m_Count, 6);
    EXPECT_EQ(std::memcmp(exif.m_Data, "Exif\0\0", 6), 0);
    // The APP1 length field counts the payload and itself.
    const size_t at = 2 + 2; // after SOI and the marker code
    EXPECT_EQ(exif.m_Count + 2, (bytes[at] << 8) | bytes[at + 1]);
    QanZBufferINT8U none;
    EXPECT_FALSE(source.decoder.ExtractSegment(0xE1, none, "NotThere"));
    EXPECT_FALSE(source.decoder.ExtractSegment(0xE7, none, nullptr));
}

} // namespace
