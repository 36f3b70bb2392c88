#include "cam3/qanbh/jpeg/QanBHJPEGEncoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cam3/qanbh/jpeg/QanBHJCompToRGB.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"

namespace {

using jpegenctest::CountMarker;
using jpegenctest::Dib;
using jpegenctest::EncodeImage;
using jpegenctest::EncodeOptions;
using jpegenctest::EncodeResult;
using jpegenctest::EncodeToMemory;
using jpegenctest::Markers;
using jpegenctest::Segments;

// The engine starts with the floating-point quantiser; the tests do the same.
class QanBHJPEGEncoderTest : public testing::Test {
protected:
    void SetUp() override { QanBHJFDCT::SetMethod(QanBHJFDCT::kMethodFloat); }
    void TearDown() override
    {
        QanBHJFDCT::SetMethod(QanBHJFDCT::kStartupMethod);
        QanBHJCoefReadBuffer::s_bUseWorkers = true;
    }
};

// A one-component picture: Y = (x * 7 + y * 3) & 255.
class GreyReader : public QanBHJImageReader {
public:
    GreyReader(int32_t width, int32_t height) : m_Width(width), m_Height(height) {}
    void ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t* out) override
    {
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c) {
                const int32_t px = std::min(x + c, m_Width - 1);
                const int32_t py = std::min(y + r, m_Height - 1);
                out[r * width + c] = (Level(px, py) - 128) * 256;
            }
    }
    bool GetImageInfo(QanBHJFrameInfo* frame) override
    {
        frame->m_Precision = 8;
        frame->m_Width = m_Width;
        frame->m_Height = m_Height;
        frame->m_ComponentCount = 1;
        frame->m_Components[0] = {1, 0, 0, 0, 1, 1};
        std::memcpy(frame->m_HeaderTables[0], QanBHJStandardQuantTable(0), sizeof frame->m_HeaderTables[0]);
        frame->m_ColourType = kJpegColourGrey;
        frame->m_XDensity = 300;
        frame->m_YDensity = 300;
        return true;
    }
    QanBHJImageReader* Clone() override { return new GreyReader(m_Width, m_Height); }
    static int32_t Level(int32_t x, int32_t y) { return (x * 7 + y * 3) & 255; }

    int32_t m_Width;
    int32_t m_Height;
};

// Asks to stop at the given call of the progress hook.
class StoppingEncoder : public QanBHJpegWriteStorage {
public:
    StoppingEncoder(QanBHJImageReader* reader, int32_t stopAt) : QanBHJpegWriteStorage(reader), m_StopAt(stopAt) {}
    bool Progress(int32_t) override { return ++m_Calls < m_StopAt; }
    std::atomic<int32_t> m_Calls{0};
    int32_t m_StopAt;
};

// Refuses writes once limit bytes were taken.
class FailingStorage : public QanZStorageMemoryWrite {
public:
    explicit FailingStorage(int32_t limit) : m_Limit(limit) {}
    int16_t Write(const void* data, int32_t* count) override
    {
        if (GetSize() + *count > m_Limit) {
            *count = 0;
            return -10604;
        }
        return QanZStorageMemoryWrite::Write(data, count);
    }
    int32_t m_Limit;
};

std::string Describe(const EncodeOptions& o)
{
    return "q" + std::to_string(o.quality) + " type " + std::to_string(o.type) + " scans " +
           std::to_string(o.scanMode) + (o.standardTables ? " standard" : " optimised") +
           (o.averageChroma ? " average" : " pick") + " restart " + std::to_string(o.restartRows);
}

