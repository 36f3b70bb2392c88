// The DNG input against LibRaw's raw-identify and dcraw on the sample files and on
// small built files, and its open, level and opcode rules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "qane/input/QanEISInputBayerDNG.h"
#include "qane/input/QanERawInfo.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTypeDefine.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/cam3/qanbh/lossless/LosslessTestEncoder.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"
#include "tests/qane/QaneTestSupport.h"
#include "tests/qane/input/DngTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffStrips.h"
#include "tests/support/ToolOracle.h"

namespace {

constexpr int32_t kAny = QanEImageTypeDefine::PF_NODEFINE;

// The gain the record keeps after the Bayer base scaled the white levels by it.
double StoredGain(double g)
{
    return g > 1.001 ? g * std::max(0.85, (1.0 / g + 2.0) / 3.0) : g;
}

#define REQUIRE_TOOL(name)                                                                     \
    do {                                                                                       \
        if (!testsupport::ToolAvailable(name)) {                                               \
            if (testsupport::UnderCi())                                                        \
                FAIL() << name " missing";                                                     \
            GTEST_SKIP() << name " missing";                                                   \
        }                                                                                      \
    } while (0)

// Numbers after a label of raw-identify -v.
std::vector<double> Numbers(const std::string& text, const std::string& label)
{
    std::vector<double> out;
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return out;
    std::istringstream line(text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
    std::string word;
    while (line >> word) {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (end != word.c_str())
            out.push_back(v);
    }
    return out;
}

// The whole image as 16-bit values (one or three per pixel).
std::vector<uint16_t> ReadRows(QanEImageServer& in, int16_t* failure = nullptr)
{
    const QanZRect r = in.GetImageRect();
    const int32_t per = in.GetBytesPerPixel() / 2;
    std::vector<uint16_t> out(static_cast<size_t>(r.right) * r.bottom * per);
    int16_t code = in.OpenSequentialRead(nullptr, nullptr);
    for (int32_t y = 0; y < r.bottom && code == 0; ++y)
        code = in.GetLine(out.data() + static_cast<size_t>(y) * r.right * per);
    in.CloseSequentialRead();
    if (failure)
        *failure = code;
    else
        EXPECT_EQ(code, 0);
    return out;
}

struct Sample {
    const char* name;
    int32_t format;
    bool pixels;
};

TEST(QanEISInputBayerDNG, SamplesAgreeWithRawIdentify)
{
    REQUIRE_TOOL("raw-identify");
    const Sample samples[] = {{"dng/exiftool/DNG.dng", QanEImageTypeDefine::PF_BAYER, false},
                              {"dng/exiv2/IMG_1361.dng", QanEImageTypeDefine::PF_BGR48, false},
                              {"dng/photoprism/canon_eos_6d.dng", QanEImageTypeDefine::PF_BGR48, true}};
    for (const Sample& s : samples) {
        QAN_REQUIRE_SAMPLE(path, s.name);
        const std::string id = testsupport::RunTool("raw-identify -v " + testsupport::ShellQuote(path.string())).output;
        QanEISInputBayerDNG in;
        ASSERT_EQ(in.OpenFile(path.c_str(), kAny), 0) << s.name;
        EXPECT_EQ(in.GetPixelFormat(), s.format) << s.name;
        const std::vector<double> full = Numbers(id, "Full size:");
        ASSERT_GE(full.size(), 1u) << id;
        EXPECT_EQ(in.GetImageRect().right, full[0]) << s.name;
        const std::vector<double> inset = Numbers(id, "Raw inset, width x height:");
        if (inset.size() >= 3) {
            const QanZRect crop = in.GetDefaultCropRect();
            EXPECT_EQ(crop.right - crop.left, inset[0]) << s.name;
            EXPECT_EQ(crop.left, inset.back() == inset[2] ? inset[2] : inset[2]) << s.name;
        }
        const QanERawInfo* raw = in.GetImageInfo()->GetRawInfo();
        ASSERT_NE(raw, nullptr);
        const std::vector<double> asShot = Numbers(id, "As shot");
        ASSERT_GE(asShot.size(), 3u) << s.name;
        EXPECT_TRUE(raw->m_AsShotWB.Valid);
        EXPECT_NEAR(raw->m_AsShotWB.WBR, asShot[0] / asShot[1], 1e-4) << s.name;
        EXPECT_NEAR(raw->m_AsShotWB.WBB, asShot[2] / asShot[1], 1e-4) << s.name;
        const std::vector<double> d65 = Numbers(id, "Derived D65 multipliers:");
        if (d65.size() >= 3) {
            // The D65 calibration's white point from the colour matrix.
            EXPECT_NEAR(raw->m_Calibration[1].WhitePoint.WBR, d65[0] / d65[1], 2e-3 * d65[0] / d65[1]) << s.name;
            EXPECT_NEAR(raw->m_Calibration[1].WhitePoint.WBB, d65[2] / d65[1], 2e-3 * d65[2] / d65[1]) << s.name;
        }
        const std::vector<double> baseline = Numbers(id, "Baseline exposure:");
        ASSERT_EQ(baseline.size(), 1u);
        EXPECT_NEAR(raw->m_ExposureGain.Gain, StoredGain(std::pow(2.0, baseline[0] + 0.5)), 1e-3) << s.name;
        if (id.find("Filter pattern: RGGB") != std::string::npos) {
            EXPECT_EQ(in.GetBayerPattern(), 0);
        }
        int16_t failure = 0;
        ReadRows(in, &failure);
        EXPECT_EQ(failure == 0, s.pixels) << s.name << " " << failure;
        in.CloseFile();
    }
}

TEST(QanEISInputBayerDNG, LossyRowsEqualDcraw)
{
    REQUIRE_TOOL("dcraw");
    QAN_REQUIRE_SAMPLE(path, "dng/photoprism/canon_eos_6d.dng");
    testsupport::TempFolder folder;
    const std::string out = (folder / "raw.tiff").string();
    ASSERT_EQ(testsupport::RunTool("dcraw -D -4 -T -c " + testsupport::ShellQuote(path.string()) + " > " +
                                   testsupport::ShellQuote(out))
                  .exitCode,
              0);
    const testsupport::TiffPixels ref = testsupport::ReadUncompressedTiff(out);
    QanEISInputBayerDNG in;
    ASSERT_EQ(in.OpenFile(path.c_str(), kAny), 0);
    const std::vector<uint16_t> ours = ReadRows(in);
    ASSERT_EQ(ref.samples, 3);
    ASSERT_EQ(ours.size(), ref.bytes.size() / 2);
    // dcraw maps each stored 8-bit value through the file's per-plane polynomial
    // (opcode MapPolynomial of list 2), which this input leaves to the develop
    // chain; the same curves are made here from the opcodes.
    QanZTiffExifIFD* raw = nullptr;
    ASSERT_EQ(QanEISInputBayerDNG::FindDNGRawIFD(nullptr, &raw, in.GetImageInfo()->GetTiffExif()), 0);
    QanZBuffer<QanZBufferINT8U> blocks;
    ASSERT_EQ(raw->GetOpcodes(blocks, 2, QanZTiffExifTypeDefine::kOpcodeMapPolynomial), 0);
    int32_t curve[3][256] = {};
    auto u32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
    for (int32_t b = 0; b < blocks.GetValidCount(); ++b) {
        const uint8_t* p = blocks.GetData()[b].GetData();
        const uint32_t plane = u32(p + 16);
        const uint32_t degree = u32(p + 32);
        ASSERT_LT(plane, 3u);
        ASSERT_LE(degree, 8u);
        double k[9];
        for (uint32_t j = 0; j <= degree; ++j) {
            const uint64_t bits = uint64_t(u32(p + 36 + 8 * j)) << 32 | u32(p + 40 + 8 * j);
            std::memcpy(&k[j], &bits, 8);
        }
        for (int i = 0; i < 256; ++i) {
            double total = 0;
            for (uint32_t j = 0; j <= degree; ++j)
                total += k[j] * std::pow(i / 255.0, j);
            curve[plane][i] = static_cast<int32_t>(total * 0xFFFF);
        }
    }
    // The codec's baseline decode differs from libjpeg's by a step or two of the
    // 8-bit samples (its rounding is its own); the raw values themselves agree.
    int64_t within = 0;
    const int64_t total = static_cast<int64_t>(ours.size());
    for (size_t p = 0; p < ours.size() / 3; ++p)
        for (int c = 0; c < 3; ++c) {
            const int32_t value = ours[p * 3 + 2 - c];
            const int32_t stored = (value * 255 + 2047) / 4095;
            ASSERT_EQ(stored * 4095 / 255, value);
            const int32_t theirs = ref.Sample16(p * 3 + c);
            bool hit = false;
            for (int t = -2; t <= 2 && !hit; ++t)
                hit = stored + t >= 0 && stored + t < 256 && curve[c][stored + t] == theirs;
            within += hit;
        }
    EXPECT_GE(within * 1000, total * 998);
}

// A built CFA DNG against dcraw's raw rows inside the active area.
void CompareWithDcraw(const dngtest::Dng& dng, const std::vector<uint16_t>& values)
{
    const std::vector<uint8_t> bytes = dng.Build();
    testsupport::TempFolder folder;
    const auto file = folder / "built.dng";
    ASSERT_TRUE(testsupport::WriteWholeFile(file, bytes));
    QanEISInputBayerDNG in;
    ASSERT_EQ(in.OpenFile(file.c_str(), kAny), 0);
    const std::vector<uint16_t> ours = ReadRows(in);
    const QanZRect valid = in.GetValidRect();
    const int32_t white = dng.whiteLevel.empty() ? (1 << dng.bits) - 1 : static_cast<int32_t>(dng.whiteLevel[0]);
    // Our values: stored × 4095 / white, from the stored samples.
    for (int32_t y = 0; y < dng.height; ++y)
        for (int32_t x = 0; x < dng.width; ++x)
            ASSERT_EQ(ours[static_cast<size_t>(y) * dng.width + x],
                      static_cast<uint16_t>(int64_t{values[static_cast<size_t>(y) * dng.width + x]} * 4095 / white))
                << x << "," << y;
    if (!testsupport::ToolAvailable("dcraw"))
        return;
    const std::string out = (folder / "raw.tiff").string();
    ASSERT_EQ(testsupport::RunTool("dcraw -D -4 -T -c " + testsupport::ShellQuote(file.string()) + " > " +
                                   testsupport::ShellQuote(out))
                  .exitCode,
              0);
    const testsupport::TiffPixels ref = testsupport::ReadUncompressedTiff(out);
    ASSERT_EQ(ref.width, valid.right - valid.left);
    ASSERT_EQ(ref.height, valid.bottom - valid.top);
    for (int32_t y = 0; y < ref.height; ++y)
        for (int32_t x = 0; x < ref.width; ++x)
            ASSERT_EQ(ref.Sample16(static_cast<size_t>(y) * ref.width + x),
                      values[static_cast<size_t>(y + valid.top) * dng.width + x + valid.left])
                << x << "," << y;
}

std::vector<uint16_t> Ramp(int32_t count, int32_t bits, int32_t seed)
{
    std::vector<uint16_t> v(static_cast<size_t>(count));
    uint32_t h = static_cast<uint32_t>(seed) * 2654435761u;
    for (auto& s : v) {
        h = h * 1664525u + 1013904223u;
        s = static_cast<uint16_t>((h >> 8) & ((1u << bits) - 1));
    }
    return v;
}

TEST(QanEISInputBayerDNG, UncompressedStripsEqualDcraw)
{
    const struct {
        int32_t bits;
        bool bigEndian;
        int32_t width;
    } cases[] = {{16, false, 30}, {16, true, 30}, {12, false, 31}, {14, false, 33}, {10, true, 29}, {8, false, 27}};
    for (const auto& c : cases) {
        // dcraw reads no image smaller than 22 × 22.
        dngtest::Dng dng;
        dng.bits = c.bits;
        dng.bigEndian = c.bigEndian;
        dng.width = c.width;
        dng.height = 24;
        const std::vector<uint16_t> values = Ramp(dng.width * dng.height, c.bits, c.bits + c.width);
        dng.data = dngtest::Pack(values, dng.width, c.bits, c.bigEndian);
        dng.activeArea = {1, 1, 24, uint32_t(c.width)};
        SCOPED_TRACE(c.bits);
        CompareWithDcraw(dng, values);
    }
}

TEST(QanEISInputBayerDNG, LosslessStripEqualsDcraw)
{
    lltest::Frame f;
    f.precision = 14;
    f.width = 16;
    f.height = 24;
    f.components = 2;
    const auto planes = lltest::RandomPlanes(2, 16, 24, 14, 11);
    std::vector<uint16_t> values(32 * 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            values[static_cast<size_t>(y) * 32 + x] = planes[x % 2][static_cast<size_t>(y) * 16 + x / 2];
    dngtest::Dng dng;
    dng.width = 32;
    dng.height = 24;
    dng.bits = 14;
    dng.compression = 7;
    dng.whiteLevel = {16383};
    dng.data = lltest::EncodeFrame(f, planes);
    CompareWithDcraw(dng, values);
}

TEST(QanEISInputBayerDNG, PackedSpanFromAnyColumnKeepsAllBits)
{
    dngtest::Dng dng;
    dng.bits = 14;
    dng.width = 13;
    dng.height = 2;
    const std::vector<uint16_t> values = Ramp(26, 14, 3);
    dng.data = dngtest::Pack(values, 13, 14, false);
    dng.whiteLevel = {16383};
    const std::vector<uint8_t> bytes = dng.Build();
    QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
    QanEISInputBayerDNG in;
    ASSERT_EQ(in.OpenImage(&storage, kAny), 0);
    for (int32_t left = 0; left < 5; ++left) {
        const QanZRect area(left, 1, 13, 2);
        std::vector<uint16_t> line(static_cast<size_t>(13 - left));
        ASSERT_EQ(in.OpenSequentialRead(&area, nullptr), 0);
        ASSERT_EQ(in.GetLine(line.data()), 0);
        in.CloseSequentialRead();
        for (int32_t x = left; x < 13; ++x)
            EXPECT_EQ(line[static_cast<size_t>(x - left)], values[13 + static_cast<size_t>(x)] * 4095 / 16383);
    }
}

// Opens a built DNG from memory; the input stays open.
struct Opened {
    explicit Opened(const dngtest::Dng& dng, int32_t format = kAny)
        : bytes(dng.Build()), storage(bytes.data(), static_cast<uint32_t>(bytes.size()))
    {
        result = in.OpenImage(&storage, format);
    }
    const QanERawInfo& Raw() { return *in.GetImageInfo()->GetRawInfo(); }
    std::vector<uint8_t> bytes;
    QanZStorageMemBrowse storage;
    QanEISInputBayerDNG in;
    int16_t result;
};

dngtest::Dng Small()
{
    dngtest::Dng dng;
    dng.data = dngtest::Pack(Ramp(48, 16, 1), 8, 16, false);
    return dng;
}

TEST(QanEISInputBayerDNG, OpenRefusals)
{
    struct Case {
        const char* what;
        void (*change)(dngtest::Dng&);
        int32_t format;
    };
    const Case cases[] = {
        {"three version bytes", [](dngtest::Dng& d) { d.version = {1, 4, 0}; }, kAny},
        {"lossless 10-bit", [](dngtest::Dng& d) { d.compression = 7, d.bits = 10; }, kAny},
        {"two samples per site", [](dngtest::Dng& d) { d.samples = 2; }, kAny},
        {"plane colours 0 1 2 3", [](dngtest::Dng& d) { d.planeColour = {0, 1, 2, 3}; }, kAny},
        {"white level 0", [](dngtest::Dng& d) { d.whiteLevel = {0}; }, kAny},
        {"no colour matrix", [](dngtest::Dng& d) { d.colourMatrix = false; }, kAny},
        {"compression 8", [](dngtest::Dng& d) { d.compression = 8; }, kAny},
        {"CFA asked as BGR48", [](dngtest::Dng&) {}, QanEImageTypeDefine::PF_BGR48},
    };
    for (const Case& c : cases) {
        dngtest::Dng dng = Small();
        c.change(dng);
        Opened o(dng, c.format);
        EXPECT_NE(o.result, 0) << c.what;
    }
    Opened fine(Small());
    EXPECT_EQ(fine.result, 0);
    Opened grey(Small(), QanEImageTypeDefine::PF_GRAYSCALE16);
    EXPECT_EQ(grey.result, 0);
}

TEST(QanEISInputBayerDNG, GeometryInsideTheImage)
{
    const struct {
        std::vector<uint32_t> active;  // top, left, bottom, right
        int32_t pattern;
        QanZRect valid;
        QanZRect crop;
    } cases[] = {
        {{0, 1, 6, 8}, 1, QanZRect(1, 0, 8, 6), QanZRect(1, 0, 8, 6)},
        {{1, 1, 6, 8}, 3, QanZRect(1, 1, 8, 6), QanZRect(1, 1, 8, 6)},
        {{2, 2, 60, 80}, 0, QanZRect(2, 2, 8, 6), QanZRect(2, 2, 8, 6)},  // cut to the image
        {{}, 0, QanZRect(0, 0, 8, 6), QanZRect(0, 0, 8, 6)},
    };
    for (const auto& c : cases) {
        dngtest::Dng dng = Small();
        dng.activeArea = c.active;
        Opened o(dng);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.in.GetBayerPattern(), c.pattern);
        EXPECT_EQ(o.in.GetValidRect().left, c.valid.left);
        EXPECT_EQ(o.in.GetValidRect().right, c.valid.right);
        EXPECT_EQ(o.in.GetValidRect().bottom, c.valid.bottom);
        EXPECT_EQ(o.in.GetDefaultCropRect().right, c.crop.right);
    }
    // A crop reaching past the image is cut to it; a size of 0 × 0 falls back.
    dngtest::Dng dng = Small();
    dng.cropOrigin = {2, 1};
    dng.cropSize = {100, 100};
    Opened o(dng);
    EXPECT_EQ(o.in.GetDefaultCropRect().left, 2);
    EXPECT_EQ(o.in.GetDefaultCropRect().right, 8);
    EXPECT_EQ(o.in.GetDefaultCropRect().bottom, 6);
}

TEST(QanEISInputBayerDNG, LevelsAndLinearisation)
{
    {
        dngtest::Dng dng = Small();
        dng.bits = 14;
        dng.data = dngtest::Pack(Ramp(48, 14, 2), 8, 14, false);
        dng.whiteLevel = {16383};
        dng.blackLevel = {{512, 1}};
        Opened o(dng);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.in.m_LinearTable[0].GetCount(), 16384);
        EXPECT_EQ(o.in.m_LinearTable[0].GetData()[16383], 4095);
        EXPECT_EQ(o.in.m_LinearTable[0].GetData()[8191], 2047);
        EXPECT_EQ(o.Raw().m_BlackLevel.R, 128);
        EXPECT_EQ(o.Raw().m_BlackLevel.B, 128);
    }
    {
        // 2 × 2 black levels on GBRG: the bottom-left value is red.
        dngtest::Dng dng = Small();
        dng.pattern = {1, 2, 0, 1};
        dng.whiteLevel = {4095};
        dng.blackRepeat = {2, 2};
        dng.blackLevel = {{10, 1}, {20, 1}, {30, 1}, {40, 1}};
        Opened o(dng);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.in.GetBayerPattern(), 2);
        EXPECT_EQ(o.Raw().m_BlackLevel.R, 30);
        EXPECT_EQ(o.Raw().m_BlackLevel.G1, 40);
        EXPECT_EQ(o.Raw().m_BlackLevel.G2, 10);
        EXPECT_EQ(o.Raw().m_BlackLevel.B, 20);
    }
    {
        // A table of 1024 entries: values beyond it take the last entry.
        dngtest::Dng dng = Small();
        dng.linearisation.resize(1024);
        for (size_t i = 0; i < 1024; ++i)
            dng.linearisation[i] = static_cast<uint16_t>(i * 64);
        dng.whiteLevel = {65535};
        Opened o(dng);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.in.m_LinearTable[0].GetCount(), 1024);
        std::vector<uint16_t> rows = ReadRows(o.in);
        const std::vector<uint16_t> stored = Ramp(48, 16, 1);
        for (size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i], static_cast<uint16_t>(int64_t{std::min<uint16_t>(stored[i], 1023)} * 64 * 4095 / 65535));
    }
}

