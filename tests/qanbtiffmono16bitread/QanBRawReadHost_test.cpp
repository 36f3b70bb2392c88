// The raw read host: reader choice, develop life cycle, the path entry points, the
// screen-nail mode, whole files into a TCCB, white balance from a colour or a
// point, the calibration run and text, and the shooting-value texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbtiffmono16bitread/QanBRawReadBase.h"
#include "qanbtiffmono16bitread/QanBRawReadHost.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanf/develop/QanFDevelopDefect.h"
#include "qanf/develop/QanFDevelopParam.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"

namespace {

using testsupport::TempFolder;
using testsupport::TiffBuilder;
using testsupport::WriteWholeFile;

// A memory storage that reports its destruction.
class WatchedStorage : public QanZStorageMemBrowse {
public:
    WatchedStorage(const std::vector<uint8_t>& bytes, bool* destroyed)
        : QanZStorageMemBrowse(bytes.data(), static_cast<uint32_t>(bytes.size())), m_pDestroyed(destroyed)
    {
    }
    ~WatchedStorage() override { *m_pDestroyed = true; }

private:
    bool* m_pDestroyed;
};

// The RGB reader's file: 352 x 287 pixels of three bytes.
std::vector<uint8_t> RgbFile(uint8_t value)
{
    return std::vector<uint8_t>(352 * 287 * 3, value);
}

int16_t DevelopRgb(QanBRawReadHost& host, QanZStorage* storage, bool owns, const QanBRawReadParam& param,
                   int32_t* width, int32_t* height)
{
    return host.Develop(storage, owns, param, QanBRawReadHost::kMakerRGB, width, height, nullptr, false, false,
                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(QanBRawReadHost, PseudoExtensionsAndReaders)
{
    struct Case {
        const char* path;
        int32_t simple;
        int32_t record;
    } cases[] = {
        {"/a/b/IMG.ORF", 61, 61},          {"x.nef", 22, 22},         {"x.Crw", 220, 220},
        {"x.mrw", 210, 210},               {"x.vxr", 42, 42},         {"x.rgb", -1, 1000},
        {"x.torvex_raw1", -1, 41},         {"x.mamiya_raw2", 52, 52}, {"x.kyocera_def_raw1", 73, 73},
        {"x.sr2", 230, 230},               {"x.jpg", -1, -1},         {"noextension", -1, -1},
        {"dir.nef/file", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QanBRawReadHost::MakerCodeFromPath(c.path, false), c.simple) << c.path;
        EXPECT_EQ(QanBRawReadHost::MakerCodeFromPath(c.path, true), c.record) << c.path;
    }
    // Every code with a reader gets the reader of that code; the others none.
    struct Reader {
        int32_t code;
        int32_t readerCode;
    } readers[] = {{21, -1}, {22, -1}, {42, 42}, {51, 51}, {52, 52}, {53, 53}, {70, 70}, {74, 70}, {1000, 1000}};
    for (const Reader& r : readers) {
        std::unique_ptr<QanBRawReadBase> reader(QanBRawReadHost::CreateReader(r.code));
        ASSERT_NE(reader, nullptr) << r.code;
        if (r.readerCode >= 0) {
            EXPECT_EQ(reader->GetMakerCode(), r.readerCode) << r.code;
        }
    }
    for (int32_t code : {0, 10, 20, 230, 43, -1})
        EXPECT_EQ(QanBRawReadHost::CreateReader(code), nullptr) << code;
}

TEST(QanBRawReadHost, AreaIsWidenedInSensorCoordinatesWithEvenEdges)
{
    const QanZRect area(100, 51, 300, 200);
    const auto edges = [](const QanZRect& r) { return std::vector<int32_t>{r.left, r.top, r.right, r.bottom}; };
    EXPECT_EQ(edges(QanBRawReadHost::WidenArea(area, 2)), (std::vector<int32_t>{188, 90, 612, 412}));
    EXPECT_EQ(edges(QanBRawReadHost::WidenArea(area, 1)), (std::vector<int32_t>{88, 40, 312, 212}));
}

TEST(QanBRawReadHost, DevelopsTheRgbReaderIntoGreyLines)
{
    const std::vector<uint8_t> bytes = RgbFile(128);
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    QanBRawReadHost host;
    QanBRawReadParam param;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(DevelopRgb(host, &storage, false, param, &width, &height), 0);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 287);
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_EQ(host.GetSize(&w, &h), 0);
    EXPECT_EQ(w, 352);
    const uint8_t* line = host.ReadLine();
    ASSERT_NE(line, nullptr);
    for (int32_t x = 0; x < width; ++x) {
        ASSERT_EQ(line[4 * x + 3], 255);
        ASSERT_EQ(line[4 * x], line[4 * x + 1]) << x;
        ASSERT_EQ(line[4 * x + 1], line[4 * x + 2]) << x;
        ASSERT_EQ(line[4 * x], line[0]) << x;
    }
    EXPECT_GT(line[0], 0);
    const uint16_t* raw = host.ReadRawLine();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw[3], 65535);
    EXPECT_EQ(raw[0], raw[1]);
    for (int32_t y = 2; y < height; ++y)
        ASSERT_NE(host.ReadLine(), nullptr) << y;
    EXPECT_EQ(host.ReadLine(), nullptr);

    // Developing again starts from the first line; half resolution halves the size.
    param.m_HalfResolutionFact = 2;
    ASSERT_EQ(DevelopRgb(host, &storage, false, param, &width, &height), 0);
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 143);
    for (int32_t y = 0; y < height; ++y)
        ASSERT_NE(host.ReadLine(), nullptr) << y;
}