TEST_F(QanBHJPEGEncoderTest, StreamsAreReadByDjpegExiftoolAndOurDecoderAlike)
{
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_TOOL("exiftool");
    testsupport::TempFolder folder;
    struct Case {
        int32_t width, height;
        EncodeOptions o;
    };
    auto opts = [](int32_t q, int32_t type, int32_t scans, bool standard, bool average, int32_t restart) {
        EncodeOptions o;
        o.quality = q;
        o.type = type;
        o.scanMode = scans;
        o.standardTables = standard;
        o.averageChroma = average;
        o.restartRows = restart;
        return o;
    };
    const Case cases[] = {
        {203, 157, opts(75, QanBHJPEGEncoder::kType420, 1, false, true, 0)},
        {203, 157, opts(90, QanBHJPEGEncoder::kType422, 1, true, true, 0)},
        {203, 157, opts(50, QanBHJPEGEncoder::kType444, 1, false, false, 0)},
        {203, 157, opts(30, QanBHJPEGEncoder::kType420, 2, false, true, 0)},
        {203, 157, opts(95, QanBHJPEGEncoder::kType444, 4, false, true, 0)},
        {203, 157, opts(75, QanBHJPEGEncoder::kType420, 4, true, true, 1)},
        {203, 157, opts(10, QanBHJPEGEncoder::kTypeBare, 1, false, true, 2)},
        {203, 157, opts(80, QanBHJPEGEncoder::kTypeExif420, 1, true, true, 1)},
        {203, 157, opts(80, QanBHJPEGEncoder::kTypeExif444, 4, false, true, 0)},
        {203, 157, opts(100, QanBHJPEGEncoder::kTypeExif422, 2, false, true, 0)},
        {1, 1, opts(75, QanBHJPEGEncoder::kType420, 1, false, true, 0)},
        {17, 9, opts(75, QanBHJPEGEncoder::kType420, 4, false, true, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.o) + " size " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const jpegtest::Image image = jpegtest::Synthetic(c.width, c.height, 3);
        const EncodeResult r = EncodeImage(image, c.o);
        ASSERT_TRUE(r.ok) << r.error;
        const std::filesystem::path path = folder / "case.jpg";
        ASSERT_TRUE(testsupport::WriteWholeFile(path, r.bytes));
        const testsupport::ToolResult djpeg = testsupport::RunTool(
            "djpeg -nosmooth " + testsupport::ShellQuote(path.string()) + " >/dev/null", true);
        EXPECT_EQ(djpeg.exitCode, 0);
        EXPECT_EQ(djpeg.output, "") << "djpeg warns";
        EXPECT_EQ(jpegenctest::ExifToolWarnings(path), "");
        const jpegtest::Image theirs = jpegtest::RunDjpeg(path, "-nosmooth");
        const jpegtest::DecodeResult ours = jpegtest::DecodeLines(r.bytes);
        ASSERT_EQ(ours.lines, c.height);
        EXPECT_GT(jpegtest::Psnr(ours.image, theirs), 40.0);
        EXPECT_GT(jpegtest::Psnr(theirs, image), c.o.quality >= 50 ? 21.0 : 18.0);
    }
}

TEST_F(QanBHJPEGEncoderTest, QualityMatchesCjpegWithTheSameTables)
{
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("djpeg");
    testsupport::TempFolder folder;
    const jpegtest::Image image = jpegtest::Synthetic(320, 240, 9);
    struct Case {
        int32_t quality;
        int32_t type;
        bool standard;
        const char* cjpeg;
    };
    const Case cases[] = {
        {50, QanBHJPEGEncoder::kType420, true, "-sample 2x2"},
        {75, QanBHJPEGEncoder::kType420, false, "-sample 2x2 -optimize"},
        {90, QanBHJPEGEncoder::kType422, true, "-sample 2x1"},
        {90, QanBHJPEGEncoder::kType444, false, "-sample 1x1 -optimize"},
        {75, QanBHJPEGEncoder::kType444, true, "-sample 1x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.quality) + " " + c.cjpeg);
        EncodeOptions o;
        o.quality = c.quality;
        o.type = c.type;
        o.standardTables = c.standard;
        const EncodeResult ours = EncodeImage(image, o);
        ASSERT_TRUE(ours.ok);
        const std::vector<uint8_t> theirs = jpegtest::RunCjpeg(
            image, "-quality " + std::to_string(c.quality) + " -dct float " + c.cjpeg, folder);
        ASSERT_FALSE(theirs.empty());
        const double ratio = static_cast<double>(ours.bytes.size()) / static_cast<double>(theirs.size());
        EXPECT_NEAR(ratio, 1.0, 0.10) << ours.bytes.size() << " vs " << theirs.size();
        // The same tables: the same quality within a fraction of a decibel.
        const double psnrOurs = jpegtest::Psnr(jpegenctest::Djpeg(ours.bytes, folder, "ours.jpg"), image);
        const double psnrTheirs = jpegtest::Psnr(jpegenctest::Djpeg(theirs, folder, "theirs.jpg"), image);
        EXPECT_GT(psnrOurs, psnrTheirs - 0.5);
        // The quantisation tables themselves are cjpeg's.
        const auto dqtOurs = Segments(ours.bytes);
        const auto dqtTheirs = Segments(theirs);
        std::vector<std::vector<uint8_t>> a, b;
        for (const auto& s : dqtOurs)
            if (s.marker == 0xDB)
                a.push_back(s.payload);
        for (const auto& s : dqtTheirs)
            if (s.marker == 0xDB)
                b.push_back(s.payload);
        EXPECT_EQ(a, b);
    }
}

TEST_F(QanBHJPEGEncoderTest, SegmentOrderOfTheStreamForms)
{
    const jpegtest::Image image = jpegtest::Synthetic(64, 48);
    struct Case {
        const char* name;
        int32_t type;
        int32_t scanMode;
        bool standard;
        int32_t restartRows;
        std::vector<int32_t> markers;
    };
    const Case cases[] = {
        {"JFIF, standard tables: one DHT per table and class",
         QanBHJPEGEncoder::kType420,
         1,
         true,
         0,
         {0xD8, 0xE0, 0xFE, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}},
        {"bare: no APP, COM or DRI; DHT before the frame header",
         QanBHJPEGEncoder::kTypeBare,
         1,
         false,
         0,
         {0xD8, 0xDB, 0xC4, 0xC0, 0xDA, 0xD9}},
        {"bare with restarts: the markers get their DRI",
         QanBHJPEGEncoder::kTypeBare,
         1,
         false,
         3,
         {0xD8, 0xDD, 0xDB, 0xC4, 0xC0, 0xDA, 0xD0, 0xD9}},
        {"Exif: APP1, DRI, one DQT, DHT before the frame header",
         QanBHJPEGEncoder::kTypeExif420,
         1,
         true,
         2,
         {0xD8, 0xE1, 0xDD, 0xDB, 0xC4, 0xC0, 0xDA, 0xD0, 0xD9}},
    };
    for (const Case& c : cases) {
        EncodeOptions o;
        o.type = c.type;
        o.scanMode = c.scanMode;
        o.standardTables = c.standard;
        o.restartRows = c.restartRows;
        const EncodeResult r = EncodeImage(image, o);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(Markers(r.bytes), c.markers) << c.name;
    }
}

TEST_F(QanBHJPEGEncoderTest, ProgressiveScriptsWriteSOF2AndTheirScans)
{
    const jpegtest::Image image = jpegtest::Synthetic(64, 48);
    EncodeOptions o;
    o.scanMode = QanBHJPEGEncoder::kScanSuccessive;
    o.standardTables = true;
    const EncodeResult r = EncodeImage(image, o);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(CountMarker(r.bytes, 0xC2), 1);
    EXPECT_EQ(CountMarker(r.bytes, 0xC0), 0);
    EXPECT_EQ(CountMarker(r.bytes, 0xDA), 10);
    // The DC refinement scan (the seventh) follows the sixth scan's data with no
    // table in between.
    const auto segments = Segments(r.bytes);
    int32_t sos = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].marker != 0xDA)
            continue;
        if (++sos == 7) {
            EXPECT_EQ(segments[i - 1].marker, 0xDA);
            EXPECT_EQ(segments[i].payload.back(), 0x10) << "Ah 1, Al 0";
        }
    }
    o.scanMode = QanBHJPEGEncoder::kScanSpectral;
    const EncodeResult spectral = EncodeImage(image, o);
    ASSERT_TRUE(spectral.ok);
    EXPECT_EQ(CountMarker(spectral.bytes, 0xDA), 7);
}