TEST(QanEISInputBayerDNG, ExposureGainByModel)
{
    const struct {
        const char* model;
        bool baseline;
        double ev;
        double gain;
    } cases[] = {
        {"LEICA Q (Typ 116)", false, 0, std::pow(2.0, 0.5)},
        {"Unknown", true, 0.0, std::pow(2.0, 0.5)},
        {"Unknown", false, 0, 1.0},
        {"LEICA M MONOCHROM (Typ 246)", true, 1.0, std::pow(2.0, -0.44 + 0.5)},
        {"LEICA TL2", false, 0, std::pow(2.0, 0.55)},
    };
    for (const auto& c : cases) {
        dngtest::Dng dng = Small();
        dng.model = c.model;
        dng.hasBaseline = c.baseline;
        dng.baseline = c.ev;
        Opened o(dng);
        ASSERT_EQ(o.result, 0);
        EXPECT_NEAR(o.Raw().m_ExposureGain.Gain, StoredGain(c.gain), 1e-9) << c.model;
        EXPECT_TRUE(o.Raw().m_TMC.Valid);
    }
    // As-shot neutral 0.5, 1, 0.8 gives 2.0 and 1.25, twice.
    Opened o(Small());
    EXPECT_DOUBLE_EQ(o.Raw().m_AsShotWB.WBR, 2.0);
    EXPECT_DOUBLE_EQ(o.Raw().m_CameraWB.WBB, 1.25);
    dngtest::Dng zero = Small();
    zero.neutral = {{0, 1}, {1, 1}, {1, 1}};
    Opened z(zero);
    ASSERT_EQ(z.result, 0);
    EXPECT_FALSE(z.Raw().m_AsShotWB.Valid);
}