TEST(QanBRawReadHost, RefusalsAndStorageOwnership)
{
    const std::vector<uint8_t> bytes = RgbFile(100);
    bool destroyed = false;
    auto* storage = new WatchedStorage(bytes, &destroyed);
    QanBRawReadParam param;
    {
        QanBRawReadHost host;
        // No maker code: nothing changes, the storage stays the caller's.
        EXPECT_EQ(host.Develop(storage, true, param, -1, nullptr, nullptr, nullptr, false, false, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
                  QanBRawReadHost::kErrArgument);
        EXPECT_FALSE(destroyed);

        ASSERT_EQ(DevelopRgb(host, storage, false, param, nullptr, nullptr), 0);
        // Dark correction without calibration data fails and leaves the develop open.
        QanBRawReadParam dark;
        dark.m_DarkCorrect = 1;
        EXPECT_EQ(DevelopRgb(host, storage, false, dark, nullptr, nullptr), -1);
        EXPECT_NE(host.ReadLine(), nullptr);
        QanBRawReadParam stitch;
        stitch.m_StitchCorrect = 1;
        EXPECT_EQ(DevelopRgb(host, storage, false, stitch, nullptr, nullptr), -1);
        EXPECT_EQ(host.GetSize(nullptr, nullptr), 0);

        // Codes without a reader close the host.
        for (int32_t code : {20, 230}) {
            EXPECT_EQ(host.Develop(storage, false, param, code, nullptr, nullptr, nullptr, false, false, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
                      -1);
            EXPECT_EQ(host.GetSize(nullptr, nullptr), -1);
            EXPECT_EQ(host.ReadLine(), nullptr);
        }
        // A reader that refuses the storage: its code, host closed.
        EXPECT_NE(host.Develop(storage, false, param, QanBRawReadHost::kMakerMinoltaMRW, nullptr, nullptr, nullptr,
                               false, false, nullptr, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(host.GetSize(nullptr, nullptr), -1);
        ASSERT_EQ(DevelopRgb(host, storage, false, param, nullptr, nullptr), 0);
    }
    // A storage handed over with ownsStorage 0 is never deleted.
    EXPECT_FALSE(destroyed);
    {
        QanBRawReadHost host;
        ASSERT_EQ(DevelopRgb(host, storage, true, param, nullptr, nullptr), 0);
        EXPECT_FALSE(destroyed);
        host.Close();
        EXPECT_TRUE(destroyed);
    }
}

TEST(QanBRawReadHost, PathEntryPoints)
{
    TempFolder folder;
    const std::filesystem::path rgb = folder / "frame.RGB";
    ASSERT_TRUE(WriteWholeFile(rgb, RgbFile(60)));
    QanBRawReadHost host;
    QanBRawReadParam param;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(host.OpenByPath(rgb.c_str(), param, -1, &width, &height, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 287);
    EXPECT_NE(host.ReadLine(), nullptr);
    // The simple entry point does not know ".rgb".
    EXPECT_EQ(host.OpenByPathSimple(rgb.c_str(), &width, &height, 1.0, 1.0, 1.0, false, false, nullptr, nullptr, -1,
                                    1, false, 0, nullptr, false, false, false),
              QanBRawReadHost::kErrArgument);
    // ... but develops it under its code, with a pre-scan of the row factors.
    double rs1 = -1.0;
    double rs2 = -1.0;
    ASSERT_EQ(host.OpenByPathSimple(rgb.c_str(), &width, &height, 1.0, 1.0, 1.0, true, true, &rs1, &rs2, 1000, 1,
                                    false, 0, nullptr, false, false, false),
              0);
    EXPECT_NE(rs1, -1.0);
    EXPECT_NE(rs2, -1.0);
    for (int32_t y = 0; y < height; ++y)
        ASSERT_NE(host.ReadLine(), nullptr) << y;
    // A file its reader refuses: the reader's code, the storage closed once.
    const std::filesystem::path junk = folder / "junk.mrw";
    ASSERT_TRUE(WriteWholeFile(junk, std::vector<uint8_t>(100, 7)));
    EXPECT_EQ(host.OpenByPath(junk.c_str(), param, -1, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), -1);
    EXPECT_EQ(host.OpenByPathSimple(junk.c_str(), nullptr, nullptr, 1.0, 1.0, 1.0, false, false, nullptr, nullptr, -1,
                                    1, false, 0, nullptr, false, false, false),
              -1);
    // A refusal before the storage is taken: half resolution 0.
    EXPECT_EQ(host.OpenByPathSimple(rgb.c_str(), nullptr, nullptr, 1.0, 1.0, 1.0, false, false, nullptr, nullptr,
                                    1000, 0, false, 0, nullptr, false, false, false),
              QanBRawReadHost::kErrArgument);
    // A missing file gives the open's code; a long path is no problem.
    const std::string missing = (folder / (std::string(600, 'n') + ".rgb")).string();
    const int16_t code = host.OpenByPath(missing.c_str(), param, -1, nullptr, nullptr, nullptr, false, false, nullptr,
                                         nullptr);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, QanBRawReadHost::kErrArgument);
    EXPECT_EQ(host.OpenByPath(nullptr, param, 1000, nullptr, nullptr, nullptr, false, false, nullptr, nullptr),
              QanBRawReadHost::kErrArgument);
}

// A progress that asks to stop once it has reached a position.
class StopAt : public QanZProgress {
public:
    explicit StopAt(int32_t stop) : m_Stop(stop) {}
    bool IsCancelled() override { return GetPos() >= m_Stop; }

private:
    int32_t m_Stop;
};

TEST(QanBRawReadHost, WholeFileIntoATccb)
{
    TempFolder folder;
    const std::filesystem::path rgb = folder / "frame.rgb";
    ASSERT_TRUE(WriteWholeFile(rgb, RgbFile(90)));
    tccbtest::Store store;
    QanBRawReadParam param;
    for (int32_t pixelSize : {4, 8}) {
        SCOPED_TRACE(pixelSize);
        QanZTccb* tccb = store.m_pSection->CreateTccb(pixelSize, nullptr, 0);
        ASSERT_NE(tccb, nullptr);
        QanBRawReadHost host;
        QanZProgress progress;
        progress.Begin(0);
        ASSERT_EQ(host.OpenByPathToTccb(tccb, rgb.c_str(), param, -1, nullptr, false, false, nullptr, nullptr,
                                        &progress),
                  0);
        EXPECT_EQ(progress.GetTotal(), 287);
        const std::vector<uint8_t> corner = tccbtest::Read(tccb, 0, 0);
        const std::vector<uint8_t> last = tccbtest::Read(tccb, 351, 286);
        EXPECT_EQ(corner, last);
        EXPECT_NE(corner[0], 0);
        EXPECT_EQ(host.GetSize(nullptr, nullptr), -1); // closed afterwards
    }
    QanZTccb* tccb = store.m_pSection->CreateTccb(4, nullptr, 0);
    QanBRawReadHost host;
    StopAt stop(16);
    stop.Begin(0);
    EXPECT_EQ(host.OpenByPathToTccb(tccb, rgb.c_str(), param, -1, nullptr, false, false, nullptr, nullptr, &stop), 1);
    EXPECT_EQ(host.OpenByPathToTccb(nullptr, rgb.c_str(), param, -1, nullptr, false, false, nullptr, nullptr, nullptr),
              -1);
}

TEST(QanBRawReadHost, ScreenNailModeServesTheEmbeddedPreview)
{
    QAN_REQUIRE_SAMPLE(jpegPath, "jpeg/makernote-stubs/exiftool/Canon.jpg");
    const std::vector<uint8_t> jpeg = testsupport::ReadWholeFile(jpegPath);
    // Three IFDs; the third points at the preview.
    TiffBuilder t(false);
    const uint32_t at = t.AddData(jpeg);
    const uint32_t ifd2 = t.AddIFD({t.Long(513, {at}), t.Long(514, {uint32_t(jpeg.size())})});
    const uint32_t ifd1 = t.AddIFD({t.Long(256, {1})}, ifd2);
    const uint32_t ifd0 = t.AddIFD({t.Long(256, {1})}, ifd1);
    t.SetFirst(ifd0);
    const std::vector<uint8_t> bytes = t.Bytes();
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    QanBRawReadHost host;
    QanBRawReadParam param;
    param.m_DiagMode = QanBRawReadHost::kDiagScreenNail;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_EQ(host.Develop(&storage, false, param, QanBRawReadHost::kMakerTorvexVXR, &width, &height, nullptr, false,
                           false, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 8);
    const uint8_t* line = host.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line[3], 255);
    EXPECT_EQ(host.ReadRawLine(), nullptr);
    EXPECT_EQ(host.GetSize(nullptr, nullptr), -1);
    host.Close();
    EXPECT_EQ(host.ReadLine(), nullptr);

    // A file without a preview.
    const std::vector<uint8_t> none = RgbFile(1);
    QanZStorageMemBrowse plain(none.data(), 1024);
    EXPECT_NE(host.Develop(&plain, false, param, QanBRawReadHost::kMakerTorvexVXR, &width, &height, nullptr, false,
                           false, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
}

TEST(QanBRawReadHost, SetUpsByMakerCode)
{
    QanBRawReadHost host;
    auto record = std::make_unique<_QanFDevelopParam>();
    // Readers that fill the record themselves have no host set-up.
    for (int32_t code : {22, 210, 220, 5}) {
        EXPECT_EQ(QanBRawReadHost::SetUpDevelopParam(&host, record.get(), 1, 1, 1, 0, 1, code), -1) << code;
    }
    EXPECT_EQ(QanBRawReadHost::SetUpDevelopParam(&host, nullptr, 1, 1, 1, 0, 1, 1000), -1);

    *record = _QanFDevelopParam();
    ASSERT_EQ(QanBRawReadHost::SetUpDevelopParam(&host, record.get(), 2.0, 1.5, 0.5, 0, 1, 1000), 0);
    EXPECT_EQ(record->MatrixCount, 0);
    EXPECT_EQ(record->Gain, 2.0);
    EXPECT_EQ(record->GainSample2, 1.5);
    EXPECT_EQ(record->GainSample0, 0.5);

    // Kyocera: the loaded matrix of the colour choice, the loaded tone table of the index.
    host.m_Matrices[0] = QanZMatrix3::Unit();
    host.m_Matrices[1] = QanZMatrix3::Unit();
    host.m_Matrices[1].E(1) = 0.25;
    host.m_bMatricesLoaded = true;
    for (int32_t i = 0; i < 4096; ++i)
        host.m_ToneTables[2][i] = static_cast<uint16_t>(4095 - i);
    host.m_bToneTablesLoaded = true;
    *record = _QanFDevelopParam();
    ASSERT_EQ(QanBRawReadHost::SetUpDevelopParam(&host, record.get(), 1, 1, 1, 1, 2, 70), 0);
    EXPECT_EQ(record->Matrix[0].E(1), 0.25);
    EXPECT_EQ(record->UseToneTable, 1);
    EXPECT_EQ(record->ToneTable[1][10], 4085);
    *record = _QanFDevelopParam();
    ASSERT_EQ(QanBRawReadHost::SetUpDevelopParam(&host, record.get(), 1, 1, 1, 0, 2, 70), 0);
    EXPECT_EQ(record->Matrix[0].E(1), 0.0);

    // A zero or negative factor counts as 1 instead of dividing by it.
    *record = _QanFDevelopParam();
    QanBRawReadHost::SetUpDevelopParam(&host, record.get(), 0.0, -1.0, 0.0, 0, 1, 61);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(record->WhiteLevel[ch], host.m_WhiteLevel) << ch;
}

// --- White balance from a colour -------------------------------------------------------

TEST(QanBRawReadHost, WhiteBalanceFromAColour)
{
    double r = 0.0;
    double b = 0.0;
    EXPECT_EQ(QanBRawReadHost::CalcWBFromColorSimple(nullptr, 1000, 10, 10, 10, 24, 1.0, 1.0, 0, 1, &r, &b),
              QanBRawReadHost::kErrArgument);
    EXPECT_EQ(QanBRawReadHost::CalcWBFromColorSimple(nullptr, 20, 10, 10, 10, 32, 1.0, 1.0, 0, 1, &r, &b), -1);

    // The RGB set-up: gamma 2.2, no matrix, no tone table.
    ASSERT_EQ(QanBRawReadHost::CalcWBFromColorSimple(nullptr, 1000, 128, 64, 32, 32, 1.0, 2.0, 0, 1, &r, &b), 0);
    const auto linear = [](double v) { return std::pow(v / 255.0, 2.2) * 4087.0; };
    EXPECT_NEAR(r, 1.0 * linear(64) / linear(32), 1e-9);
    EXPECT_NEAR(b, 2.0 * linear(64) / linear(128), 1e-9);
    // 64 bits per pixel scale by 65535.
    double r16 = 0.0;
    ASSERT_EQ(QanBRawReadHost::CalcWBFromColorSimple(nullptr, 1000, 128 * 257, 64 * 257, 32 * 257, 64, 1.0, 1.0, 0,
                                                     1, &r16, nullptr),
              0);
    EXPECT_NEAR(r16, r, 1e-9);
    // A colour whose first channel maps below 1 keeps the given factors.
    ASSERT_EQ(QanBRawReadHost::CalcWBFromColorSimple(nullptr, 1000, 0, 64, 32, 32, 1.5, 2.5, 0, 1, &r, &b), 0);
    EXPECT_EQ(r, 1.5);
    EXPECT_EQ(b, 2.5);

    // With a record: its factors are the start.
    QanBRawReadParam param;
    param.m_WBR = 3.0;
    param.m_WBB = 0.5;
    ASSERT_EQ(QanBRawReadHost::CalcWBFromColor(nullptr, 1000, 100, 100, 100, 32, param, 1, &r, &b), 0);
    EXPECT_NEAR(r, 3.0, 1e-9);
    EXPECT_NEAR(b, 0.5, 1e-9);
}

TEST(QanBRawReadHost, WhiteBalanceFromATccbPoint)
{
    tccbtest::Store store;
    QanZTccb* tccb = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(tccb, nullptr);
    const uint8_t grey[4] = {128, 64, 32, 255};
    const uint8_t hole[4] = {200, 200, 200, 0};
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(tccb->PutPixel(x, y, x == 5 && y == 5 ? hole : grey), 0);
    }
    const auto point = [](int32_t x, int32_t y) { return static_cast<uint64_t>(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32); };
    double r = 0.0;
    double b = 0.0;
    double er = 0.0;
    double eb = 0.0;
    ASSERT_EQ(QanBRawReadHost::CalcWBFromColorSimple(nullptr, 1000, 128, 64, 32, 32, 1.0, 1.0, 0, 1, &er, &eb), 0);
    // The pixel with a zero fourth channel does not count.
    ASSERT_EQ(QanBRawReadHost::CalcWBFromTccbPoint(nullptr, 1000, tccb, point(6, 6), 1.0, 1.0, 0, 1, &r, &b), 0);
    EXPECT_NEAR(r, er, 1e-9);
    EXPECT_NEAR(b, eb, 1e-9);

    // A square of holes only.
    QanZTccb* holes = store.m_pSection->CreateTccb(4, nullptr, 0);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(holes->PutPixel(x, y, hole), 0);
    }
    r = -5.0;
    EXPECT_EQ(QanBRawReadHost::CalcWBFromTccbPointKyocera(nullptr, holes, point(3, 3), 1.0, 1.0, 0, 1, &r, &b), -1);
    EXPECT_EQ(r, -5.0);
    QanZTccb* bytes2 = store.m_pSection->CreateTccb(2, nullptr, 0);
    EXPECT_EQ(QanBRawReadHost::CalcWBFromTccbPoint(nullptr, 1000, bytes2, point(3, 3), 1.0, 1.0, 0, 1, &r, &b), -1);
}

// --- Calibration text and run ----------------------------------------------------------

std::string HexLines(int32_t count, int32_t start)
{
    std::string text;
    for (int32_t j = 0; j < count; ++j) {
        for (int32_t i = 0; i < 16; ++i) {
            char value[16];
            std::snprintf(value, sizeof value, "0x%X, ", (start + j * 16 + i) & 0xFFF);
            text += value;
        }
        text += "\n";
    }
    return text;
}

std::string CalibrationText(int32_t tables)
{
    std::string text = "; colour calibration\nmatrix=0\n255, 0, 0\n0 255 0\n0,\t0, 255\nMATRIX=1\n";
    text += "255 51 0\n0 255 0\n0 0 255\n";
    for (int32_t n = 0; n < tables; ++n)
        text += "TONE=" + std::to_string(n) + "\n" + HexLines(256, n);
    return text;
}

int16_t ReadText(QanBRawReadHost& host, const std::string& text)
{
    QanZStorageMemBrowse storage(text.data(), static_cast<uint32_t>(text.size()));
    return QanBRawReadHost::ReadCalibrationText(&host, &storage);
}

TEST(QanBRawReadHostCalibration, HexLinesAndTheCalibrationText)
{
    uint16_t row[16] = {};
    EXPECT_EQ(ParseHexLine(row, "0x1 0x2,0x3;0x4 x 0x5 0x6 0x7 0x8 0x9 0xA 0xb 0xC 0xD 0xE 0xF 0xFFF"), 0);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[10], 11);
    EXPECT_EQ(row[15], 0xFFF);
    EXPECT_EQ(ParseHexLine(row, "0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 0x9 0xA 0xB 0xC 0xD 0xE 0xF"), -1);
    EXPECT_EQ(ParseHexLine(row, "0x1 0xZ"), -1);

    QanBRawReadHost complete;
    EXPECT_EQ(ReadText(complete, CalibrationText(4)), 0);
    // Each text line is a column of the stored matrix, divided by 255.
    EXPECT_DOUBLE_EQ(complete.m_Matrices[0].m[0][0], 1.0);
    EXPECT_DOUBLE_EQ(complete.m_Matrices[1].m[1][0], 0.2);
    EXPECT_EQ(complete.m_ToneTables[3][17], 3 + 17);
    EXPECT_EQ(complete.m_ToneTables[0][4095], 4095);

    // Three tables only: incomplete, but what was read is kept.
    QanBRawReadHost partial;
    EXPECT_EQ(ReadText(partial, CalibrationText(3)), -1);
    EXPECT_EQ(partial.m_ToneTables[2][5], 2 + 5);
    EXPECT_DOUBLE_EQ(partial.m_Matrices[1].m[1][0], 0.2);

    // A matrix number 2 stops the reading; so does a short hex line.
    QanBRawReadHost stopped;
    EXPECT_EQ(ReadText(stopped, "MATRIX=2\n1 0 0\n0 1 0\n0 0 1\n" + CalibrationText(4)), -1);
    EXPECT_EQ(stopped.m_ToneTables[0][1], 0);
    std::string shortLine = CalibrationText(4);
    shortLine.insert(shortLine.find("TONE=1\n") + 7, "0x1 0x2\n");
    QanBRawReadHost cut;
    EXPECT_EQ(ReadText(cut, shortLine), -1);
    EXPECT_EQ(cut.m_ToneTables[0][1], 1);
    EXPECT_EQ(cut.m_ToneTables[2][1], 0);
    // A text that ends inside a section.
    QanBRawReadHost ended;
    EXPECT_EQ(ReadText(ended, "MATRIX=0\n1 0 0\n"), -1);
}

// A file of the calibration camera: header, a skipped line and 2046 lines of 3072
// 12-bit samples, flat but for one hot pixel.
std::vector<uint8_t> CalibrationRaw(int32_t hotX, int32_t hotY)
{
    const size_t lineBytes = 3072 * 3 / 2;
    std::vector<uint8_t> bytes(2048 + lineBytes * 2047);
    std::vector<uint16_t> line(3072, 1000);
    for (size_t y = 0; y < 2047; ++y) {
        // Stored sample i is sensor column i + 1; stored line y + 1 is sensor row y.
        if (static_cast<int32_t>(y) == hotY + 1)
            line[static_cast<size_t>(hotX - 1)] = 4000;
        uint8_t* out = bytes.data() + 2048 + y * lineBytes;
        for (size_t i = 0; i < 3072; i += 2) {
            out[i / 2 * 3] = uint8_t(line[i] >> 4);
            out[i / 2 * 3 + 1] = uint8_t(((line[i] & 15) << 4) | (line[i + 1] >> 8));
            out[i / 2 * 3 + 2] = uint8_t(line[i + 1]);
        }
        line[static_cast<size_t>(hotX - 1)] = 1000;
    }
    return bytes;
}

TEST(QanBRawReadHostCalibration, DevelopFiles)
{
    TempFolder folder;
    const std::string text = (folder / "colour.txt").string();
    const std::string colour = CalibrationText(4);
    ASSERT_TRUE(WriteWholeFile(text, std::vector<uint8_t>(colour.begin(), colour.end())));
    const std::string raw = (folder / "flat.raw").string();
    ASSERT_TRUE(WriteWholeFile(raw, CalibrationRaw(1000, 500)));
    const std::string defects = (folder / "defects.txt").string();
    const std::string missing = (folder / "missing.raw").string();

    QanBRawReadHost host;
    const char* p = raw.c_str();
    // Required paths.
    EXPECT_EQ(QanBRawReadHost::DevelopFiles(&host, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            text.c_str(), false, false),
              QanBRawReadHost::kErrArgument);
    EXPECT_EQ(QanBRawReadHost::DevelopFiles(&host, true, defects.c_str(), nullptr, p, p, p, p, p, p, p, p, p, p, p,
                                            text.c_str(), false, false),
              QanBRawReadHost::kErrArgument);

    // A raw file that cannot be opened: its code; the record is gone, the colour text stays.
    EXPECT_NE(QanBRawReadHost::DevelopFiles(&host, false, defects.c_str(), nullptr, nullptr, missing.c_str(),
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, text.c_str(), false, false),
              0);
    EXPECT_EQ(host.m_pCalibration, nullptr);
    EXPECT_TRUE(host.m_bToneTablesLoaded);
    EXPECT_TRUE(host.m_bMatricesLoaded);

    // The making run finds the hot pixel and writes the defect list.
    ASSERT_EQ(QanBRawReadHost::DevelopFiles(&host, false, defects.c_str(), nullptr, nullptr, p, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            text.c_str(), false, false),
              0);
    ASSERT_NE(host.m_pCalibration, nullptr);
    ASSERT_EQ(host.m_pCalibration->DefectCount, 1);
    EXPECT_EQ(host.m_pCalibration->Defects[0].x, 1000);
    EXPECT_EQ(host.m_pCalibration->Defects[0].y, 500);
    EXPECT_TRUE(std::filesystem::exists(defects));
    // Still no dark frames: dark correction stays refused.
    QanBRawReadParam dark;
    dark.m_DarkCorrect = 1;
    EXPECT_EQ(host.Develop(nullptr, false, dark, 70, nullptr, nullptr, nullptr, false, false, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
              -1);
}

// --- Shooting-value texts --------------------------------------------------------------

TEST(QanBRawReadHostTexts, SensitivityExposureAndAperture)
{
    EXPECT_EQ(RawIsoFromIndex(13), 100);
    EXPECT_EQ(RawIsoFromIndex(33), 10000);
    EXPECT_EQ(RawIsoFromIndex(0), -1);
    EXPECT_EQ(RawIsoFromIndex(34), -1);
    EXPECT_EQ(RawIsoFromIndex(-1), -1);

    struct Time {
        double seconds;
        const char* text;
    } times[] = {{1.0 / 250.0, "1/250"}, {0.0045, "1/200"}, {100.0, "32"}, {0.0, "1/16000"}, {1.0, "1"},
                 {0.5, "1/2"},           {25.4, "27"},      {-3.0, "1/16000"}};
    char text[8];
    for (const Time& t : times) {
        ASSERT_EQ(RawExposureTimeText(text, t.seconds), 0);
        EXPECT_STREQ(text, t.text) << t.seconds;
    }
    struct Aperture {
        double value;
        const char* text;
    } apertures[] = {{5.0, "5.6"}, {0.0, "1.0"}, {12.0, "45.0"}, {-2.0, "1.0"}, {6.0, "8.0"}, {2.0, "2.0"}};
    for (const Aperture& a : apertures) {
        ASSERT_EQ(RawApertureText(text, a.value), 0);
        EXPECT_STREQ(text, a.text) << a.value;
    }
    EXPECT_EQ(RawExposureTimeText(nullptr, 1.0), -1);
    EXPECT_EQ(RawApertureText(nullptr, 1.0), -1);
}

} // namespace