TEST_F(QanBHJPEGEncoderTest, RestartMarkersCycleBetweenRows)
{
    // 20 MCU rows of 40 MCUs: DRI 40, 19 restart markers cycling RST0..RST7.
    const jpegtest::Image image = jpegtest::Synthetic(640, 320);
    EncodeOptions o;
    o.restartRows = 1;
    const EncodeResult r = EncodeImage(image, o);
    ASSERT_TRUE(r.ok);
    std::vector<int32_t> restarts;
    for (const auto& s : Segments(r.bytes)) {
        if (s.marker == 0xDD) {
            EXPECT_EQ(s.payload, (std::vector<uint8_t>{0, 40}));
        }
        if (s.marker >= 0xD0 && s.marker <= 0xD7)
            restarts.push_back(s.marker - 0xD0);
    }
    ASSERT_EQ(restarts.size(), 19u);
    for (size_t i = 0; i < restarts.size(); ++i)
        EXPECT_EQ(restarts[i], static_cast<int32_t>(i % 8));
    EXPECT_EQ(Markers(r.bytes).back(), 0xD9);
    EXPECT_NE(Markers(r.bytes)[Markers(r.bytes).size() - 2], 0xD7);
    const jpegtest::DecodeResult decoded = jpegtest::DecodeLines(r.bytes);
    EXPECT_GT(jpegtest::Psnr(decoded.image, image), 20.0);
}