// One opcode list: count, then id, version, flags, byte count, parameters, all
// big-endian.
std::vector<uint8_t> OpcodeList(uint32_t id, const std::vector<double>& values, bool withPlanes)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    };
    auto f64 = [&](double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int s = 56; s >= 0; s -= 8)
            out.push_back(uint8_t(bits >> s));
    };
    u32(1);
    u32(id);
    u32(0x01030000);
    u32(0);
    u32(static_cast<uint32_t>(values.size() * 8 + (withPlanes ? 4 : 0)));
    if (withPlanes)
        u32(static_cast<uint32_t>((values.size() - 2) / 6));
    for (double d : values)
        f64(d);
    return out;
}

TEST(QanEISInputBayerDNG, OpcodeListsBecomeLensCurves)
{
    {
        // One-plane warp: the distortion curve y = kr1 r² over the image diagonal.
        dngtest::Dng dng = Small();
        dng.opcodeList3 = OpcodeList(1, {1.0, 0.02, 0, 0, 0, 0, 1.5, 0.5}, true);
        Opened o(dng);
        ASSERT_EQ(o.result, 0);
        const QanERawInfo& r = o.Raw();
        EXPECT_TRUE(r.m_DistortionMustBe[0].Valid);
        EXPECT_NEAR(r.m_DistortionMustBe[0].Scale, 10.0, 1e-12);
        EXPECT_EQ(r.m_OpticalCenter.X, 0.5);  // centre 1.5 is outside: the middle
        EXPECT_TRUE(r.m_OpticalCenter.Valid);
    }
    {
        dngtest::Dng dng = Small();
        dng.opcodeList3 = OpcodeList(3, {0.5, 0, 0, 0, 0, 0.25, 0.75}, false);
        Opened o(dng);
        ASSERT_EQ(o.result, 0);
        const QanERawInfo& r = o.Raw();
        EXPECT_EQ(r.m_ShadSet.Used[0], 1);
        EXPECT_EQ(r.m_ShadSet.Kind[0], 1);
        EXPECT_EQ(r.m_OpticalCenter.X, 0.25);
    }
    {
        // A vignette whose gain reaches 0 gives no curve.
        dngtest::Dng dng = Small();
        dng.opcodeList3 = OpcodeList(3, {-1.0, 0, 0, 0, 0, 0.5, 0.5}, false);
        Opened o(dng);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.Raw().m_ShadSet.Used[0], 0);
    }
}

TEST(QanEISInputBayerDNG, TruncatedDataFailsTheRowNotTheOpen)
{
    dngtest::Dng dng = Small();
    std::vector<uint8_t> bytes = dng.Build();
    // Point the strip past the end of the file.
    Opened o(dng);
    ASSERT_EQ(o.result, 0);
    o.in.m_StripOffsets[0] = static_cast<uint32_t>(o.bytes.size() - 10);
    int16_t failure = 0;
    ReadRows(o.in, &failure);
    EXPECT_EQ(failure, -1);
}

TEST(QanEISInputBayerDNG, HelpersAndRawIFD)
{
    const uint8_t ii[8] = {'I', 'I', '*', 0, 8, 0, 0, 0};
    const uint8_t mm[8] = {'M', 'M', 0, '*', 0, 0, 0, 8};
    const uint8_t bad[8] = {'M', 'M', '*', 0, 0, 0, 0, 8};
    QanEISInputBayerDNG dngInput;
    QanZFileFormatChecker& checker = dngInput;
    EXPECT_TRUE(checker.CheckHeader(ii));
    EXPECT_TRUE(checker.CheckHeader(mm));
    EXPECT_FALSE(checker.CheckHeader(bad));
    EXPECT_EQ(checker.GetHeaderSize(), 8);
    EXPECT_STREQ(checker.GetFormatName().GetText(), "DNG");
    {
        std::unique_ptr<QanZFileFormatChecker> fresh(checker.NewReader());
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(dynamic_cast<QanEISInputBayerDNG*>(fresh.get())->GetClassID(), QanEISInputBayerDNG::kClassId);
    }
    EXPECT_EQ(QanEISInputBayerDNG::ShiftPattern(0, 1, 0), 1);
    EXPECT_EQ(QanEISInputBayerDNG::ShiftPattern(0, 1, 1), 3);
    EXPECT_EQ(QanEISInputBayerDNG::ShiftPattern(5, 1, 0), 4);
    QanZString name;
    EXPECT_EQ(QanEISInputBayerDNG::MakeModelName(name, -1, "x"), -1);
    EXPECT_EQ(QanEISInputBayerDNG::MakeModelName(name, 0, "x"), 0);
    QanERawInfo record;
    Opened o(Small());
    bool linear = true;
    EXPECT_EQ(QanEISInputBayerDNG::GetDNGRawKind(o.in.GetImageInfo()->GetTiffExif(), &linear), 0);
    EXPECT_FALSE(linear);
    // The whole structure is checked: a DNG checks, the same file cut short does not.
    {
        QanZStorageMemBrowse whole(o.bytes.data(), static_cast<uint32_t>(o.bytes.size()));
        int64_t size = -1;
        EXPECT_TRUE(checker.CheckStorage(&whole, &size));
        EXPECT_GT(size, 0);
        QanZStorageMemBrowse cut(o.bytes.data(), static_cast<uint32_t>(o.bytes.size() / 2));
        EXPECT_FALSE(checker.CheckStorage(&cut, &size));
    }
    // Metadata that are not a DNG model are refused by the record step.
    QanZTiffExif plain;
    EXPECT_EQ(o.in.MakeUpRawInfo(&record, &plain), -1);
}