TEST_F(QanBHJPEGEncoderTest, QualityScalesTheBaseTables)
{
    struct Case {
        int32_t quality;
        int16_t dc;  // base 16
        int16_t ac;  // base 99 (chroma)
        int16_t low; // base 11
    };
    const Case cases[] = {
        {75, 8, 50, 6},
        {50, 16, 99, 11},
        {100, 1, 1, 1},
        {0, 64, 255, 255},
        {-5, 64, 255, 255},
        {150, 1, 1, 1},
    };
    for (const Case& c : cases) {
        QanBHJFrameInfo frame{};
        frame.m_Precision = 8;
        frame.m_QuantTableCount = 2;
        std::memcpy(frame.m_HeaderTables[0], QanBHJStandardQuantTable(0), 128);
        std::memcpy(frame.m_HeaderTables[1], QanBHJStandardQuantTable(1), 128);
        QanBHJQuantParam quant;
        quant.m_Quality = c.quality;
        ASSERT_TRUE(quant.Apply(&frame));
        EXPECT_EQ(frame.m_QuantTables[0][0], c.dc) << c.quality;
        EXPECT_EQ(frame.m_QuantTables[1][63], c.ac) << c.quality;
        EXPECT_EQ(frame.m_QuantTables[0][1], c.low) << c.quality;
    }
    // Explicit tables need the frame's component count and colour type.
    QanBHJFrameInfo frame{};
    frame.m_ComponentCount = 3;
    frame.m_ColourType = kJpegColourYCbCr;
    QanBHJQuantParam quant;
    quant.m_Mode = QanBHJQuantParam::kModeTables;
    quant.m_ComponentCount = 3;
    quant.m_ColourType = kJpegColourYCbCr;
    quant.m_Precision = 8;
    quant.m_TableCount = 1;
    quant.m_Tables[0][5] = 400;
    EXPECT_TRUE(quant.Apply(&frame));
    EXPECT_EQ(frame.m_QuantTables[0][0], 1);
    EXPECT_EQ(frame.m_QuantTables[0][5], 255);
    quant.m_ColourType = kJpegColourRGB;
    EXPECT_FALSE(quant.Apply(&frame));
    quant.m_Mode = 3;
    EXPECT_FALSE(quant.Apply(&frame));
}

TEST_F(QanBHJPEGEncoderTest, LayoutOfTheMCUGrid)
{
    struct Case {
        int32_t type;
        int32_t width, height;
        int32_t across, rows, blocks;
    };
    const Case cases[] = {
        {QanBHJPEGEncoder::kType420, 17, 17, 2, 2, 6},
        {QanBHJPEGEncoder::kType444, 17, 17, 3, 3, 3},
        {QanBHJPEGEncoder::kType422, 17, 17, 2, 3, 4},
        {QanBHJPEGEncoder::kTypeReader, 33, 16, 3, 1, 6},
    };
    for (const Case& c : cases) {
        const jpegtest::Image image = jpegtest::Synthetic(c.width, c.height);
        Dib dib(image);
        QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
        QanZStorageMemoryWrite storage;
        QanBHJpegWriteStorage encoder(&reader);
        ASSERT_TRUE(encoder.Open(&storage));
        QanBHJQuantParam quant;
        ASSERT_TRUE(encoder.Start(&quant, 1, false, 1, c.type, nullptr, nullptr, true, false));
        const QanBHJMCUGeometry& g = encoder.m_Frame.m_Geometry;
        EXPECT_EQ(g.m_MCUsAcross, c.across) << c.type;
        EXPECT_EQ(g.m_MCURows, c.rows) << c.type;
        EXPECT_EQ(g.m_BlocksPerMCU, c.blocks) << c.type;
        EXPECT_EQ(encoder.m_Frame.m_RestartInterval, c.across) << c.type;
        EXPECT_EQ(storage.GetSize(), 0) << "nothing written before WriteStream";
        ASSERT_TRUE(encoder.WriteStream());
        EXPECT_GT(storage.GetSize(), 0);
    }
}

TEST_F(QanBHJPEGEncoderTest, RefusedRequestsSetTheErrorField)
{
    const jpegtest::Image image = jpegtest::Synthetic(32, 32);
    Dib dib(image);
    QanZBufferINT8U bigThumbnail;
    bigThumbnail.Alloc(64001, true);
    std::memset(bigThumbnail.m_Data, 0, 64001);
    struct Case {
        const char* name;
        int32_t type;
        int32_t scanMode;
        int32_t restartRows;
        const QanZBufferINT8U* thumbnail;
        bool nullQuant;
        bool grey;
        int16_t error;
    };
    const Case cases[] = {
        {"thumbnail above 64000 bytes", 0, 1, 0, &bigThumbnail, false, false, kJpegEncErrThumbnail},
        {"no quantisation parameters", 0, 1, 0, nullptr, true, false, kJpegEncErrQuant},
        {"subsampling type without ratios", 3, 1, 0, nullptr, false, false, kJpegEncErrLayout},
        {"progressive script on one component", -1, 4, 0, nullptr, false, true, kJpegEncErrLayout},
        {"restart interval beyond 16 bits", 0, 1, 70000, nullptr, false, false, kJpegEncErrLayout},
        {"no scan script", 0, 3, 0, nullptr, false, false, kJpegEncErrLayout},
    };
    for (const Case& c : cases) {
        QanBHJDIBReader dibReader(&dib.header, dib.bits.data(), false);
        GreyReader greyReader(32, 32);
        QanBHJImageReader* reader = c.grey ? static_cast<QanBHJImageReader*>(&greyReader) : &dibReader;
        QanZStorageMemoryWrite storage;
        QanBHJpegWriteStorage encoder(reader);
        ASSERT_TRUE(encoder.Open(&storage));
        QanBHJQuantParam quant;
        EXPECT_FALSE(encoder.Start(c.nullQuant ? nullptr : &quant, c.scanMode, true, c.restartRows, c.type, nullptr,
                                   c.thumbnail, true, false))
            << c.name;
        EXPECT_EQ(encoder.m_Error, c.error) << c.name;
        EXPECT_EQ(storage.GetSize(), 0) << c.name;
    }
    // A reader that describes nothing.
    QanBHJImageReaderDummy dummy;
    QanZStorageMemoryWrite storage;
    QanBHJpegWriteStorage encoder(&dummy);
    encoder.Open(&storage);
    QanBHJQuantParam quant;
    EXPECT_FALSE(encoder.Start(&quant, 1, true, 0, 0, nullptr, nullptr, true, false));
    EXPECT_EQ(encoder.m_Error, kJpegEncErrLayout);
}

TEST_F(QanBHJPEGEncoderTest, GreyImagesKeepTheirComponent)
{
    QAN_REQUIRE_TOOL("djpeg");
    testsupport::TempFolder folder;
    GreyReader reader(100, 37);
    EncodeOptions o;
    o.type = QanBHJPEGEncoder::kType420;
    o.quality = 95;
    const EncodeResult r = EncodeToMemory(&reader, o);
    ASSERT_TRUE(r.ok);
    for (const auto& s : Segments(r.bytes))
        if (s.marker == 0xC0) {
            EXPECT_EQ(s.payload[5], 1) << "one component";
        }
    const jpegtest::Image decoded = jpegenctest::Djpeg(r.bytes, folder);
    ASSERT_EQ(decoded.width, 100);
    int32_t worst = 0;
    for (int32_t y = 0; y < 37; ++y)
        for (int32_t x = 0; x < 100; ++x)
            worst = std::max(worst, std::abs(decoded.Pixel(x, y)[0] - GreyReader::Level(x, y)));
    EXPECT_LE(worst, 40);
}