// A DNG of the maker's own cameras: private data holding a maker note of the
// test camera table's type with the given further entries.
dngtest::Dng MakerDng(int32_t cameraType, std::vector<makernotetest::NoteEntry> entries)
{
    using makernotetest::NoteEntry;
    makernotetest::Bytes id;
    makernotetest::Put32(id, makernotetest::TestCameraTable::ModelId(cameraType), false);
    entries.insert(entries.begin(), NoteEntry{5, 4, 1, id});
    dngtest::Dng dng = Small();
    dng.privateData = makernotetest::BuildNote(makernotetest::LongHeader(false), false, entries, 0);
    return dng;
}

std::vector<int32_t> Sides(const QanZRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

makernotetest::Bytes Shorts(std::initializer_list<uint32_t> values)
{
    makernotetest::Bytes b;
    for (uint32_t v : values)
        makernotetest::Put16(b, v, false);
    return b;
}

TEST(QanEISInputBayerDNG, MakerNoteAreasGainAndFlags)
{
    makernotetest::TestCameraTable table;
    using makernotetest::NoteEntry;
    // Image area 573 (x, y, width, height, four more, a 32-bit value) and recorded area 574.
    makernotetest::Bytes area = Shorts({2, 2, 4, 2, 0, 0, 0, 0, 0, 0});
    const std::vector<NoteEntry> entries = {{61, 3, 1, Shorts({16384})},
                                            {573, 7, static_cast<uint32_t>(area.size()), area},
                                            {574, 7, 8, Shorts({1, 1, 4, 40})}};
    {
        Opened o(MakerDng(6, entries));
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.in.m_MakerCameraType, 6);
        EXPECT_EQ(Sides(o.in.GetValidRect()), (std::vector<int32_t>{2, 2, 6, 4}));
        // The recorded area reaches past the image: kept inside it.
        EXPECT_EQ(Sides(o.in.GetDefaultCropRect()), (std::vector<int32_t>{1, 1, 5, 6}));
        EXPECT_TRUE(o.Raw().m_ExposureGain.Valid);
        // Tag 61 / 8192 = 2, then the white-level scale of the Bayer base (0.85).
        EXPECT_DOUBLE_EQ(o.Raw().m_ExposureGain.Gain, 2.0 * 0.85);
        EXPECT_FALSE(o.Raw().m_DistortionFlagA);
    }
    {
        // Camera type 21 keeps the gain of the DNG tags.
        Opened o(MakerDng(21, entries));
        ASSERT_EQ(o.result, 0);
        EXPECT_DOUBLE_EQ(o.Raw().m_ExposureGain.Gain, 1.0);
    }
    {
        // Inputs of the develop manager: lens flag of the types that correct in camera.
        dngtest::Dng dng = MakerDng(14, entries);
        std::vector<uint8_t> bytes = dng.Build();
        QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
        QanEISInputBayerDNG in;
        in.SetRawMode(true);
        ASSERT_EQ(in.OpenImage(&storage, kAny), 0);
        EXPECT_TRUE(in.GetImageInfo()->GetRawInfo()->m_DistortionFlagA);
        EXPECT_DOUBLE_EQ(in.GetImageInfo()->GetRawInfo()->m_ExposureGain.Gain, 1.0);
    }
    {
        // Camera type 37 stores colour-filter data as LinearRaw.
        dngtest::Dng dng = MakerDng(37, {});
        dng.photometric = 34892;
        Opened o(dng);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.in.GetPixelFormat(), QanEImageTypeDefine::PF_BAYER);
    }
}