TEST_F(QanBHJPEGEncoderTest, ACancelledEncodeIsNoSuccess)
{
    const jpegtest::Image image = jpegtest::Synthetic(160, 120);
    Dib dib(image);
    for (bool service : {false, true}) {
        std::unique_ptr<jpegenctest::ServiceScope> scope(service ? new jpegenctest::ServiceScope : nullptr);
        int32_t calls = 0;
        {
            QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
            QanZStorageMemoryWrite storage;
            StoppingEncoder encoder(&reader, INT32_MAX);
            ASSERT_TRUE(encoder.Open(&storage));
            QanBHJQuantParam quant;
            ASSERT_TRUE(encoder.Start(&quant, 4, true, 0, 0, nullptr, nullptr, true, false));
            calls = encoder.m_Calls;
        }
        ASSERT_GT(calls, 4);
        // Early: while the coefficients are computed; late: in the last scan.
        for (int32_t stopAt : {1, calls / 2, calls}) {
            QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
            QanZStorageMemoryWrite storage;
            StoppingEncoder encoder(&reader, stopAt);
            ASSERT_TRUE(encoder.Open(&storage));
            QanBHJQuantParam quant;
            EXPECT_FALSE(encoder.Start(&quant, 4, true, 0, 0, nullptr, nullptr, true, false)) << stopAt;
            EXPECT_EQ(encoder.m_Error, kJpegEncErrCancelled) << stopAt;
            EXPECT_FALSE(encoder.m_bStreamComplete);
        }
    }
}

TEST_F(QanBHJPEGEncoderTest, AFailedStorageWriteEndsTheStreamWithItsCode)
{
    const jpegtest::Image image = jpegtest::Synthetic(160, 120);
    Dib dib(image);
    const EncodeResult whole = EncodeImage(image, EncodeOptions());
    ASSERT_TRUE(whole.ok);
    const int32_t size = static_cast<int32_t>(whole.bytes.size());
    ASSERT_GT(size, 2048);
    for (int32_t limit : {0, 700, size - 1}) {
        QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
        FailingStorage storage(limit);
        QanBHJpegWriteStorage encoder(&reader);
        ASSERT_TRUE(encoder.Open(&storage));
        QanBHJQuantParam quant;
        EXPECT_FALSE(encoder.Start(&quant, 1, true, 0, 0, nullptr, nullptr, true, false)) << limit;
        EXPECT_EQ(encoder.m_Error, -10604) << limit;
    }
}

TEST_F(QanBHJPEGEncoderTest, WorkersWriteTheSameBytesAsOneThread)
{
    // 1300 pixels across: 82 MCUs per row, four encoder jobs and four or eight
    // coefficient jobs.
    const jpegtest::Image image = jpegtest::Synthetic(1300, 90, 5);
    struct Case {
        int32_t type;
        int32_t scanMode;
        bool standard;
    };
    const Case cases[] = {
        {QanBHJPEGEncoder::kType420, 1, false}, {QanBHJPEGEncoder::kType444, 1, true},
        {QanBHJPEGEncoder::kType422, 2, false}, {QanBHJPEGEncoder::kType420, 4, false},
        {QanBHJPEGEncoder::kTypeBare, 1, false},
    };
    for (const Case& c : cases) {
        EncodeOptions o;
        o.type = c.type;
        o.scanMode = c.scanMode;
        o.standardTables = c.standard;
        QanBHJCoefReadBuffer::s_bUseWorkers = false;
        const EncodeResult single = EncodeImage(image, o);
        ASSERT_TRUE(single.ok);
        jpegenctest::ServiceScope scope;
        for (bool coefficientWorkers : {false, true}) {
            QanBHJCoefReadBuffer::s_bUseWorkers = coefficientWorkers;
            const EncodeResult parallel = EncodeImage(image, o);
            ASSERT_TRUE(parallel.ok);
            EXPECT_TRUE(parallel.bytes == single.bytes)
                << "type " << c.type << " scans " << c.scanMode << " coefficient workers " << coefficientWorkers;
        }
    }
}