TEST(QanEISInputBayerDNG, RawReadParamStepTurnsOffCameraLensData)
{
    makernotetest::TestCameraTable table;
    struct Case {
        int32_t type;
        bool rawMode;
        bool distortion;
        bool others;
    } cases[] = {{21, true, false, false}, {16, true, true, false}, {21, false, true, true}};
    for (const Case& c : cases) {
        dngtest::Dng dng = MakerDng(c.type, {});
        std::vector<uint8_t> bytes = dng.Build();
        QanZStorageMemBrowse storage(bytes.data(), static_cast<uint32_t>(bytes.size()));
        QanEISInputBayerDNG in;
        in.SetRawMode(c.rawMode);
        ASSERT_EQ(in.OpenImage(&storage, kAny), 0);
        QanBRawReadParam param;
        EXPECT_EQ(in.AdjustRawReadParam(&param), 0);
        EXPECT_EQ(param.m_bDistortionValidCamera, c.distortion) << c.type;
        EXPECT_EQ(param.m_bRBValidCamera, c.others) << c.type;
        EXPECT_EQ(param.m_bShadingValidCamera, c.others) << c.type;
        EXPECT_EQ(in.AdjustRawReadParam(nullptr), 0);
    }
    // A file of another maker leaves the record alone.
    Opened o(Small());
    o.in.SetRawMode(true);
    QanBRawReadParam param;
    EXPECT_EQ(o.in.AdjustRawReadParam(&param), 0);
    EXPECT_TRUE(param.m_bDistortionValidCamera && param.m_bRBValidCamera && param.m_bShadingValidCamera);
}

} // namespace