TEST_F(QanBHJPEGEncoderTest, DensitiesAreWrittenTheRightWayRound)
{
    QAN_REQUIRE_TOOL("exiftool");
    testsupport::TempFolder folder;
    const jpegtest::Image image = jpegtest::Synthetic(48, 32);
    // 72 dots per inch across, 144 down.
    Dib dib(image, 24, false, 2835, 5669);
    for (int32_t type : {QanBHJPEGEncoder::kType420, QanBHJPEGEncoder::kTypeExif420}) {
        QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
        EncodeOptions o;
        o.type = type;
        const EncodeResult r = EncodeToMemory(&reader, o);
        ASSERT_TRUE(r.ok);
        const std::filesystem::path path = folder / "density.jpg";
        ASSERT_TRUE(testsupport::WriteWholeFile(path, r.bytes));
        const std::string group = type == QanBHJPEGEncoder::kType420 ? "JFIF" : "IFD0";
        const testsupport::ToolResult x = testsupport::RunTool(
            "exiftool -s3 -" + group + ":XResolution -" + group + ":YResolution " + testsupport::ShellQuote(path.string()));
        EXPECT_EQ(x.output, "72\n144\n") << group;
        EXPECT_EQ(jpegenctest::ExifToolWarnings(path), "") << group;
    }
}

TEST_F(QanBHJPEGEncoderTest, ThumbnailsAndApplicationSegments)
{
    QAN_REQUIRE_TOOL("exiftool");
    testsupport::TempFolder folder;
    const EncodeResult small = EncodeImage(jpegtest::Synthetic(40, 30), EncodeOptions());
    ASSERT_TRUE(small.ok);
    QanZBufferINT8U thumbnail;
    thumbnail.Alloc(static_cast<int32_t>(small.bytes.size()), true);
    std::memcpy(thumbnail.m_Data, small.bytes.data(), small.bytes.size());
    QanZJpegAppContainer container;
    const uint8_t app5[] = {'T', 'E', 'S', 'T', 0, 1, 2, 3};
    ASSERT_EQ(container.AddSegment(5, app5, sizeof app5, nullptr), 0);
    ASSERT_EQ(container.AddExif(nullptr, 0), 0);

    EncodeOptions o;
    o.thumbnail = &thumbnail;
    o.container = &container;
    const EncodeResult r = EncodeImage(jpegtest::Synthetic(120, 90), o);
    ASSERT_TRUE(r.ok);
    const auto markers = Markers(r.bytes);
    EXPECT_EQ((std::vector<int32_t>(markers.begin(), markers.begin() + 5)),
              (std::vector<int32_t>{0xD8, 0xE0, 0xE0, 0xE5, 0xFE}));
    const std::filesystem::path path = folder / "thumb.jpg";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, r.bytes));
    const testsupport::ToolResult t =
        testsupport::RunTool("exiftool -b -ThumbnailImage " + testsupport::ShellQuote(path.string()));
    EXPECT_TRUE(std::vector<uint8_t>(t.output.begin(), t.output.end()) == small.bytes) << "JFXX thumbnail";

    // Exif mode writes the tag set the encoder makes, with the thumbnail in IFD1.
    o.type = QanBHJPEGEncoder::kTypeExif420;
    o.container = nullptr;
    const EncodeResult exif = EncodeImage(jpegtest::Synthetic(120, 90), o);
    ASSERT_TRUE(exif.ok);
    ASSERT_TRUE(testsupport::WriteWholeFile(path, exif.bytes));
    const testsupport::ToolResult e = testsupport::RunTool("exiftool -s3 -ExifImageWidth -ExifImageHeight " +
                                                           testsupport::ShellQuote(path.string()));
    EXPECT_EQ(e.output, "120\n90\n");
    const testsupport::ToolResult et =
        testsupport::RunTool("exiftool -b -IFD1:ThumbnailImage " + testsupport::ShellQuote(path.string()));
    EXPECT_TRUE(std::vector<uint8_t>(et.output.begin(), et.output.end()) == small.bytes) << "Exif thumbnail";
    EXPECT_EQ(jpegenctest::ExifToolWarnings(path), "");
}

} // namespace
